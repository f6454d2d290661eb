// The progress display driven by the transfer's work events, and the save command.
#include "retrieval_form.h"

#include "http_test_server.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;
using kvo::test::RetrievalForm;

namespace {

// The label after each work event (the controller's handlers run first: they were connected first).
struct LabelTrace {
    // Each of the three connections appends the label's current text, so `texts` gets exactly one
    // entry per work event. For one transfer, the first entry is the label after the begin event
    // and the last is the label after the end event; the entries between follow the work events.
    explicit LabelTrace(RetrievalForm& form)
    {
        auto& http = form.controller->IdHTTP1();
        auto record = [this, &form] { texts << form.lblSize->text(); };
        QObject::connect(&http, &kvo::net::HttpClient::workBegin, record);
        QObject::connect(&http, &kvo::net::HttpClient::work, record);
        QObject::connect(&http, &kvo::net::HttpClient::workEnd, record);
    }
    // Label texts in the order the work events arrived. An entry is added whenever the client
    // emits, including events from later transfers on the same form.
    QStringList texts;
};

// An unreadable or absent file gives the "<missing>" marker instead of an empty array. An expected
// empty content therefore cannot match a file that was never written.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// A body of announced length drives a label that counts up to that length and a bar that ends
// full.
TEST(Progress, KnownLengthCountsTowardsAFullBar)
{
    HttpTestServer server;
    // 3 + 993 + 4 = 1000 bytes, which is the length the label and the bar must report.
    HttpTestResponse response = HttpTestResponse::ok("<r>" + QByteArray(993, ' ') + "</r>", "text/xml");
    // Four pieces of 250 bytes with pauses between them, so the client can emit several work
    // events. The test asks for at least four entries: begin, two or more counts, end.
    response.pieceSize = 250;
    response.pieceDelayMs = 30;
    server.route("/doc.xml", response);
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/doc.xml").toString();
    LabelTrace trace(form);
    form.controller->btProcesarXMLClick();

    ASSERT_GE(trace.texts.size(), 4);
    EXPECT_EQ(trace.texts.first(), QStringLiteral("Transfiriendo: 1000"));
    const QRegularExpression count(QStringLiteral(R"(^\d+ bytes de 1000 bytes\.$)"));
    // The first (begin) and last (end) entries are skipped. Every entry between must be a running
    // count against the 1000 announced bytes.
    for (qsizetype i = 1; i + 1 < trace.texts.size(); ++i)
        EXPECT_TRUE(count.match(trace.texts[i]).hasMatch()) << trace.texts[i].toStdString();
    // The last work event before the end has counted the whole body.
    EXPECT_EQ(trace.texts[trace.texts.size() - 2], QStringLiteral("1000 bytes de 1000 bytes."));
    EXPECT_EQ(trace.texts.last(), QStringLiteral("Terminado: ") + *form.row.RUTA_ARCHIVO);
    EXPECT_EQ(form.lblSize->text(), trace.texts.last());
    // The announced 1000 fits the bar's int range directly, so the maximum is the length itself.
    EXPECT_EQ(form.ProgressBar1->maximum(), 1000);
    EXPECT_EQ(form.ProgressBar1->value(), 1000);
}

// Chunked framing sends no length up front, so the begin event has nothing to announce.
TEST(Progress, UnknownLengthCountsBytesAndLeavesTheBarEmpty)
{
    HttpTestServer server;
    // 3 + 4000 + 4 = 4007 bytes, the final count expected below.
    HttpTestResponse response = HttpTestResponse::ok("<r>" + QByteArray(4000, ' ') + "</r>", "text/xml");
    response.framing = HttpTestResponse::Framing::Chunked;
    response.pieceSize = 1000;
    response.pieceDelayMs = 20;
    server.route("/doc.xml", response);
    RetrievalForm form;
    // A known text set beforehand shows whether the lengthless begin event touched the label.
    form.lblSize->setText(QStringLiteral("before"));
    form.row.RUTA_ARCHIVO = server.url("/doc.xml").toString();
    LabelTrace trace(form);
    form.controller->btProcesarXMLClick();

    ASSERT_GE(trace.texts.size(), 3);
    EXPECT_EQ(trace.texts.first(), QStringLiteral("before")) << "a begin without a length leaves the label";
    const QRegularExpression count(QStringLiteral(R"(^\d+ bytes$)"));
    for (qsizetype i = 1; i + 1 < trace.texts.size(); ++i)
        EXPECT_TRUE(count.match(trace.texts[i]).hasMatch()) << trace.texts[i].toStdString();
    EXPECT_EQ(trace.texts[trace.texts.size() - 2], QStringLiteral("4007 bytes"));
    EXPECT_EQ(trace.texts.last(), QStringLiteral("Terminado: ") + *form.row.RUTA_ARCHIVO);
    // A progress bar with minimum and maximum both 0 shows a busy indicator. The test demands a
    // real range with the value at its start instead.
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    EXPECT_LT(form.ProgressBar1->minimum(), form.ProgressBar1->maximum())
        << "an empty bar, not a busy indicator";
}

// The bar holds ints, so lengths above that range can only be shown scaled. The checks compare
// ratios of value to maximum, not the raw counts; the label keeps the full 64-bit numbers.
TEST(Progress, CountsBeyondTheBarsRangeKeepTheirFullValues)
{
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = QStringLiteral("http://h/x.xml");
    form.controller->IdHTTP1WorkBegin(5000000000LL);
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("Transfiriendo: 5000000000"));
    form.controller->IdHTTP1Work(2500000000LL);
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("2500000000 bytes de 5000000000 bytes."));
    // 2500000000 of 5000000000 must land exactly at half the bar, whatever scale the bar uses.
    EXPECT_EQ(form.ProgressBar1->value() * 2, form.ProgressBar1->maximum());
    form.controller->IdHTTP1WorkEnd();
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("Terminado: http://h/x.xml"));
    EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());

    // A length near the top of the 64-bit range (a server may announce anything) still gives a
    // bar that moves forward and ends full.
    const qint64 huge = std::numeric_limits<qint64>::max() - 7;
    // A second begin on the same form must start the bar again from zero after the previous
    // transfer filled it.
    form.controller->IdHTTP1WorkBegin(huge);
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    // huge / 4 is an exact quarter of the announced length, so the bar must stand at exactly a
    // quarter.
    form.controller->IdHTTP1Work(huge / 4);
    EXPECT_EQ(form.ProgressBar1->value() * 4, form.ProgressBar1->maximum());
    form.controller->IdHTTP1WorkEnd();
    EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
}

// Saving downloads the address to the file chosen in the save dialog, normalising line ends.
TEST(SaveCommand, WritesTheDocumentWithCrLfLines)
{
    HttpTestServer server;
    // The body mixes a lone LF, a CRLF and a non-ASCII letter. The expected file turns each line
    // end into CRLF, adds a final CRLF and keeps the UTF-8 bytes as received.
    server.route("/doc.xml", HttpTestResponse::ok("<r>\n<a>ñ</a>\r\n</r>", "text/xml"));
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.xml");
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/doc.xml").toString();
    form.row.ID_FORMATO_ARCHIVO = QStringLiteral("csv"); // the save does not look at the format
    form.ckbALocal->setChecked(true);                    // nor at "Archivo Local"
    // The queued answer is the path the save dialog returns. Without one the dialog counts as
    // cancelled, as the cancelled-dialog case in RefusalsAndFailuresLeaveTheTargetAlone shows.
    form.desktop.saveAnswers.push_back(target);
    bool busyDuringTransfer = false;
    // At the begin event the command must hold exactly one busy level and have the window
    // disabled. Both are checked again after the command to be released.
    QObject::connect(&form.controller->IdHTTP1(), &kvo::net::HttpClient::workBegin,
                     [&] { busyDuringTransfer = form.desktop.busyDepth == 1 && !form.window.isEnabled(); });
    form.controller->btSaveClick();
    EXPECT_EQ(form.desktop.saveDialogTitles, QStringList{QStringLiteral("Guardar")});
    // The dialog proposes the document's own name among XML documents.
    ASSERT_EQ(form.desktop.saveSuggestions.size(), 1u);
    EXPECT_EQ(form.desktop.saveSuggestions[0].fileName, QStringLiteral("doc.xml"));
    EXPECT_EQ(form.desktop.saveSuggestions[0].filter, QStringLiteral("Documentos XML (*.xml)"));
    EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("<r>\r\n<a>\xC3\xB1</a>\r\n</r>\r\n"));
    EXPECT_TRUE(busyDuringTransfer);
    EXPECT_EQ(form.desktop.busyDepth, 0);
    EXPECT_TRUE(form.window.isEnabled());
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("Terminado: ") + *form.row.RUTA_ARCHIVO);
}

// The suggestion decodes percent escapes and drops query and fragment. An address with no last
// path segment falls back to "documento.xml"; a plain local path gives its file name.
TEST(SaveCommand, SuggestsTheLastPartOfTheAddress)
{
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist.xml", "eurofxref-hist.xml"},
        {"https://h.example/a/datos%20de%20hoy.xml?fecha=1#x", "datos de hoy.xml"},
        {"http://h.example/", "documento.xml"},
        {"http://h.example", "documento.xml"},
        {"/home/ana/cambios.xml", "cambios.xml"},
    };
    // The address is streamed with any failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(kvo::retrieval::suggestedDocumentName(QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.name))
            << c.address;
}

// The same Latin-1 bytes are served twice: once with the charset in the Content-Type header and
// once with it only in the XML declaration.
TEST(SaveCommand, KeepsTheDeclaredEncodingWhenItHoldsTheText)
{
    HttpTestServer server;
    // The text already uses CRLF lines and ends in CRLF, so line-end normalisation leaves it
    // unchanged. The saved file must equal these bytes exactly, with no re-encoding to UTF-8.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r>ca\xF1\xF3n</r>\r\n";
    server.route("/named.xml", HttpTestResponse::ok(latin1, "text/xml; charset=ISO-8859-1"));
    server.route("/bare.xml", HttpTestResponse::ok(latin1, "text/xml"));
    // A fresh folder and form per path keeps the second run from seeing the first run's file or
    // answers.
    for (const char* path : {"/named.xml", "/bare.xml"}) {
        QTemporaryDir dir;
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = server.url(QString::fromLatin1(path)).toString();
        form.desktop.saveAnswers.push_back(dir.filePath("out.xml"));
        form.controller->btSaveClick();
        EXPECT_EQ(readFile(dir.filePath("out.xml")), latin1) << path;
    }
}

// A transfer cut short without an error from the HTTP layer, or a server's HTML page sent with
// status 200, replaces the user's file only when the user says so; No (the default) leaves it as it
// was. A well-formed document is written without a question.
TEST(SaveCommand, ADocumentThatIsNoWellFormedXmlIsWrittenOnlyAfterAYes)
{
    // The body is cut inside an attribute, so it cannot parse as XML.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<Cube>\n<Cube currency=";
    HttpTestResponse cut;
    cut.framing = HttpTestResponse::Framing::Raw;
    cut.headers.append({QByteArray("Transfer-Encoding"), QByteArray("chunked")});
    // The first chunk carries exactly `head`, with its size in hex. The next size line, "zz", is
    // not hex, so only `head` arrives, and the expected Yes content is `head` with CRLF lines.
    cut.body =
        QByteArray::number(head.size(), 16) + "\r\n" + head + "\r\nzz\r\n'USD'/>\n</Cube>\r\n0\r\n\r\n";
    // The server closes the connection after the raw body, so the client ends the transfer instead
    // of waiting for more chunks.
    cut.closeAfterBody = true;
    HttpTestServer server;
    server.route("/cut.xml", cut);
    server.route("/page.xml",
                 HttpTestResponse::ok("<html><body><p>En mantenimiento<br></p></body></html>", "text/html"));
    server.route("/good.xml", HttpTestResponse::ok("<r>\n<a/>\n</r>", "text/xml"));
    // The question must quote the parser's message with a line and column, then ask whether to
    // save anyway.
    const QRegularExpression question(
        QStringLiteral("^El documento recibido no es un XML bien formado: .+ \\(línea \\d+, columna "
                       "\\d+\\)\\. ¿Guardarlo de todos modos\\?$"));
    struct Case {
        const char* path;
        bool asked;
        QByteArray written; // what a Yes writes
    };
    // For good.xml no question is asked, so `written` is expected whether the queued answer is Yes
    // or No.
    const Case cases[] = {
        {"/cut.xml", true, "<?xml version=\"1.0\"?>\r\n<Cube>\r\n<Cube currency=\r\n"},
        {"/page.xml", true, "<html><body><p>En mantenimiento<br></p></body></html>\r\n"},
        {"/good.xml", false, "<r>\r\n<a/>\r\n</r>\r\n"},
    };
    for (const Case& c : cases) {
        // Every case runs twice, answering No and then Yes, against a target that already holds
        // old content.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (yes ? " Sí" : " No"));
            QTemporaryDir dir;
            // Whatever the command puts in the temporary folder must be gone afterwards;
            // `leftOver()` is checked to be empty.
            kvo::test::OwnTemporaryFolder temporary;
            const QString target = dir.filePath(QStringLiteral("existing.xml"));
            {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("old content");
            }
            RetrievalForm form;
            form.row.RUTA_ARCHIVO = server.url(QString::fromLatin1(c.path)).toString();
            form.desktop.saveAnswers.push_back(target);
            // The queued answer is consumed only when a question is asked; for good.xml it stays
            // unused.
            form.desktop.yesNoAnswers.push_back(yes);
            form.controller->btSaveClick();
            EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
            ASSERT_EQ(form.desktop.questions.size(), c.asked ? 1 : 0);
            if (c.asked) {
                EXPECT_TRUE(question.match(form.desktop.questions[0]).hasMatch())
                    << form.desktop.questions[0].toStdString();
            }
            // The target is replaced when no question was needed or the answer was Yes. After a No
            // it keeps its old content.
            EXPECT_EQ(readFile(target), !c.asked || yes ? c.written : QByteArray("old content"));
            // Hidden files are listed too, so a side file left next to the target would fail the
            // check.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("existing.xml")});
            EXPECT_EQ(temporary.leftOver(), QStringList());
            EXPECT_TRUE(form.window.isEnabled());
            EXPECT_EQ(form.desktop.busyDepth, 0);
        }
    }
}

TEST(SaveCommand, RefusalsAndFailuresLeaveTheTargetAlone)
{
    HttpTestServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath("existing.xml");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }

    RetrievalForm form;
    // No address.
    form.row.RUTA_ARCHIVO.reset();
    form.controller->btSaveClick();
    EXPECT_EQ(form.desktop.messageTexts(), QStringList{QStringLiteral("No hay configurado fichero!!")});
    EXPECT_TRUE(form.desktop.saveDialogTitles.isEmpty());

    // Dialog cancelled.
    form.desktop.clear();
    form.row.RUTA_ARCHIVO = server.url("/missing.xml").toString();
    // No answer is queued, so the dialog returns nothing. No message follows, and a busy depth
    // that never rose above zero shows no transfer was started.
    form.controller->btSaveClick();
    EXPECT_EQ(form.desktop.saveDialogTitles.size(), 1);
    EXPECT_TRUE(form.desktop.messages.empty());
    EXPECT_EQ(form.desktop.maxBusyDepth, 0);

    // A failed download: the status line, and the existing file untouched. Like any error that leaves
    // a command, it is shown once the window is back and the hourglass gone.
    form.desktop.clear();
    form.desktop.saveAnswers.push_back(target);
    // -1 stays only if no message is shown, which the check below would catch.
    int busyAtMessage = -1;
    bool enabledAtMessage = false;
    // The message hook records the busy depth and window state at the moment the message appears,
    // not after the command returns.
    form.desktop.onMessage = [&](const kvo::test::ShownMessage&) {
        busyAtMessage = form.desktop.busyDepth;
        enabledAtMessage = form.window.isEnabled();
    };
    form.controller->btSaveClick();
    EXPECT_EQ(busyAtMessage, 0);
    EXPECT_TRUE(enabledAtMessage);
    ASSERT_EQ(form.desktop.messages.size(), 1u);
    EXPECT_EQ(form.desktop.messages[0].kind, kvo::ui::MessageKind::Error);
    // The server's status line for the unrouted path is shown as the error text.
    EXPECT_EQ(form.desktop.lastMessage(), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(readFile(target), QByteArray("old content"));
    EXPECT_TRUE(form.window.isEnabled());
    EXPECT_EQ(form.desktop.busyDepth, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.xml")});

    // A target that cannot be written: a clear message, the window back.
    server.route("/doc.xml", HttpTestResponse::ok("<r/>", "text/xml"));
    form.row.RUTA_ARCHIVO = server.url("/doc.xml").toString();
    form.desktop.clear();
    // The parent folder does not exist, so the file cannot be created.
    const QString unwritable = dir.filePath("no-such-folder/out.xml");
    form.desktop.saveAnswers.push_back(unwritable);
    // The recorded values are reset so the checks below see only this command's message.
    busyAtMessage = -1;
    enabledAtMessage = false;
    form.controller->btSaveClick();
    EXPECT_EQ(busyAtMessage, 0);
    EXPECT_TRUE(enabledAtMessage);
    ASSERT_EQ(form.desktop.messages.size(), 1u);
    EXPECT_TRUE(form.desktop.lastMessage().startsWith(QStringLiteral("No se pudo guardar el archivo \"") +
                                                      unwritable + "\""))
        << form.desktop.lastMessage().toStdString();
    EXPECT_TRUE(form.window.isEnabled());
}

TEST(SaveCommand, FileFailuresGiveTheSystemsReasonAndKeepTheOldFile)
{
    HttpTestServer server;
    // 64 KiB plus the tags is well above the 16 KiB size limit set for the full-disk case, so the
    // write fails part way through.
    server.route("/doc.xml", HttpTestResponse::ok("<r>" + QByteArray(64 * 1024, 'x') + "</r>", "text/xml"));
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.xml");
    const QString aFile = dir.filePath("a-file");
    // Both files start with the same old content, and both are checked after each case.
    for (const QString& path : {existing, aFile}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }

    // A full disk, as a write that the system refuses part way (the file size limit of the process:
    // it stops root as well). A folder that cannot take the file: a path under a plain file.
    struct Case {
        const char* what;
        QString target;
        bool fullDisk;
        const char* reason;
    };
    // The full-disk case must end with the system's text for a too-large write. The second case
    // gives an empty reason, so only the prefix and a non-empty reason are checked for it.
    const Case cases[] = {
        {"full disk", existing, true, "File too large"},
        {"folder that cannot be written", aFile + "/out.xml", false, ""},
    };
    for (const Case& c : cases) {
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = server.url("/doc.xml").toString();
        form.desktop.saveAnswers.push_back(c.target);
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it
        // makes the write fail with an error instead.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fullDisk) {
            rlimit small = saved;
            small.rlim_cur = 16 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        form.controller->btSaveClick();
        // Limit and handler are restored before any ASSERT, so a failed assertion returning early
        // cannot leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        ASSERT_EQ(form.desktop.messages.size(), 1u) << c.what;
        const QString message = form.desktop.lastMessage();
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("No se pudo guardar el archivo \"") + c.target + "\": "))
            << c.what << ": " << message.toStdString();
        // Anything longer than the prefix means the system's reason follows the quoted path.
        EXPECT_GT(message.size(),
                  (QStringLiteral("No se pudo guardar el archivo \"") + c.target + "\": ").size())
            << c.what << ": the system's reason is given";
        EXPECT_TRUE(message.endsWith(QString::fromLatin1(c.reason)))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(form.window.isEnabled()) << c.what;
        // Neither pre-existing file may change, and no partial or temporary file may be left
        // beside them.
        EXPECT_EQ(readFile(existing), QByteArray("old content")) << c.what;
        EXPECT_EQ(readFile(aFile), QByteArray("old content")) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("a-file"), QStringLiteral("existing.xml")}))
            << c.what << ": nothing left beside the files";
    }
}
