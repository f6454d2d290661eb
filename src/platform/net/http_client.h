// The HTTP client: GET only, the program's fixed request headers, cookies for the run, work events
// with 64-bit counts, and a call that looks blocking while the event loop keeps running.
#pragma once

#include "platform/net/http_transport.h"
#include "platform/user_error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>

namespace kvo::net {

// A failed GET. The message is what the user sees: the response's status line for a status other
// than success, the program's own words for a failed connection or a broken response.
class HttpError : public UserError {
public:
    enum class Cause { Other, NoAnswer, Status };
    explicit HttpError(QString message, Cause cause = Cause::Other, int status = 0)
        : UserError(std::move(message)), cause_(cause), status_(status)
    {
    }
    // No answer came, or none that could be used: the connection was refused, reset or closed before
    // a response, the host was not found, there is no network, or the server fell silent until the
    // time-out (before or during the body). Never a transfer the user interrupted.
    bool noAnswer() const { return cause_ == Cause::NoAnswer; }
    // The status of a response that was not a success, else 0.
    int status() const { return status_; }

private:
    Cause cause_;
    int status_;
};

struct HttpBody {
    // Empty when a sink took the body.
    QByteArray bytes;
    // The body's length, also when a sink took it.
    qint64 size = 0;
    // The charset parameter of the response's Content-Type, or empty when it names none.
    QByteArray charset;
    // 200-299, or 304 (no body) for a conditional request whose document has not changed.
    int status = 200;
    // The response's validators, empty when absent.
    QByteArray etag;
    QByteArray lastModified;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto DefaultIdleTimeout = std::chrono::seconds(60);
    // The largest body a transfer may hold; the biggest document of the catalog is under 20 MB.
    static constexpr qint64 DefaultMaxBodySize = qint64{256} << 20;
    // The largest response head taken; real servers send a few kilobytes.
    static constexpr qint64 MaxHeadSize = qint64{64} << 10;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Fetches the address and returns the body. Runs a local event loop until the transfer ends,
    // so the caller's window keeps painting; the caller keeps that window from taking input.
    // Follows one redirect only: to the same address with http changed to https. Throws HttpError,
    // also when the network's module cannot be loaded (the first fetch loads it; see http_transport.h).
    // With If-None-Match or If-Modified-Since among the extra headers a 304 answer is a result, not a
    // failure. A header name or value with a line break or other control character is refused.
    // With a sink, the body of a successful response goes to it instead of into the result; when
    // the sink refuses a piece the transfer ends with "Transferencia interrumpida". A response head
    // longer than MaxHeadSize ends the transfer as soon as it is seen to pass it.
    HttpBody get(const QUrl& url, const HttpHeaders& extraHeaders = {}, const BodySink& sink = {});

    bool isBusy() const { return busy_; }

    // A transfer that receives nothing for this long is abandoned.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

    // A body longer than this ends the transfer as soon as the count passes it (or at once, when the
    // announced length is longer).
    void setMaxBodySize(qint64 bytes) { maxBodySize_ = bytes; }
    qint64 maxBodySize() const { return maxBodySize_; }

    // Ends the transfer in progress, if any: get() then fails with "Transferencia interrumpida".
    void abort();

    // Certificates trusted besides the system's (a private server, a test server), in PEM: the client
    // itself needs nothing of Qt Network.
    void addTrustedCertificates(const QList<QByteArray>& pemCertificates) { trusted_ += pemCertificates; }

    // The fixed request headers.
    static QByteArray acceptHeader() { return QByteArrayLiteral("text/html, */*"); }
    static QByteArray contentTypeHeader() { return QByteArrayLiteral("text/html"); }
    static QByteArray userAgent() { return QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"); }

signals:
    // A response body begins; max is its announced length, or 0 when none is announced.
    void workBegin(qint64 workCountMax);
    // Bytes of the body received so far.
    void work(qint64 workCount);
    // The body has ended (also when the transfer failed after it began).
    void workEnd();

private:
    HttpExchange fetchOnce(const QUrl& url, const HttpHeaders& extraHeaders, const BodySink& sink);

    // Made on the first fetch: a window that holds a client but never fetches does not pay for it.
    std::unique_ptr<HttpTransport> transport_;
    QList<QByteArray> trusted_;
    std::chrono::milliseconds idleTimeout_ = DefaultIdleTimeout;
    qint64 maxBodySize_ = DefaultMaxBodySize;
    bool abortRequested_ = false;
    bool busy_ = false;
};

// Whether a redirect from one address to another only moves it from http to https (same host, path
// and query; the port may change with the scheme).
bool isHttpsUpgrade(const QUrl& from, const QUrl& to);

// The charset parameter of a Content-Type value, or empty.
QByteArray charsetOf(const QByteArray& contentType);

} // namespace kvo::net
