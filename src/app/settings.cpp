/*
 * Supplies the maker's contact strings and picks the server that fetches go to. dataServer reads
 * the environment variable, checks it with parseDataServer, and falls back to the built-in server
 * when the value is empty or refused. addressOnDataServer then moves addresses onto whatever
 * server dataServer returned.
 */
#include "app/settings.h"

#include <QUrl>
#include <cstdio>

namespace kvo::app::settings {

QString makerWebAddress()
{
    return QStringLiteral("https://peltrix.com");
}

QString makerEmail()
{
    return QStringLiteral("kvo@peltrix.com");
}

QString parseDataServer(const QString& value)
{
    QString text = value.trimmed();
    // A trailing slash would leave a path of "/" and be refused below, so "host:8080/" is accepted
    // as "host:8080".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    // Rebuilt from scheme, host and port alone, so nothing else of the value survives; a missing
    // port (-1) stays unset.
    QUrl server;
    server.setScheme(scheme);
    server.setHost(url.host());
    server.setPort(url.port());
    return server.toString();
}

QString addressOnDataServer(const QString& address, const QString& server)
{
    // An exact string comparison: dataServer returns the built-in server verbatim, so this catches
    // it.
    if (server == QLatin1String(kDefaultDataServer))
        return address;
    QUrl url(address, QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() ||
        (host != QLatin1String("www.ecb.europa.eu") && host != QLatin1String("data-api.ecb.europa.eu")))
        return address;
    const QUrl target(server);
    url.setScheme(target.scheme());
    url.setHost(target.host());
    url.setPort(target.port());
    return url.toString();
}

QString dataServer()
{
    // An empty variable counts as unset.
    const QString value = qEnvironmentVariable(kDataServerVariable);
    if (value.isEmpty())
        return QString::fromLatin1(kDefaultDataServer);
    const QString server = parseDataServer(value);
    if (server.isEmpty()) {
        // There is no window yet to show this in; the program goes on with the built-in server, so a
        // mistyped variable never sends the catalog somewhere unexpected.
        std::fprintf(stderr, "%s=\"%s\" no es una dirección http(s)://servidor[:puerto]; se usa %s\n",
                     kDataServerVariable, value.toLocal8Bit().constData(), kDefaultDataServer);
        return QString::fromLatin1(kDefaultDataServer);
    }
    return server;
}

} // namespace kvo::app::settings
