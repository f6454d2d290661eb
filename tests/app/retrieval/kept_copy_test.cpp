// The fetch command with kept copies: what is kept, the validators sent, the copy shown on 304 and,
// when the server cannot be reached, on the user's word; copies that are damaged or not to be kept.
#include "app/retrieval/document_cache.h"
#include "http_test_server.h"
#include "retrieval_form.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvo::retrieval::DocumentCache;
using kvo::retrieval::KeptCopy;
using kvo::test::HttpTestRequest;
using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;
using kvo::test::RetrievalForm;

namespace {

// Sent with every response. A later request carries it back as If-Modified-Since.
const QByteArray kLastModified = "Fri, 19 Jul 2013 14:15:00 GMT";

// A document with a single rate, different from the daily one, so a replaced copy shows
// changedTree.
const char* const changedXml = "<?xml version=\"1.0\"?>\n"
                               "<Envelope><Cube><Cube time='2013-07-22'>"
                               "<Cube currency='USD' rate='1.3155'/></Cube></Cube></Envelope>";

const QStringList dailyTree = {QStringLiteral("Cambio 1 Euro"),    QStringLiteral("  2013-07-19"),
                               QStringLiteral("    USD = 1,3129"), QStringLiteral("    JPY = 131,78"),
                               QStringLiteral("  2013-07-18"),     QStringLiteral("    USD = 1,3106")};
const QStringList changedTree = {QStringLiteral("Cambio 1 Euro"), QStringLiteral("  2013-07-22"),
                                 QStringLiteral("    USD = 1,3155")};
// Only the top node: what the tree keeps when a fetch fails and no copy is shown.
const QStringList emptyTree = {QStringLiteral("Cambio 1 Euro")};

// A row fetched from a local server that revalidates by ETag, with a cache folder of its own.
struct Offline {
    Offline()
    {
        // This runs in the constructor body, after every member (form included) is built. It takes
        // effect for the fetches that follow.
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        server = std::make_unique<HttpTestServer>();
        // The handler reads body, etag and status at each request. Cases change them between
        // fetches to change what the server answers.
        server->handler = [this](const HttpTestRequest& request) -> std::optional<HttpTestResponse> {
            requests.push_back(request);
            HttpTestResponse r = HttpTestResponse::ok(body);
            // Any other status gives an empty response with that status. The ETag and
            // Last-Modified are still added below.
            if (status != 200) {
                r = HttpTestResponse{};
                r.status = status;
                r.reason = status == 404 ? "Not Found" : "Service Unavailable";
            } else if (request.header("If-None-Match") == etag) {
                r.status = 304;
                r.reason = "Not Modified";
                r.body.clear();
            }
            r.headers.append({"ETag", etag});
            r.headers.append({"Last-Modified", kLastModified});
            return r;
        };
        address = server->url(QStringLiteral("/hist.xml")).toString();
        form.row.RUTA_ARCHIVO = address;
    }

    // The same folder the first test finds the kept file in: the cache home plus "/kvo".
    DocumentCache cache() const { return DocumentCache(cacheHome.path() + QStringLiteral("/kvo")); }
    // Copies are looked up by the row's ID_DATO_NET, not by its address.
    std::optional<KeptCopy> kept() const { return cache().find(*form.row.ID_DATO_NET); }
    QByteArray keptDocument() const
    {
        const auto copy = kept();
        return copy ? cache().document(*copy).value_or("<unreadable>") : QByteArray("<none>");
    }
    QString keptFile() const { return cache().pathFor(*form.row.ID_DATO_NET); }
    void fetch()
    {
        // Requests and the desktop record are cleared first, so each check sees only this fetch.
        requests.clear();
        form.desktop.clear();
        form.controller->btProcesarXMLClick();
    }

    QTemporaryDir cacheHome;
    std::unique_ptr<HttpTestServer> server;
    QString address;
    QByteArray body = kvo::test::dailyXml;
    QByteArray etag = "\"v1\"";
    int status = 200;
    std::vector<HttpTestRequest> requests;
    RetrievalForm form;
};

QString downloadError(const QString& address, const QString& error)
{
    return QStringLiteral("Error al descargar el archivo \"") + address + QStringLiteral("\"!!\nError: ") +
           error;
}

// Formats the copy's received time in local time: day/month/year, then `between`, then
// hours:minutes. It must match what the form shows in questions and labels.
QString when(const KeptCopy& copy, const char* between)
{
    const QDateTime local = copy.received.toLocalTime();
    return local.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1String(between) +
           local.toString(QStringLiteral("hh:mm"));
}

} // namespace

TEST(KeptCopies, TheFirstFetchKeepsTheDocumentAsReceived)
{
    Offline o;
    // One millisecond of slack on each side lets a received time stamped at the edge of the fetch
    // pass.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    o.fetch();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    EXPECT_TRUE(o.form.desktop.messages.empty()) << o.form.desktop.lastMessage().toStdString();
    EXPECT_EQ(o.form.lines(), dailyTree);
    ASSERT_EQ(o.requests.size(), 1u);
    // With no copy yet, the first request is unconditional.
    EXPECT_FALSE(o.requests[0].hasHeader("If-None-Match"));
    EXPECT_FALSE(o.requests[0].hasHeader("If-Modified-Since"));

    const std::optional<KeptCopy> copy = o.kept();
    ASSERT_TRUE(copy);
    EXPECT_EQ(o.keptDocument(), QByteArray(kvo::test::dailyXml));
    EXPECT_EQ(copy->address, o.address);
    EXPECT_EQ(copy->etag, o.etag);
    EXPECT_EQ(copy->lastModified, kLastModified);
    EXPECT_EQ(copy->charset, QByteArray());
    EXPECT_TRUE(copy->received >= before && copy->received <= after)
        << copy->received.toString().toStdString();
    // One file in $XDG_CACHE_HOME/kvo, its name free of the typed code.
    const QStringList files = QDir(o.cacheHome.path() + QStringLiteral("/kvo")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains(QStringLiteral("ECB")));
}

// Every case: a first fetch keeps the daily document (ETag "v1"); the world changes; the row is fetched
// again with the scripted answers to any question.
TEST(KeptCopies, TheSecondFetch)
{
    // Same serves the same body and ETag. Changed serves a new body with ETag "v2". Down destroys
    // the server. Gone answers 404, and Failing answers 503.
    enum Serve { Same, Changed, Down, Gone, Failing };
    struct Case {
        const char* what;
        Serve serve;
        std::function<void(Offline&)> change; // after the first fetch
        std::deque<bool> answers;
        bool question;     // the copy is offered
        QString error;     // the failure's own message, empty when none
        QStringList tree;  // afterwards
        const char* label; // afterwards: its start, the copy's time follows; nullptr when untouched
        QByteArray kept;   // the kept document afterwards
        int conditional;   // requests that carried the validators
        int plain;         // requests without them
    };
    const QString refused = QStringLiteral("El servidor 127.0.0.1 rechazó la conexión");
    const QByteArray daily = kvo::test::dailyXml;
    // The counts trace each path. A 304 or 200 is one conditional request. A damaged copy sends no
    // validators, so one plain request. A copy that fails to convert after a 304 costs one
    // conditional request and then one plain request.
    const Case cases[] = {
        {"unchanged: 304 shows the copy",
         Same,
         {},
         {},
         false,
         {},
         dailyTree,
         "Sin cambios desde ",
         daily,
         1,
         0},
        {"changed: 200 replaces the copy",
         Changed,
         {},
         {},
         false,
         {},
         changedTree,
         "Terminado: ",
         changedXml,
         1,
         0},
        {"server down, Sí", Down, {}, {true}, true, refused, dailyTree, "Copia guardada del ", daily, 0, 0},
        {"server down, No", Down, {}, {false}, true, refused, emptyTree, nullptr, daily, 0, 0},
        {"server failing (503), Sí",
         Failing,
         {},
         {true},
         true,
         QStringLiteral("HTTP/1.1 503 Service Unavailable"),
         dailyTree,
         "Copia guardada del ",
         daily,
         1,
         0},
        {"document gone (404): no offer",
         Gone,
         {},
         {true},
         false,
         QStringLiteral("HTTP/1.1 404 Not Found"),
         emptyTree,
         nullptr,
         daily,
         1,
         0},
        {"another address: no validators",
         Changed,
         [](Offline& o) { o.form.row.RUTA_ARCHIVO = o.address + QStringLiteral("?otra"); },
         {},
         false,
         {},
         changedTree,
         "Terminado: ",
         changedXml,
         0,
         1},
        {"copy cut short: full download",
         Same,
         [](Offline& o) { QFile(o.keptFile()).resize(QFile(o.keptFile()).size() - 9); },
         {},
         false,
         {},
         dailyTree,
         "Terminado: ",
         daily,
         0,
         1},
        {"copy that is not one: full download",
         Same,
         [](Offline& o) {
             // The write gives an explicit length of 16 because the bytes include a NUL. The kept
             // file is replaced by bytes that are no copy at all.
             QFile f(o.keptFile());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("\x00\xff garbage\n\n<a/>", 16);
         },
         {},
         false,
         {},
         dailyTree,
         "Terminado: ",
         daily,
         0,
         1},
        {"copy that no longer converts: full download after the 304",
         Same,
         [](Offline& o) { ASSERT_TRUE(o.cache().keep(*o.kept(), "<Envelope><Cube>")); },
         {},
         false,
         {},
         dailyTree,
         "Terminado: ",
         daily,
         1,
         1},
        {"copy that no longer converts, server down: no offer",
         Down,
         [](Offline& o) { ASSERT_TRUE(o.cache().keep(*o.kept(), "<Envelope><Cube>")); },
         {true},
         false,
         refused,
         emptyTree,
         nullptr,
         "<Envelope><Cube>",
         0,
         0},
    };
    for (const Case& c : cases) {
        // A fresh Offline for each case, so copies, cache folders and servers do not carry over.
        Offline o;
        o.fetch();
        ASSERT_TRUE(o.kept()) << c.what;
        // Cases with a null label expect this text unchanged after the second fetch.
        const QString labelBefore = o.form.lblSize->text();
        if (c.change)
            c.change(o);
        // Read after `change`, so when() uses the received time of the copy as it stands before
        // the second fetch.
        const std::optional<KeptCopy> first = o.cache().find(*o.form.row.ID_DATO_NET);
        const QString address = *o.form.row.RUTA_ARCHIVO;
        if (c.serve == Changed) {
            o.body = changedXml;
            o.etag = "\"v2\"";
        }
        o.status = c.serve == Gone ? 404 : c.serve == Failing ? 503 : 200;
        // Destroying the server closes its port, so the fetch fails with the refused connection.
        if (c.serve == Down)
            o.server.reset();
        o.form.desktop.yesNoAnswers = c.answers;

        o.fetch();

        const QString box = downloadError(address, c.error);
        // The question is the error box followed by the offer, and it must also be recorded as one
        // whose default answer is No.
        const QStringList offered =
            c.question ? QStringList{box + QStringLiteral("\n\n¿Mostrar la copia guardada el ") +
                                     when(*first, " a las ") + QLatin1Char('?')}
                       : QStringList{};
        EXPECT_EQ(o.form.desktop.questions, offered) << c.what;
        EXPECT_EQ(o.form.desktop.questionsDefaultNo, offered) << c.what;
        // When the copy is offered, the error appears only inside the question, with no separate
        // message. With no error there is no message at all.
        const QStringList messages = c.question || c.error.isEmpty() ? QStringList{} : QStringList{box};
        EXPECT_EQ(o.form.desktop.messageTexts(), messages) << c.what;
        EXPECT_EQ(o.form.lines(), c.tree) << c.what;
        EXPECT_EQ(o.form.desktop.busyDepth, 0) << c.what;
        // The label starts with "Terminado: " and the address after a download, or with the copy's
        // label and its time when the copy is shown.
        if (!c.label)
            EXPECT_EQ(o.form.lblSize->text(), labelBefore) << c.what;
        else if (QByteArray(c.label).startsWith("Terminado"))
            EXPECT_EQ(o.form.lblSize->text(), QLatin1String(c.label) + address) << c.what;
        else
            EXPECT_EQ(o.form.lblSize->text(), QLatin1String(c.label) + when(*first, " ")) << c.what;
        EXPECT_EQ(o.keptDocument(), c.kept) << c.what;
        int conditional = 0;
        // Each request must carry both validators of the first copy or neither. A request with
        // only one of them fails the check.
        for (const HttpTestRequest& r : o.requests) {
            const bool validated =
                r.header("If-None-Match") == "\"v1\"" && r.header("If-Modified-Since") == kLastModified;
            EXPECT_TRUE(validated || (!r.hasHeader("If-None-Match") && !r.hasHeader("If-Modified-Since")))
                << c.what;
            conditional += validated ? 1 : 0;
        }
        EXPECT_EQ(conditional, c.conditional) << c.what;
        EXPECT_EQ(static_cast<int>(o.requests.size()) - conditional, c.plain) << c.what;
    }
}

TEST(KeptCopies, NoCopyMeansTodaysFailureAndALocalFileIsNeverKept)
{
    Offline o;
    // No server and no copy: the queued Sí is never used, because there is nothing to offer.
    o.server.reset();
    o.form.desktop.yesNoAnswers = {true};
    o.fetch();
    EXPECT_TRUE(o.form.desktop.questions.isEmpty());
    EXPECT_EQ(
        o.form.desktop.messageTexts(),
        QStringList{downloadError(o.address, QStringLiteral("El servidor 127.0.0.1 rechazó la conexión"))});
    EXPECT_EQ(o.form.lines(), emptyTree);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("daily.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kvo::test::dailyXml);
    file.close();
    // A local file chosen through openAnswers: the tree's top line becomes the file's name, and
    // nothing is kept.
    o.form.ckbALocal->setChecked(true);
    o.form.desktop.openAnswers = {file.fileName()};
    o.fetch();
    EXPECT_TRUE(o.form.desktop.messages.empty());
    EXPECT_EQ(o.form.lines(), QStringList{file.fileName()} + dailyTree.mid(1));
    EXPECT_FALSE(o.kept());
    // The cache folder is not even created for a local file.
    EXPECT_FALSE(QDir(o.cacheHome.path() + QStringLiteral("/kvo")).exists());
}

TEST(KeptCopies, ADocumentThatDoesNotConvertIsNotKept)
{
    Offline o;
    // A truncated document: the fetch gives one message and the body is not kept.
    o.body = "<Envelope><Cube>";
    o.fetch();
    ASSERT_EQ(o.form.desktop.messages.size(), 1u);
    EXPECT_FALSE(o.kept());
}
