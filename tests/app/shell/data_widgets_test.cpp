// The data-bound edit and lookup selector on a small writable table.
#include "fake_desktop_services.h"
#include "platform/data/data_source.h"
#include "platform/data/widgets/db_edit.h"
#include "platform/data/widgets/db_lookup_combo_box.h"

#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::data {
namespace {

class DataWidgetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        kinds.addField("ID", ftString, 3, true);
        kinds.addField("NOMBRE", ftString, 20, true);
        kinds.open();
        kinds.appendRecord({"A", "Alfa"});
        kinds.appendRecord({"B", "Beta"});
        kinds.first();
        rows.addField("CODIGO", ftString, 4, true);
        rows.addField("ID", ftString, 3);
        rows.addLookupField("L_NOMBRE", 20, &kinds, "ID", "ID", "NOMBRE");
        rows.open();
        rows.appendRecord({"uno", "A"});
        rows.appendRecord({"dos", "Z"});
        rows.first();
        source.setDataSet(&rows);

        edit.setDataSource(&source);
        edit.setDataField("CODIGO");
        combo.setDataSource(&source);
        combo.setDataField("L_NOMBRE");
        combo.setListFields("ID;NOMBRE");
    }

    test::FakeDesktopServices desktop;
    Dataset kinds;
    Dataset rows;
    DataSource source;
    DBEdit edit;
    DBLookupComboBox combo;
};

TEST_F(DataWidgetsTest, FollowTheCurrentRecordAndItsValues)
{
    EXPECT_EQ(edit.text(), QStringLiteral("uno"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Alfa"));
    rows.next();
    EXPECT_EQ(edit.text(), QStringLiteral("dos"));
    EXPECT_EQ(combo.currentText(), QString()); // "Z" is not in the lookup table
    EXPECT_EQ(combo.currentIndex(), -1);
    rows.edit();
    rows.fieldByName("ID")->setAsString("B");
    EXPECT_EQ(combo.currentText(), QStringLiteral("Beta"));
    rows.cancel();
    EXPECT_EQ(combo.currentIndex(), -1);
    rows.close();
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(DataWidgetsTest, TypingEditsTheRecordOnlyWhenTheDataSourceAllows)
{
    edit.show();
    edit.setCharCase(CharCase::Upper);
    EXPECT_EQ(edit.text(), QStringLiteral("UNO")); // shown in upper case, stored as it is
    EXPECT_EQ(rows.fieldByName("CODIGO")->asString(), QStringLiteral("uno"));

    // Automatic edit on: typing puts the table into edit state and writes the typed case.
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, "x");
    EXPECT_EQ(rows.state(), dsEdit);
    EXPECT_EQ(rows.fieldByName("CODIGO")->asString(), QStringLiteral("UNX"));
    rows.post();

    // Automatic edit off: browsing, typing changes nothing.
    source.setAutoEdit(false);
    rows.next();
    EXPECT_FALSE(edit.canModify());
    QTest::keyClicks(&edit, "zz");
    EXPECT_EQ(edit.text(), QStringLiteral("DOS"));
    EXPECT_EQ(rows.state(), dsBrowse);
    // ... until the table is put into edit state by someone else.
    rows.edit();
    EXPECT_TRUE(edit.canModify());
    edit.end(false);
    QTest::keyClicks(&edit, "s");
    EXPECT_EQ(rows.fieldByName("CODIGO")->asString(), QStringLiteral("DOSS"));
    rows.cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("DOS"));

    rows.setReadOnly(true);
    source.setAutoEdit(true);
    EXPECT_FALSE(edit.canModify());
}

TEST_F(DataWidgetsTest, ChoosingAnEntryWritesItsKeyWhenTheRecordMayChange)
{
    emit combo.activated(1);
    EXPECT_EQ(rows.fieldByName("ID")->asString(), QStringLiteral("B"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Beta"));
    rows.post();

    source.setAutoEdit(false);
    emit combo.activated(0);
    EXPECT_EQ(rows.fieldByName("ID")->asString(), QStringLiteral("B"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Beta"));

    // Opened, every entry shows without scrolling, in two columns, below the selector.
    combo.resize(300, 24);
    combo.show();
    EXPECT_FALSE(combo.isReadOnly());
    combo.showPopup();
    QTableView* list = combo.listView();
    ASSERT_TRUE(list->isVisible());
    EXPECT_GE(list->viewport()->height(), 2 * list->rowHeight(0));
    EXPECT_GE(list->viewport()->width(), list->columnWidth(0) + list->columnWidth(1));
    EXPECT_GT(list->mapToGlobal(QPoint(0, 0)).y(), combo.mapToGlobal(QPoint(0, 0)).y());
    combo.hidePopup();

    // A read-only key field closes the list for good.
    rows.fieldByName("ID")->setReadOnly(true);
    EXPECT_TRUE(combo.isReadOnly());
    combo.showPopup();
    EXPECT_FALSE(list->isVisible());
    rows.fieldByName("ID")->setReadOnly(false);

    // The list follows changes of the lookup table.
    kinds.appendRecord({"C", "Gamma"});
    EXPECT_EQ(combo.model()->rowCount(), 3);
    EXPECT_EQ(combo.model()->index(2, 1).data().toString(), QStringLiteral("Gamma"));
}

} // namespace
} // namespace kvo::data
