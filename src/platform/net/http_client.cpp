// The HTTP client on Qt Network.
#include "platform/net/http_client.h"

#include "platform/net/body_inflater.h"
#include "platform/net/connection_shutdown.h"
#include "platform/net/network_thread_reads.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <algorithm>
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

// A header that would end its line early or smuggle another header into the request.
bool isSafeHeaderText(const QByteArray& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// The length of a response head as it came: status line and header lines with their line ends.
qint64 headSize(const QNetworkReply& reply)
{
    qint64 size = 17 + reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().size();
    for (const auto& [name, value] : reply.rawHeaderPairs())
        size += name.size() + value.size() + 4;
    return size;
}

bool isConditional(const HttpHeaders& headers)
{
    return std::any_of(headers.begin(), headers.end(), [](const auto& h) {
        return h.first.compare("If-None-Match", Qt::CaseInsensitive) == 0 ||
               h.first.compare("If-Modified-Since", Qt::CaseInsensitive) == 0;
    });
}

} // namespace

struct HttpClient::Result {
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

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
}

QNetworkAccessManager& HttpClient::manager() const
{
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        manager_->setProxy(QNetworkProxy::NoProxy);
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager_->setCookieJar(new QNetworkCookieJar(manager_.get()));
    }
    return *manager_;
}

void HttpClient::addTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    trusted_ += certificates;
}

HttpBody HttpClient::get(const QUrl& url, const HttpHeaders& extraHeaders, const BodySink& sink)
{
    if (busy_)
        throw HttpError(QStringLiteral("Ya hay una transferencia en curso"));
    busy_ = true;
    abortRequested_ = false;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw HttpError(QStringLiteral("Dirección no válida para HTTP: \"%1\"").arg(url.toString()));
    for (const auto& [name, value] : extraHeaders)
        if (name.isEmpty() || !isSafeHeaderText(name) || !isSafeHeaderText(value))
            throw HttpError(
                QStringLiteral("Cabecera de petición no válida: \"%1\"").arg(QString::fromLatin1(name)));
    const auto noAnswer = [](const Result& r) {
        return r.noAnswer ? HttpError::Cause::NoAnswer : HttpError::Cause::Other;
    };

    QUrl current = url;
    for (int hop = 0;; ++hop) {
        Result r = fetchOnce(current, extraHeaders, sink);
        if (r.headTooLarge)
            throw HttpError(QStringLiteral("El servidor envió una cabecera demasiado grande"));
        if (r.timedOut)
            throw HttpError(QStringLiteral("Tiempo de espera agotado"), noAnswer(r));
        if (r.tooLarge)
            throw HttpError(QStringLiteral("El documento es demasiado grande (más de %1 MB)")
                                .arg((maxBodySize_ + (1 << 20) - 1) >> 20));
        if (r.transportFailed)
            throw HttpError(r.transportError, noAnswer(r));
        if (r.status == 304 && isConditional(extraHeaders))
            return HttpBody{{}, 0, {}, 304, std::move(r.etag), std::move(r.lastModified)};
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
            throw HttpError(line, HttpError::Cause::Status, r.status);
        }
        return HttpBody{std::move(r.body), r.bodySize,        charsetOf(r.contentType),
                        r.status,          std::move(r.etag), std::move(r.lastModified)};
    }
}

void HttpClient::abort()
{
    if (!busy_)
        return;
    abortRequested_ = true;
    if (current_)
        current_->abort();
}

HttpClient::Result HttpClient::fetchOnce(const QUrl& url, const HttpHeaders& extraHeaders,
                                         const BodySink& sink)
{
    Result result;
    if (abortRequested_) {
        result.transportFailed = true;
        result.transportError = QStringLiteral("Transferencia interrumpida");
        return result;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", acceptHeader());
    request.setRawHeader("Content-Type", contentTypeHeader());
    request.setRawHeader("User-Agent", userAgent());
    // The body is taken as the server sends it, so the work counts are the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : extraHeaders)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!trusted_.isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(trusted_);
        request.setSslConfiguration(ssl);
    }

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleTimeout_);

    QNetworkReply* reply = manager().get(request);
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
            switch (inflater->inflate(chunk, inflated, maxBodySize_ - result.bodySize)) {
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
        emit workBegin(length.isValid() ? length.toLongLong() : 0);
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
        const bool over = *reads - *readsAtRequest > MaxHeadSize + (qint64{32} << 10);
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
            if (headSize(*reply) > MaxHeadSize) {
                headTooLarge();
                return;
            }
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status >= 200 && status < 300 && length.isValid() && length.toLongLong() > maxBodySize_) {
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
        if (!inflater && result.bodySize + reply->bytesAvailable() > maxBodySize_) {
            tooLarge();
            return;
        }
        takeBody();
        if (!result.tooLarge && !sinkRefused && bodyProblem.isEmpty())
            emit work(inflater ? wireBytes : result.bodySize);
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
        if (!inflater && result.bodySize + reply->bytesAvailable() > maxBodySize_)
            result.tooLarge = true;
        else
            takeBody();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (inflater && bodyProblem.isEmpty() && !result.tooLarge && status >= 200 && status < 300 &&
        !inflater->finished() && reply->error() == QNetworkReply::NoError && !abortRequested_)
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
    } else if (interrupted || abortRequested_ || sinkRefused) {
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
