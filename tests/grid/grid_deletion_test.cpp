// Record deletion and fill-down from the grid's menu.
#include "grid_fixture.h"

#include <QClipboard>

namespace kvo::grid::test {
namespace {

using TableToolsTest = GridFixture;

// Reads the ID of each record by position up to recordCount, which counts only the records the
// current filter lets through, in the dataset's current order; it does this without stepping the
// cursor.
QStringList ids(data::Dataset& ds)
{
    QStringList values;
    for (int r = 0; r < ds.recordCount(); ++r)
        values << ds.fieldByName(QStringLiteral("ID"))->asStringAt(r);
    return values;
}

TEST_F(TableToolsTest, ReadOnlyTablesKeepTheirRecords)
{
    ds.setReadOnly(true);
    // Each of the three deletion commands is called through a member pointer inside
    // runMenuCommand, so every refusal reaches the fake desktop as its own message, and three
    // identical texts are expected.
    for (auto op : {&TClientDataSetGrid::BorrarRegistro, &TClientDataSetGrid::BorrarRegistrosSel,
                    &TClientDataSetGrid::BorrarRegistros})
        grid->runMenuCommand([&] { (grid.get()->*op)(); });
    EXPECT_EQ(desktop.messageTexts(), QStringList(3, QStringLiteral("Datos de solo lectura!!")));
    // Only the first message's kind is checked; the texts above already show that all three are
    // the same.
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(ids(ds), QStringList({"3", "1", "2", "4"}));
}

TEST_F(TableToolsTest, DeletesTheCurrentRecordOrEveryPresentedOne)
{
    // In the natural order 3, 1, 2, 4, record number 2 is ID 1.
    ds.setRecNo(2);
    grid->runMenuCommand([this] { grid->BorrarRegistro(); });
    // Only ID 1 is gone, so the command removed the current record alone.
    EXPECT_EQ(ids(ds), QStringList({"3", "2", "4"}));
    EXPECT_EQ(ds.recNo(), 2); // the record after it

    // ID > 2 presents 3 and 4 out of 3, 2, 4, so BorrarRegistros should remove exactly those two
    // and leave ID 2 hidden but intact.
    ds.setFilter(QStringLiteral("ID > 2"));
    ds.setFiltered(true);
    grid->runMenuCommand([this] { grid->BorrarRegistros(); });
    // The streamed text only explains a failure; the expectation is that no message was raised at
    // all.
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.eof());
    ds.setFiltered(false);
    EXPECT_EQ(ids(ds), QStringList({"2"}));
    // The grid's model follows the dataset and drops to the single remaining row.
    EXPECT_EQ(grid->model()->rowCount(), 1);

    // Nothing left to delete: the dataset's own refusal.
    ds.first();
    // The dataset's own deleteRecord removes ID 2, the last record, so the grid command meets an
    // empty table; since nothing was cleared, the expected list shows this is the only message
    // since the start.
    ds.deleteRecord();
    grid->runMenuCommand([this] { grid->BorrarRegistro(); });
    EXPECT_EQ(
        desktop.messageTexts(),
        QStringList{QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío")});
}

TEST_F(TableToolsTest, DeletedSelectedRowsLeaveTheSelectionAndTheOthersStay)
{
    // Rows can only be put into SelectedRows once multi-select is on.
    grid->setOptions(grid->Options() | dgMultiSelect);
    // Nothing selected: nothing deleted, nothing said.
    grid->runMenuCommand([this] { grid->BorrarRegistrosSel(); });
    EXPECT_EQ(ids(ds).size(), 4);
    EXPECT_TRUE(desktop.messages.empty());

    // Records 3 and 2 (rows 1 and 3) go; the walk stops at 4, filtered out, which stays selected.
    const data::Bookmark b3 = ds.bookmarkAt(0), b2 = ds.bookmarkAt(2), b4 = ds.bookmarkAt(3);
    // The bookmarks are added in the order b3, b2, b4, so the hidden record 4 comes last.
    grid->SelectedRows().Add(b3);
    grid->SelectedRows().Add(b2);
    grid->SelectedRows().Add(b4);
    // ID < 4 hides record 4 while it is still selected.
    ds.setFilter(QStringLiteral("ID < 4"));
    ds.setFiltered(true);
    grid->runMenuCommand([this] { grid->BorrarRegistrosSel(); });
    EXPECT_EQ(desktop.messageTexts(),
              QStringList{QStringLiteral("El registro marcado no está visible con el filtro actual")});
    // Record 4 is not listed only because the filter hides it; it still exists, as the copy and
    // the delete further down show.
    EXPECT_EQ(ids(ds), QStringList({"1"}));
    // Bookmarks of deleted records leave the selection; the one that failed stays selected for a
    // later attempt.
    EXPECT_EQ(grid->SelectedRows().List(), QList<data::Bookmark>{b4});

    // Without the filter the rest of the selection is there to copy and to delete.
    ds.setFiltered(false);
    // Drops the refusal above, so the following checks for no messages cover only the copy and the
    // second delete.
    desktop.clear();
    grid->runMenuCommand([this] { grid->CopyDataSetSelToClipBoard(); });
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // Record 4's ID and NOMBRE appear quoted and tab-separated, which shows the kept selection
    // still points at it.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\"4\"\t\"Ana\"")));
    grid->runMenuCommand([this] { grid->BorrarRegistrosSel(); });
    EXPECT_EQ(ids(ds), QStringList({"1"}));
    // Once its records are deleted, the selection is empty.
    EXPECT_EQ(grid->SelectedRows().Count(), 0);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(TableToolsTest, FillDownSetsTheCurrentAndEveryFollowingRecord)
{
    // From the middle: the records above stay, the rest take the value, a null included.
    ds.setRecNo(4);
    // Record 4 gets a NOMBRE of its own, so the checks below can show that filling other columns
    // leaves NOMBRE alone and that the last-record case changes nothing.
    ds.edit();
    ds.fieldByName(QStringLiteral("NOMBRE"))->setAsString(QStringLiteral("Zoe"));
    ds.post();
    ds.setRecNo(2);
    // ACTIVO reads 1, 0, 2, null; filling from record 2 copies its 0 onto the 2 and onto the null,
    // giving 1, 0, 0, 0.
    grid->setSelectedIndex(columnOf(QStringLiteral("ACTIVO")));
    grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
    grid->setSelectedIndex(columnOf(QStringLiteral("EMAIL")));
    // The first fill ended on the last record, as the recNo check below shows, so the cursor has
    // to go back before the second fill.
    ds.setRecNo(2);
    // Record 2's EMAIL is empty, so the non-empty EMAIL of record 3 is overwritten with an empty
    // value as well.
    grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(valuesInOrder(QStringLiteral("ACTIVO")), QStringList({"1", "0", "0", "0"}));
    EXPECT_EQ(valuesInOrder(QStringLiteral("EMAIL")), QStringList({"carmen@example.es", "", "", ""}));
    EXPECT_EQ(valuesInOrder(QStringLiteral("NOMBRE")), QStringList({"carmen", "Ana", "bea", "Zoe"}));
    // Each record the walk changed was posted, because the dataset is back in browse.
    EXPECT_EQ(ds.state(), data::dsBrowse);
    EXPECT_EQ(ds.recNo(), 4);

    // On the last record only that one; on a lookup column the table's own key field is filled.
    grid->setSelectedIndex(columnOf(QStringLiteral("NOMBRE")));
    ds.setRecNo(4);
    ds.prior();
    ds.next();
    // The fill starts on record 4, the last one, so it only writes Zoe over itself and the list
    // stays as it was.
    grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
    EXPECT_EQ(valuesInOrder(QStringLiteral("NOMBRE")), QStringList({"carmen", "Ana", "bea", "Zoe"}));
    // L_CIUDAD is a lookup on CIUDAD; record 1's CIUDAD is SEV, so every record's CIUDAD becomes
    // SEV and the lookup then reads Sevilla for all four.
    grid->setSelectedIndex(columnOf(QStringLiteral("L_CIUDAD")));
    ds.setRecNo(1);
    grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(valuesInOrder(QStringLiteral("CIUDAD")), QStringList(4, QStringLiteral("SEV")));
    EXPECT_EQ(valuesInOrder(QStringLiteral("L_CIUDAD")), QStringList(4, QStringLiteral("Sevilla")));
}

TEST_F(TableToolsTest, FillDownRefusesWithAMessageAndChangesNothing)
{
    data::Field* nombre = ds.fieldByName(QStringLiteral("NOMBRE"));
    struct Case {
        const char* name;
        QString column;
        std::function<void()> arrange;
        QString message;
    };
    // No arrange step is undone, so later cases still carry earlier settings: the third case still
    // has a read-only NOMBRE and yet gets the dataset message, and the closed case gets the
    // inactive message even with both earlier settings in place; the order of the cases therefore
    // pins the order of the checks.
    const Case cases[] = {
        {"calculated", QStringLiteral("DOBLE"), [] {},
         QStringLiteral("Campo de datos no válido para esta operación")},
        {"read-only field", QStringLiteral("NOMBRE"), [&] { nombre->setReadOnly(true); },
         QStringLiteral("Campo de solo lectura")},
        {"no automatic edit", QStringLiteral("NOMBRE"), [&] { src.setAutoEdit(false); },
         QStringLiteral("Dataset de solo lectura")},
        {"closed", QStringLiteral("NOMBRE"), [&] { ds.close(); }, QStringLiteral("Dataset no activo")},
    };
    ds.setRecNo(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The column is chosen before arrange runs, so in the closed case it is picked while the
        // dataset is still open.
        grid->setSelectedIndex(columnOf(c.column));
        c.arrange();
        desktop.clear();
        grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
        EXPECT_EQ(desktop.messageTexts(), QStringList{c.message});
        // ASSERT stops the test before messages[0] is read when there is no message.
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Information);
    }
    // The dataset is reopened so its values can be read; NOMBRE is exactly as the fixture created
    // it.
    ds.open();
    EXPECT_EQ(valuesInOrder(QStringLiteral("NOMBRE")), QStringList({"carmen", "Ana", "bea", "Ana"}));
}

TEST_F(TableToolsTest, FillDownErrorsStopTheWalkWhereTheyCame)
{
    // A value the next record refuses to post: what was filled stays, the failing record stays in edit.
    ds.fieldByName(QStringLiteral("EMAIL"))->setRequired(true);
    ds.setRecNo(1);
    grid->setSelectedIndex(columnOf(QStringLiteral("WEB")));
    ds.setRecNo(2);
    desktop.clear();
    grid->runMenuCommand([this] { grid->ArrastrarValorCampoSel(); });
    EXPECT_EQ(
        desktop.messageTexts(),
        QStringList{QStringLiteral("Error al arrastrar valor de campo, error: \"El campo \"EMAIL\" debe "
                                   "tener un valor\"")});
    // The failing record is left in edit and the cursor stays on it.
    EXPECT_EQ(ds.state(), data::dsEdit);
    EXPECT_EQ(ds.recNo(), 2);
    // Discards the edit that could not be posted.
    ds.cancel();

    // A lookup whose key is made of two fields names no single field.
    data::Dataset pairs;
    pairs.addField(QStringLiteral("A"), data::ftInteger);
    pairs.addField(QStringLiteral("B"), data::ftInteger);
    pairs.addField(QStringLiteral("TXT"), data::ftString, 5);
    pairs.open();
    pairs.appendRecord({1, 2, QStringLiteral("x")});
    data::Dataset t;
    t.addField(QStringLiteral("A"), data::ftInteger);
    t.addField(QStringLiteral("B"), data::ftInteger);
    // The lookup names its key as the two-field list A;B.
    t.addLookupField(QStringLiteral("L"), 5, &pairs, QStringLiteral("A;B"), QStringLiteral("A;B"),
                     QStringLiteral("TXT"));
    t.open();
    t.appendRecord({1, 2});
    t.first();
    data::DataSource tsrc(&t);
    TClientDataSetGrid g;
    g.setDataSource(&tsrc);
    // Column 2 is the lookup L, after A and B.
    g.setSelectedIndex(2);
    desktop.clear();
    g.runMenuCommand([&] { g.ArrastrarValorCampoSel(); });
    // The fill looks up the whole key list as one field name, and the lookup fails with that name
    // quoted inside the fill error; g's message reaches the fixture's fake desktop.
    EXPECT_EQ(desktop.messageTexts(),
              QStringList{QStringLiteral(
                  "Error al arrastrar valor de campo, error: \"Campo \"A;B\" no encontrado\"")});
}

TEST(TableToolsDeletion, DeletingASortedFilteredViewLeavesTheOtherRecordsInOrder)
{
    // Enough records that the deleted ones are dropped from the natural order part-way.
    kvo::test::FakeDesktopServices desktop;
    data::Dataset ds;
    ds.addField(QStringLiteral("N"), data::ftInteger);
    ds.open();
    for (int i = 0; i < 300; ++i)
        ds.appendRecord({(i * 7) % 300});
    data::DataSource src(&ds);
    TClientDataSetGrid g;
    g.setDataSource(&src);
    ds.addIndex(QStringLiteral("DESC"), QStringLiteral("N"), {}, QStringLiteral("N"));
    ds.setIndexName(QStringLiteral("DESC"));
    // The filter presents 290 records, so 290 records are deleted and the ten values 0 to 9
    // remain.
    ds.setFilter(QStringLiteral("N >= 10"));
    ds.setFiltered(true);
    g.runMenuCommand([&] { g.BorrarRegistros(); });
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(ds.recordCount(), 0);

    ds.setFiltered(false);
    ds.append();
    ds.fieldByName(QStringLiteral("N"))->setAsInteger(5);
    ds.post();
    // Clearing the index name and setting it again means the listing below reads through the DESC
    // index after the append.
    ds.setIndexName(QString());
    ds.setIndexName(QStringLiteral("DESC"));
    QStringList left;
    for (ds.first(); !ds.eof(); ds.next())
        left << ds.fieldByName(QStringLiteral("N"))->asString();
    // The order is descending, and the appended 5 sits next to the original 5.
    EXPECT_EQ(left, QStringList({"9", "8", "7", "6", "5", "5", "4", "3", "2", "1", "0"}));
    // Lets pending updates reach the grid's model before its row count is read.
    QApplication::processEvents();
    EXPECT_EQ(g.model()->rowCount(), 11);
}

} // namespace
} // namespace kvo::grid::test
