// The table model over a dataset: rows in the current order, fine-grained changes, current row sync.
#include "dataset_builders.h"

#include "platform/data/dataset.h"
#include "platform/data/dataset_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

using namespace kvo::data;
using kvo::test::makePeople;

namespace {

// Reads the display text of every row in one column, in the model's row order, so a test can check
// the order the model presents.
QStringList columnTexts(const QAbstractItemModel& m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out;
}

} // namespace

// Six records and four columns come from the shared builder; the attached tester checks the
// model's contract after each signal and stops the test at the first breach.
TEST(DatasetModel, PresentsTheDatasetAndPassesTheModelTester)
{
    auto ds = makePeople();
    ds->setLocale(QLocale(QStringLiteral("es_ES")));
    ds->fieldByName("IMPORTE")->setDisplayFormat("#,0.00");
    ds->fieldByName("NOMBRE")->setDisplayLabel("Nombre");
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ID");
    // The Spanish locale and the "#,0.00" format make 10.5 show as "10,50", while the edit role
    // still gives the raw double.
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "10,50");
    EXPECT_EQ(model.data(model.index(0, 3), Qt::EditRole).toDouble(), 10.5);
    // The third record has no amount: the edit role gives an invalid variant and the display role
    // an empty string.
    EXPECT_FALSE(model.data(model.index(2, 3), Qt::EditRole).isValid()); // null
    EXPECT_EQ(model.data(model.index(2, 3)).toString(), "");
    // Only the horizontal part of the alignment is checked, so vertical flags the model might add
    // do not matter.
    EXPECT_EQ(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model.fieldAt(2), ds->fieldByName("CIUDAD"));

    // Drive every kind of change through the tester.
    ds->setRecNo(3);
    // Edit, insert, append with cancel, delete, a new index and a filter each send their own kind
    // of change for the tester to check.
    ds->edit();
    ds->fieldByName("NOMBRE")->setAsString("Oscar");
    ds->post();
    ds->insert();
    ds->fieldByName("ID")->setAsInteger(10);
    ds->post();
    ds->append();
    ds->cancel();
    ds->deleteRecord();
    // A case-insensitive index on NOMBRE sorts the rows again; setting the first record to "Zz"
    // then moves it from the first row to the last.
    ds->addIndex("I", "NOMBRE", ixCaseInsensitive);
    ds->setIndexName("I");
    ds->setRecNo(1);
    ds->edit();
    ds->fieldByName("NOMBRE")->setAsString("Zz");
    ds->post(); // moves from the first row to the last
    ds->setFilter("CIUDAD = 'Madrid'");
    ds->setFiltered(true);
    // Closing leaves no rows, and reopening shows only the two Madrid records, so the filter
    // outlives the close.
    ds->close();
    EXPECT_EQ(model.rowCount(), 0);
    ds->open();
    EXPECT_EQ(model.rowCount(), 2);
}

// The dataset is destroyed while a model and a view still use it; the model must reset once,
// report no rows or columns, and send -1 as the current row.
TEST(DatasetModel, ADatasetThatGoesAwayEmptiesTheModelWithAReset)
{
    auto ds = makePeople();
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&model, &DatasetModel::currentRowChanged);
    ds.reset();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST(DatasetModel, OneChangeTouchesOnlyItsRows)
{
    auto ds = makePeople();
    DatasetModel model(ds.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Record numbers start at 1 and model rows at 0, so record 2 is row 1; a field change sends
    // dataChanged for that row alone, before the post.
    ds->setRecNo(2);
    ds->edit();
    ds->fieldByName("CIUDAD")->setAsString("Huelva");
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 1);
    ds->post();

    // Insert puts the new row before the current record 2, at row 1, and cancel removes that same
    // row.
    ds->insert();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.last().at(1).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 7);
    ds->cancel();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 1);

    // After the cancel there are six rows again, so deleting the last record removes row 5.
    ds->last();
    ds->deleteRecord();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.last().at(1).toInt(), 5);

    // A new sort order is sent as one reset, but a posted edit that moves a record within that
    // order is sent as a move and adds no reset.
    ds->setIndexFieldNames("ID");
    EXPECT_EQ(resets.count(), 1); // a new order is a new presentation
    ds->first();
    ds->edit();
    // With ID 6 deleted the order is 1..5; the first record becomes 100 and moves to the end,
    // giving "2,3,4,5,100".
    ds->fieldByName("ID")->setAsInteger(100);
    ds->post();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(columnTexts(model, 0).join(','), "2,3,4,5,100");
}

TEST(DatasetModel, CurrentRowFollowsBothWays)
{
    auto ds = makePeople();
    DatasetModel model(ds.get());
    QSignalSpy current(&model, &DatasetModel::currentRowChanged);
    // The model starts on row 0 and follows the dataset: record 4 becomes row 3, and row 1 chosen
    // in the model becomes record 2.
    EXPECT_EQ(model.currentRow(), 0);
    ds->setRecNo(4);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 3);
    model.setCurrentRow(1);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(current.last().at(0).toInt(), 1);

    // Leaving an untouched inserted row removes it; the chosen record must still be the one reached.
    ds->setRecNo(2);
    // Row 4 counts the insert row at 1, so it names the old fourth record, "ana"; moving there
    // drops the untouched insert row, and if row 4 were resolved after that removal it would land
    // one record further on.
    ds->insert();
    model.setCurrentRow(4); // "ana" before the insert row went away
    EXPECT_EQ(ds->fieldByName("NOMBRE")->asString(), "ana");
}

TEST(DatasetModel, EditsThroughTheModelAndReportsRefusals)
{
    auto ds = makePeople();
    DatasetModel model(ds.get());
    QSignalSpy failed(&model, &DatasetModel::editFailed);
    // setData puts the record into edit state without posting it; the value shows once the test
    // posts.
    ASSERT_TRUE(model.setData(model.index(1, 1), "Luisa"));
    EXPECT_EQ(ds->state(), dsEdit);
    EXPECT_EQ(ds->recNo(), 2);
    ds->post();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Luisa");

    // Text that is not an integer is refused for ID: setData returns false and editFailed carries
    // the dataset's message.
    EXPECT_FALSE(model.setData(model.index(1, 0), "dos"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.last().at(0).toString(), "\"dos\" no es un valor entero válido para el campo \"ID\"");
    ds->cancel();

    // A read-only dataset takes the editable flag off every cell and refuses setData with the
    // read-only message, leaving the value as it was.
    ds->setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 1), "x"));
    EXPECT_EQ(failed.last().at(0).toString(),
              QString::fromUtf8("No se puede modificar un conjunto de datos de solo lectura"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Ana");
}

TEST(DatasetModel, AViewFollowingTheCurrentRowCannotReenterAChange)
{
    // A table view moves its current index when rows go away; a view that makes that row the
    // dataset's current one calls back into the dataset in the middle of the removal.
    auto ds = kvo::test::makeDataset({{"A", ftInteger}}, {{1}, {2}, {3}});
    DatasetModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    // The view and the model are tied both ways, so any move of the view's current index calls
    // back into the dataset, even while rows are being removed.
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &model,
                     [&](const QModelIndex& current) {
                         if (current.isValid())
                             model.setCurrentRow(current.row());
                     });
    QObject::connect(&model, &DatasetModel::currentRowChanged, &view,
                     [&](int row) { view.setCurrentIndex(model.index(row, 0)); });
    view.setCurrentIndex(model.index(2, 0));
    ASSERT_EQ(ds->recNo(), 3);

    // The appended row is removed on cancel, which moves the view's index; the dataset must stay
    // on record 3 and the view on row 2.
    ds->append();
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(view.currentIndex().row(), 2);

    ds->setRecNo(2);
    ds->insert();
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("A")->asInteger(), 2);
    EXPECT_EQ(view.currentIndex().row(), ds->recNo() - 1);

    ds->deleteRecord();
    EXPECT_EQ(kvo::test::columnValues(*ds, "A").join(','), "1,3");
    EXPECT_EQ(view.currentIndex().row(), ds->recNo() - 1);

    // Deleting record 2 left A=3 current; in descending order the rows are 3,1, and setting 3 to 0
    // moves the current record to the last row.
    ds->addIndex("D", "A", ixDescending);
    ds->setIndexName("D");
    ds->edit();
    ds->fieldByName("A")->setAsInteger(0); // 3 becomes 0 and moves to the end
    ds->post();
    EXPECT_EQ(kvo::test::columnValues(*ds, "A").join(','), "1,0");
    EXPECT_EQ(ds->fieldByName("A")->asInteger(), 0);
    EXPECT_EQ(view.currentIndex().row(), ds->recNo() - 1);
}

TEST(DatasetModel, AViewKeptOnlyBySignalsStaysEqualToTheDatasetThroughRandomChanges)
{
    // A copy of the table built from the model's signals alone (as a view keeps its rows) must match
    // the model after every operation: a missing, doubled or misplaced signal shows as a difference.
    auto ds = kvo::test::makeDataset({{"N", ftInteger}, {"S", ftString, 10}});
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto rowText = [&](int r) {
        return model.data(model.index(r, 0)).toString() + u'|' + model.data(model.index(r, 1)).toString();
    };
    QStringList copy;
    int reportedRow = model.currentRow();
    // Each handler rebuilds or patches the copy from the signal alone, re-reading only the rows
    // the signal names.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        copy.clear();
        for (int r = 0; r < model.rowCount(); ++r)
            copy << rowText(r);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int r = first; r <= last; ++r)
            copy.insert(r, rowText(r));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { copy.remove(first, last - first + 1); });
    // In rowsMoved the destination is counted before the move, so a move down lands one place
    // higher: from 0 to 3 ends at index 2.
    QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                     [&](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                         copy.move(from, to > from ? to - 1 : to);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         for (int r = a.row(); r <= b.row(); ++r)
                             copy[r] = rowText(r);
                     });
    QObject::connect(&model, &DatasetModel::currentRowChanged, [&](int row) { reportedRow = row; });

    // A linear congruential generator with a fixed seed makes every run take the same steps;
    // dropping the low 8 bits avoids their short cycles.
    std::uint32_t seed = 2024;
    const auto random = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(bound));
    };
    // Texts that differ only by case, one with an accent and one empty give ties and non-ASCII
    // values to the orders and the LIKE filter.
    const QStringList texts = {"ana", "Ana", "Óscar", "bea", "", "zoe"};
    const QStringList orders = {"", "N", "S", "S;N"};
    const QStringList filters = {"", "N > 50", "S LIKE '%a%'", "S IS NULL OR N < 10"};
    Field* n = ds->fieldByName("N");
    Field* s = ds->fieldByName("S");
    const auto setValues = [&] {
        n->setAsInteger(random(100));
        s->setAsString(texts[random(int(texts.size()))]);
    };
    // Held in a std::function so that case 12 can call it again.
    const std::function<void(int)> operation = [&](int op) {
        switch (op) {
        case 0:
            ds->append();
            setValues();
            ds->post();
            break;
        case 1:
            ds->insert();
            setValues();
            ds->post();
            break;
        case 2:
            if (!ds->isEmpty()) {
                ds->edit();
                setValues();
                ds->post();
            }
            break;
        case 3:
            if (!ds->isEmpty()) {
                ds->edit();
                setValues();
                ds->cancel();
            }
            break;
        case 4:
            ds->append();
            (random(2) ? ds->cancel() : ds->first());
            break;
        case 5:
            if (!ds->isEmpty())
                ds->deleteRecord();
            break;
        // A move of -3 to 3 records, which may run past either end.
        case 6: ds->moveBy(random(7) - 3); break;
        case 7: ds->setIndexFieldNames(orders[random(int(orders.size()))]); break;
        case 8: ds->setFilter(filters[random(int(filters.size()))]); break;
        case 9: ds->setFiltered(!ds->filtered()); break;
        // Writes a random number as text into a random cell; this can leave the dataset in edit
        // state for later steps.
        case 10:
            if (model.rowCount() > 0)
                model.setData(model.index(random(model.rowCount()), random(2)), QString::number(random(100)));
            break;
        case 11:
            if (model.rowCount() > 0)
                model.setCurrentRow(random(model.rowCount()));
            break;
        // Up to four operations run inside a DisabledControls scope; random(11) keeps these to
        // cases 0-10, so there is no nested case 12 and no emptyDataSet.
        case 12: {
            DisabledControls off(*ds);
            for (int k = 0; k < 4; ++k)
                operation(random(11));
            break;
        }
        case 13:
            // Emptying happens in only one of ten case 13 draws, so the table has time to grow
            // between empties.
            if (random(10) == 0)
                ds->emptyDataSet();
            break;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        const int op = random(14);
        SCOPED_TRACE(QStringLiteral("step %1, operation %2").arg(step).arg(op).toStdString());
        operation(op);
        // Half the time a pending edit or insert is left open for the next operation to meet.
        if (ds->state() != dsBrowse && random(2))
            ds->checkBrowseMode();
        QStringList now;
        for (int r = 0; r < model.rowCount(); ++r)
            now << rowText(r);
        ASSERT_EQ(copy, now);
        // After every step the copy must equal the model, the model's row must match the dataset's
        // record, and the last signalled row must match both.
        ASSERT_EQ(model.currentRow(), ds->recNo() - 1);
        ASSERT_EQ(reportedRow, model.currentRow());
    }
}
