// The fetch command, the expand/collapse toggle and their messages, driven on a small test form.
#include "retrieval_form.h"

#include "http_test_server.h"
#include "shared_data.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;
using kvo::test::RetrievalForm;

namespace {

// EXPECT rather than ASSERT, because a helper returning a value cannot use ASSERT. If the open
// fails, the test goes on and the returned path is used anyway.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// Builds the full download-failure text. With an empty error it gives just the prefix, which tests
// match with startsWith.
QString downloadError(const QString& address, const QString& error)
{
    return QStringLiteral("Error al descargar el archivo \"") + address + QStringLiteral("\"!!\nError: ") +
           error;
}

// The tree expected from dailyXml under DMC: the row's top text, one node per day, then one
// "currency = rate" node per rate. Rates are shown with a decimal comma, so 1.3129 becomes
// "1,3129".
const QStringList dailyTree = {QStringLiteral("Cambio 1 Euro"),    QStringLiteral("  2013-07-19"),
                               QStringLiteral("    USD = 1,3129"), QStringLiteral("    JPY = 131,78"),
                               QStringLiteral("  2013-07-18"),     QStringLiteral("    USD = 1,3106")};

} // namespace

// Each case runs on a fresh form so that no message, dialog or tree carries over.
TEST(FetchCommand, RefusesWithOneMessageAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(kvo::retrieval::CatalogRow&)> change;
        QString message;
    };
    // The first case replaces the whole row after the address was set, so the address is gone too.
    // "XML" in capitals is refused like csv, so the format test is case-sensitive.
    const Case cases[] = {
        {"no current row", [](auto& r) { r = {}; }, QStringLiteral("No hay dato configurado que mostrar!!")},
        {"no address", [](auto& r) { r.RUTA_ARCHIVO.reset(); },
         QStringLiteral("No hay configurado fichero!!")},
        {"format in capitals", [](auto& r) { r.ID_FORMATO_ARCHIVO = QStringLiteral("XML"); },
         QStringLiteral("El fichero no está en formato xml!!")},
        {"another format", [](auto& r) { r.ID_FORMATO_ARCHIVO = QStringLiteral("csv"); },
         QStringLiteral("El fichero no está en formato xml!!")},
    };
    for (const Case& c : cases) {
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/never.xml");
        // Local file is ticked, so an open dialog would be recorded if any check ran after it.
        form.ckbALocal->setChecked(true); // the checks come before the open dialog
        c.change(form.row);
        form.controller->btProcesarXMLClick();
        EXPECT_EQ(form.desktop.messageTexts(), QStringList{c.message}) << c.what;
        EXPECT_TRUE(form.desktop.openDialogTitles.isEmpty()) << c.what;
        // maxBusyDepth 0 shows the busy state was never entered, not merely left.
        EXPECT_EQ(form.desktop.maxBusyDepth, 0) << c.what;
        EXPECT_TRUE(form.lines().isEmpty()) << c.what;
    }
}

// Port 1 on the loopback address refuses the connection, so the command ends with a single
// download-error message.
TEST(FetchCommand, TheFocusedControlHasTheFocusBackAfterTheBusyState)
{
    RetrievalForm form;
    form.row.RUTA_ARCHIVO =
        QStringLiteral("http://127.0.0.1:1/nadie.xml"); // refused: a message, then the end
    auto* button = new QPushButton(QStringLiteral("&Procesa XML"), &form.window);
    form.window.layout()->addWidget(button);
    form.window.activateWindow();
    // Focus is only given within an active window, so activation must finish before setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    form.controller->btProcesarXMLClick();
    EXPECT_EQ(form.desktop.messages.size(), 1u);
    EXPECT_TRUE(form.window.isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), button);
}

TEST(FetchCommand, ShowsTheDownloadedDocumentUnderTheTopNode)
{
    HttpTestServer server;
    server.route("/daily.xml", HttpTestResponse::ok(kvo::test::dailyXml, "text/xml"));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/daily.xml").toString();

    bool checkedWhileBusy = false;
    // workBegin fires while the transfer is running, so the handler sees the form in its busy
    // state.
    QObject::connect(&form.controller->IdHTTP1(), &kvo::net::HttpClient::workBegin, [&] {
        // While the transfer runs: hourglass, window disabled and not closable, tree not redrawn.
        EXPECT_EQ(form.desktop.busyDepth, 1);
        EXPECT_FALSE(form.window.isEnabled());
        EXPECT_FALSE(form.tvDatos->updatesEnabled());
        // The close event is sent synchronously; an event still not accepted afterwards means the
        // window refused to close.
        QCloseEvent close;
        QCoreApplication::sendEvent(&form.window, &close);
        EXPECT_FALSE(close.isAccepted());
        checkedWhileBusy = true;
    });
    form.controller->btProcesarXMLClick();
    // Confirms that the busy-state checks really ran, not just that none of them failed.
    EXPECT_TRUE(checkedWhileBusy);
    EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
    EXPECT_EQ(form.lines(), dailyTree);
    EXPECT_EQ(form.desktop.busyDepth, 0);
    EXPECT_TRUE(form.window.isEnabled());
    EXPECT_TRUE(form.tvDatos->updatesEnabled());
    // The top node has children but starts collapsed.
    EXPECT_FALSE(form.tvDatos->isExpanded(form.tvDatos->model()->index(0, 0))) << "new nodes are collapsed";
    EXPECT_TRUE(form.tvDatos->model()->hasChildren(form.tvDatos->model()->index(0, 0)));

    // A row without a top-node text shows its address, and "No procesado" the plain tree.
    form.row.ID_PROCESADO_DATO_NET = QStringLiteral("NDF");
    form.row.L_PROCESADO_TEXTO_RTV.clear();
    form.controller->btProcesarXMLClick();
    const QStringList plain = form.lines();
    ASSERT_GE(plain.size(), 3);
    EXPECT_EQ(plain[0], *form.row.RUTA_ARCHIVO);
    EXPECT_TRUE(plain[1].startsWith(QStringLiteral("  Envelope (gesmes=\""))) << plain[1].toStdString();
    EXPECT_EQ(plain[2], QStringLiteral("    subject=Reference rates ()"));
}

TEST(FetchCommand, FailedDownloadShowsTheMessageAndOnlyTheNewTopNode)
{
    HttpTestServer server;
    server.route("/daily.xml", HttpTestResponse::ok(kvo::test::dailyXml, "text/xml"));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/daily.xml").toString();
    form.controller->btProcesarXMLClick();
    ASSERT_EQ(form.lines(), dailyTree);

    form.row.RUTA_ARCHIVO = server.url("/gone.xml").toString();
    form.row.L_PROCESADO_TEXTO_RTV = QStringLiteral("Otro");
    // Checks the moment of the message: still busy, with the previous tree still in the view.
    form.desktop.onMessage = [&](const kvo::test::ShownMessage&) {
        // The message comes while the command is still busy, before the tree is rebuilt.
        EXPECT_EQ(form.desktop.busyDepth, 1);
        EXPECT_EQ(form.lines(), dailyTree);
    };
    form.controller->btProcesarXMLClick();
    EXPECT_EQ(form.desktop.messageTexts(),
              QStringList{downloadError(*form.row.RUTA_ARCHIVO, QStringLiteral("HTTP/1.1 404 Not Found"))});
    // After a failed download the old tree is replaced by the new row's top node alone.
    EXPECT_EQ(form.lines(), QStringList{QStringLiteral("Otro")});
    EXPECT_TRUE(form.window.isEnabled());
    EXPECT_EQ(form.desktop.busyDepth, 0);
}

// Every body holds one day with non-ASCII text. The charset comes from four sources: none given
// (UTF-8 is assumed), named UTF-8, a Latin-1 header, and an XML declaration with an empty content
// type. An unknown charset name must still decode as UTF-8.
TEST(FetchCommand, DecodesBodiesWithAndWithoutCharset)
{
    HttpTestServer server;
    const QByteArray utf8 = "<r><d time='cañón €'/></r>";
    server.route("/utf8-bare.xml", HttpTestResponse::ok(utf8, "text/xml"));
    server.route("/utf8-named.xml", HttpTestResponse::ok(utf8, "text/xml; charset=UTF-8"));
    server.route("/latin1.xml",
                 HttpTestResponse::ok("<r><d time='ca\xF1\xF3n'/></r>", "text/xml; charset=ISO-8859-1"));
    server.route("/latin1-declared.xml",
                 HttpTestResponse::ok(
                     "<?xml version='1.0' encoding='ISO-8859-1'?><r><d time='ca\xF1\xF3n'/></r>", ""));
    server.route("/unknown-charset.xml", HttpTestResponse::ok(utf8, "text/xml; charset=x-nope"));
    struct Case {
        const char* path;
        const char* day;
    };
    for (const Case& c :
         {Case{"/utf8-bare.xml", "cañón €"}, Case{"/utf8-named.xml", "cañón €"}, Case{"/latin1.xml", "cañón"},
          Case{"/latin1-declared.xml", "cañón"}, Case{"/unknown-charset.xml", "cañón €"}}) {
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = server.url(QString::fromLatin1(c.path)).toString();
        form.controller->btProcesarXMLClick();
        // Decoded without an error; days without rates are told apart as such.
        EXPECT_EQ(form.desktop.messageTexts(),
                  QStringList{QStringLiteral("El documento no contiene cambios con la forma de esta fila "
                                             "(Fecha - Moneda - Cambio)")})
            << c.path;
        EXPECT_EQ(form.lines(), QStringList({QStringLiteral("Cambio 1 Euro"),
                                             QStringLiteral("  ") + QString::fromUtf8(c.day)}))
            << c.path;
    }
}

TEST(FetchCommand, ReadsALocalFileForAnXmlRow)
{
    QTemporaryDir dir;
    const QString good = writeFile(dir, "daily.xml", kvo::test::dailyXml);
    const QString broken = writeFile(
        dir, "broken.xml", "<r>\n<d time='1'><x currency='USD' rate='1.5'/></d>\n<d time='2'>\n</r>");
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/never.xml");
    // Ticking Local file makes the command ask for a file. With no queued answer, the fake dialog
    // acts as cancelled.
    form.ckbALocal->setChecked(true);

    // Cancelled: nothing happens.
    form.controller->btProcesarXMLClick();
    EXPECT_EQ(form.desktop.openDialogTitles, QStringList{QStringLiteral("Cargar")});
    EXPECT_EQ(form.desktop.maxBusyDepth, 0);
    EXPECT_TRUE(form.lines().isEmpty());

    // The top node shows the file's path; the progress display is not touched.
    form.desktop.openAnswers.push_back(good);
    form.controller->btProcesarXMLClick();
    QStringList expected = dailyTree;
    expected[0] = good;
    EXPECT_EQ(form.lines(), expected);
    // The size label still holds its initial blanks, so reading a local file did not report
    // progress.
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("       "));
    EXPECT_TRUE(form.desktop.messages.empty());

    // A parse error names the file that failed, then shows what was read before the error.
    form.desktop.openAnswers.push_back(broken);
    form.controller->btProcesarXMLClick();
    ASSERT_EQ(form.desktop.messages.size(), 1u);
    const QString message = form.desktop.lastMessage();
    EXPECT_TRUE(message.startsWith(downloadError(broken, QString()))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("línea 4"))) << message.toStdString();
    EXPECT_EQ(form.lines(), QStringList({broken, QStringLiteral("  1"), QStringLiteral("    USD = 1,5"),
                                         QStringLiteral("  2")}));

    // An unreadable file leaves the reader empty: the top node alone.
    form.desktop.clear();
    form.desktop.openAnswers.push_back(dir.filePath("missing.xml"));
    form.controller->btProcesarXMLClick();
    ASSERT_EQ(form.desktop.messages.size(), 1u);
    EXPECT_TRUE(form.desktop.lastMessage().startsWith(
        downloadError(dir.filePath("missing.xml"), QStringLiteral("No se puede abrir"))));
    EXPECT_EQ(form.lines(), QStringList{dir.filePath("missing.xml")});
}

TEST(FetchCommand, FilterAndNoProcesadoAreReadFromTheForm)
{
    HttpTestServer server;
    server.route("/daily.xml", HttpTestResponse::ok(kvo::test::dailyXml, "text/xml"));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/daily.xml").toString();
    form.ckbFMoneda->setChecked(true);
    // With the filter on, only JPY rates remain; the second day has none, so its node stays empty.
    form.eMoneda->setText(QStringLiteral("JPY"));
    form.controller->btProcesarXMLClick();
    EXPECT_EQ(form.lines(),
              QStringList({QStringLiteral("Cambio 1 Euro"), QStringLiteral("  2013-07-19"),
                           QStringLiteral("    JPY = 131,78"), QStringLiteral("  2013-07-18")}));
    // No procesado gives the plain tree whatever the filter. A rate element sits at depth 4 (top,
    // Envelope, Cube, day Cube, rate Cube), hence eight spaces.
    form.ckbNPEspecial->setChecked(true);
    form.controller->btProcesarXMLClick();
    const QStringList plain = form.lines();
    EXPECT_TRUE(plain.contains(QStringLiteral("        Cube (currency=\"USD\" rate=\"1.3129\")")))
        << plain.join('|').toStdString();
}

// Each case sets the row's processing code, the file, No procesado and the filter. It then expects
// either no message or exactly one information message shown after the tree is built. An empty
// filter text, the plain tree, and NDF all stay silent.
TEST(FetchCommand, TellsOnceWhenTheDocumentLacksTheRatesTheRowExpects)
{
    QTemporaryDir dir;
    const QString daily = writeFile(dir, "daily.xml", kvo::test::dailyXml);
    const QString sdmx =
        writeFile(dir, "sdmx.xml",
                  "<m><Series CURRENCY='USD'><Obs TIME_PERIOD='2024-01-05' OBS_VALUE='1.09'/>"
                  "</Series></m>");
    const QString other = writeFile(dir, "other.xml", "<catalogo><libro titulo='A'/></catalogo>");
    const QString dmcShape = QStringLiteral("El documento no contiene cambios con la forma de esta fila "
                                            "(Fecha - Moneda - Cambio)");
    const struct {
        const char* name;
        QString file;
        const char* code;
        bool noProcesado;
        // A null filter leaves the box unticked and the text at USD.
        const char* filter; // checked with this text when not null
        QString message;    // empty: none
    } cases[] = {
        {"rates", daily, "DMC", false, nullptr, {}},
        {"filtered currency present", daily, "DMC", false, "JPY", {}},
        {"filtered currency absent", daily, "DMC", false, "XYZ",
         QStringLiteral("El documento no tiene cambios de XYZ")},
        {"filter with an empty text", daily, "DMC", false, "", {}},
        {"other shape", other, "DMC", false, nullptr, dmcShape},
        {"other shape, filtered", other, "DMC", false, "USD", dmcShape},
        {"other shape, plain tree", other, "DMC", true, "USD", {}},
        {"series by currency", sdmx, "MDC", false, nullptr, {}},
        {"dates by currency", daily, "MDC", false, nullptr,
         QStringLiteral(
             "El documento no contiene cambios con la forma de esta fila (Moneda - Fecha - Cambio)")},
        {"no processing", other, "NDF", false, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetrievalForm form;
        form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/never.xml");
        form.row.ID_PROCESADO_DATO_NET = QString::fromLatin1(c.code);
        // The shape message quotes L_PROCESADO_DATO_NET, so MDC rows get their own label for the
        // expected text to match.
        if (form.row.ID_PROCESADO_DATO_NET == QLatin1String("MDC"))
            form.row.L_PROCESADO_DATO_NET = QStringLiteral("Moneda - Fecha - Cambio");
        form.ckbALocal->setChecked(true);
        form.ckbNPEspecial->setChecked(c.noProcesado);
        form.ckbFMoneda->setChecked(c.filter != nullptr);
        form.eMoneda->setText(QString::fromLatin1(c.filter ? c.filter : "USD"));
        form.desktop.openAnswers.push_back(c.file);
        // The message comes over the finished tree, with the window back.
        QStringList treeAtMessage;
        bool busyAtMessage = true;
        // Records the tree and the busy state at the moment the message is shown.
        form.desktop.onMessage = [&](const kvo::test::ShownMessage&) {
            treeAtMessage = form.lines();
            busyAtMessage = form.desktop.busyDepth > 0 || !form.window.isEnabled();
        };
        form.controller->btProcesarXMLClick();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
            continue;
        }
        ASSERT_EQ(form.desktop.messages.size(), 1u);
        EXPECT_EQ(form.desktop.messages[0].kind, kvo::ui::MessageKind::Information);
        EXPECT_EQ(form.desktop.lastMessage(), c.message);
        EXPECT_EQ(treeAtMessage, form.lines());
        EXPECT_EQ(treeAtMessage.value(0), c.file); // the tree stays as it was
        // The window must already be enabled and no longer busy when the message appears.
        EXPECT_FALSE(busyAtMessage);
    }
}

// treeTag 0 means collapsed and 1 expanded. Each click flips it and swaps the button text between
// expand and collapse.
TEST(ExpandToggle, ExpandsAndCollapsesTheWholeTree)
{
    HttpTestServer server;
    server.route("/daily.xml", HttpTestResponse::ok(kvo::test::dailyXml, "text/xml"));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/daily.xml").toString();
    form.controller->btProcesarXMLClick();
    QAbstractItemModel* model = form.tvDatos->model();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex day = model->index(0, 0, top);

    EXPECT_EQ(form.controller->treeTag(), 0);
    form.controller->btExpandTVClick();
    EXPECT_TRUE(form.tvDatos->isExpanded(top));
    EXPECT_TRUE(form.tvDatos->isExpanded(day));
    EXPECT_EQ(form.btExpandTV->text(), QStringLiteral("&<-- Colapsar"));
    EXPECT_EQ(form.controller->treeTag(), 1);

    form.controller->btExpandTVClick();
    EXPECT_FALSE(form.tvDatos->isExpanded(top));
    EXPECT_FALSE(form.tvDatos->isExpanded(day));
    EXPECT_EQ(form.btExpandTV->text(), QStringLiteral("Expandir --&>"));
    EXPECT_EQ(form.controller->treeTag(), 0);

    // A rebuilt tree is shown collapsed and the toggle starts over: after expanding and fetching
    // again, one click expands.
    form.controller->btExpandTVClick();
    form.controller->btProcesarXMLClick();
    EXPECT_EQ(form.btExpandTV->text(), QStringLiteral("Expandir --&>"));
    EXPECT_EQ(form.controller->treeTag(), 0);
    EXPECT_FALSE(form.tvDatos->isExpanded(model->index(0, 0)));
    form.controller->btExpandTVClick();
    EXPECT_EQ(form.btExpandTV->text(), QStringLiteral("&<-- Colapsar"));
    EXPECT_TRUE(form.tvDatos->isExpanded(model->index(0, 0, model->index(0, 0))));
}

TEST(FetchCommand, RealDailyDocumentThroughTheServer)
{
    // Skipped unless a folder of real documents is set up on this machine.
    const QString dir = kvo::test::ecbDataDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no folder of real ECB documents on this machine (KVO_SHARED_DATA/ecb)";
    QFile file(QDir(dir).filePath(QStringLiteral("hist90d-2025-04.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpTestServer server;
    HttpTestResponse response = HttpTestResponse::ok(file.readAll(), "text/xml");
    // Sends the body chunked in 16384-byte pieces, so the client must reassemble a multi-piece
    // body.
    response.framing = HttpTestResponse::Framing::Chunked;
    response.pieceSize = 16384;
    server.route("/stats/eurofxref/eurofxref-hist-90d.xml", response);
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = server.url("/stats/eurofxref/eurofxref-hist-90d.xml").toString();
    form.controller->btProcesarXMLClick();
    EXPECT_TRUE(form.desktop.messages.empty());
    QAbstractItemModel* model = form.tvDatos->model();
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(model->rowCount(top), 65);
    EXPECT_EQ(model->index(0, 0, top).data().toString(), QStringLiteral("2025-04-04"));
    // One top node, 65 days and 1950 rates, which is 30 rates per day.
    EXPECT_EQ(form.lines().size(), 1 + 65 + 1950);
}

TEST(ExpandToggle, VeryDeepTreeExpandsToTheLimitWithoutCrashing)
{
    QTemporaryDir dir;
    const int depth = 50000;
    // 50000 nested a elements form a single chain, one node per level.
    const QString path =
        writeFile(dir, "deep.xml", QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth));
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/never.xml");
    form.row.ID_PROCESADO_DATO_NET = QStringLiteral("NDF");
    form.ckbALocal->setChecked(true);
    form.desktop.openAnswers.push_back(path);
    form.controller->btProcesarXMLClick();
    ASSERT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
    EXPECT_EQ(form.controller->treeModel().tree().maxDepth(), depth);

    form.controller->btExpandTVClick();
    // The message counts 50001 levels: the top node plus the 50000 elements. Expansion stops after
    // expandDepthLimit levels.
    EXPECT_EQ(
        form.desktop.messageTexts(),
        QStringList{QStringLiteral("El árbol tiene 50001 niveles: se han expandido los 1000 primeros.")});
    QModelIndex index = form.tvDatos->model()->index(0, 0);
    for (int level = 0; level < kvo::retrieval::expandDepthLimit; ++level) {
        ASSERT_TRUE(form.tvDatos->isExpanded(index)) << level;
        index = form.tvDatos->model()->index(0, 0, index);
    }
    // The node just below the limit stays collapsed.
    EXPECT_FALSE(form.tvDatos->isExpanded(index));
    EXPECT_EQ(form.btExpandTV->text(), QStringLiteral("&<-- Colapsar"));
    form.controller->btExpandTVClick();
    EXPECT_FALSE(form.tvDatos->isExpanded(form.tvDatos->model()->index(0, 0)));
}

// The tree view, size label and expand button are deleted out from under the controller. Qt
// removes a deleted child from its parent, so the window's later teardown does not delete them
// again.
TEST(FetchCommand, ControllerOutlivingItsWidgetsIsHarmless)
{
    RetrievalForm form;
    form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/never.xml");
    delete form.tvDatos;
    delete form.lblSize;
    delete form.btExpandTV;
    form.controller->btExpandTVClick();
    // Neither the toggle nor the end-of-transfer handler may use the deleted widgets. The tag
    // stays 0 and the progress bar keeps its value.
    form.controller->IdHTTP1WorkEnd();
    EXPECT_EQ(form.controller->treeTag(), 0);
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    EXPECT_TRUE(form.desktop.messages.empty());
    form.controller.reset(); // its destructor must not reach for the tree view either
}

TEST(FetchCommand, PlainAddressMovedToHttpsStillShowsTheDocument)
{
    // The plain server answers 301 with the TLS address. The controller must follow the redirect
    // and trust the test certificate added below.
    HttpTestServer tls(HttpTestServer::Mode::Tls);
    tls.route("/stats/eurofxref/eurofxref-daily.xml", HttpTestResponse::ok(kvo::test::dailyXml, "text/xml"));
    HttpTestServer plain;
    plain.route("/stats/eurofxref/eurofxref-daily.xml",
                HttpTestResponse::redirect(301, tls.url("/stats/eurofxref/eurofxref-daily.xml").toEncoded()));
    RetrievalForm form;
    form.controller->IdHTTP1().addTrustedCertificates({HttpTestServer::certificate().toPem()});
    form.row.RUTA_ARCHIVO = plain.url("/stats/eurofxref/eurofxref-daily.xml").toString();
    form.controller->btProcesarXMLClick();
    EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
    EXPECT_EQ(form.lines(), dailyTree);
    // The finished label names the address the row asked for, not the one it was redirected to.
    EXPECT_EQ(form.lblSize->text(), QStringLiteral("Terminado: ") + *form.row.RUTA_ARCHIVO);
}
