// The HTTP client's rules; the exchange itself is its transport's (see http_transport.h).
#include "platform/net/http_client.h"

#include <algorithm>

namespace kvo::net {

namespace {

// A header that would end its line early or smuggle another header into the request.
bool isSafeHeaderText(const QByteArray& text)
{
    // Control characters other than tab, and DEL, are refused; bytes of 0x80 and above pass.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

bool isConditional(const HttpHeaders& headers)
{
    // Names match without regard to case; only the header's presence matters, not its value.
    return std::any_of(headers.begin(), headers.end(), [](const auto& h) {
        return h.first.compare("If-None-Match", Qt::CaseInsensitive) == 0 ||
               h.first.compare("If-Modified-Since", Qt::CaseInsensitive) == 0;
    });
}

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
}

HttpClient::~HttpClient() = default;

HttpBody HttpClient::get(const QUrl& url, const HttpHeaders& extraHeaders, const BodySink& sink)
{
    // busy_ refuses a second get while the local event loop runs the first one.
    if (busy_)
        throw HttpError(QStringLiteral("Ya hay una transferencia en curso"));
    busy_ = true;
    abortRequested_ = false;
    // Clears busy_ on every way out of get, thrown errors included.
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
    const auto noAnswer = [](const HttpExchange& r) {
        return r.noAnswer ? HttpError::Cause::NoAnswer : HttpError::Cause::Other;
    };

    QUrl current = url;
    // Only the first pass may follow a redirect, so at most one is followed; a 3xx on the second
    // pass fails with its status line.
    for (int hop = 0;; ++hop) {
        HttpExchange r = fetchOnce(current, extraHeaders, sink);
        if (r.headTooLarge)
            throw HttpError(QStringLiteral("El servidor envió una cabecera demasiado grande"));
        if (r.timedOut)
            throw HttpError(QStringLiteral("Tiempo de espera agotado"), noAnswer(r));
        if (r.tooLarge)
            throw HttpError(QStringLiteral("El documento es demasiado grande (más de %1 MB)")
                                .arg((maxBodySize_ + (1 << 20) - 1) >> 20));
        if (r.transportFailed)
            throw HttpError(r.transportError, noAnswer(r));
        // A 304 counts as a result only when the request was conditional; otherwise it fails below
        // as a non-success status.
        if (r.status == 304 && isConditional(extraHeaders))
            return HttpBody{{}, 0, {}, 304, std::move(r.etag), std::move(r.lastModified)};
        if (r.status >= 300 && r.status < 400 && hop == 0) {
            const QUrl target = current.resolved(r.location);
            // Location is resolved against the current address, and it is followed only when it
            // moves from http to https.
            if (r.location.isValid() && !r.location.isEmpty() && isHttpsUpgrade(current, target)) {
                current = target;
                continue;
            }
        }
        if (r.status < 200 || r.status >= 300) {
            // For example "HTTP/1.1 404 Not Found", or the number alone when the server sent no
            // reason.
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
    // With no transfer under way nothing is set.
    if (!busy_)
        return;
    abortRequested_ = true;
    if (transport_)
        transport_->abort();
}

HttpExchange HttpClient::fetchOnce(const QUrl& url, const HttpHeaders& extraHeaders, const BodySink& sink)
{
    // The transport is made once and then kept; when making it fails, get throws, and the next
    // call tries again.
    if (!transport_) {
        QString whyNot;
        transport_ = makeHttpTransport(whyNot);
        if (!transport_)
            throw HttpError(QStringLiteral("No se puede usar la red: ") + whyNot);
    }
    const HttpExchangeRequest request{url,          extraHeaders, sink,        trusted_,
                                      idleTimeout_, maxBodySize_, MaxHeadSize, abortRequested_};
    // The transport's work callbacks are passed on as this object's signals.
    const HttpWorkEvents events{[this](qint64 max) { emit workBegin(max); },
                                [this](qint64 count) { emit work(count); }, [this] { emit workEnd(); }};
    return transport_->exchange(request, events);
}

bool isHttpsUpgrade(const QUrl& from, const QUrl& to)
{
    // The host is compared without case, the path and query exactly, and ports not at all. The
    // target must carry no user info, and the source must then have none either.
    return from.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
           to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && from.path() == to.path() &&
           from.query() == to.query() && to.userInfo().isEmpty() && from.userInfo() == to.userInfo();
}

QByteArray charsetOf(const QByteArray& contentType)
{
    // Part 0 is the media type and is skipped. The first charset parameter wins and its quotes are
    // removed, so text/html; Charset="UTF-8" gives UTF-8.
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
