// The scripted HTTP(S) test server.
#include "http_test_server.h"

#include "http_test_certificate.h"

#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kvo::test {

// The QPointer turns null once the socket is destroyed, and every handler checks it first. The
// buffer holds received bytes not yet parsed as a request.
struct HttpTestServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false; // a response is being sent in pieces
};

QByteArray HttpTestRequest::header(const QByteArray& name) const
{
    // The scan is linear and the first match wins when a header repeats.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool HttpTestRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HttpTestResponse HttpTestResponse::ok(QByteArray body, QByteArray contentType)
{
    HttpTestResponse r;
    r.body = std::move(body);
    // An empty content type sends no Content-Type header at all.
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

HttpTestResponse HttpTestResponse::redirect(int status, const QByteArray& location)
{
    HttpTestResponse r;
    r.status = status;
    r.reason = status == 301 ? "Moved Permanently" : status == 302 ? "Found" : "Redirect";
    r.headers.append({"Location", location});
    r.body = "moved";
    return r;
}

QSslCertificate HttpTestServer::certificate()
{
    return QSslCertificate(QByteArray(testServerCertificatePem).trimmed(), QSsl::Pem);
}

HttpTestServer::HttpTestServer(Mode mode, QObject* parent) : QObject(parent), mode_(mode)
{
    if (mode == Mode::Tls) {
        auto* ssl = new QSslServer;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate());
        config.setPrivateKey(QSslKey(QByteArray(testServerKeyPem).trimmed(), QSsl::Rsa, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        server_.reset(ssl);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // The loop drains every pending connection on each signal, not just one.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection())
            accept(s);
    });
    // Port 0 lets the system pick a free port, which port() reads back; only loopback is listened
    // on.
    server_->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer()
{
    // Sockets are children of this object and are deleted with it; abort drops each one at once
    // without flushing.
    for (auto& c : connections_)
        if (c->socket)
            c->socket->abort();
}

quint16 HttpTestServer::port() const
{
    return server_->serverPort();
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(mode_ == Mode::Tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(pathAndQuery));
}

void HttpTestServer::route(const QByteArray& target, HttpTestResponse response)
{
    routes_.insert(target, std::move(response));
}

void HttpTestServer::accept(QTcpSocket* socket)
{
    auto c = std::make_unique<Connection>();
    c->socket = socket;
    // Connection records are never removed, and a unique_ptr keeps its object in place when the
    // vector grows, so raw stays valid for the lambdas.
    socket->setParent(this);
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(raw); });
    // Bytes may have arrived before readyRead was connected, so they are read now.
    if (socket->bytesAvailable() > 0)
        onReadable(raw);
}

void HttpTestServer::onReadable(Connection* c)
{
    if (!c->socket)
        return;
    c->buffer += c->socket->readAll();
    // Several requests can sit in the buffer, and each complete head is answered in turn. The loop
    // stops while a response is still going out, and sendPieces resumes it afterwards.
    while (!c->busy) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting on '\n' and trimming each line also removes the '\r' of CRLF.
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        c->buffer.remove(0, end + 4);
        HttpTestRequest request;
        // The request line is split on spaces into method and target. Missing parts become empty
        // through value().
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or starting with one, are ignored.
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        requests_.append(request);
        respond(c, request);
    }
}

void HttpTestServer::respond(Connection* c, const HttpTestRequest& request)
{
    std::optional<HttpTestResponse> chosen;
    // A handler returning std::nullopt falls through to the routes, which match the target
    // exactly, query included.
    if (handler)
        chosen = handler(request);
    if (!chosen) {
        auto it = routes_.constFind(request.target);
        if (it != routes_.constEnd()) {
            chosen = *it;
        } else {
            HttpTestResponse notFound;
            notFound.status = 404;
            notFound.reason = "Not Found";
            notFound.body = "no such document";
            chosen = notFound;
        }
    }
    const HttpTestResponse& r = *chosen;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    // ContentLength derives the length from the real body size. Chunked and UntilClose announce
    // their framing, and Raw adds nothing, so the test's headers are the whole head.
    switch (r.framing) {
    case HttpTestResponse::Framing::ContentLength:
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        break;
    case HttpTestResponse::Framing::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
    case HttpTestResponse::Framing::UntilClose: head += "Connection: close\r\n"; break;
    case HttpTestResponse::Framing::Raw: break;
    }
    head += "\r\n";
    c->socket->write(head);
    // Set before sending, so onReadable starts no other response on this connection until the body
    // is done.
    c->busy = true;
    sendPieces(c, r.body, r, true);
}

void HttpTestServer::sendPieces(Connection* c, QByteArray payload, const HttpTestResponse& r, bool first)
{
    if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A pieceSize of 0, or one larger than what remains, sends everything left. For example, a
    // 10-byte body with pieceSize 4 goes out as 4, 4 and 2 bytes.
    const qsizetype n = r.pieceSize > 0 ? std::min<qsizetype>(r.pieceSize, payload.size()) : payload.size();
    const QByteArray piece = payload.left(n);
    payload.remove(0, n);
    // Appending the piece back means the payload never empties, so the body cycles forever.
    if (r.endless)
        payload += piece; // round and round
    if (!piece.isEmpty()) {
        if (r.framing == HttpTestResponse::Framing::Chunked)
            c->socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            c->socket->write(piece);
    }
    c->socket->flush();
    // After a stall busy stays true, so later requests on this connection are never answered.
    if (r.stall && first)
        return;
    if (!payload.isEmpty()) {
        // An endless body waits for the peer to take what was sent, so the server's memory stays small.
        const int delay =
            r.endless && c->socket->bytesToWrite() > (1 << 20) ? std::max(r.pieceDelayMs, 5) : r.pieceDelayMs;
        // [=] copies r into the lambda, so the response outlives respond's local copy that r
        // refers to. payload is copied as well.
        QTimer::singleShot(delay, this, [=, this] { sendPieces(c, payload, r, false); });
        return;
    }
    if (r.framing == HttpTestResponse::Framing::Chunked)
        c->socket->write("0\r\n\r\n");
    c->socket->flush();
    c->busy = false;
    // The close happens for UntilClose, or whenever closeAfterBody is set, whatever the framing.
    if (r.framing == HttpTestResponse::Framing::UntilClose || r.closeAfterBody) {
        c->socket->disconnectFromHost();
        return;
    }
    // Requests that arrived during the response are handled on the next event-loop pass rather
    // than by a direct call.
    if (!c->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, c] { onReadable(c); });
}

} // namespace kvo::test
