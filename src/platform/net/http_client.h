// The HTTP client: GET only, the program's fixed request headers, cookies for the run, work events
// with 64-bit counts, and a call that looks blocking while the event loop keeps running.
#pragma once

#include "platform/user_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>

class QNetworkCookieJar;

namespace kvo::net {

// A failed GET. The message is what the user sees: the response's status line for a status other
// than success, the transport's own text for a failed connection.
class HttpError : public UserError {
public:
    using UserError::UserError;
};

struct HttpBody {
    QByteArray bytes;
    // The charset parameter of the response's Content-Type, or empty when it names none.
    QByteArray charset;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto DefaultIdleTimeout = std::chrono::seconds(60);

    explicit HttpClient(QObject* parent = nullptr);

    // Fetches the address and returns the body. Runs a local event loop until the transfer ends,
    // so the caller's window keeps painting; the caller keeps that window from taking input.
    // Follows one redirect only: to the same address with http changed to https. Throws HttpError.
    HttpBody get(const QUrl& url);

    bool isBusy() const { return busy_; }

    // A transfer that receives nothing for this long is abandoned.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

    // Certificates trusted besides the system's (a private server, a test server).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates);

    QNetworkCookieJar* cookieJar() const { return manager_.cookieJar(); }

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
    struct Result;
    Result fetchOnce(const QUrl& url);

    QNetworkAccessManager manager_;
    QList<QSslCertificate> trusted_;
    std::chrono::milliseconds idleTimeout_ = DefaultIdleTimeout;
    bool busy_ = false;
};

// Whether a redirect from one address to another only moves it from http to https (same host, path
// and query; the port may change with the scheme).
bool isHttpsUpgrade(const QUrl& from, const QUrl& to);

// The charset parameter of a Content-Type value, or empty.
QByteArray charsetOf(const QByteArray& contentType);

} // namespace kvo::net
