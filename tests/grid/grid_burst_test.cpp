// A run of dataset changes within one turn of the event loop reaches the view as its first change and
// one catch-up when the loop turns (the model tester of the fixture checks every step).
#include "grid_fixture.h"

#include <QSignalSpy>

namespace kvo::grid::test {
namespace {

using GridBurstTest = GridFixture;

TEST_F(GridBurstTest, RowsChangedInOneTurnReachTheViewAsTheFirstChangeAndOneReset)
{
    QAbstractItemModel* m = grid->model();
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 50; ++i)
        ds.appendRecord({100 + i, QStringLiteral("n%1").arg(i), QStringLiteral("MAD"), 1, QString(),
                         QString(), QString()});
    ds.first();
    ds.deleteRecord();
    ds.deleteRecord();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(m->rowCount(), 5); // the rows the view knows: the four and the first one appended

    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(m->rowCount(), 52);
    EXPECT_EQ(m->index(0, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(grid->currentIndex().row(), ds.recNo() - 1);

    // The next turn starts afresh: a single change is passed on as it comes.
    ds.last();
    ds.deleteRecord();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m->rowCount(), 51);
    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 50);
}

TEST_F(GridBurstTest, ValuesChangedInOneTurnRepaintOnceMoreWhenTheLoopTurns)
{
    QAbstractItemModel* m = grid->model();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    data::Field* id = ds.fieldByName(QStringLiteral("ID"));
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        id->setAsInteger(id->asInteger() + 10);
        ds.post();
    }
    EXPECT_EQ(changed.count(), 1); // the first change only
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 2);
    const QList<QVariant> all = changed.last();
    EXPECT_EQ(all[0].toModelIndex(), m->index(0, 0));
    EXPECT_EQ(all[1].toModelIndex(), m->index(3, m->columnCount() - 1));
    EXPECT_EQ(m->index(3, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("14"));
}

// A reset of the dataset within a burst shows every row as it is at once, and a later change in the
// same turn is still taken in and caught up with.
TEST_F(GridBurstTest, ASortWithinABurstShowsEveryRowAtOnce)
{
    QAbstractItemModel* m = grid->model();
    for (int i = 0; i < 3; ++i)
        ds.appendRecord(
            {10 + i, QStringLiteral("x"), QStringLiteral("MAD"), 1, QString(), QString(), QString()});
    ASSERT_EQ(m->rowCount(), 5);
    ds.setIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(m->rowCount(), 7);
    EXPECT_EQ(m->index(6, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("12"));
    ds.appendRecord({0, QStringLiteral("y"), QStringLiteral("MAD"), 1, QString(), QString(), QString()});
    QApplication::processEvents();
    EXPECT_EQ(m->rowCount(), 8);
    EXPECT_EQ(m->index(0, columnOf(QStringLiteral("ID"))).data().toString(), QStringLiteral("0"));
}

} // namespace
} // namespace kvo::grid::test
