// Data source notifications, the automatic-edit flag, DisableControls and batches of changes.
#include "dataset_builders.h"

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kvo::data;
using kvo::test::makePeople;

namespace {

// The fields (nullptr for "none") of the data-change notifications received.
struct Recorder {
    explicit Recorder(DataSource& src)
    {
        // A nullptr field means the change concerns the whole record or dataset rather than one
        // field.
        QObject::connect(&src, &DataSource::dataChanged, [this](Field* f) { fields.push_back(f); });
        // Only the number of state changes is kept.
        QObject::connect(&src, &DataSource::stateChanged, [this] { ++states; });
    }
    std::vector<Field*> fields;
    int states = 0;
};

} // namespace

TEST(DataSourceNotifications, OpenScrollFieldChangeAndRefresh)
{
    auto ds = makePeople();
    // The dataset is closed first so that opening it happens while the source listens.
    ds->close();
    DataSource src(ds.get());
    Recorder rec(src);

    ds->open();
    ASSERT_FALSE(rec.fields.empty());
    EXPECT_EQ(rec.fields.back(), nullptr);

    rec.fields.clear();
    // A move to another record gives exactly one whole-record notification.
    ds->next();
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});

    rec.fields.clear();
    ds->first();
    ds->first(); // no move, no notification
    // Only the first call moves (from record 2 to record 1), so only one notification is seen.
    EXPECT_EQ(rec.fields.size(), 1u);

    rec.fields.clear();
    ds->edit();
    Field* name = ds->fieldByName("NOMBRE");
    // A field change names the field. Entering edit before it changed the state.
    name->setAsString("Otra");
    EXPECT_EQ(rec.fields, std::vector<Field*>{name});
    EXPECT_GE(rec.states, 1);

    rec.fields.clear();
    ds->post();
    ds->refresh();
    // post and refresh together give at least two notifications. The last is a whole-record one.
    EXPECT_GE(rec.fields.size(), 2u);
    EXPECT_EQ(rec.fields.back(), nullptr);
}

TEST(DataSourceNotifications, DisableControlsNestsAndRefreshesOnce)
{
    auto ds = makePeople();
    DataSource src(ds.get());
    Recorder rec(src);
    QSignalSpy resets(ds.get(), &Dataset::aboutToReset);
    QSignalSpy scrolls(ds.get(), &Dataset::scrolled);

    // disableControls nests as a count. Two calls need two enableControls before views hear
    // anything again.
    ds->disableControls();
    ds->disableControls();
    EXPECT_TRUE(ds->controlsDisabled());
    for (ds->first(); !ds->eof(); ds->next())
        ;
    ds->edit();
    ds->fieldByName("CIUDAD")->setAsString("Cádiz");
    ds->post();
    ds->enableControls();
    // After the first enable the count is still 1, so nothing has been told yet.
    EXPECT_TRUE(rec.fields.empty());
    EXPECT_EQ(scrolls.count(), 0);
    ds->enableControls();
    EXPECT_FALSE(ds->controlsDisabled());
    // The final enable sums up the moves, the edit and the post in one whole-record notification
    // and one scroll.
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
    EXPECT_EQ(resets.count(), 0); // only values and the position changed: no structural reset
    EXPECT_EQ(scrolls.count(), 1);

    rec.fields.clear();
    {
        // DisabledControls disables in its constructor and enables when the scope ends.
        DisabledControls off(*ds);
        ds->appendRecord({7, "Nueva"});
    }
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
    // resets was 0 before. The added record is told as a structural reset when the controls come
    // back.
    EXPECT_EQ(resets.count(), 1); // a record was added while the views were not told

    rec.fields.clear();
    // With the count at zero, an extra enable changes nothing, so the empty scope below still
    // disables and re-enables normally.
    ds->enableControls(); // unbalanced: ignored
    {
        DisabledControls off(*ds);
    }
    EXPECT_TRUE(rec.fields.empty()); // nothing happened, nothing to refresh
}

TEST(DataSourceNotifications, ABatchKeepsControlsLiveAndTellsThemOnceAtItsEnd)
{
    auto ds = makePeople();
    DataSource src(ds.get());
    Recorder rec(src);
    QSignalSpy resets(ds.get(), &Dataset::aboutToReset);
    QSignalSpy rows(ds.get(), &Dataset::rowChanged);
    QSignalSpy scrolls(ds.get(), &Dataset::scrolled);

    // Values only: one change of every row at the end, no reset.
    {
        // A batch defers notifications like disabled controls do, but controlsDisabled stays
        // false. Batches nest, and only the outermost one tells at its end.
        ChangeBatch batch(*ds);
        {
            ChangeBatch inner(*ds); // nests: the outer batch ends it
            EXPECT_FALSE(ds->controlsDisabled());
            for (ds->first(); !ds->eof(); ds->next()) {
                ds->edit();
                ds->fieldByName("CIUDAD")->setAsString("Cádiz");
            }
        }
        EXPECT_TRUE(rec.fields.empty());
        EXPECT_EQ(scrolls.count(), 0);
    }
    EXPECT_EQ(resets.count(), 0);
    // Exactly one rowChanged arrives, with -1 standing for every row, as the values changed on all
    // of them.
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.first().first().toInt(), -1);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
    EXPECT_GE(rec.states, 1);

    // Records that come: one reset; flush() tells what came so far and goes on batching.
    rec.fields.clear();
    {
        ChangeBatch batch(*ds);
        // Adding a record is structural, so the batch owes a reset. flush() tells it now, and the
        // batch stays open for what follows.
        ds->appendRecord({7, "Nueva"});
        batch.flush();
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
        ds->append();
        ds->fieldByName("NOMBRE")->setAsString("Otra");
        // The append and the field set are not told during the batch. They are held until its end,
        // which brings the second reset.
        EXPECT_EQ(resets.count(), 1);
    }
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(ds->state(), dsInsert); // a batch changes what is told, not what is done

    // A batch inside disabled controls waits for them.
    rec.fields.clear();
    {
        DisabledControls off(*ds);
        {
            // This batch sits inside DisabledControls. Its end tells nothing; the single
            // notification comes only when the outer scope re-enables.
            ChangeBatch batch(*ds);
            ds->post();
        }
        EXPECT_TRUE(rec.fields.empty());
    }
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
}

TEST(DataSourceNotifications, AutoEditDecidesWhetherControlsMayStartEditing)
{
    auto ds = makePeople();
    DataSource src(ds.get());
    EXPECT_TRUE(src.autoEdit());
    // With autoEdit on, edit() puts the dataset into dsEdit and returns true.
    EXPECT_TRUE(src.edit());
    EXPECT_EQ(ds->state(), dsEdit);
    ds->cancel();
    src.setAutoEdit(false);
    // With autoEdit off, edit() returns false and leaves the dataset in browse.
    EXPECT_FALSE(src.edit());
    EXPECT_EQ(ds->state(), dsBrowse);
    ds->setReadOnly(true);
    src.setAutoEdit(true);
    // A read-only dataset makes edit() throw even with autoEdit on. The state stays dsBrowse.
    EXPECT_THROW(src.edit(), DatabaseError);
    EXPECT_EQ(src.state(), dsBrowse);
    // A source without a dataset reports dsInactive and refuses to edit.
    DataSource none;
    EXPECT_FALSE(none.edit());
    EXPECT_EQ(none.state(), dsInactive);
}

TEST(DataSourceNotifications, SwitchingDatasetsNotifiesAndForgetsTheOldOne)
{
    auto a = makePeople();
    auto b = makePeople();
    DataSource src(a.get());
    Recorder rec(src);
    // Switching datasets tells views once, as a whole-record change, and disconnects from a.
    src.setDataSet(b.get());
    EXPECT_EQ(rec.fields, std::vector<Field*>{nullptr});
    rec.fields.clear();
    a->next();
    EXPECT_TRUE(rec.fields.empty());
    // Destroying b clears the source's dataset pointer, so the source reports dsInactive.
    b.reset();
    EXPECT_EQ(src.dataSet(), nullptr);
    EXPECT_EQ(src.state(), dsInactive);
}

TEST(DataSourceNotifications, EachPostOrCancelSendsExactlyOneDataChange)
{
    auto ds = makePeople();
    DataSource src(ds.get());
    Field* name = ds->fieldByName("NOMBRE");
    Field* city = ds->fieldByName("CIUDAD");
    // Each call connects through a local context object. The connection ends when that object is
    // destroyed, so every action is counted on its own.
    const auto changesDuring = [&](const std::function<void()>& action) {
        std::vector<Field*> fields;
        QObject context;
        QObject::connect(&src, &DataSource::dataChanged, &context, [&](Field* f) { fields.push_back(f); });
        action();
        return fields;
    };
    const std::vector<Field*> once{nullptr};

    ds->edit();
    name->setAsString("Ana María");
    EXPECT_EQ(changesDuring([&] { ds->post(); }), once) << "post in place";

    ds->append();
    EXPECT_EQ(changesDuring([&] { ds->cancel(); }), once) << "cancel of a new record";

    ds->last();
    ds->append();
    // Moving off an appended record that was never touched drops the record, which is one
    // notification, then moves, which is a second.
    EXPECT_EQ(changesDuring([&] { ds->prior(); }).size(), 2u)
        << "leaving an untouched new record: its removal, then the move";

    // Ordered by NOMBRE, posting "Zoe" moves the record to the end of the order but still sends
    // one notification.
    ds->setIndexFieldNames("NOMBRE");
    ds->first();
    ds->edit();
    name->setAsString("Zoe");
    EXPECT_EQ(changesDuring([&] { ds->post(); }), once) << "post that moves the record in the order";

    // Posting Toledo takes the record out of the Madrid filter, yet that is told once.
    ds->setFilter("CIUDAD = 'Madrid'");
    ds->setFiltered(true);
    ds->edit();
    city->setAsString("Toledo");
    EXPECT_EQ(changesDuring([&] { ds->post(); }), once) << "post that takes the record out of the filter";

    EXPECT_EQ(changesDuring([&] { ds->deleteRecord(); }), once) << "delete";
}
