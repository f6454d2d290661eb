// The HTTP client against the local test server: headers, bodies, work events, errors, cookies,
// redirects and the https upgrade, time-outs.
#include "platform/net/http_client.h"

#include "http_test_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

using kvo::net::HttpBody;
using kvo::net::HttpClient;
using kvo::net::HttpError;
using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;

namespace {

// Work events as one readable trace: "begin 1000, 250, 500, end".
struct WorkTrace {
    // Collects the client's work signals: begin with its announced total and end go into events,
    // and each running count goes into counts.
    explicit WorkTrace(HttpClient& client)
    {
        QObject::connect(&client, &HttpClient::workBegin,
                         [this](qint64 max) { events << QStringLiteral("begin %1").arg(max); });
        QObject::connect(&client, &HttpClient::work, [this](qint64 n) { counts << n; });
        QObject::connect(&client, &HttpClient::workEnd, [this] { events << QStringLiteral("end"); });
    }
    QStringList events;
    QList<qint64> counts;
};

// Returns the message of the HttpError that get throws, or "<no error>" when it returns normally.
// Other exceptions propagate.
QString errorOf(HttpClient& client, const QUrl& url)
{
    try {
        client.get(url);
    } catch (const HttpError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(HttpClient, SendsTheFixedHeadersAndReturnsTheBodyWithItsCharset)
{
    HttpTestServer server;
    // The charset parameter is quoted. The client returns it without quotes and leaves the bytes
    // undecoded.
    server.route("/latin.xml", HttpTestResponse::ok("<a>\xE9</a>", "text/xml; charset=\"ISO-8859-1\""));
    server.route("/plain.xml", HttpTestResponse::ok("<a/>", "text/xml"));
    HttpClient client;

    const HttpBody latin = client.get(server.url("/latin.xml"));
    EXPECT_EQ(latin.bytes, QByteArray("<a>\xE9</a>"));
    EXPECT_EQ(latin.charset, QByteArray("ISO-8859-1"));
    const HttpBody plain = client.get(server.url("/plain.xml"));
    EXPECT_EQ(plain.bytes, QByteArray("<a/>"));
    // Without a charset parameter, charset stays empty.
    EXPECT_TRUE(plain.charset.isEmpty());

    // The server records requests in arrival order, so front() is the first get.
    ASSERT_EQ(server.requests().size(), 2);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.target, QByteArray("/latin.xml"));
    EXPECT_EQ(request.header("Accept"), QByteArray("text/html, */*"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("text/html"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    // A GET is sent without Content-Length.
    EXPECT_FALSE(request.hasHeader("Content-Length"));
}

TEST(HttpClient, WorkEventsFollowTheBody)
{
    HttpTestServer server;
    const QByteArray body(1000, 'x');
    HttpTestResponse sized = HttpTestResponse::ok(body);
    // Four pieces of 250 bytes with 30 ms between them, so the client reads the body more than
    // once.
    sized.pieceSize = 250;
    sized.pieceDelayMs = 30;
    server.route("/sized", sized);
    HttpTestResponse chunked = sized;
    chunked.framing = HttpTestResponse::Framing::Chunked;
    server.route("/chunked", chunked);
    HttpTestResponse untilClose = sized;
    untilClose.framing = HttpTestResponse::Framing::UntilClose;
    server.route("/close", untilClose);

    // Only /sized declares its length, so only there does workBegin announce 1000. Chunked and
    // close-delimited bodies begin with 0.
    for (const char* path : {"/sized", "/chunked", "/close"}) {
        HttpClient client;
        WorkTrace trace(client);
        EXPECT_EQ(client.get(server.url(QString::fromLatin1(path))).bytes, body) << path;
        const QString begin = QString::fromLatin1(path) == QLatin1String("/sized")
                                  ? QStringLiteral("begin 1000")
                                  : QStringLiteral("begin 0");
        EXPECT_EQ(trace.events, QStringList({begin, QStringLiteral("end")})) << path;
        ASSERT_GE(trace.counts.size(), 2) << path << ": the body came in pieces";
        // The work counts are running totals, so they never decrease and end at the body size.
        EXPECT_TRUE(std::is_sorted(trace.counts.begin(), trace.counts.end())) << path;
        EXPECT_EQ(trace.counts.back(), 1000) << path;
    }
}

TEST(HttpClient, FailuresCarryTheStatusLineOrTheTransportText)
{
    HttpTestServer server;
    HttpTestResponse broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    server.route("/broken", broken);
    // An absolute and a relative redirect are both reported as failures with their status line.
    server.route("/moved", HttpTestResponse::redirect(302, server.url("/elsewhere").toEncoded()));
    server.route("/relative", HttpTestResponse::redirect(301, "/elsewhere"));
    HttpClient client;

    EXPECT_EQ(errorOf(client, server.url("/missing")), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(errorOf(client, server.url("/broken")), QStringLiteral("HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(errorOf(client, server.url("/moved")), QStringLiteral("HTTP/1.1 302 Found"));
    EXPECT_EQ(errorOf(client, server.url("/relative")), QStringLiteral("HTTP/1.1 301 Moved Permanently"));
    // Four requests: the redirect targets were never fetched.
    EXPECT_EQ(server.requests().size(), 4) << "no redirect was followed";

    // A port nobody listens on.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. After close() nothing in this test listens there.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const QString refused = errorOf(client, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    // Only the presence of a message is checked, because transport error text comes from the
    // network layer rather than from the server.
    EXPECT_NE(refused, QStringLiteral("<no error>"));
    EXPECT_FALSE(refused.isEmpty());

    // Only web addresses are fetched.
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not an address", ""})
        EXPECT_TRUE(errorOf(client, QUrl(QString::fromLatin1(address)))
                        .startsWith(QStringLiteral("Dirección no válida")))
            << address;
}

TEST(HttpClient, KeepsCookiesForTheRun)
{
    HttpTestServer server;
    HttpTestResponse first = HttpTestResponse::ok("<a/>");
    // The cookie attributes, here Path, are kept by the client and not sent back.
    first.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc123; Path=/")));
    server.route("/first", first);
    server.route("/second", HttpTestResponse::ok("<b/>"));
    HttpClient client;
    client.get(server.url("/first"));
    client.get(server.url("/second"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
    // The second request on the same client carries the cookie the first response set.
    EXPECT_EQ(server.requests()[1].header("Cookie"), QByteArray("session=abc123"));
}

TEST(HttpClient, FollowsOnlyTheUpgradeToHttpsOnce)
{
    HttpTestServer tls(HttpTestServer::Mode::Tls);
    tls.route("/stats/doc.xml?x=1", HttpTestResponse::ok("<secure/>"));
    // After the upgrade this path redirects once more, which must not be followed.
    tls.route("/stats/again.xml", HttpTestResponse::redirect(301, tls.url("/stats/doc.xml?x=1").toEncoded()));
    HttpTestServer plain;
    const QByteArray tlsPort = QByteArray::number(tls.port());
    plain.route("/stats/doc.xml?x=1",
                HttpTestResponse::redirect(301, "https://127.0.0.1:" + tlsPort + "/stats/doc.xml?x=1"));
    plain.route("/stats/other.xml",
                HttpTestResponse::redirect(301, "https://127.0.0.1:" + tlsPort + "/stats/doc.xml?x=1"));
    plain.route("/stats/again.xml",
                HttpTestResponse::redirect(301, "https://127.0.0.1:" + tlsPort + "/stats/again.xml"));

    HttpClient client;
    // The test server's certificate is trusted explicitly. Without this the TLS handshake fails,
    // as for the untrusting client below.
    client.addTrustedCertificates({HttpTestServer::certificate().toPem()});
    WorkTrace trace(client);
    // The plain server redirects to the same path and query on https, which is followed once and
    // yields the secure body.
    EXPECT_EQ(client.get(plain.url("/stats/doc.xml?x=1")).bytes, QByteArray("<secure/>"));
    EXPECT_EQ(trace.events.last(), QStringLiteral("end"));

    // Another path, or a second redirect after the upgrade, stays a failure.
    EXPECT_EQ(errorOf(client, plain.url("/stats/other.xml")),
              QStringLiteral("HTTP/1.1 301 Moved Permanently"));
    EXPECT_EQ(errorOf(client, plain.url("/stats/again.xml")),
              QStringLiteral("HTTP/1.1 301 Moved Permanently"));

    // The certificate is checked: a client that does not trust it refuses the server.
    HttpClient untrusting;
    const QString refused = errorOf(untrusting, tls.url("/stats/doc.xml?x=1"));
    EXPECT_NE(refused, QStringLiteral("<no error>"));
    EXPECT_FALSE(refused.isEmpty());
}

TEST(HttpClient, SilentServerEndsWithATimeoutWhileTheEventLoopRuns)
{
    HttpTestServer server;
    HttpTestResponse stalled = HttpTestResponse::ok(QByteArray(1000, 'x'));
    stalled.pieceSize = 100;
    // stall stops the server's sending partway, so only the idle time-out can end the transfer.
    stalled.stall = true;
    server.route("/stall", stalled);
    HttpClient client;
    // The default idle time-out is 60 s. 300 ms keeps the test short.
    EXPECT_EQ(client.idleTimeout(), std::chrono::milliseconds(60000));
    client.setIdleTimeout(std::chrono::milliseconds(300));
    WorkTrace trace(client);

    // A 20 ms ticker counts timer events while get() waits. More than 3 ticks shows get runs the
    // event loop instead of blocking the thread.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf(client, server.url("/stall")), QStringLiteral("Tiempo de espera agotado"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_GT(ticks, 3) << "other events ran while the transfer waited";
    // workEnd follows workBegin even when the transfer fails.
    EXPECT_EQ(trace.events, QStringList({QStringLiteral("begin 1000"), QStringLiteral("end")}));
    // isBusy is false again after the failure.
    EXPECT_FALSE(client.isBusy());
}

TEST(HttpClient, RedirectRules)
{
    using kvo::net::isHttpsUpgrade;
    const QUrl from(QStringLiteral("http://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist.xml?a=1"));
    // An upgrade needs an https target on the same host, compared case-insensitively, with the
    // same path and query. The port may differ.
    EXPECT_TRUE(isHttpsUpgrade(
        from, QUrl(QStringLiteral("https://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist.xml?a=1"))));
    EXPECT_TRUE(isHttpsUpgrade(
        from, QUrl(QStringLiteral("https://WWW.ECB.EUROPA.EU:8443/stats/eurofxref/eurofxref-hist.xml?a=1"))));
    EXPECT_FALSE(isHttpsUpgrade(
        from, QUrl(QStringLiteral("https://evil.example/stats/eurofxref/eurofxref-hist.xml?a=1"))));
    EXPECT_FALSE(isHttpsUpgrade(from, QUrl(QStringLiteral("https://www.ecb.europa.eu/other.xml?a=1"))));
    EXPECT_FALSE(isHttpsUpgrade(
        from, QUrl(QStringLiteral("https://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist.xml"))));
    EXPECT_FALSE(isHttpsUpgrade(
        from, QUrl(QStringLiteral("http://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist.xml?a=1"))));
    // A source that is already https is never an upgrade.
    EXPECT_FALSE(isHttpsUpgrade(QUrl(QStringLiteral("https://a/x")), QUrl(QStringLiteral("https://a/x"))));

    using kvo::net::charsetOf;
    // The charset parameter name is matched case-insensitively, quotes are removed, and later
    // parameters are ignored.
    EXPECT_EQ(charsetOf("text/xml; charset=UTF-8"), QByteArray("UTF-8"));
    EXPECT_EQ(charsetOf("text/xml;CHARSET=\"iso-8859-1\" ; q=1"), QByteArray("iso-8859-1"));
    EXPECT_TRUE(charsetOf("text/xml").isEmpty());
}

TEST(HttpClient, BodyLargerThanTheLimitEndsTheTransferEarly)
{
    HttpTestServer server;
    // Endless bodies, with and without a chunked framing: only the limit ends them.
    HttpTestResponse endless = HttpTestResponse::ok(QByteArray(64 * 1024, 'x'));
    // With no length declared, an endless body ends only at the client's size limit.
    endless.framing = HttpTestResponse::Framing::UntilClose;
    endless.endless = true;
    server.route("/endless", endless);
    endless.framing = HttpTestResponse::Framing::Chunked;
    server.route("/endless-chunked", endless);
    // A length announced beyond the limit fails before any of the body is read.
    HttpTestResponse announced = HttpTestResponse::ok("<r/>");
    // With Raw framing the test writes Content-Length itself. Announcing 300 MB (300 << 20)
    // exceeds the 256 MB default. stall keeps the connection open, so the failure must come from
    // the header alone.
    announced.framing = HttpTestResponse::Framing::Raw;
    announced.headers.append({"Content-Length", QByteArray::number(qint64{300} << 20)});
    announced.stall = true;
    server.route("/announced", announced);
    server.route("/small", HttpTestResponse::ok(QByteArray(1 << 20, 'y')));

    HttpClient client;
    // The default limit is 256 << 20 = 268435456 bytes.
    EXPECT_EQ(client.maxBodySize(), qint64{256} << 20);
    EXPECT_EQ(errorOf(client, server.url("/announced")),
              QStringLiteral("El documento es demasiado grande (más de 256 MB)"));

    client.setMaxBodySize(qint64{1} << 20);
    for (const char* path : {"/endless", "/endless-chunked"}) {
        qint64 lastCount = 0;
        // This lambda captures lastCount, which dies at the end of the iteration. The disconnect
        // at the bottom stops later signals from reaching it.
        QObject::connect(&client, &HttpClient::work, [&](qint64 n) { lastCount = n; });
        EXPECT_EQ(errorOf(client, server.url(QString::fromLatin1(path))),
                  QStringLiteral("El documento es demasiado grande (más de 1 MB)"))
            << path;
        // The work count never passes the limit: reading stops once the limit would be crossed.
        EXPECT_LE(lastCount, qint64{1} << 20) << path << ": nothing past the limit was taken in";
        EXPECT_FALSE(client.isBusy());
        QObject::disconnect(&client, &HttpClient::work, nullptr, nullptr);
    }
    // A body of exactly the limit is still a document.
    EXPECT_EQ(client.get(server.url("/small")).bytes.size(), 1 << 20);
}

// `bytes` compressed: windowBits 15 + 16 gives gzip, 15 the zlib format, -15 the bare deflate stream.
QByteArray compressed(const QByteArray& bytes, int windowBits)
{
    // Value-initialising the stream leaves its allocator fields null, so zlib uses its own
    // allocator.
    z_stream z{};
    // Compression level 9 with memLevel 8. windowBits picks the wrapper, as the comment above
    // says.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the whole input in one deflate call with Z_FINISH, which is why
    // Z_STREAM_END is expected.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer is trimmed to the bytes actually produced.
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// A server may compress the body although the request asks for it as it is: it is decompressed, and
// the size limit counts the decompressed bytes, so a small compressed body cannot fill the memory.
TEST(HttpClient, ACompressedBodyIsDecompressedWithTheLimitCountedAfterwards)
{
    const QByteArray doc = "<?xml version=\"1.0\"?>\n<r>" + QByteArray(100000, 'a') + "</r>\n";
    // 3 MB of one repeated character shrinks to a few kilobytes but exceeds the 1 MB limit once
    // decompressed.
    const QByteArray zeros((qint64{3} << 20), '0'); // 3 MB in a few kilobytes
    const QByteArray gzipDoc = compressed(doc, 15 + 16);
    struct Case {
        const char* what;
        QByteArray encoding;
        QByteArray body;
        QString error; // empty: the body is `doc`
    };
    // The encoding name is matched without regard to case ("Deflate"). Deflate is read both with
    // the zlib wrapper and as a bare stream.
    const Case cases[] = {
        {"gzip", "gzip", gzipDoc, {}},
        {"deflate, zlib format", "deflate", compressed(doc, 15), {}},
        {"deflate, bare stream", "Deflate", compressed(doc, -15), {}},
        {"over the limit once decompressed", "gzip", compressed(zeros, 15 + 16),
         QStringLiteral("El documento es demasiado grande (más de 1 MB)")},
        {"cut", "gzip", gzipDoc.left(gzipDoc.size() / 2),
         QStringLiteral("El servidor envió un contenido comprimido dañado o incompleto")},
        {"damaged", "gzip", "\x1f\x8b\x08\x00garbage garbage garbage",
         QStringLiteral("El servidor envió un contenido comprimido dañado o incompleto")},
        {"unknown encoding", "br", "abc",
         QStringLiteral("El servidor envió el contenido en una codificación que no se puede leer (br)")},
    };
    HttpTestServer server;
    int n = 0;
    for (const Case& c : cases) {
        HttpTestResponse r = HttpTestResponse::ok(c.body);
        r.headers.append({"Content-Encoding", c.encoding});
        // Routes are named /c0, /c1 and so on in case order. The second loop resets n to reach the
        // same names.
        server.route("/c" + QByteArray::number(n++), r);
    }
    HttpClient client;
    client.setMaxBodySize(qint64{1} << 20);
    WorkTrace trace(client);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl url = server.url(QStringLiteral("/c%1").arg(n++));
        trace.counts.clear();
        if (c.error.isEmpty()) {
            EXPECT_EQ(client.get(url).bytes, doc);
            ASSERT_FALSE(trace.counts.isEmpty());
            // The work counts report the compressed bytes received, not the decompressed size.
            EXPECT_EQ(trace.counts.back(), c.body.size()); // the bytes on the wire
        } else {
            EXPECT_EQ(errorOf(client, url), c.error);
        }
        EXPECT_FALSE(client.isBusy());
    }
}

TEST(HttpClient, AbortEndsTheTransferInProgress)
{
    HttpTestServer server;
    HttpTestResponse stalled = HttpTestResponse::ok(QByteArray(1000, 'x'));
    stalled.pieceSize = 100;
    stalled.stall = true;
    server.route("/stall", stalled);
    server.route("/doc", HttpTestResponse::ok("<a/>"));
    HttpClient client;
    // Calling abort with no transfer running does nothing.
    client.abort(); // nothing to end: harmless
    // The queued connection runs abort from the event loop after workBegin has returned, that is,
    // while get() is waiting for the body.
    QObject::connect(
        &client, &HttpClient::workBegin, &client, [&] { client.abort(); }, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf(client, server.url("/stall")), QStringLiteral("Transferencia interrumpida"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(client.isBusy());
    // The next transfer is not touched by the last one's stop.
    QObject::disconnect(&client, &HttpClient::workBegin, nullptr, nullptr);
    // The stop does not carry over: the next get on the same client succeeds.
    EXPECT_EQ(client.get(server.url("/doc")).bytes, QByteArray("<a/>"));
}

TEST(HttpClient, ConditionalRequestsGetA304WithTheValidators)
{
    HttpTestServer server;
    // The handler answers every request. It returns 304 for /stale always, and for any path when
    // If-None-Match equals "\"v1\"". Every response carries ETag and Last-Modified.
    server.handler = [](const kvo::test::HttpTestRequest& request) -> std::optional<HttpTestResponse> {
        HttpTestResponse r = HttpTestResponse::ok("<a/>");
        if (request.target == "/stale" || request.header("If-None-Match") == "\"v1\"") {
            r.status = 304;
            r.reason = "Not Modified";
            r.body.clear();
        }
        r.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        r.headers.append(qMakePair(QByteArray("Last-Modified"), QByteArray("Fri, 19 Jul 2013 14:15:00 GMT")));
        return r;
    };
    HttpClient client;
    // A plain get reports status 200 and copies both validators from the response headers.
    const HttpBody full = client.get(server.url("/doc"));
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.bytes, QByteArray("<a/>"));
    EXPECT_EQ(full.etag, QByteArray("\"v1\""));
    EXPECT_EQ(full.lastModified, QByteArray("Fri, 19 Jul 2013 14:15:00 GMT"));

    const kvo::net::HttpHeaders validators = {{"If-None-Match", "\"v1\""},
                                              {"If-Modified-Since", "Fri, 19 Jul 2013 14:15:00 GMT"}};
    // Extra headers are sent as given. A 304 answering them is returned as a result with empty
    // bytes, not as an error.
    const HttpBody unchanged = client.get(server.url("/doc"), validators);
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_TRUE(unchanged.bytes.isEmpty());
    EXPECT_EQ(unchanged.etag, QByteArray("\"v1\""));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[0].hasHeader("If-None-Match"));
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), QByteArray("\"v1\""));
    EXPECT_EQ(server.requests()[1].header("If-Modified-Since"), QByteArray("Fri, 19 Jul 2013 14:15:00 GMT"));

    // A 304 nobody asked for is no document.
    EXPECT_EQ(errorOf(client, server.url("/stale")), QStringLiteral("HTTP/1.1 304 Not Modified"));
    // A header value that would end its line and start another is never sent.
    for (const QByteArray& value :
         {QByteArray("\"v1\"\r\nX-Injected: 1"), QByteArray("a\nb"), QByteArray("a\0b", 3)}) {
        try {
            client.get(server.url("/doc"), {{"If-None-Match", value}});
            ADD_FAILURE() << "sent: " << value.toStdString();
        } catch (const HttpError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cabecera de petición no válida")));
        }
    }
    // Only three requests arrived: the refused headers never reached the server, and the third is
    // /stale.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(HttpClient, AFailureTellsWhetherAnyAnswerCame)
{
    HttpTestServer server;
    HttpTestResponse failing;
    failing.status = 503;
    failing.reason = "Service Unavailable";
    server.route("/failing", failing);
    HttpTestResponse stalled = HttpTestResponse::ok(QByteArray(1000, 'x'));
    stalled.pieceSize = 100;
    stalled.stall = true;
    server.route("/stall", stalled);
    HttpTestResponse cut = HttpTestResponse::ok(QByteArray(100, 'x'));
    cut.framing = HttpTestResponse::Framing::Raw;
    // The response announces 1000 bytes, sends 100, then closes the connection.
    cut.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1000")));
    cut.closeAfterBody = true;
    server.route("/cut", cut);
    // Takes connections (the system completes them) and never says a word.
    QTcpServer silent;
    // The system completes the connection, but nothing reads from it or replies, so the client
    // waits until its time-out.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl silentUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort()));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl refusedUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
    probe.close();

    struct Case {
        const char* what;
        QUrl url;
        bool interrupt;
        bool noAnswer;
        int status;
    };
    // As the cases expect, noAnswer is true for a refused connection, for silence until the
    // time-out, and for a time-out mid-body. It is false after an abort, after a close mid-body,
    // and for any HTTP status. status is set only for HTTP statuses.
    const Case cases[] = {
        {"connection refused", refusedUrl, false, true, 0},
        {"silent until the time-out", silentUrl, false, true, 0},
        {"interrupted before any answer", silentUrl, true, false, 0},
        {"time-out in the middle of the body", server.url("/stall"), false, true, 0},
        {"closed in the middle of the body", server.url("/cut"), false, false, 0},
        {"server error", server.url("/failing"), false, false, 503},
        {"not found", server.url("/missing"), false, false, 404},
    };
    for (const Case& c : cases) {
        HttpClient client;
        client.setIdleTimeout(std::chrono::milliseconds(300));
        if (c.interrupt)
            QTimer::singleShot(100, &client, [&client] { client.abort(); });
        try {
            client.get(c.url);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.noAnswer(), c.noAnswer) << c.what << ": " << e.message().toStdString();
            EXPECT_EQ(e.status(), c.status) << c.what;
        }
    }
}

// A sink takes the body of a successful answer as it arrives, decompressed and within the same
// limit; the body of any other answer never reaches it, and a sink that refuses ends the transfer.
TEST(HttpClient, ASinkTakesTheBodyPieceByPiece)
{
    const QByteArray document = "<r>" + QByteArray(300 * 1024, 'z') + "</r>";
    HttpTestServer server;
    HttpTestResponse chunked = HttpTestResponse::ok(document);
    chunked.framing = HttpTestResponse::Framing::Chunked;
    // The 300 KB document arrives in 64 KB chunks.
    chunked.pieceSize = 64 * 1024;
    server.route("/doc", chunked);
    HttpTestResponse gzip = HttpTestResponse::ok(compressed(document, 15 + 16));
    gzip.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    server.route("/gzip", gzip);
    HttpTestResponse missing = HttpTestResponse::ok("<html>no está</html>");
    missing.status = 404;
    missing.reason = "Not Found";
    server.route("/missing", missing);

    HttpClient client;
    for (const char* path : {"/doc", "/gzip"}) {
        QByteArray taken;
        int pieces = 0;
        // With a sink, the pieces go to it, decompressed for gzip. body.bytes stays empty and
        // body.size gives the total delivered.
        const HttpBody body =
            client.get(server.url(QString::fromLatin1(path)), {}, [&](QByteArrayView piece) {
                taken += piece.toByteArray();
                ++pieces;
                return true;
            });
        EXPECT_EQ(taken, document) << path;
        EXPECT_TRUE(body.bytes.isEmpty()) << path;
        EXPECT_EQ(body.size, document.size()) << path;
        EXPECT_GE(pieces, 1) << path;
    }

    QByteArray taken;
    auto keep = [&](QByteArrayView piece) {
        taken += piece.toByteArray();
        return true;
    };
    // A 404 body is never passed to the sink, even though the sink would accept it.
    EXPECT_THROW(client.get(server.url("/missing"), {}, keep), HttpError);
    EXPECT_TRUE(taken.isEmpty()) << "an error page is not the document";

    client.setMaxBodySize(100 * 1024);
    for (const char* path : {"/doc", "/gzip"}) {
        taken.clear();
        try {
            client.get(server.url(QString::fromLatin1(path)), {}, keep);
            ADD_FAILURE() << path << ": no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("El documento es demasiado grande (más de 1 MB)")) << path;
        }
        // The sink never receives more than the 100 KB limit, whether or not the body was
        // compressed.
        EXPECT_LE(taken.size(), 100 * 1024) << path;
    }

    client.setMaxBodySize(HttpClient::DefaultMaxBodySize);
    try {
        // A sink that returns false ends the transfer with the same message as abort.
        client.get(server.url("/doc"), {}, [](QByteArrayView) { return false; });
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Transferencia interrumpida"));
    }
    EXPECT_FALSE(client.isBusy());
}
