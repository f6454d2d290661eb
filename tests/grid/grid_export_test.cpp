// Clipboard exports: the exact text of the grid and table copies, selection order, and the way back to
// the starting record on every way out.
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::grid::test {
namespace {

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// ID, TEXTO, NOTA (memo), LARGA (wide memo), OCULTO (its column hidden) and EXTRA (no column).
struct ExportTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the grid goes before the source
    // and dataset it reads from.
    kvo::test::FakeDesktopServices desktop;
    data::Dataset ds;
    data::DataSource src{&ds};
    TClientDataSetGrid grid;

    void SetUp() override
    {
        ds.addField(QStringLiteral("ID"), data::ftInteger);
        ds.addField(QStringLiteral("TEXTO"), data::ftString, 30)->setDisplayLabel(QStringLiteral("Texto"));
        ds.addField(QStringLiteral("NOTA"), data::ftMemo);
        ds.addField(QStringLiteral("LARGA"), data::ftWideMemo);
        ds.addField(QStringLiteral("OCULTO"), data::ftString, 5);
        ds.addField(QStringLiteral("EXTRA"), data::ftString, 5);
        ds.open();
        // TEXTO has leading spaces, inner quotes and trailing space, tab, space; in the expected
        // copy only the trailing run is cut and each quote is doubled.
        ds.appendRecord({1, QStringLiteral("  lleva \"comillas\" \t "), QStringLiteral("memo"),
                         QStringLiteral("Łódź € 日本"), QStringLiteral("h1"), QStringLiteral("e1")});
        // The inner newline survives in the copy, while the trailing CR LF is trimmed away.
        ds.appendRecord({2, QVariant(), QVariant(), QStringLiteral("línea 1\nlínea 2\r\n"), QVariant(),
                         QStringLiteral("e2")});
        // The semicolon and tab stay inside quotes, even when the semicolon is the delimiter.
        ds.appendRecord(
            {3, QStringLiteral("a;b\tc"), QVariant(), QVariant(), QStringLiteral("h3"), QVariant()});
        ds.first();

        grid.resize(600, 200);
        grid.setDataSource(&src);
        TColumns& columns = grid.Columns();
        // The columns are rebuilt inside an update bracket, leaving EXTRA without a column.
        columns.BeginUpdate();
        columns.Clear();
        for (const char* name : {"ID", "TEXTO", "NOTA", "LARGA", "OCULTO"})
            columns.Add()->setFieldName(QString::fromLatin1(name));
        columns.EndUpdate();
        // Hiding OCULTO does not keep it out of the grid copy; the expected headers still list it.
        columns[4]->setVisible(false);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    void select(std::initializer_list<int> recNos)
    {
        // Turns on multi-select and maps 1-based record numbers to bookmarks at index r - 1.
        grid.setOptions(grid.Options() | dgMultiSelect);
        for (int r : recNos)
            grid.SelectedRows().Add(ds.bookmarkAt(r - 1));
    }
};

TEST_F(ExportTest, WritesQuotedTrimmedItemsOfTheGridOrOfTheTable)
{
    using Op = void (TClientDataSetGrid::*)();
    struct Case {
        const char* name;
        Op op;
        QChar delimiter;
        QStringList selected; // record numbers, in selection order
        QString expected;
    };
    // The NOTA memo is absent from both headers while the LARGA wide memo is kept; titles are
    // field names, so TEXTO is used and not its display label.
    const QString gridHeader = QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\r\n");
    const QString tableHeader = QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\t\"EXTRA\"\r\n");
    const QString grid1 = QStringLiteral("\"1\"\t\"  lleva \"\"comillas\"\"\"\t\"Łódź € 日本\"\t\"h1\"\r\n");
    const QString grid2 = QStringLiteral("\"2\"\t\"\"\t\"línea 1\nlínea 2\"\t\"\"\r\n");
    const QString grid3 = QStringLiteral("\"3\"\t\"a;b\tc\"\t\"\"\t\"h3\"\r\n");
    const Case cases[] = {
        {"grid, all",
         &TClientDataSetGrid::CopyGridToClipBoard,
         QChar(9),
         {},
         gridHeader + grid1 + grid2 + grid3},
        {"grid synonym", &TClientDataSetGrid::SalvarGrid, QChar(9), {}, gridHeader + grid1 + grid2 + grid3},
        {"table, all",
         &TClientDataSetGrid::CopyDataSetToClipBoard,
         QChar(9),
         {},
         tableHeader +
             QStringLiteral("\"1\"\t\"  lleva \"\"comillas\"\"\"\t\"Łódź € 日本\"\t\"h1\"\t\"e1\"\r\n"
                            "\"2\"\t\"\"\t\"línea 1\nlínea 2\"\t\"\"\t\"e2\"\r\n"
                            "\"3\"\t\"a;b\tc\"\t\"\"\t\"h3\"\t\"\"\r\n")},
        {"grid, semicolon",
         &TClientDataSetGrid::CopyGridToClipBoard,
         QLatin1Char(';'),
         {},
         QStringLiteral("\"ID\";\"TEXTO\";\"LARGA\";\"OCULTO\"\r\n"
                        "\"1\";\"  lleva \"\"comillas\"\"\";\"Łódź € 日本\";\"h1\"\r\n"
                        "\"2\";\"\";\"línea 1\nlínea 2\";\"\"\r\n"
                        "\"3\";\"a;b\tc\";\"\";\"h3\"\r\n")},
        {"grid, selection in its order",
         &TClientDataSetGrid::CopyGridSelToClipBoard,
         QChar(9),
         {"3", "1"},
         gridHeader + grid3 + grid1},
        {"table, selection",
         &TClientDataSetGrid::SalvarDataSetSel,
         QChar(9),
         {"2"},
         tableHeader + QStringLiteral("\"2\"\t\"\"\t\"línea 1\nlínea 2\"\t\"\"\t\"e2\"\r\n")},
        {"grid, nothing selected", &TClientDataSetGrid::CopyGridSelToClipBoard, QChar(9), {}, gridHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SelectedRows().Clear();
        // Rows are added directly in the listed order, without the select helper; the two
        // selection cases show the copy keeps that order.
        for (const QString& r : c.selected)
            grid.SelectedRows().Add(ds.bookmarkAt(r.toInt() - 1));
        grid.setDelimClipBoard(c.delimiter);
        // Each copy starts from record 2, so the check below confirms the walk returns to where it
        // began.
        ds.setRecNo(2);
        grid.runMenuCommand([&] { (grid.*c.op)(); });
        EXPECT_EQ(clipboardText(), c.expected);
        EXPECT_EQ(ds.recNo(), 2);
        EXPECT_TRUE(desktop.messages.empty());
        EXPECT_EQ(desktop.busyDepth, 0);
        EXPECT_FALSE(ds.controlsDisabled());
    }
    // Across all cases the busy state was entered once at a time and never nested.
    EXPECT_EQ(desktop.maxBusyDepth, 1);
}

TEST_F(ExportTest, AnEmptyTableGivesTheHeaderAloneAndTheOrderAndFilterApply)
{
    ds.setIndexFieldNames(QStringLiteral("TEXTO"));
    ds.setFilter(QStringLiteral("ID > 1"));
    ds.setFiltered(true);
    // Called directly, outside runMenuCommand; only IDs 2 and 3 pass the filter.
    grid.CopyGridToClipBoard();
    EXPECT_EQ(clipboardText(), QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\r\n"
                                              "\"2\"\t\"\"\t\"línea 1\nlínea 2\"\t\"\"\r\n"
                                              "\"3\"\t\"a;b\tc\"\t\"\"\t\"h3\"\r\n"));
    // No record passes, so the table copy holds its header alone.
    ds.setFilter(QStringLiteral("ID > 9"));
    grid.CopyDataSetToClipBoard();
    EXPECT_EQ(clipboardText(), QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\t\"EXTRA\"\r\n"));
}

TEST_F(ExportTest, AFailedWalkComesBackAndLeavesTheClipboard)
{
    select({1, 3});
    ds.setRecNo(3);
    // Record 3's bookmark stays in the selection after the record is deleted.
    ds.deleteRecord(); // the second selected row no longer exists
    ds.setRecNo(2);
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    grid.runMenuCommand([this] { grid.CopyDataSetSelToClipBoard(); });
    EXPECT_EQ(desktop.messageTexts(), QStringList{QStringLiteral("El registro marcado ya no existe")});
    // The clipboard keeps its earlier text, so nothing is written unless the walk completes.
    EXPECT_EQ(clipboardText(), QStringLiteral("antes"));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(desktop.busyDepth, 0);
    EXPECT_FALSE(ds.controlsDisabled());
}

TEST_F(ExportTest, RefusesWithoutAnOpenDatasetAndTouchesNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    ds.close();
    using Op = void (TClientDataSetGrid::*)();
    // The table copy reports an inactive dataset in its own words; the other three share one
    // message.
    const std::pair<Op, QString> closed[] = {
        {&TClientDataSetGrid::CopyGridToClipBoard, QStringLiteral("Los datos no estan activos")},
        {&TClientDataSetGrid::CopyGridSelToClipBoard, QStringLiteral("Los datos no estan activos")},
        {&TClientDataSetGrid::CopyDataSetToClipBoard, QStringLiteral("Dataset no activo")},
        {&TClientDataSetGrid::CopyDataSetSelToClipBoard, QStringLiteral("Los datos no estan activos")},
    };
    for (const auto& [op, message] : closed) {
        desktop.clear();
        grid.runMenuCommand([&] { (grid.*op)(); });
        EXPECT_EQ(desktop.messageTexts(), QStringList{message});
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    }
    // With no data source, all four commands give the same message.
    grid.setDataSource(nullptr);
    for (const auto& [op, message] : closed) {
        desktop.clear();
        grid.runMenuCommand([&] { (grid.*op)(); });
        EXPECT_EQ(desktop.messageTexts(), QStringList{QStringLiteral("Dataset no especificado")});
    }
    // Every refusal came before the busy state was entered.
    EXPECT_EQ(desktop.maxBusyDepth, 0);
    EXPECT_EQ(clipboardText(), QStringLiteral("antes"));
}

TEST_F(ExportTest, ShortcutsCopyTheGridAndTheTable)
{
    grid.setFocus();
    // Both shortcuts are sent as key releases only; Ctrl+Alt+C gives the grid header, without
    // EXTRA.
    QTest::keyRelease(&grid, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(clipboardText().startsWith(QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\r\n")));
    // Ctrl+Shift+C gives the table header, which includes EXTRA.
    QTest::keyRelease(&grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(clipboardText().startsWith(
        QStringLiteral("\"ID\"\t\"TEXTO\"\t\"LARGA\"\t\"OCULTO\"\t\"EXTRA\"\r\n")));
}

} // namespace
} // namespace kvo::grid::test
