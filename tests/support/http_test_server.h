// A scripted HTTP(S) server on 127.0.0.1 for tests: answers each path as told (any status, headers,
// length, chunked or close-delimited bodies sent in timed pieces, a stall) and records the requests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kvo::test {

struct HttpTestRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    // The value of a header (names compared without case), or empty.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct HttpTestResponse {
    // Raw: the head carries only the listed headers and the body goes out as written, so a test can
    // send a length that lies or a broken chunk.
    enum class Framing { ContentLength, Chunked, UntilClose, Raw };

    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::ContentLength;
    int pieceSize = 0;    // 0: the whole body in one write
    int pieceDelayMs = 0; // pause between pieces
    // Send the head and the first piece, then nothing more (the connection stays open).
    bool stall = false;
    // Send the body again and again, never ending it.
    bool endless = false;
    // Close the connection once the body is out (Raw framing).
    bool closeAfterBody = false;

    static HttpTestResponse ok(QByteArray body, QByteArray contentType = "text/xml");
    static HttpTestResponse redirect(int status, const QByteArray& location);
};

class HttpTestServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Plain, Tls };

    explicit HttpTestServer(Mode mode = Mode::Plain, QObject* parent = nullptr);
    ~HttpTestServer() override;

    quint16 port() const;
    // An address on this server (scheme by mode), e.g. url("/stats/a.xml").
    QUrl url(const QString& pathAndQuery) const;

    // The answer for a path (query included when given); unknown paths get 404 Not Found.
    void route(const QByteArray& target, HttpTestResponse response);
    // Answers computed per request take precedence over routes.
    std::function<std::optional<HttpTestResponse>(const HttpTestRequest&)> handler;

    const QList<HttpTestRequest>& requests() const { return requests_; }

    // The certificate a client must trust to talk to a Tls server.
    static QSslCertificate certificate();

private:
    struct Connection;
    void accept(QTcpSocket* socket);
    void onReadable(Connection* c);
    void respond(Connection* c, const HttpTestRequest& request);
    void sendPieces(Connection* c, QByteArray payload, const HttpTestResponse& r, bool first);

    Mode mode_;
    std::unique_ptr<QTcpServer> server_;
    QHash<QByteArray, HttpTestResponse> routes_;
    QList<HttpTestRequest> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace kvo::test
