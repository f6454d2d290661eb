// The rates window and its button on the consult page: the button's state per shown document, the
// spreadsheet file, the chart's points, and the whole road from a fetch to the grid's tools.
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/rates_window.h"
#include "app/settings.h"
#include "dataset_builders.h"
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
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <array>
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

    // A date-first tree: per day its date and up to two rates (nullptr for none).
    static TreeData treeOfDays(std::initializer_list<std::array<const char*, 3>> days)
    {
        TreeData tree;
        const auto top = tree.addNode(TreeData::NoParent, "Cambio 1 Euro");
        for (const auto& day : days) {
            const auto d = tree.addNode(top, day[0]);
            for (int i = 1; i < 3; ++i)
                if (day[i])
                    tree.addNode(d, day[i]);
        }
        tree.finish();
        return tree;
    }

    // A small date-first tree: five days, USD missing on the middle one, JPY on every day.
    static TreeData smallTree()
    {
        return treeOfDays({{"2024-01-05", "USD = 1,0950", "JPY = 157,5"},
                           {"2024-01-04", "USD = 1,0942", "JPY = 157,12"},
                           {"2024-01-03", nullptr, "JPY = 156,1"},
                           {"2024-01-02", "USD = 1,0956", "JPY = 155,77"},
                           {"2024-01-01", "USD = 1,1", "JPY = 155"}});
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

TEST_F(RatesWindowTest, CsvDialogSuggestsTheLatestDateAndTheExtensionIsAdded)
{
    std::unique_ptr<TfTablaGrafico> window(
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr));
    ASSERT_NE(window, nullptr);
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"tabla", "tabla.csv"}, {"tabla.txt", "tabla.txt"}, {"otra.csv", "otra.csv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        desktop.clear();
        desktop.saveAnswers = {files.filePath(QString::fromLatin1(c.typed))};
        window->btGuardarCSVClick();
        ASSERT_EQ(desktop.saveSuggestions.size(), 1u);
        EXPECT_EQ(desktop.saveSuggestions[0].fileName, QStringLiteral("cambios-2024-01-05.csv"));
        EXPECT_EQ(desktop.saveSuggestions[0].filter, QStringLiteral("Archivos CSV (*.csv)"));
        EXPECT_TRUE(QFileInfo::exists(files.filePath(QString::fromLatin1(c.written))));
    }
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("tabla"))));
}

// The window's own ways in: the tool bar, the grid's menu as a context menu, Escape, the row markers
// and columns as wide as their values.
TEST_F(RatesWindowTest, ToolBarAndContextMenuRunTheGridsOwnCommands)
{
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "Cambio 1 Euro");
    for (const char* day : {"2024-01-03", "2024-01-02", "2024-01-01"}) {
        const auto d = tree.addNode(top, day);
        tree.addNode(d, "USD = 1,0950");
        tree.addNode(d, "IDR = 17123,4567");
    }
    tree.finish();
    std::unique_ptr<TfTablaGrafico> window(
        openRatesWindow(tree, ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr));
    ASSERT_NE(window, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    grid::TClientDataSetGrid& grid = *window->cdsgCambios;
    grid.setFocus();

    // The tool bar, in order, with the shortcuts named in the hints.
    ASSERT_NE(window->tbCambios, nullptr);
    QStringList texts;
    for (QAction* a : window->tbCambios->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Buscar", "Cálculos", "Copiar tabla", "Guardar CSV", "Restablecer"}));
    EXPECT_TRUE(window->acBuscar->toolTip().contains(QStringLiteral("Ctrl+B")));
    EXPECT_TRUE(window->acCopiarTabla->toolTip().contains(QStringLiteral("Ctrl+Shift+C")));
    // Each runs the grid's command: the same copy as the grid's Ctrl+Shift+C, its two dialogs.
    grid.CopyDataSetToClipBoard();
    const QString copied = QGuiApplication::clipboard()->text();
    QGuiApplication::clipboard()->clear();
    window->acCopiarTabla->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    EXPECT_TRUE(copied.contains(QStringLiteral("IDR")));
    EXPECT_EQ(test::runWithModal([&] { window->acBuscar->trigger(); }), QStringLiteral("fCDSBuscar"));
    EXPECT_EQ(test::runWithModal([&] { window->acCalculos->trigger(); }), QStringLiteral("fCDSGridCalculos"));

    // Right button, Menu key and Shift+F10 open the grid's menu; the key ones under the current cell.
    QMenu* menu = grid.DBPopUpMenu();
    ASSERT_NE(menu, nullptr);
    const QRect cell = grid.visualRect(grid.currentIndex());
    const QPoint pointer = cell.center() + QPoint(3, 1);
    QContextMenuEvent mouseMenu(QContextMenuEvent::Mouse, pointer, grid.viewport()->mapToGlobal(pointer));
    QCoreApplication::sendEvent(grid.viewport(), &mouseMenu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), grid.viewport()->mapToGlobal(pointer));
    menu->hide();
    QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, pointer);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(&grid, key, modifiers);
        EXPECT_TRUE(menu->isVisible());
        const QPoint at = window->currentCellMenuPoint();
        EXPECT_EQ(grid.viewport()->mapFromGlobal(at).y(), cell.bottom());
        EXPECT_TRUE(cell.contains(grid.viewport()->mapFromGlobal(at)));
        menu->hide();
    }

    // Rows picked from the start: Ctrl-click, Shift-click and the row markers; the menu says so.
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Multiselección")) {
            EXPECT_TRUE(a->isChecked());
        }
    QHeaderView* markers = grid.verticalHeader();
    auto marker = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QPoint at(markers->width() / 2,
                        markers->sectionViewportPosition(row) + markers->sectionSize(row) / 2);
        QTest::mouseClick(markers->viewport(), Qt::LeftButton, modifiers, at);
        QCoreApplication::processEvents();
    };
    marker(0, Qt::NoModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 1);
    marker(2, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 3);
    marker(1, Qt::ControlModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 2);
    const QRect second = grid.visualRect(grid.model()->index(1, columnOf(grid, "USD")));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(grid.SelectedRows().Count(), 3);

    // Every column as wide as its widest value: IDR's five integer digits are not cut.
    for (const char* name : {"FECHA", "USD", "IDR"}) {
        SCOPED_TRACE(name);
        const grid::TColumn* column = grid.Columns()[columnOf(grid, name)];
        int widest = 0;
        for (int row = 0; row < window->cdsCambios->recordCount(); ++row)
            widest = std::max(
                widest, QFontMetrics(column->Font()).horizontalAdvance(column->Field()->displayTextAt(row)));
        EXPECT_GE(column->Width(), widest + 6);
    }
    EXPECT_EQ(window->cdsCambios->fieldByName("IDR")->displayTextAt(0), QStringLiteral("17123,4567"));

    // Escape closes the window, from the grid and from the chart.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    window->show();
    window->chCambios->setFocus();
    QTest::keyClick(window->chCambios, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RatesWindowTest, ChartTellsThePointAtThePointerZoomsAroundItAndNamesEachDayOnce)
{
    std::unique_ptr<TfTablaGrafico> window(
        openRatesWindow(smallTree(), ConversionMode::DateFirst, QStringLiteral("prueba"), nullptr));
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    RatesChart* view = window->chCambios;
    QChart* chart = view->chart();
    auto* xAxis = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(xAxis, nullptr);
    auto at = [&](int day, double rate) {
        return view->mapFromScene(
            chart->mapToScene(chart->mapToPosition(QPointF(chartX(QDate(2024, 1, day)), rate))));
    };
    auto dateAt = [&](const QPoint& p) {
        return chart->mapToValue(chart->mapFromScene(view->mapToScene(p))).x();
    };
    // The labels of the date axis as drawn: evenly spread from its first to its last date.
    auto labels = [&] {
        QStringList out;
        const qint64 from = xAxis->min().toMSecsSinceEpoch(), to = xAxis->max().toMSecsSinceEpoch();
        for (int i = 0; i < xAxis->tickCount(); ++i)
            out << QDateTime::fromMSecsSinceEpoch(from + (to - from) * i / (xAxis->tickCount() - 1))
                       .toString(xAxis->format());
        return out;
    };
    auto eachOnce = [](const QStringList& l) { return QSet<QString>(l.begin(), l.end()).size() == l.size(); };

    // The hovered point in a tooltip at the pointer.
    const QPoint pointer = at(2, 1.0956);
    QMouseEvent move(QEvent::MouseMove, pointer, view->viewport()->mapToGlobal(pointer), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("02/01/2024: 1,0956"));
    EXPECT_EQ(window->lblPunto->text(), QStringLiteral("02/01/2024: 1,0956"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) {
            EXPECT_LT((w->pos() - view->viewport()->mapToGlobal(pointer)).manhattanLength(), 40);
        }

    // The wheel zooms the dates around the pointer, not past the whole line nor within a day.
    const qint64 wholeFrom = xAxis->min().toMSecsSinceEpoch(), wholeTo = xAxis->max().toMSecsSinceEpoch();
    EXPECT_TRUE(eachOnce(labels())) << labels().join(' ').toStdString();
    auto wheel = [&](int delta) {
        QWheelEvent event(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    const double under = dateAt(pointer);
    wheel(120);
    EXPECT_GT(xAxis->min().toMSecsSinceEpoch(), wholeFrom);
    EXPECT_LT(xAxis->max().toMSecsSinceEpoch(), wholeTo);
    EXPECT_NEAR(dateAt(pointer), under, 3600000.0); // within an hour of the same instant
    EXPECT_TRUE(eachOnce(labels())) << labels().join(' ').toStdString();
    for (int i = 0; i < 30; ++i)
        wheel(120);
    EXPECT_GE(xAxis->min().msecsTo(xAxis->max()), 86400000);
    EXPECT_TRUE(eachOnce(labels())) << labels().join(' ').toStdString();
    for (int i = 0; i < 40; ++i)
        wheel(-120);
    EXPECT_EQ(xAxis->min().toMSecsSinceEpoch(), wholeFrom);
    EXPECT_EQ(xAxis->max().toMSecsSinceEpoch(), wholeTo);

    // A few dates picked: two days apart, no day named twice.
    grid::TClientDataSetGrid& grid = *window->cdsgCambios;
    for (int row : {1, 3}) {
        const QRect cell = grid.visualRect(grid.model()->index(row, columnOf(grid, "JPY")));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(view->segments().size(), 1);
    EXPECT_EQ(view->segments()[0].size(), 3); // JPY on the 2nd, 3rd and 4th
    EXPECT_TRUE(eachOnce(labels())) << labels().join(' ').toStdString();
    EXPECT_GE(xAxis->tickCount(), 2);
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
    // On screen each stretch of two or more rates is a line through its points (few points: none
    // left out).
    auto drawnLines = [&] {
        RateSegments lines;
        for (QAbstractSeries* series : window->chCambios->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(series))
                lines << line->points();
        return lines;
    };
    EXPECT_EQ(drawnLines(), window->chCambios->segments());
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
    EXPECT_EQ(drawnLines(), window->chCambios->segments());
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

// The widest text of a rate column is its largest or its smallest value, wherever they are; the
// pivot names those records, and a window given a table without them reads the columns instead.
TEST_F(RatesWindowTest, ColumnsAreAsWideAsTheirWidestValueWhereverItIs)
{
    const TreeData tree = treeOfDays({{"2024-01-04", "USD = 1,5", "ZAR = x"},
                                      {"2024-01-03", "USD = -12345,25", "ZAR = y"},
                                      {"2024-01-02", "USD = 99999,75", nullptr},
                                      {"2024-01-01", "USD = 7", nullptr}});
    auto open = [&](bool withExtremes) {
        auto rates = std::make_unique<data::Dataset>();
        retrieval::RatesPivotResult pivot = retrieval::pivotRates(tree, ConversionMode::DateFirst, *rates);
        EXPECT_EQ(pivot.extremes.size(), 1u); // ZAR has no readable rate
        if (!withExtremes)
            pivot.extremes.clear();
        return std::make_unique<TfTablaGrafico>(std::move(rates), pivot, QStringLiteral("x"));
    };
    const auto named = open(true);
    const auto read = open(false);
    for (const char* name : {"FECHA", "USD", "ZAR"}) {
        SCOPED_TRACE(name);
        const grid::TClientDataSetGrid& grid = *named->cdsgCambios;
        const grid::TColumn* column = grid.Columns()[columnOf(grid, name)];
        int widest = 0;
        for (int row = 0; row < named->cdsCambios->recordCount(); ++row)
            widest = std::max(
                widest, QFontMetrics(column->Font()).horizontalAdvance(column->Field()->displayTextAt(row)));
        EXPECT_GE(column->Width(), widest + 6);
        EXPECT_EQ(column->Width(), read->cdsgCambios->Columns()[columnOf(*read->cdsgCambios, name)]->Width());
    }
    EXPECT_EQ(named->cdsCambios->fieldByName("USD")->displayTextAt(1), QStringLiteral("-12345,2500"));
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

TEST(RateSegments, RunInDateOrderWhateverTheTableOrder)
{
    using test::makeDataset;
    auto x = [](int day) { return chartX(QDate(2024, 1, day)); };
    const QDate none;
    struct Case {
        const char* what;
        QList<std::pair<QDate, QVariant>> rows; // date and USD rate, in the table's order
        std::optional<std::pair<QDate, QDate>> range;
        RateSegments expected;
    };
    const std::vector<Case> cases = {
        {"newest first, as tables come",
         {{QDate(2024, 1, 3), 1.3}, {QDate(2024, 1, 2), QVariant()}, {QDate(2024, 1, 1), 1.1}},
         std::nullopt,
         {{QPointF(x(1), 1.1)}, {QPointF(x(3), 1.3)}}},
        {"sorted by rate, one date twice (table order kept between them), a row without a date",
         {{QDate(2024, 1, 2), 1.05},
          {none, 9.9},
          {QDate(2024, 1, 4), 1.2},
          {QDate(2024, 1, 2), 1.3},
          {QDate(2024, 1, 1), 1.4}},
         std::nullopt,
         {{QPointF(x(1), 1.4), QPointF(x(2), 1.05), QPointF(x(2), 1.3), QPointF(x(4), 1.2)}}},
        {"newest first but one date twice: the two keep the table's order",
         {{QDate(2024, 1, 3), 1.3},
          {QDate(2024, 1, 2), 1.2},
          {QDate(2024, 1, 2), 1.25},
          {QDate(2024, 1, 1), 1.1}},
         std::nullopt,
         {{QPointF(x(1), 1.1), QPointF(x(2), 1.2), QPointF(x(2), 1.25), QPointF(x(3), 1.3)}}},
        {"newest first within a range of dates",
         {{QDate(2024, 1, 5), 1.5},
          {QDate(2024, 1, 4), 1.4},
          {QDate(2024, 1, 3), 1.3},
          {QDate(2024, 1, 1), 1.1}},
         std::make_pair(QDate(2024, 1, 3), QDate(2024, 1, 4)),
         {{QPointF(x(3), 1.3), QPointF(x(4), 1.4)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QVariantList> rows;
        for (const auto& [date, rate] : c.rows)
            rows << QVariantList{date.isValid() ? QVariant(date) : QVariant(), rate};
        auto table = makeDataset({{"FECHA", data::ftDate}, {"USD", data::ftFloat}}, rows);
        EXPECT_EQ(rateSegments(*table, *table->fieldByName("FECHA"), *table->fieldByName("USD"), c.range),
                  c.expected);
    }
}

} // namespace
} // namespace kvo::app
