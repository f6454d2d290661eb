// A run of dataset changes within one turn of the event loop: the grid's model tells every change as it
// comes (the model tester of the fixture checks every step), and the view follows the dataset's cursor
// once more when the loop turns.
#include "grid_fixture.h"

#include <QSignalSpy>

namespace kvo::grid::test {
namespace {

using GridBurstTest = GridFixture;

TEST_F(GridBurstTest, RowsChangedInOneTurnReachTheViewAsTheyComeAndTheCursorIsFollowedAtTheEnd)
{
    QAbstractItemModel* m = grid->model();
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 50; ++i) {
        ds.appendRecord({100 + i, QStringLiteral("n%1").arg(i), QStringLiteral("MAD"), 1, QString(),
                         QString(), QString()});
        ASSERT_EQ(m->rowCount(), ds.recordCount()); // never a row the dataset does not have
    }
    ds.first();
    ds.deleteRecord();
    ds.deleteRecord();
    EXPECT_EQ(inserted.count(), 50);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(m->rowCount(), 52);
    EXPECT_EQ(m->index(0, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("2"));

    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(grid->currentIndex().row(), ds.recNo() - 1);

    // The next turn starts afresh: a move is followed as it comes.
    ds.last();
    EXPECT_EQ(grid->currentIndex().row(), 51);
    ds.deleteRecord();
    EXPECT_EQ(m->rowCount(), 51);
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 50);
}

TEST_F(GridBurstTest, ValuesChangedInOneTurnAreToldRecordByRecordAcrossEveryColumn)
{
    QAbstractItemModel* m = grid->model();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    data::Field* id = ds.fieldByName(QStringLiteral("ID"));
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        id->setAsInteger(id->asInteger() + 10);
        ds.post();
    }
    // The first move is followed at once (to the second record); once records changed, the view waits
    // for the end of the turn instead of scrolling to each record.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    ASSERT_GE(changed.count(), 4);
    QSet<int> rows;
    for (const QList<QVariant>& change : changed) {
        const QModelIndex from = change[0].toModelIndex(), to = change[1].toModelIndex();
        EXPECT_EQ(from.column(), 0);
        EXPECT_EQ(to.column(), m->columnCount() - 1);
        for (int row = from.row(); row <= to.row(); ++row)
            rows.insert(row);
    }
    EXPECT_EQ(rows, QSet<int>({0, 1, 2, 3}));
    EXPECT_EQ(m->index(3, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("14"));
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 3); // the last record walked
}

// A reset of the dataset within a burst shows every row as it is at once, and a later change in the
// same turn too.
TEST_F(GridBurstTest, ASortWithinABurstShowsEveryRowAtOnce)
{
    QAbstractItemModel* m = grid->model();
    for (int i = 0; i < 3; ++i)
        ds.appendRecord(
            {10 + i, QStringLiteral("x"), QStringLiteral("MAD"), 1, QString(), QString(), QString()});
    ASSERT_EQ(m->rowCount(), 7);
    ds.setIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(m->rowCount(), 7);
    EXPECT_EQ(m->index(6, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("12"));
    ds.appendRecord({0, QStringLiteral("y"), QStringLiteral("MAD"), 1, QString(), QString(), QString()});
    EXPECT_EQ(m->rowCount(), 8);
    EXPECT_EQ(m->index(0, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("0"));
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), ds.recNo() - 1);
}

} // namespace
} // namespace kvo::grid::test
