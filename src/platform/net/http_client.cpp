// The HTTP client on Qt Network.
#include "platform/net/http_client.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace kvo::net {

struct HttpClient::Result {
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QUrl location;
    QByteArray body;
    bool timedOut = false;
    bool transportFailed = false;
    QString transportError;
};

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
    manager_.setProxy(QNetworkProxy::NoProxy);
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_.setCookieJar(new QNetworkCookieJar(&manager_));
}

void HttpClient::addTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    trusted_ += certificates;
}

HttpBody HttpClient::get(const QUrl& url)
{
    if (busy_)
        throw HttpError(QStringLiteral("Ya hay una transferencia en curso"));
    busy_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw HttpError(QStringLiteral("Dirección no válida para HTTP: \"%1\"").arg(url.toString()));

    QUrl current = url;
    for (int hop = 0;; ++hop) {
        Result r = fetchOnce(current);
        if (r.timedOut)
            throw HttpError(QStringLiteral("Tiempo de espera agotado"));
        if (r.transportFailed)
            throw HttpError(r.transportError);
        if (r.status >= 300 && r.status < 400 && hop == 0) {
            const QUrl target = current.resolved(r.location);
            if (r.location.isValid() && !r.location.isEmpty() && isHttpsUpgrade(current, target)) {
                current = target;
                continue;
            }
        }
        if (r.status < 200 || r.status >= 300) {
            QString line = QStringLiteral("HTTP/1.1 %1").arg(r.status);
            if (!r.reason.isEmpty())
                line += QLatin1Char(' ') + QString::fromLatin1(r.reason);
            throw HttpError(line);
        }
        return HttpBody{std::move(r.body), charsetOf(r.contentType)};
    }
}

HttpClient::Result HttpClient::fetchOnce(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", acceptHeader());
    request.setRawHeader("Content-Type", contentTypeHeader());
    request.setRawHeader("User-Agent", userAgent());
    // The body is taken as the server sends it, so the work counts are the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!trusted_.isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(trusted_);
        request.setSslConfiguration(ssl);
    }

    Result result;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleTimeout_);

    QNetworkReply* reply = manager_.get(request);
    bool began = false;
    auto begin = [&] {
        if (began)
            return;
        began = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        emit workBegin(length.isValid() ? length.toLongLong() : 0);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        begin();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        begin();
        result.body += reply->readAll();
        emit work(result.body.size());
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, [&] { idle.start(); });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    // The application may end every event loop (it is quitting): the transfer ends here too.
    bool interrupted = false;
    if (!reply->isFinished()) {
        interrupted = true;
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
    }

    if (reply->isOpen())
        result.body += reply->readAll();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    result.contentType = reply->rawHeader("Content-Type");
    result.location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    if (interrupted && !result.timedOut) {
        result.transportFailed = true;
        result.transportError = QStringLiteral("Transferencia interrumpida");
    } else if (result.status == 0 ||
               (reply->error() != QNetworkReply::NoError && result.status >= 200 && result.status < 300)) {
        result.transportFailed = true;
        result.transportError = reply->errorString();
    }
    if (began)
        emit workEnd();
    reply->deleteLater();
    return result;
}

bool isHttpsUpgrade(const QUrl& from, const QUrl& to)
{
    return from.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
           to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && from.path() == to.path() &&
           from.query() == to.query() && to.userInfo().isEmpty() && from.userInfo() == to.userInfo();
}

QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

} // namespace kvo::net
