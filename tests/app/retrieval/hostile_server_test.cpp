// Servers that misbehave, driven through the real fetch and save commands: each case ends with one
// clear message, the window back, nothing kept from the failed transfer and an existing target file
// left as it was.
#include "retrieval_form.h"

#include "http_test_server.h"
#include "process_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;
using kvo::test::peakKilobytes;
using kvo::test::RetrievalForm;

namespace {

struct HostileCase {
    const char* name;
    // The response on the plain server (unused when `tls` is set).
    std::function<HttpTestResponse(HttpTestServer& plain, HttpTestServer& other)> response;
    // The message of the failure, as both commands give it.
    QString message;
    bool tls = false;
    qint64 maxBodySize = 0; // 0: the client's own limit
    // A body that reaches the reader but is no document: the fetch shows the reader's message and
    // what it read before the fault; the save has its own message.
    QString saveMessage;
};

HttpTestResponse raw(const QByteArray& headers, const QByteArray& body)
{
    HttpTestResponse r;
    r.framing = HttpTestResponse::Framing::Raw;
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    r.body = body;
    r.closeAfterBody = true;
    return r;
}

const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a>uno</a><a>dos</a></r>\n";

std::vector<HostileCase> hostileCases()
{
    return {
        {"length longer than the body, then close",
         [](auto&, auto&) { return raw("Content-Length: 5000", doc); },
         QStringLiteral("El servidor cerró la conexión antes de terminar la respuesta"),
         false,
         0,
         {}},
        // The HTTP layer takes an unreadable chunk size for the last chunk: an empty body.
        {"malformed chunk size",
         [](auto&, auto&) { return raw("Transfer-Encoding: chunked", "zz\r\n" + doc + "\r\n0\r\n\r\n"); },
         QStringLiteral("El documento está vacío o no empieza por un elemento (línea 1, columna 1)"), false,
         0, QStringLiteral("El servidor no envió ningún contenido: no se ha guardado nada")},
        {"body that never ends",
         [](auto&, auto&) {
             HttpTestResponse r = HttpTestResponse::ok(QByteArray(32 * 1024, ' '));
             r.framing = HttpTestResponse::Framing::Chunked;
             r.endless = true;
             return r;
         },
         QStringLiteral("El documento es demasiado grande (más de 2 MB)"),
         false,
         qint64{2} << 20,
         {}},
        {"redirect to itself",
         [](HttpTestServer& plain, auto&) {
             return HttpTestResponse::redirect(302, plain.url("/hostile").toEncoded());
         },
         QStringLiteral("HTTP/1.1 302 Found"),
         false,
         0,
         {}},
        {"redirect to another host",
         [](auto&, HttpTestServer& other) {
             return HttpTestResponse::redirect(301, other.url("/hostile").toEncoded());
         },
         QStringLiteral("HTTP/1.1 301 Moved Permanently"),
         false,
         0,
         {}},
        {"untrusted certificate",
         nullptr,
         QStringLiteral(
             "Conexión segura rechazada: el certificado del servidor no lo firma ninguna autoridad "
             "de confianza"),
         true,
         0,
         {}},
        {"headers several megabytes long",
         [](auto&, auto&) {
             HttpTestResponse r = HttpTestResponse::ok(doc);
             for (int i = 0; i < 4; ++i)
                 r.headers.append({"X-Relleno-" + QByteArray::number(i), QByteArray(1 << 20, 'h')});
             return r;
         },
         QStringLiteral("El servidor envió una cabecera demasiado grande"),
         false,
         0,
         {}},
        {"body not in its declared charset",
         [](auto&, auto&) {
             return HttpTestResponse::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>ca\xF1\xF3n</r>\n",
                                         "text/xml; charset=UTF-8");
         },
         QStringLiteral("El documento no está bien codificado: los bytes no corresponden a su codificación "
                        "(línea 2, columna 6)"),
         false, 0,
         QStringLiteral("El documento recibido no es texto válido en la codificación que declara (UTF-8)")},
    };
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class HostileServer : public testing::TestWithParam<std::size_t> {};

TEST_P(HostileServer, FetchAndSaveEndWithOneClearMessage)
{
    const HostileCase c = hostileCases()[GetParam()];
    HttpTestServer plain;
    HttpTestServer other;
    HttpTestServer tls(HttpTestServer::Mode::Tls);
    tls.route("/hostile", HttpTestResponse::ok(doc));
    if (c.response)
        plain.route("/hostile", c.response(plain, other));
    const QString address = (c.tls ? tls : plain).url(QStringLiteral("/hostile")).toString();

    // The fetch: the message, the window back, only the top node (or what the reader read of a body
    // that reached it) under it.
    {
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = address;
        form.controller->IdHTTP1().setIdleTimeout(std::chrono::seconds(3));
        if (c.maxBodySize > 0)
            form.controller->IdHTTP1().setMaxBodySize(c.maxBodySize);
        QElapsedTimer t;
        t.start();
        form.controller->btProcesarXMLClick();
        EXPECT_LT(t.elapsed(), 15000) << c.name;
        ASSERT_EQ(form.desktop.messages.size(), 1u) << c.name;
        EXPECT_EQ(form.desktop.lastMessage().toStdString(),
                  (QStringLiteral("Error al descargar el archivo \"") + address +
                   QStringLiteral("\"!!\nError: ") + c.message)
                      .toStdString())
            << c.name;
        EXPECT_TRUE(form.window.isEnabled()) << c.name;
        EXPECT_EQ(form.desktop.busyDepth, 0) << c.name;
        if (c.saveMessage.isEmpty()) {
            EXPECT_EQ(form.lines(), QStringList{QStringLiteral("Cambio 1 Euro")}) << c.name;
        }
        EXPECT_FALSE(form.controller->IdHTTP1().isBusy()) << c.name;
    }

    // The save: the message once the window is back, the existing file untouched, nothing beside it
    // nor among the temporary files.
    {
        QTemporaryDir dir;
        kvo::test::OwnTemporaryFolder temporary;
        const QString target = dir.filePath(QStringLiteral("existing.xml"));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old content");
        }
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = address;
        form.controller->IdHTTP1().setIdleTimeout(std::chrono::seconds(3));
        if (c.maxBodySize > 0)
            form.controller->IdHTTP1().setMaxBodySize(c.maxBodySize);
        form.desktop.saveAnswers.push_back(target);
        bool enabledAtMessage = false;
        form.desktop.onMessage = [&](const kvo::test::ShownMessage&) {
            enabledAtMessage = form.window.isEnabled();
        };
        form.controller->btSaveClick();
        ASSERT_EQ(form.desktop.messages.size(), 1u) << c.name;
        EXPECT_EQ(form.desktop.messages[0].kind, kvo::ui::MessageKind::Error) << c.name;
        EXPECT_EQ(form.desktop.lastMessage().toStdString(),
                  (c.saveMessage.isEmpty() ? c.message : c.saveMessage).toStdString())
            << c.name;
        EXPECT_TRUE(enabledAtMessage) << c.name;
        EXPECT_EQ(form.desktop.busyDepth, 0) << c.name;
        EXPECT_EQ(readFile(target), QByteArray("old content")) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("existing.xml")})
            << c.name;
        EXPECT_EQ(temporary.leftOver(), QStringList()) << c.name;
    }
    EXPECT_TRUE(other.requests().isEmpty()) << c.name << ": a redirect was followed";
    std::printf("[ figures  ] %s: peak memory %ld kB\n", c.name, peakKilobytes());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileServer, testing::Range<std::size_t>(0, hostileCases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = hostileCases()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A length shorter than the body is a whole response as far as HTTP goes: the document ends where
// the length says. The fetch then reports the cut document; the save writes what was announced.
TEST(HostileServerShortLength, TheCutDocumentIsReportedByTheReader)
{
    HttpTestServer plain;
    plain.route("/short", raw("Content-Length: 48", doc));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = plain.url(QStringLiteral("/short")).toString();
    form.controller->btProcesarXMLClick();
    ASSERT_EQ(form.desktop.messages.size(), 1u);
    EXPECT_EQ(form.desktop.lastMessage().toStdString(),
              (QStringLiteral("Error al descargar el archivo \"") + *form.row.RUTA_ARCHIVO +
               QStringLiteral("\"!!\nError: El documento termina antes de cerrar la etiqueta <a> (línea 2, "
                              "columna 10)"))
                  .toStdString());
    EXPECT_TRUE(form.window.isEnabled());
}

// A response head is taken up to 64 KB; past that the fetch ends with its message, promptly even
// when the head runs to megabytes (the HTTP layer alone would read it for minutes).
TEST(HostileServerHead, AHeadOverTheLimitEndsTheFetch)
{
    struct Case {
        const char* name;
        int headers;
        int headerSize;
        bool refused;
    };
    const Case cases[] = {
        {"just under the limit", 60, 1000, false},
        {"just over the limit", 70, 1000, true},
        {"eight megabytes", 8, 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        HttpTestResponse r = HttpTestResponse::ok(doc);
        for (int i = 0; i < c.headers; ++i)
            r.headers.append({"X-Relleno-" + QByteArray::number(i), QByteArray(c.headerSize, 'h')});
        server.route("/head", r);
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = server.url(QStringLiteral("/head")).toString();
        form.row.ID_PROCESADO_DATO_NET = QStringLiteral("NP");
        QElapsedTimer t;
        t.start();
        form.controller->btProcesarXMLClick();
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(form.window.isEnabled());
        EXPECT_EQ(form.desktop.busyDepth, 0);
        if (c.refused) {
            EXPECT_EQ(
                form.desktop.messageTexts(),
                QStringList{QStringLiteral("Error al descargar el archivo \"") + *form.row.RUTA_ARCHIVO +
                            QStringLiteral("\"!!\nError: El servidor envió una cabecera demasiado grande")});
            EXPECT_EQ(form.lines(), QStringList{QStringLiteral("Cambio 1 Euro")});
            // The transfer is over for the HTTP layer too: the next one is not kept waiting.
            server.route("/doc", HttpTestResponse::ok(doc));
            form.desktop.clear();
            form.row.RUTA_ARCHIVO = server.url(QStringLiteral("/doc")).toString();
            t.restart();
            form.controller->btProcesarXMLClick();
            EXPECT_LT(t.elapsed(), 5000);
            EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
            EXPECT_GT(form.lines().size(), 1);
        } else {
            EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
            EXPECT_GT(form.lines().size(), 1);
        }
    }
}

} // namespace
