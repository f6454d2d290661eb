// The HTTP transport on Qt Network: the code of the network's module (see http_transport.h).
#include "platform/net/qt_http_transport.h"

#include "platform/net/body_inflater.h"
#include "platform/net/connection_shutdown.h"
#include "platform/net/http_client.h"
#include "platform/net/network_thread_reads.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <optional>

namespace kvo::net {

namespace {

// Why a certificate was refused, in the user's words.
QString certificateProblem(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            return QStringLiteral("no lo firma ninguna autoridad de confianza");
        case QSslError::HostNameMismatch: return QStringLiteral("no corresponde al nombre del servidor");
        case QSslError::CertificateExpired: return QStringLiteral("ha caducado");
        case QSslError::CertificateNotYetValid: return QStringLiteral("aún no es válido");
        case QSslError::CertificateRevoked: return QStringLiteral("ha sido revocado");
        default: break;
        }
    }
    return QStringLiteral("no es válido");
}

// The user's words for a transfer that failed below HTTP: no connection, a broken response, a
// refused certificate. Qt's own texts are English and name the library's internals.
QString transportErrorText(QNetworkReply::NetworkError code, const QList<QSslError>& sslErrors,
                           const QUrl& url)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("El servidor %1 rechazó la conexión").arg(url.host());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("El servidor cerró la conexión antes de terminar la respuesta");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("No se encuentra el servidor %1").arg(url.host());
    case QNetworkReply::TimeoutError: return QStringLiteral("Tiempo de espera agotado");
    case QNetworkReply::SslHandshakeFailedError:
        if (!sslErrors.isEmpty())
            return QStringLiteral("Conexión segura rechazada: el certificado del servidor %1")
                .arg(certificateProblem(sslErrors));
        return QStringLiteral("No se pudo establecer una conexión segura con el servidor");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("La red no está disponible");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("El servidor envió una respuesta HTTP no válida");
    default: return QStringLiteral("Error de red (código %1)").arg(static_cast<int>(code));
    }
}

// Whether a failure below HTTP means the server was never heard from.
bool isNoAnswer(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: return true;
    default: return false;
    }
}

// The length of a response head as it came: status line and header lines with their line ends.
qint64 headSize(const QNetworkReply& reply)
{
    qint64 size = 17 + reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().size();
    for (const auto& [name, value] : reply.rawHeaderPairs())
        size += name.size() + value.size() + 4;
    return size;
}

class QtHttpTransport : public HttpTransport {
public:
    QtHttpTransport()
    {
        manager_.setProxy(QNetworkProxy::NoProxy);
        manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Cookies are kept for the run: the jar lives as long as the client that made this transport.
        manager_.setCookieJar(new QNetworkCookieJar(&manager_));
    }

    HttpExchange exchange(const HttpExchangeRequest& asked, const HttpWorkEvents& events) override;

    void abort() override
    {
        if (current_)
            current_->abort();
    }

private:
    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> current_;
};

HttpExchange QtHttpTransport::exchange(const HttpExchangeRequest& asked, const HttpWorkEvents& events)
{
    const QUrl& url = asked.url;
    const BodySink& sink = asked.sink;
    const qint64 maxBodySize = asked.maxBodySize;
    HttpExchange result;
    if (asked.abortRequested) {
        result.transportFailed = true;
        result.transportError = QStringLiteral("Transferencia interrumpida");
        return result;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", HttpClient::acceptHeader());
    request.setRawHeader("Content-Type", HttpClient::contentTypeHeader());
    request.setRawHeader("User-Agent", HttpClient::userAgent());
    // The body is taken as the server sends it, so the work counts are the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : asked.extraHeaders)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!asked.trustedCertificates.isEmpty() &&
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        for (const QByteArray& pem : asked.trustedCertificates)
            ssl.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
        request.setSslConfiguration(ssl);
    }

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(asked.idleTimeout);

    QNetworkReply* reply = manager_.get(request);
    current_ = reply;
    // What Qt reads ahead of us stays small: the body's size is checked as it arrives.
    reply->setReadBufferSize(qint64{4} << 20);
    QList<QSslError> sslErrors;
    bool began = false;
    auto tooLarge = [&] {
        result.tooLarge = true;
        reply->abort();
    };
    // A body sent compressed anyway is taken in decompressed: the limit counts what the document
    // holds, and the work counts stay the bytes on the wire.
    std::unique_ptr<BodyInflater> inflater;
    QString bodyProblem;
    qint64 wireBytes = 0;
    bool sinkRefused = false;
    auto takeBody = [&] {
        const QByteArray chunk = reply->readAll();
        wireBytes += chunk.size();
        QByteArray inflated;
        if (inflater) {
            switch (inflater->inflate(chunk, inflated, maxBodySize - result.bodySize)) {
            case BodyInflater::Status::Ok: break;
            case BodyInflater::Status::TooLarge: tooLarge(); return;
            case BodyInflater::Status::Corrupt:
                bodyProblem = QStringLiteral("El servidor envió un contenido comprimido dañado o incompleto");
                reply->abort();
                return;
            }
        }
        const QByteArray& piece = inflater ? inflated : chunk;
        result.bodySize += piece.size();
        if (!sink) {
            result.body += piece;
            return;
        }
        // Only a successful response's body is the document; any other is dropped as it comes.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300 && !piece.isEmpty() && !sink(piece)) {
            sinkRefused = true;
            reply->abort();
        }
    };
    auto begin = [&] {
        if (began)
            return;
        began = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        events.begin(length.isValid() ? length.toLongLong() : 0);
    };
    // The HTTP layer reads a response head of any length before it says a word, slowly (a few
    // megabytes take minutes), so its size is watched while it arrives and checked once it is in.
    bool haveHead = false;
    QTimer headWatch;
    headWatch.setInterval(100);
    std::optional<qint64> readsAtRequest;
    bool overBefore = false;
    auto headTooLarge = [&] {
        result.headTooLarge = true;
        headWatch.stop();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        readsAtRequest = networkThreadReads();
        if (readsAtRequest && !haveHead)
            headWatch.start();
    });
    QObject::connect(&headWatch, &QTimer::timeout, &loop, [&] {
        const std::optional<qint64> reads = networkThreadReads();
        if (haveHead || !reads || !readsAtRequest) {
            headWatch.stop();
            return;
        }
        // Over the limit on two looks in a row: a head that had ended would have been announced by
        // the second one, even with part of the body read behind it. The margin covers the
        // framing of a secure connection.
        const bool over = *reads - *readsAtRequest > asked.maxHeadSize + (qint64{32} << 10);
        if (over && overBefore) {
            headTooLarge();
            // The network thread would go on reading the head, deaf to the abort, and every later
            // transfer would wait for it: the connection is ended under it.
            shutDownConnectionsTo(static_cast<quint16>(
                url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80)));
        }
        overBefore = over;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        if (!haveHead) {
            haveHead = true;
            headWatch.stop();
            if (headSize(*reply) > asked.maxHeadSize) {
                headTooLarge();
                return;
            }
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status >= 200 && status < 300 && length.isValid() && length.toLongLong() > maxBodySize) {
            tooLarge();
            return;
        }
        if (!inflater && bodyProblem.isEmpty()) {
            const QByteArray encoding = reply->rawHeader("Content-Encoding");
            bool known = true;
            inflater = BodyInflater::forEncoding(encoding, &known);
            if (!known) {
                bodyProblem = QStringLiteral("El servidor envió el contenido en una codificación que no se "
                                             "puede leer (%1)")
                                  .arg(QString::fromLatin1(encoding.trimmed()));
                reply->abort();
                return;
            }
        }
        begin();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (result.tooLarge || result.headTooLarge || sinkRefused || !bodyProblem.isEmpty())
            return;
        idle.start();
        begin();
        if (!inflater && result.bodySize + reply->bytesAvailable() > maxBodySize) {
            tooLarge();
            return;
        }
        takeBody();
        if (!result.tooLarge && !sinkRefused && bodyProblem.isEmpty())
            events.work(inflater ? wireBytes : result.bodySize);
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, [&] { idle.start(); });
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop,
                     [&](const QList<QSslError>& errors) { sslErrors += errors; });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    headWatch.stop();
    // The application may end every event loop (it is quitting): the transfer ends here too.
    bool interrupted = false;
    if (!reply->isFinished()) {
        interrupted = true;
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
    }

    current_ = nullptr;
    if (reply->isOpen() && !result.tooLarge && !result.headTooLarge && !sinkRefused &&
        bodyProblem.isEmpty()) {
        if (!inflater && result.bodySize + reply->bytesAvailable() > maxBodySize)
            result.tooLarge = true;
        else
            takeBody();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (inflater && bodyProblem.isEmpty() && !result.tooLarge && status >= 200 && status < 300 &&
        !inflater->finished() && reply->error() == QNetworkReply::NoError && !asked.abortRequested)
        bodyProblem = QStringLiteral("El servidor envió un contenido comprimido dañado o incompleto");
    if (result.tooLarge || result.headTooLarge)
        result.body.clear();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    result.contentType = reply->rawHeader("Content-Type");
    result.etag = reply->rawHeader("ETag");
    result.lastModified = reply->rawHeader("Last-Modified");
    result.location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    if (result.tooLarge || result.timedOut || result.headTooLarge) {
        // Reported as such by the caller.
        result.noAnswer = result.timedOut;
    } else if (!bodyProblem.isEmpty() && (status == 0 || (status >= 200 && status < 300))) {
        result.transportFailed = true;
        result.transportError = bodyProblem;
    } else if (interrupted || asked.abortRequested || sinkRefused) {
        result.transportFailed = true;
        result.transportError = QStringLiteral("Transferencia interrumpida");
    } else if (result.status == 0 ||
               (reply->error() != QNetworkReply::NoError && result.status >= 200 && result.status < 300)) {
        result.transportFailed = true;
        result.noAnswer = result.status == 0 && isNoAnswer(reply->error());
        result.transportError = reply->error() == QNetworkReply::NoError
                                    ? QStringLiteral("El servidor no envió una respuesta HTTP válida")
                                    : transportErrorText(reply->error(), sslErrors, url);
    }
    if (began)
        events.end();
    reply->deleteLater();
    return result;
}

} // namespace

std::unique_ptr<HttpTransport> makeQtHttpTransport()
{
    return std::make_unique<QtHttpTransport>();
}

// Names this transport to the client as soon as this code starts (a program that links it in) or is
// loaded (the module).
[[maybe_unused]] const bool registered = (setHttpTransportFactory(&makeQtHttpTransport), true);

} // namespace kvo::net
