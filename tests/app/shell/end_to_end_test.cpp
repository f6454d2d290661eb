// The whole road through the real window: a catalog row fetched from a local mirror of the data
// server, shown as a tree, expanded; and a local file read through the same command.
#include "app/consulta_net.h"
#include "app/fuentes_propias.h"
#include "app/page_control.h"
#include "app/rates_window.h"
#include "app/retrieval/retrieval_form.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "http_test_server.h"
#include "modal_dialog.h"
#include "scoped_config_home.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// A daily reference-rates document with one day holding two currencies. The mirror serves it in
// the first test, and the second test writes it to a local file, so both roads parse the same
// bytes.
const QByteArray dailyDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<gesmes:Envelope xmlns:gesmes="http://www.gesmes.org/xml/2002-08-01" xmlns="http://www.ecb.int/vocabulary/2002-08-01/eurofxref">
  <gesmes:subject>Reference rates</gesmes:subject>
  <Cube>
    <Cube time="2026-07-06">
      <Cube currency="USD" rate="1.1776"/>
      <Cube currency="JPY" rate="169.84"/>
    </Cube>
  </Cube>
</gesmes:Envelope>
)";

// The tree expected from that document: the title at the root, the day two spaces in, and each
// rate four spaces in with its decimal point turned into a comma, so rate "1.1776" shows as "USD =
// 1,1776".
const QStringList dailyTree = {QStringLiteral("Cambio 1 Euro"), QStringLiteral("  2026-07-06"),
                               QStringLiteral("    USD = 1,1776"), QStringLiteral("    JPY = 169,84")};

// Sets the data server for the windows built while it lives.
struct ScopedDataServer {
    // Only one data server can be set at a time, because the environment variable is shared by the
    // whole process.
    explicit ScopedDataServer(const QUrl& url)
    {
        // RemovePath leaves only the scheme, host and port, so server.url("/") yields the bare
        // base address.
        qputenv(settings::kDataServerVariable, url.toString(QUrl::RemovePath).toUtf8());
    }
    // Unsetting the variable keeps windows built after this scope from reaching a server that no
    // longer exists.
    ~ScopedDataServer() { qunsetenv(settings::kDataServerVariable); }
};

// The mirror must be set before the window is built, as the struct's comment requires, so the
// declaration order here matters.
TEST(EndToEnd, FetchesTheDailyRowFromTheMirrorShowsAndExpandsIt)
{
    test::HttpTestServer server;
    // The route is the path the catalog row asks for, so a request anywhere else fails the count
    // or tree checks below.
    server.route("/stats/eurofxref/eurofxref-daily.xml", test::HttpTestResponse::ok(dailyDocument));
    ScopedDataServer mirror(server.url(QStringLiteral("/")));
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();

    // next() moves from the first row to the second. The assertion stops the test if the catalog
    // order changes, instead of fetching a different row.
    window.cdsDatos->next(); // "ECB_ECD", the last day
    ASSERT_EQ(window.cdsDatos->fieldByName(QStringLiteral("ID_DATO_NET"))->asString(),
              QStringLiteral("ECB_ECD"));
    window.btProcesarXML->click();

    // Streaming the last message prints the error text the window showed, if any.
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // Exactly one request: the command neither retries nor fetches twice.
    ASSERT_EQ(server.requests().size(), 1);
    // The command sends this fixed User-Agent header on every fetch.
    EXPECT_EQ(server.requests()[0].header("User-Agent"),
              QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_EQ(test::treeLines(*window.tvDatos->model()), dailyTree);
    // A zero depth means every busy indicator raised during the fetch was lowered again, and the
    // window is enabled once more.
    EXPECT_EQ(desktop.busyDepth, 0);
    EXPECT_TRUE(window.isEnabled());

    // The expand button opens the root and also its first child, the day node, as the next two
    // checks show.
    window.btExpandTV->click();
    const QModelIndex top = window.tvDatos->model()->index(0, 0);
    EXPECT_TRUE(window.tvDatos->isExpanded(top));
    EXPECT_TRUE(window.tvDatos->isExpanded(window.tvDatos->model()->index(0, 0, top)));
    // Every item of the tree is 18 pixels high, whatever its font asks for.
    for (const QModelIndex& item : {top, window.tvDatos->model()->index(0, 0, top)})
        EXPECT_EQ(window.tvDatos->visualRect(item).height(), 18);
}

// No server or mirror is set here: with the local box ticked, the command reads a file instead of
// fetching.
TEST(EndToEnd, ReadsALocalFileShownUnderItsPath)
{
    // The temporary folder and the file in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daily.xml"));
    {
        // The inner block closes the file, flushing its bytes, before the window reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dailyDocument);
    }
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.ckbALocal->setChecked(true);
    // The fake open dialog returns this queued path, so no real dialog is shown.
    desktop.openAnswers = {path};
    window.btProcesarXML->click();
    // Exactly one open dialog was asked for, and it was titled "Cargar".
    EXPECT_EQ(desktop.openDialogTitles, QStringList{QStringLiteral("Cargar")});
    QStringList expected = dailyTree;
    // For a file, the root shows its path instead of the title. The rest of the tree is the same
    // as for the download.
    expected[0] = path;
    EXPECT_EQ(test::treeLines(*window.tvDatos->model()), expected);
}

// The data portal's monthly averages as it serves them: structure-specific SDMX-ML 2.1.
const QByteArray portalMonthly =
    R"(<?xml version="1.0" encoding="UTF-8"?><message:StructureSpecificData xmlns:message="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message" xmlns:ss="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/data/structurespecific" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:ns1="urn:sdmx:org.sdmx.infomodel.datastructure.Dataflow=ECB:EXR(1.0):ObsLevelDim:TIME_PERIOD" xmlns:common="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/common">
<message:Header><message:ID>abc</message:ID><message:Test>false</message:Test><message:Prepared>2024-03-01T10:00:00+01:00</message:Prepared><message:Sender id="ECB"/><message:Structure structureID="ECB_EXR1" dimensionAtObservation="TIME_PERIOD"><common:Structure><URN>urn:sdmx:ECB_EXR1(1.0)</URN></common:Structure></message:Structure></message:Header>
<message:DataSet ss:dataScope="DataStructure" xsi:type="ns1:DataStructure" ss:structureRef="ECB_EXR1">
<Series FREQ="M" CURRENCY="USD" CURRENCY_DENOM="EUR" EXR_TYPE="SP00" EXR_SUFFIX="A"><Obs TIME_PERIOD="2024-01" OBS_VALUE="1.0905" OBS_STATUS="A"/><Obs TIME_PERIOD="2024-02" OBS_VALUE="1.0795" OBS_STATUS="A"/></Series>
<Series FREQ="M" CURRENCY="JPY" CURRENCY_DENOM="EUR" EXR_TYPE="SP00" EXR_SUFFIX="A"><Obs TIME_PERIOD="2024-01" OBS_VALUE="159.46" OBS_STATUS="A"/><Obs TIME_PERIOD="2024-02" OBS_VALUE="161.38" OBS_STATUS="A"/></Series>
</message:DataSet></message:StructureSpecificData>)";

// Both the own-sources file and the window's state live under the temporary config home, so the
// user's own rows are untouched.
TEST(EndToEnd, AnOwnRowPastedIntoItsWindowIsFetchedCurrencyFirstAndTabulated)
{
    test::ScopedConfigHome config;
    test::HttpTestServer server;
    // The route includes the query string, so the request must carry the format parameter
    // unchanged.
    server.route("/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata",
                 test::HttpTestResponse::ok(portalMonthly));
    // The pasted address names the public portal's host, yet the single request arrives here with
    // its path and query intact, so the data server variable replaces that host.
    ScopedDataServer mirror(server.url(QStringLiteral("/")));
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();
    window.pcConsulta->setCurrentWidget(window.TabSheet1);

    // A spreadsheet line: the code, the description, the portal's address, the type and format left
    // empty, the publisher and the mode.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("MIO_M\tMedias mensuales\thttps://data-api.ecb.europa.eu/service/data/EXR/"
                       "M..EUR.SP00.A?format=structurespecificdata\t\tBanco Central Europeo\t\tMDC\r\n"));
    // runWithModal clicks the button, hands the modal window to the handler, and returns the class
    // name of the modal that opened.
    const QString opened = test::runWithModal([&] { window.btFuentesPropias->click(); },
                                              [](QWidget* modal) {
                                                  auto* sources = qobject_cast<TfFuentesPropias*>(modal);
                                                  ASSERT_TRUE(sources);
                                                  // The clipboard line becomes a new row. Its empty
                                                  // type and format cells take the defaults.
                                                  sources->cdsgFuentes->PegarLineasDuplicar();
                                                  sources->btAceptar->click();
                                              });
    EXPECT_EQ(opened, QStringLiteral("TfFuentesPropias"));
    ASSERT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();

    // Own rows come after the shipped ones, so the pasted row is the last.
    window.cdsDatos->last();
    ASSERT_EQ(window.cdsDatos->fieldByName(QStringLiteral("ID_DATO_NET"))->asString(),
              QStringLiteral("MIO_M"));
    window.btProcesarXML->click();
    ASSERT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target,
              QByteArray("/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata"));
    // Structure-specific data is grouped by series: each currency comes first, then its months,
    // unlike the daily tree, where the day comes first.
    EXPECT_EQ(test::treeLines(*window.tvDatos->model()),
              QStringList({"Cambio 1 Euro", "  USD", "    2024-01 = 1,0905", "    2024-02 = 1,0795", "  JPY",
                           "    2024-01 = 159,46", "    2024-02 = 161,38"}));

    // The table and chart button is enabled only once there is fetched data to tabulate.
    ASSERT_TRUE(window.btTablaGrafico->isEnabled());
    window.btTablaGrafico->click();
    // The table window is created as a child of the main window, so findChildren finds exactly the
    // one just opened.
    const QList<TfTablaGrafico*> tables = window.findChildren<TfTablaGrafico*>();
    ASSERT_EQ(tables.size(), 1);
    data::Dataset* rates = tables[0]->cdsCambios;
    // One record per month, with each currency as a field, as the JPY field read below shows.
    ASSERT_EQ(rates->recordCount(), 2);
    // Months are dated by their first day, newest first.
    EXPECT_EQ(rates->fieldByName(QStringLiteral("FECHA"))->asVariantAt(0).toDate(), QDate(2024, 2, 1));
    EXPECT_EQ(rates->fieldByName(QStringLiteral("FECHA"))->asVariantAt(1).toDate(), QDate(2024, 1, 1));
    // Record 1 is the older month, so the value is the first JPY observation, 159.46.
    EXPECT_DOUBLE_EQ(rates->fieldByName(QStringLiteral("JPY"))->asFloatAt(1), 159.46);
    // Deleting the child removes it from the main window's children before that window is
    // destroyed.
    delete tables[0];
}

} // namespace
} // namespace kvo::app
