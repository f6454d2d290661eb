// The rates window and its button on the consult page: the button's state per shown document, the
// spreadsheet file, the chart's points, and the whole road from a fetch to the grid's tools.
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/rates_window.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "http_test_server.h"
#include "modal_dialog.h"
#include "shared_data.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace kvo::app {
namespace {

using retrieval::ConversionMode;
using retrieval::TreeData;

// Every test here keeps the windows' column preferences in a folder of its own, never in the user's.
class RatesWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv(settings::kDataServerVariable);
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString writeFile(const char* name, const QByteArray& bytes)
    {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // A small date-first tree: five days, USD missing on the middle one, JPY on every day.
    static TreeData smallTree()
    {
        TreeData tree;
        const auto top = tree.addNode(TreeData::NoParent, "Cambio 1 Euro");
        const char* days[][3] = {{"2024-01-05", "USD = 1,0950", "JPY = 157,5"},
                                 {"2024-01-04", "USD = 1,0942", "JPY = 157,12"},
                                 {"2024-01-03", nullptr, "JPY = 156,1"},
                                 {"2024-01-02", "USD = 1,0956", "JPY = 155,77"},
                                 {"2024-01-01", "USD = 1,1", "JPY = 155"}};
        for (const auto& day : days) {
            const auto d = tree.addNode(top, day[0]);
            for (int i = 1; i < 3; ++i)
                if (day[i])
                    tree.addNode(d, day[i]);
        }
        tree.finish();
        return tree;
    }

    static int columnOf(const grid::TClientDataSetGrid& grid, const char* field)
    {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == QLatin1String(field))
                return i;
        return -1;
    }

    QTemporaryDir config;
    QTemporaryDir files;
    test::FakeDesktopServices desktop;
};

TEST_F(RatesWindowTest, ButtonSitsLeftOfExpandAndFollowsTheShownDocument)
{
    TfConsultaNet window;
    window.show();
    QPushButton* button = window.btTablaGrafico;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("btTablaGrafico"));
    EXPECT_EQ(button->text(), QStringLiteral("&Tabla y gráfico"));
    EXPECT_EQ(button->height(), window.btExpandTV->height());
    EXPECT_EQ(button->y(), window.btExpandTV->y());
    EXPECT_LE(button->geometry().right(), window.btExpandTV->x() - 1);
    EXPECT_GE(button->geometry().right(), window.btExpandTV->x() - 4);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(QStringLiteral("Tabla y gráfico")) + 8,
              button->width());
    EXPECT_EQ(window.btExpandTV->nextInFocusChain(), button);
    // Anchored like the expand button: top and right.
    const QRect before = button->geometry();
    window.resize(window.width() + 100, window.height() + 60);
    EXPECT_EQ(button->geometry(), before.translated(100, 0));
    window.resize(window.width() - 100, window.height() - 60);

    const QString hint =
        QStringLiteral("Solo para documentos de cambios (Fecha - Moneda - Cambio o Moneda - Fecha - Cambio)");
    EXPECT_FALSE(button->isEnabled()); // no document yet
    EXPECT_EQ(button->toolTip(), hint);

    const QString daily =
        writeFile("daily.xml", "<r><Cube time='2024-01-05'><Cube currency='USD' rate='1.09'/></Cube></r>");
    const QString sdmx =
        writeFile("sdmx.xml",
                  "<m><Series CURRENCY='USD'><Obs TIME_PERIOD='2024-01-05' OBS_VALUE='1.09'/></Series></m>");
    const QString empty = writeFile("empty.xml", "<r/>");
    window.ckbALocal->setChecked(true);
    const struct {
        int row; // 0 date-first, 3 currency-first
        bool noProcesado;
        QString file;
        bool enabled;
    } cases[] = {
        {0, false, daily, true}, {0, true, daily, false},  {3, false, sdmx, true},
        {3, true, sdmx, false},  {0, false, empty, false}, {3, false, daily, false}, // no series: no rates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row * 10 + (c.noProcesado ? 1 : 0));
        window.cdsDatos->setRecNo(c.row + 1);
        window.ckbNPEspecial->setChecked(c.noProcesado);
        desktop.openAnswers = {c.file};
        window.btProcesarXML->click();
        EXPECT_EQ(button->isEnabled(), c.enabled);
        if (!c.enabled) {
            EXPECT_EQ(button->toolTip(), hint);
        }
    }
}

TEST_F(RatesWindowTest, TreeWithoutRatesOpensNoWindowAndSaysSo)
{
    TreeData tree; // rates without a date above them
    const auto top = tree.addNode(TreeData::NoParent, "Cambio 1 Euro");
    tree.addNode(top, "USD = 1,09");
    tree.finish();
    EXPECT_EQ(openRatesWindow(tree, ConversionMode::DateFirst, QStringLiteral("x"), nullptr), nullptr);
    EXPECT_EQ(desktop.messageTexts(),
              QStringList{QStringLiteral("El documento no tiene cambios que mostrar en una tabla.")});
    EXPECT_EQ(desktop.busyDepth, 0);
}

TEST_F(RatesWindowTest, SavesTheTableAsItStandsForSpanishSpreadsheets)
{
    TfTablaGrafico* window =
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr);
    ASSERT_NE(window, nullptr);
    std::unique_ptr<TfTablaGrafico> owner(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cambios: prueba"));
    grid::TClientDataSetGrid& grid = *window->cdsgCambios;
    // Shown with the locale's comma and at least four decimals.
    window->cdsCambios->first();
    EXPECT_EQ(window->cdsCambios->fieldByName("JPY")->displayText(), QStringLiteral("157,5000"));

    // Sorted by USD, JPY moved before USD, FECHA hidden.
    grid.TitleClick(grid.Columns()[columnOf(grid, "USD")]);
    grid.Columns().Move(columnOf(grid, "JPY"), 0);
    grid.Columns()[columnOf(grid, "FECHA")]->setVisible(false);
    const QString path = files.filePath(QStringLiteral("cambios.csv"));
    desktop.saveAnswers = {path};
    window->btGuardarCSV->click();
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "JPY;USD\r\n"
                                      "156,1;\r\n"
                                      "157,12;1,0942\r\n"
                                      "157,5;1,095\r\n"
                                      "155,77;1,0956\r\n"
                                      "155;1,1\r\n"));

    // With every column shown: dates as dd/mm/yyyy.
    grid.Columns()[columnOf(grid, "FECHA")]->setVisible(true);
    desktop.saveAnswers = {path};
    window->btGuardarCSV->click();
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBFJPY;FECHA;USD\r\n156,1;03/01/2024;\r\n"));

    // A file that cannot be written is reported and nothing is left behind.
    desktop.saveAnswers = {files.filePath(QStringLiteral("no/such/folder/x.csv"))};
    window->btGuardarCSV->click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("No se pudo guardar el archivo")));
    EXPECT_EQ(desktop.saveDialogTitles.size(), 3);
}

TEST_F(RatesWindowTest, ChartFollowsTheColumnBreaksAtGapsAndKeepsToTheSelectedRows)
{
    std::unique_ptr<TfTablaGrafico> window(
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr));
    ASSERT_NE(window, nullptr);
    auto x = [](int day) { return chartX(QDate(2024, 1, day)); };
    // The first currency at the start, in date order, broken where USD is missing.
    EXPECT_EQ(window->chCambios->currency(), QStringLiteral("USD"));
    EXPECT_EQ(window->chCambios->segments(), (RateSegments{{QPointF(x(1), 1.1), QPointF(x(2), 1.0956)},
                                                           {QPointF(x(4), 1.0942), QPointF(x(5), 1.095)}}));

    // Driven by the user: the cell cursor moved to JPY redraws the chart for it; on the date column the
    // chart keeps its currency.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    grid::TClientDataSetGrid& grid = *window->cdsgCambios;
    grid.setFocus();
    auto key = [&](Qt::Key k) {
        QTest::keyClick(&grid, k);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Right);
    EXPECT_EQ(window->chCambios->currency(), QStringLiteral("JPY"));
    EXPECT_EQ(window->chCambios->segments().size(), 1);
    EXPECT_EQ(window->chCambios->segments()[0].size(), 5);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(grid.SelectedField()->fieldName(), QStringLiteral("FECHA"));
    EXPECT_EQ(window->chCambios->currency(), QStringLiteral("USD"));

    // Rows picked with Ctrl (the 4th and the 2nd of January, rows 1 and 3) limit the chart to their
    // range; a plain click drops them.
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = grid.visualRect(grid.model()->index(row, columnOf(grid, "USD")));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell.center());
        QCoreApplication::processEvents();
    };
    click(3, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    ASSERT_EQ(grid.SelectedRows().Count(), 2);
    EXPECT_EQ(window->chCambios->segments(),
              (RateSegments{{QPointF(x(2), 1.0956)}, {QPointF(x(4), 1.0942)}}));
    click(0, Qt::NoModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    EXPECT_EQ(window->chCambios->segments().size(), 2);
    EXPECT_EQ(window->chCambios->segments()[0].size(), 2);

    // The point under the mouse, told as date and rate in the locale's form.
    QChart* chart = window->chCambios->chart();
    const QPointF inChart = chart->mapToPosition(QPointF(x(2), 1.0956));
    const QPoint inView = window->chCambios->mapFromScene(chart->mapToScene(inChart));
    EXPECT_EQ(window->chCambios->pointTextAt(inView), QStringLiteral("02/01/2024: 1,0956"));

    // Zoomed into a rectangle and back with "Restablecer".
    auto* xAxis = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(xAxis, nullptr);
    const QDateTime wholeFrom = xAxis->min(), wholeTo = xAxis->max();
    chart->zoomIn(QRectF(chart->plotArea().center() - QPointF(20, 20), QSizeF(40, 40)));
    EXPECT_GT(xAxis->min(), wholeFrom);
    EXPECT_LT(xAxis->max(), wholeTo);
    EXPECT_EQ(window->btRestablecer->text(), QStringLiteral("Restablecer"));
    window->btRestablecer->click();
    EXPECT_EQ(xAxis->min(), wholeFrom);
    EXPECT_EQ(xAxis->max(), wholeTo);
}

// Resting the mouse on a currency's title names the currency in Spanish; the date's title keeps the
// grid's own hint (its caption, only when cut).
TEST_F(RatesWindowTest, CurrencyTitlesNameTheirCurrency)
{
    std::unique_ptr<TfTablaGrafico> window(
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr));
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QHeaderView* titles = window->cdsgCambios->horizontalHeader();
    auto hintOver = [&](int position) {
        const QPoint pos(titles->sectionViewportPosition(position) + 5, titles->height() / 2);
        QHelpEvent help(QEvent::ToolTip, pos, titles->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(titles->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hintOver(0), QString()); // first: a shown tip fades out only after a while
    EXPECT_EQ(hintOver(1), QStringLiteral("USD — Dólar estadounidense"));
    EXPECT_EQ(hintOver(2), QStringLiteral("JPY — Yen japonés"));
}

TEST_F(RatesWindowTest, ColumnPreferencesLiveInTheUsersConfigurationPerSetOfCurrencies)
{
    const QString folder = config.path() + QStringLiteral("/kvo");
    QString file;
    {
        std::unique_ptr<TfTablaGrafico> window(
            openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("a"), nullptr));
        ASSERT_NE(window, nullptr);
        file = window->cdsgCambios->ConfigFile();
        EXPECT_EQ(QFileInfo(file).absolutePath(), folder);
        window->cdsgCambios->Columns()[columnOf(*window->cdsgCambios, "JPY")]->setVisible(false);
    }
    EXPECT_TRUE(QFileInfo::exists(file)); // written when the window went
    // The same currencies again: the hidden column stays hidden.
    std::unique_ptr<TfTablaGrafico> again(
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("b"), nullptr));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cdsgCambios->ConfigFile(), file);
    EXPECT_FALSE(again->cdsgCambios->Columns()[columnOf(*again->cdsgCambios, "JPY")]->Visible());
    // Other currencies: a file of their own, every column shown.
    TreeData other;
    const auto top = other.addNode(TreeData::NoParent, "x");
    other.addNode(other.addNode(top, "2024-01-05"), "JPY = 157,5");
    other.finish();
    std::unique_ptr<TfTablaGrafico> third(
        openRatesWindow(other, ConversionMode::DateFirst, QStringLiteral("c"), nullptr));
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->cdsgCambios->ConfigFile(), file);
    EXPECT_TRUE(third->cdsgCambios->Columns()[columnOf(*third->cdsgCambios, "JPY")]->Visible());

    // A file that cannot be read: the table shows all the same, says why, and the file is kept.
    const QString otherFile = third->cdsgCambios->ConfigFile();
    third.reset();
    {
        QFile broken(otherFile);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("no es JSON");
    }
    std::unique_ptr<TfTablaGrafico> fourth(
        openRatesWindow(other, ConversionMode::DateFirst, QStringLiteral("d"), nullptr));
    ASSERT_NE(fourth, nullptr);
    EXPECT_FALSE(fourth->lblAviso->isHidden());
    EXPECT_TRUE(fourth->lblAviso->text().contains(otherFile)) << fourth->lblAviso->text().toStdString();
    fourth.reset();
    QFile kept(otherFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("no es JSON"));
}

TEST(RatesChartLines, ThinnedToThePlotKeepingEveryPixelTheLineTouches)
{
    QList<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i, (i % 10 == 3) ? 100 + i : i % 7)); // a spike in every ten
    // Few points for the room: all of them, plus one beyond each end of the shown stretch.
    EXPECT_EQ(decimated(points, 0, 999, 1), points);
    EXPECT_EQ(decimated(points, 100.5, 110, 1), points.mid(100, 12));
    // Buckets of ten: per bucket its first, lowest, highest and last point, in order.
    const QList<QPointF> thin = decimated(points, 0, 999, 10);
    EXPECT_LT(thin.size(), 401);
    EXPECT_EQ(thin.first(), points.first());
    EXPECT_EQ(thin.last(), points.last());
    EXPECT_TRUE(std::is_sorted(thin.begin(), thin.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    for (int bucket = 0; bucket < 100; ++bucket) {
        const QList<QPointF> all = points.mid(bucket * 10, 10);
        QList<QPointF> kept;
        for (const QPointF& p : thin)
            if (p.x() >= bucket * 10 && p.x() < bucket * 10 + 10)
                kept.append(p);
        auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(std::min_element(kept.begin(), kept.end(), byY)->y(),
                  std::min_element(all.begin(), all.end(), byY)->y());
        EXPECT_EQ(std::max_element(kept.begin(), kept.end(), byY)->y(),
                  std::max_element(all.begin(), all.end(), byY)->y());
        EXPECT_EQ(kept.first(), all.first());
        EXPECT_EQ(kept.last(), all.last());
    }
}

TEST_F(RatesWindowTest, FromAFetchToTheSortedTableAndItsTools)
{
    if (test::ecbDataDir().isEmpty())
        GTEST_SKIP() << "no shared ECB documents";
    QFile document(test::ecbDataDir() + QStringLiteral("/hist90d-2025-04.xml"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    test::HttpTestServer server;
    server.route("/stats/eurofxref/eurofxref-hist-90d.xml", test::HttpTestResponse::ok(document.readAll()));
    qputenv(settings::kDataServerVariable,
            server.url(QStringLiteral("/")).toString(QUrl::RemovePath).toUtf8());
    TfConsultaNet window;
    qunsetenv(settings::kDataServerVariable);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    // The currency filter limits the tree, not the table.
    window.ckbFMoneda->setChecked(true);
    window.btProcesarXML->click();
    ASSERT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    ASSERT_TRUE(window.btTablaGrafico->isEnabled());

    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    const QList<TfTablaGrafico*> opened = window.findChildren<TfTablaGrafico*>();
    ASSERT_EQ(opened.size(), 1);
    TfTablaGrafico& rates = *opened[0];
    EXPECT_TRUE(rates.isVisible());
    EXPECT_FALSE(rates.isModal());
    EXPECT_EQ(rates.windowTitle(), QStringLiteral("Cambios: Cambio del euro 90 últimos días, ECB"));
    EXPECT_EQ(rates.cdsCambios->recordCount(), 65);
    EXPECT_EQ(rates.cdsCambios->fieldCount(), 31);
    // Several windows may be open at once.
    window.btTablaGrafico->click();
    EXPECT_EQ(window.findChildren<TfTablaGrafico*>().size(), 2);

    // Sorted by USD through its title: lowest rate first.
    grid::TClientDataSetGrid& grid = *rates.cdsgCambios;
    grid.TitleClick(grid.Columns()[columnOf(grid, "USD")]);
    data::Field* usd = rates.cdsCambios->fieldByName("USD");
    double lowest = usd->asFloatAt(0);
    double highest = lowest;
    for (int row = 1; row < rates.cdsCambios->recordCount(); ++row) {
        EXPECT_LE(usd->asFloatAt(row - 1), usd->asFloatAt(row));
        highest = std::max(highest, usd->asFloatAt(row));
    }
    EXPECT_DOUBLE_EQ(lowest, 1.0198);
    EXPECT_DOUBLE_EQ(highest, 1.1097);
    // The calculations over all rows, then over the three lowest rows picked: count and extremes of USD.
    auto usdResults = [&grid] {
        std::optional<std::tuple<qint64, double, double>> found;
        const QString name =
            test::runWithModal([&grid] { grid.Calculos(); },
                               [&found](QWidget* modal) {
                                   auto* calculos = qobject_cast<grid_dialogs::TfCDSGridCalculos*>(modal);
                                   ASSERT_NE(calculos, nullptr);
                                   data::Dataset& results = *calculos->cdsCalculos;
                                   for (results.first(); !results.eof(); results.next())
                                       if (results.fieldByName("NOMBRE")->asString() == QLatin1String("USD"))
                                           found =
                                               std::make_tuple(results.fieldByName("CANTIDAD")->asInteger(),
                                                               results.fieldByName("MAXIMO")->asFloat(),
                                                               results.fieldByName("MINIMO")->asFloat());
                               });
        EXPECT_EQ(name, QStringLiteral("fCDSGridCalculos"));
        return found;
    };
    EXPECT_EQ(usdResults(), std::make_optional(std::make_tuple(qint64(65), 1.1097, 1.0198)));
    for (int row = 0; row < 3; ++row)
        grid.SelectedRows().Add(rates.cdsCambios->bookmarkAt(row));
    EXPECT_EQ(usdResults(), std::make_optional(std::make_tuple(qint64(3), usd->asFloatAt(2), 1.0198)));
    grid.SelectedRows().Clear();
    // The search opens on the selected column of the table.
    EXPECT_EQ(test::runWithModal([&grid] { grid.BuscarEnCampoSel(); }), QStringLiteral("fCDSBuscar"));

    // Copies work on the sorted table; pastes, deletions and fill-down say the table is read-only.
    grid.CopyGridToClipBoard();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(copied.size(), 67); // header, 65 rows, and the empty text after the last CR LF
    EXPECT_TRUE(copied[0].startsWith(QStringLiteral("\"FECHA\"\t\"USD\"\t\"JPY\"")));
    EXPECT_TRUE(copied[1].contains(QStringLiteral("\"1,0198\""))) << copied[1].toStdString();
    desktop.clear();
    grid.runMenuCommand([&] { grid.PegarLineasDuplicar(); });
    grid.BorrarRegistro();
    grid.ArrastrarValorCampoSel();
    EXPECT_EQ(desktop.messageTexts(), (QStringList{QStringLiteral("Dataset de solo lectura"),
                                                   QStringLiteral("Datos de solo lectura!!"),
                                                   QStringLiteral("Dataset de solo lectura")}));
    EXPECT_EQ(rates.cdsCambios->recordCount(), 65);
    EXPECT_DOUBLE_EQ(usd->asFloatAt(0), 1.0198);
}

} // namespace
} // namespace kvo::app
