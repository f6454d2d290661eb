// One HTTP exchange, carried out by a transport: the client (http_client.h) keeps the rules the user
// sees (which addresses, the one redirect, the errors' words); a transport sends one request and
// takes its response. The transport on Qt Network lives in a module of the program, loaded on the
// first fetch, so that a start that never fetches does not load Qt Network and its libraries.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace kvo::net {

// Request headers sent besides the fixed ones, as name and value.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Takes the body of a successful response piece by piece as it arrives; false ends the transfer.
using BodySink = std::function<bool(QByteArrayView piece)>;

// What one request gave: the response, or why there was none.
struct HttpExchange {
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QByteArray etag;
    QByteArray lastModified;
    QUrl location;
    QByteArray body;
    qint64 bodySize = 0;
    bool timedOut = false;
    bool tooLarge = false;
    bool headTooLarge = false;
    bool transportFailed = false;
    // See HttpError::noAnswer.
    bool noAnswer = false;
    QString transportError;
};

// One request and the limits it runs under.
struct HttpExchangeRequest {
    const QUrl& url;
    const HttpHeaders& extraHeaders;
    // Empty: the body is returned in the exchange.
    const BodySink& sink;
    // Certificates trusted besides the system's, in PEM.
    const QList<QByteArray>& trustedCertificates;
    std::chrono::milliseconds idleTimeout;
    qint64 maxBodySize;
    qint64 maxHeadSize;
    // Set by the client when the user interrupts; read while the exchange runs.
    const bool& abortRequested;
};

// The work events of a response body (see HttpClient's signals).
struct HttpWorkEvents {
    std::function<void(qint64 workCountMax)> begin;
    std::function<void(qint64 workCount)> work;
    std::function<void()> end;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Runs a local event loop until the exchange ends, so the caller's window keeps painting.
    virtual HttpExchange exchange(const HttpExchangeRequest& request, const HttpWorkEvents& events) = 0;
    // Ends the exchange in progress, if any.
    virtual void abort() = 0;
};

using HttpTransportFactory = std::unique_ptr<HttpTransport> (*)();
// Named by the transport's code as it starts (a program that links it in) or is loaded (the module).
void setHttpTransportFactory(HttpTransportFactory factory);
// Whether a transport's code has named its factory.
bool hasHttpTransport();

// Loads the code of a transport, which names its factory as it loads; the empty text when it did, else
// why not, in the user's words.
using HttpTransportLoader = QString (*)();
// Named by the program: how a transport is found when none is linked in.
void setHttpTransportLoader(HttpTransportLoader loader);

// A new transport, loading its code the first time when none is linked in; nullptr, with the reason in
// `whyNot`, when there is none to be had.
std::unique_ptr<HttpTransport> makeHttpTransport(QString& whyNot);

} // namespace kvo::net
