// The program's built-in settings: the maker's addresses and the data server of the catalog.
#pragma once

#include <QString>

namespace kvo::app::settings {

// Scheme and host of the maker's web site; the about page's links add their paths to it.
QString makerWebAddress();
// The maker's e-mail address (the about page's "mailto:" link).
QString makerEmail();

// Scheme and host (and port) of the server the shipped catalog rows point at. The built-in server is
// the European Central Bank's; the environment variable KVO_DATA_SERVER replaces it with another one,
// for instance a local mirror (http://127.0.0.1:8080), so the program can be used and tested offline.
QString dataServer();
// The server that a value of KVO_DATA_SERVER names, or an empty string when the value is not a plain
// http/https scheme-and-host (with an optional port). A path, a query, a fragment or user
// information are refused: the variable may only move the catalog to another server.
QString parseDataServer(const QString& value);

// The address a source is fetched from: with a data server other than the built-in one, an address on
// either of the European Central Bank's hosts (its web server and its data portal) takes that server's
// scheme, host and port, keeping its path and query; every other address is fetched as written.
QString addressOnDataServer(const QString& address, const QString& server);

inline constexpr const char* kDefaultDataServer = "http://www.ecb.europa.eu";
inline constexpr const char* kDataServerVariable = "KVO_DATA_SERVER";

} // namespace kvo::app::settings
