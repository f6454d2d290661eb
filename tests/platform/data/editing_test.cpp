// Records and cursor: moving, appending, editing, posting, cancelling, deleting, read-only refusals.
#include "dataset_builders.h"

#include "platform/data/dataset.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace kvo::data;
using kvo::test::columnValues;
using kvo::test::databaseErrorOf;
using kvo::test::makeDataset;
using kvo::test::makePeople;

TEST(Cursor, WalksForwardAndBackWithEndTests)
{
    auto ds = makePeople();
    EXPECT_EQ(ds->recordCount(), 6);
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    QStringList seen;
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->fieldByName("ID")->asString();
    EXPECT_EQ(seen.join(','), "1,2,3,4,5,6");
    EXPECT_EQ(ds->recNo(), 6); // stays on the last record
    ds->last();
    EXPECT_TRUE(ds->eof());
    ds->prior();
    EXPECT_EQ(ds->recNo(), 5);
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->moveBy(-10), -4);
    EXPECT_TRUE(ds->bof());
    ds->setRecNo(4);
    EXPECT_EQ(ds->fieldByName("NOMBRE")->asString(), "ana");

    auto empty = makeDataset({{"A", ftInteger}});
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    EXPECT_EQ(empty->recNo(), 0);
    EXPECT_TRUE(empty->fieldByName("A")->isNull());
}

TEST(Editing, AppendPostAndCancel)
{
    auto ds = makePeople();
    ds->append();
    EXPECT_EQ(ds->state(), dsInsert);
    EXPECT_EQ(ds->recordCount(), 6); // the new record counts once posted
    ds->fieldByName("ID")->setAsInteger(7);
    ds->fieldByName("NOMBRE")->setAsString("Zoe");
    ds->post();
    EXPECT_EQ(ds->state(), dsBrowse);
    EXPECT_EQ(ds->recordCount(), 7);
    EXPECT_EQ(ds->recNo(), 7);

    ds->first();
    ds->edit();
    ds->fieldByName("NOMBRE")->setAsString("Cambiada");
    EXPECT_TRUE(ds->modified());
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("NOMBRE")->asString(), "Ana");

    ds->setRecNo(3);
    ds->insert(); // before the current record
    ds->fieldByName("ID")->setAsInteger(99);
    ds->post();
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "1,2,99,3,4,5,6,7");
}

TEST(Editing, MovingOffPostsAModifiedRecordAndDropsAnUntouchedNewOne)
{
    auto ds = makePeople();
    ds->edit();
    ds->fieldByName("CIUDAD")->setAsString("Vigo");
    ds->next();
    EXPECT_EQ(ds->state(), dsBrowse);
    ds->first();
    EXPECT_EQ(ds->fieldByName("CIUDAD")->asString(), "Vigo");

    ds->append();
    ds->first(); // nothing assigned: the new record disappears
    EXPECT_EQ(ds->recordCount(), 6);
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "1,2,3,4,5,6");

    ds->append();
    ds->append(); // the same rule when appending again
    ds->fieldByName("ID")->setAsInteger(8);
    ds->post();
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "1,2,3,4,5,6,8");
}

TEST(Editing, ANewRecordStartsWithItsInitialValuesWhichAreNoChange)
{
    auto ds = makePeople();
    ds->setOnNewRecord([](Dataset& d) { d.fieldByName("CIUDAD")->setAsString("Lugo"); });
    ds->append();
    EXPECT_EQ(ds->fieldByName("CIUDAD")->asString(), "Lugo");
    EXPECT_FALSE(ds->modified());
    ds->first(); // only initial values: dropped like an untouched record
    EXPECT_EQ(ds->recordCount(), 6);

    ds->setRecNo(2);
    ds->insert();
    ds->fieldByName("ID")->setAsInteger(9);
    ds->post();
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "1,9,2,3,4,5,6");
    EXPECT_EQ(columnValues(*ds, "CIUDAD").value(1), "Lugo");
}

TEST(Editing, RequiredFieldsAreCheckedOnPost)
{
    auto ds = makeDataset(
        {{"ID_DATO_NET", ftString, 10, true, QString::fromUtf8("Cód.")}, {"ORGANISMO", ftString, 20}});
    ds->append();
    ds->fieldByName("ORGANISMO")->setAsString("BCE");
    EXPECT_EQ(databaseErrorOf([&] { ds->post(); }),
              QString::fromUtf8("El campo \"Cód.\" debe tener un valor"));
    EXPECT_EQ(ds->state(), dsInsert); // the user can still complete it
    EXPECT_EQ(databaseErrorOf([&] { ds->next(); }),
              QString::fromUtf8("El campo \"Cód.\" debe tener un valor"));
    ds->fieldByName("ID_DATO_NET")->setAsString("X1");
    ds->post();
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST(Editing, DeleteMovesToTheNextRecord)
{
    auto ds = makePeople();
    ds->setRecNo(2);
    ds->deleteRecord();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 3);
    ds->last();
    ds->deleteRecord();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 5); // the last one: the previous becomes current
    EXPECT_EQ(ds->recordCount(), 4);
    for (ds->first(); !ds->eof();)
        ds->deleteRecord();
    EXPECT_EQ(ds->recordCount(), 0);
    EXPECT_EQ(databaseErrorOf([&] { ds->deleteRecord(); }),
              QString::fromUtf8("No se puede realizar esta operación en un conjunto de datos vacío"));
}

TEST(Editing, WritingOutsideEditStateOrToReadOnlyFieldsIsRefused)
{
    auto ds = makePeople();
    EXPECT_EQ(databaseErrorOf([&] { ds->fieldByName("NOMBRE")->setAsString("x"); }),
              QString::fromUtf8("El conjunto de datos no está en modo de edición o inserción"));
    ds->fieldByName("ID")->setReadOnly(true);
    ds->edit();
    EXPECT_EQ(databaseErrorOf([&] { ds->fieldByName("ID")->setAsInteger(5); }),
              "El campo \"ID\" no se puede modificar");
    ds->close();
    EXPECT_EQ(databaseErrorOf([&] { ds->next(); }),
              QString::fromUtf8("No se puede realizar esta operación con el conjunto de datos cerrado"));
    ds->open(); // the records are kept while closed
    EXPECT_EQ(ds->recordCount(), 6);
}

TEST(Editing, ReadOnlyDatasetRefusesEveryChangeAndChangesNothing)
{
    const QString refusal = QString::fromUtf8("No se puede modificar un conjunto de datos de solo lectura");
    const std::vector<std::pair<const char*, std::function<void(Dataset&)>>> changes = {
        {"append", [](Dataset& d) { d.append(); }},
        {"insert", [](Dataset& d) { d.insert(); }},
        {"edit", [](Dataset& d) { d.edit(); }},
        {"delete", [](Dataset& d) { d.deleteRecord(); }},
        {"appendRecord",
         [](Dataset& d) {
             d.appendRecord({9, "x"});
         }},
        {"empty", [](Dataset& d) { d.emptyDataSet(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto ds = makePeople();
        ds->setRecNo(2);
        ds->setReadOnly(true);
        EXPECT_EQ(databaseErrorOf([&] { change(*ds); }), refusal);
        EXPECT_EQ(ds->state(), dsBrowse);
        EXPECT_EQ(ds->recNo(), 2);
        EXPECT_EQ(columnValues(*ds, "NOMBRE").join(','), QString::fromUtf8("Ana,luis,Óscar,ana,Bea,O'Neil"));
    }
}

TEST(Editing, EditingAnEmptyTableStartsItsFirstRecord)
{
    auto ds = makeDataset({{"A", ftInteger}});
    ds->edit();
    EXPECT_EQ(ds->state(), dsInsert);
    ds->fieldByName("A")->setAsInteger(1);
    ds->post();
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST(Editing, AutoIncrementNumbersNewRecords)
{
    auto ds = makeDataset({{"N", ftAutoInc}, {"T", ftString, 5}}, {{QVariant(), "a"}, {QVariant(), "b"}});
    EXPECT_EQ(columnValues(*ds, "N").join(','), "1,2");
}

TEST(Editing, EmptyDataSetInvalidatesOldBookmarks)
{
    auto ds = makePeople();
    const Bookmark b = ds->bookmark();
    ds->emptyDataSet();
    EXPECT_EQ(ds->recordCount(), 0);
    ds->appendRecord({1, "Nuevo"});
    EXPECT_FALSE(ds->bookmarkValid(b));
    EXPECT_EQ(databaseErrorOf([&] { ds->gotoBookmark(b); }), "El registro marcado ya no existe");
}

TEST(Cursor, AnEmptyViewStaysAtBothEndsWhereverTheCursorIsSent)
{
    auto empty = makeDataset({{"A", ftInteger}});
    auto people = makePeople();
    people->setFilter("ID > 99"); // a filter that matches nothing
    people->setFiltered(true);
    for (Dataset* ds : {empty.get(), people.get()}) {
        const std::pair<const char*, std::function<void()>> moves[] = {
            {"first", [ds] { ds->first(); }},       {"last", [ds] { ds->last(); }},
            {"next", [ds] { ds->next(); }},         {"prior", [ds] { ds->prior(); }},
            {"recNo 1", [ds] { ds->setRecNo(1); }}, {"moveBy 3", [ds] { ds->moveBy(3); }},
        };
        for (const auto& [name, move] : moves) {
            SCOPED_TRACE(name);
            move();
            EXPECT_TRUE(ds->eof());
            EXPECT_TRUE(ds->bof());
            EXPECT_EQ(ds->recNo(), 0);
            EXPECT_TRUE(ds->bookmark().isNull());
        }
    }
}

TEST(Editing, CancelPutsBackEveryChangedFieldAndTheCalculatedOnesFollow)
{
    Dataset ds;
    ds.addField("ID", ftInteger);
    ds.addField("NOMBRE", ftString, 10);
    ds.addCalculatedField("DOBLE", ftInteger);
    ds.setOnCalcFields(
        [](Dataset& d) { d.fieldByName("DOBLE")->setAsInteger(2 * d.fieldByName("ID")->asInteger()); });
    ds.open();
    ds.appendRecord({3, "Ana"});
    ds.first();
    ds.edit();
    ds.fieldByName("ID")->setAsInteger(5);
    ds.fieldByName("ID")->setAsInteger(6); // the value before the edit is kept, not the one in between
    ds.fieldByName("NOMBRE")->clear();
    EXPECT_EQ(ds.fieldByName("DOBLE")->asInteger(), 12);
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("ID")->asInteger(), 3);
    EXPECT_EQ(ds.fieldByName("NOMBRE")->asString(), "Ana");
    EXPECT_EQ(ds.fieldByName("DOBLE")->asInteger(), 6);
}

TEST(Editing, CancelRestoresTheRecordsOwnValuesEditAfterEdit)
{
    Dataset ds;
    ds.addField("NOMBRE", ftString, 30);
    ds.addField("F", ftFloat);
    ds.addField("N", ftInteger);
    ds.open();
    ds.appendRecord({"uno con un texto largo", 1.5, QVariant()});
    ds.appendRecord({QVariant(), QVariant(), 7});
    // Each edit keeps the values of its own record, whatever earlier edits kept.
    for (int round = 0; round < 2; ++round) {
        ds.first();
        ds.edit();
        ds.fieldByName("NOMBRE")->setAsString("otro");
        ds.fieldByName("F")->setAsFloat(2.5);
        ds.fieldByName("N")->setAsInteger(3);
        ds.cancel();
        EXPECT_EQ(ds.fieldByName("NOMBRE")->asString(), "uno con un texto largo");
        EXPECT_EQ(ds.fieldByName("F")->asFloat(), 1.5);
        EXPECT_TRUE(ds.fieldByName("N")->isNull());

        ds.next();
        ds.edit();
        ds.fieldByName("NOMBRE")->setAsString("dos");
        ds.fieldByName("F")->setAsFloat(9);
        ds.fieldByName("N")->clear();
        ds.cancel();
        EXPECT_TRUE(ds.fieldByName("NOMBRE")->isNull());
        EXPECT_TRUE(ds.fieldByName("F")->isNull());
        EXPECT_EQ(ds.fieldByName("N")->asInteger(), 7);
    }
    // A posted edit stays; the next edit's cancel goes back to it.
    ds.first();
    ds.edit();
    ds.fieldByName("NOMBRE")->setAsString("fijado");
    ds.post();
    ds.edit();
    ds.fieldByName("NOMBRE")->setAsString("de paso");
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("NOMBRE")->asString(), "fijado");
}

// A table that keeps gaining and losing records (pastes and deletes, new rows left untouched) reuses
// the storage of the records that are gone, and no bookmark of a gone record reaches its successor.
TEST(Storage, RecordsGoneLeaveTheirSlotsToNewOnesAndTheirBookmarksDie)
{
    auto ds = makeDataset({{"N", ftInteger}, {"T", ftString, 8}});
    const int perRound = 150;
    int afterFirst = 0;
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        QList<Bookmark> old;
        for (int i = 1; i <= perRound; ++i) {
            ds->appendRecord({i, QStringLiteral("r%1").arg(round)});
            old.append(ds->bookmark());
        }
        // A new record given a value and then cancelled, and one left untouched and dropped on moving off.
        ds->append();
        ds->fieldByName("T")->setAsString("tmp");
        ds->cancel();
        ds->append();
        ds->first();
        EXPECT_EQ(ds->recordCount(), perRound);
        // Appended records keep their order whichever slots they took.
        QStringList expected;
        for (int i = 1; i <= perRound; ++i)
            expected.append(QString::number(i));
        EXPECT_EQ(columnValues(*ds, "N"), expected);
        EXPECT_EQ(columnValues(*ds, "T").last(), QStringLiteral("r%1").arg(round));
        while (!ds->isEmpty())
            ds->deleteRecord();
        for (const Bookmark& b : old)
            EXPECT_FALSE(ds->bookmarkValid(b));
        if (round == 1)
            afterFirst = ds->recordSlots();
    }
    // Without reuse every round would add its records' slots.
    EXPECT_LE(ds->recordSlots(), 2 * afterFirst);
    EXPECT_LT(ds->recordSlots(), 3 * perRound);
}

TEST(Storage, ABookmarkOfACancelledRecordNeverReachesTheOneInItsSlot)
{
    auto ds = makeDataset({{"N", ftInteger}, {"T", ftString, 8}}, {{1, "a"}});
    ds->append();
    ds->fieldByName("T")->setAsString("viejo");
    const Bookmark gone = ds->bookmark();
    EXPECT_TRUE(ds->bookmarkValid(gone));
    ds->cancel();
    const int slotsBefore = ds->recordSlots();

    ds->append(); // takes the slot the cancelled record left
    EXPECT_EQ(ds->recordSlots(), slotsBefore);
    EXPECT_TRUE(ds->fieldByName("T")->isNull());
    ds->fieldByName("N")->setAsInteger(2);
    ds->post();
    const Bookmark fresh = ds->bookmark();
    EXPECT_FALSE(gone == fresh);
    EXPECT_FALSE(ds->bookmarkValid(gone));
    EXPECT_EQ(ds->rowOfBookmark(gone), -1);
    EXPECT_EQ(databaseErrorOf([&] { ds->gotoBookmark(gone); }), "El registro marcado ya no existe");
    ds->first();
    ds->gotoBookmark(fresh);
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 2);
    EXPECT_TRUE(ds->fieldByName("T")->isNull());
}

// Integers are kept in four bytes until one needs more, and texts behind a length of one byte (up to
// 254) or five: values on both sides of each limit, rewritten shorter and longer in place, read back
// exactly, also after the text buffer has been compacted.
TEST(Storage, ValuesReadBackExactlyAcrossTheirStorageLimits)
{
    auto ds = makeDataset({{"I", ftLargeint}, {"T", ftMemo}});
    const qint64 ints[] = {0,
                           -1,
                           2147483647,
                           -2147483647 - 1,
                           2147483648LL,
                           -2147483649LL,
                           0 /* null */,
                           std::numeric_limits<qint64>::max()};
    const int lengths[] = {1, 254, 255, 256, 70000, 3, 0, 254};
    QStringList expectedI, expectedT;
    const auto text = [](int length, char c) { return QString(length, QChar::fromLatin1(c)); };
    for (int i = 0; i < 8; ++i) {
        ds->appendRecord({i == 6 ? QVariant() : QVariant(ints[i]), text(lengths[i], char('a' + i))});
        expectedI << (i == 6 ? QString() : QString::number(ints[i]));
    }
    // Every text rewritten many times, across the one-byte length limit and back, so the buffer's
    // garbage passes what sets off a compaction.
    for (int round = 0; round < 40; ++round) {
        ds->first();
        for (int i = 0; i < 8; ++i, ds->next()) {
            ds->edit();
            const int length = round % 2 ? lengths[i] : lengths[(i + 1) % 8] + round;
            ds->fieldByName("T")->setAsString(text(length, char('a' + i)));
            ds->post();
        }
    }
    for (int i = 0; i < 8; ++i)
        expectedT << QString::number(lengths[i]) + QLatin1Char('a' + i);
    EXPECT_EQ(columnValues(*ds, "I"), expectedI);
    QStringList gotT;
    for (const QString& t : columnValues(*ds, "T"))
        gotT << QString::number(t.size()) + (t.isEmpty() ? QChar::fromLatin1('g') : t.front());
    EXPECT_EQ(gotT, expectedT);
    ds->addIndex("IX", "I");
    ds->setIndexName("IX");
    EXPECT_EQ(columnValues(*ds, "I").join(','),
              ",-2147483649,-2147483648,-1,0,2147483647,2147483648,9223372036854775807");
}

// Decimals are kept as scaled whole numbers while they can be, and the column changes form when a value
// needs a finer scale or a double: every value reads back bit for bit, whatever came before it.
TEST(Storage, FloatsReadBackBitForBitWhicheverFormTheColumnTakes)
{
    const QList<QList<double>> columns = {
        {1234.56, -0.5, 0, 3, 21474836.47},            // hundredths throughout
        {2, 1.5, 1234.56, 1.0876, -7.25},              // the scale raised twice, values kept
        {214748364.7, 0.01},                           // a finer scale would overflow: doubles
        {0.1, 0.1 + 0.2, 1e300, -0.0, 5e-324, 1.0876}, // no short decimal at all
        // next to a half, and at the edge of four bytes
        {2147483647, -2147483647, 214748.3647, 0.49999999999999994, -0.49999999999999994, 2147483646.5},
    };
    for (const QList<double>& values : columns) {
        auto ds = makeDataset({{"F", ftFloat}});
        for (double v : values)
            ds->appendRecord({v});
        ds->first();
        for (double v : values) {
            const double got = ds->fieldByName("F")->asFloat();
            EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v << " read as " << got;
            ds->next();
        }
    }
}

// The natural order through appends, a cancelled append, an insert before the current record, deletes
// and the slots they free taken again.
TEST(Storage, NaturalOrderFollowsInsertsCancelsDeletesAndReusedSlots)
{
    auto ds = makeDataset({{"N", ftInteger}}, {{1}, {2}, {3}});
    ds->append();
    ds->cancel();
    ds->appendRecord({4}); // into the slot the cancelled record left
    ds->setRecNo(2);
    ds->insert();
    ds->fieldByName("N")->setAsInteger(9);
    ds->post();
    EXPECT_EQ(columnValues(*ds, "N").join(','), "1,9,2,3,4");
    for (int i = 0; i < 100; ++i)
        ds->appendRecord({100 + i});
    while (ds->recordCount() > 2) {
        ds->setRecNo(2);
        ds->deleteRecord();
    }
    for (int i = 0; i < 3; ++i)
        ds->appendRecord({5 + i});
    ds->setRecNo(1);
    ds->insert();
    ds->fieldByName("N")->setAsInteger(0);
    ds->post();
    EXPECT_EQ(columnValues(*ds, "N").join(','), "0,1,199,5,6,7");
    EXPECT_LE(ds->recordSlots(), 106);
}
