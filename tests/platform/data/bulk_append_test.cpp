// Records appended in one step: the same table as one appendRecord per record, one notice to the
// views, and nothing left behind when the lot is refused.
#include "dataset_builders.h"

#include "platform/data/column_room.h"
#include "platform/data/dataset.h"
#include "platform/data/record_block.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace kvo::data;
using kvo::test::columnValues;
using kvo::test::databaseErrorOf;
using kvo::test::makeDataset;

namespace {

// A table with every storage kind, an auto-increment key, a sorted order and a filter, so that the
// appended records must be numbered, placed and filtered as posted ones are.
std::unique_ptr<Dataset> makeShop()
{
    auto ds = makeDataset(
        {{"N", ftAutoInc},
         {"FECHA", ftDate},
         {"PRODUCTO", ftString, 20},
         {"PRECIO", ftFloat},
         {"UNIDADES", ftInteger}},
        {{QVariant(), QDate(2024, 3, 1), "pan", 1.2, 10}, {QVariant(), QDate(2024, 1, 5), "sal", 0.65, 3}});
    ds->setIndexFieldNames("FECHA");
    ds->setFilter("UNIDADES > 2");
    ds->setFiltered(true);
    return ds;
}

const QList<QVariantList> kNewRows = {
    {QVariant(), QDate(2024, 2, 10), QString::fromUtf8("azúcar"), 1.05, 4},
    {QVariant(), QDate(2023, 12, 31), "miel", QVariant(), 1}, // filtered out
    {QVariant(), QVariant(), QVariant(), 1234567.891, 7},     // no date: sorts first
    {QVariant(), QDate(2024, 3, 1), "aceite", -0.5, 2000000000},
};

// Floats set one at a time, or the whole column in one call (NaN for null).
void appendInBulk(Dataset& ds, const QList<QVariantList>& rows, bool floatsByColumn)
{
    ds.appendRecords(int(rows.size()), [&](RecordBlock& block) {
        ASSERT_EQ(block.count(), rows.size());
        std::vector<double> prices;
        for (int row = 0; row < block.count(); ++row) {
            const QVariantList& values = rows[row];
            if (values[1].isValid())
                block.setDate(ds.fieldByName("FECHA"), row, values[1].toDate());
            block.setValue(ds.fieldByName("PRODUCTO"), row, values[2]);
            prices.push_back(values[3].isValid() ? values[3].toDouble() : std::nan(""));
            if (values[3].isValid() && !floatsByColumn)
                block.setFloat(ds.fieldByName("PRECIO"), row, values[3].toDouble());
            block.setValue(ds.fieldByName("UNIDADES"), row, values[4]);
        }
        if (floatsByColumn)
            block.setFloats(ds.fieldByName("PRECIO"), prices.data(), int(prices.size()));
    });
}

QStringList table(Dataset& ds)
{
    QStringList out;
    for (const char* name : {"N", "FECHA", "PRODUCTO", "PRECIO", "UNIDADES"})
        out << columnValues(ds, QString::fromLatin1(name)).join('|');
    return out;
}

} // namespace

TEST(BulkAppend, LeavesTheTableAppendRecordWould)
{
    auto one = makeShop();
    for (const QVariantList& values : kNewRows)
        one->appendRecord(values);
    for (const bool byColumn : {false, true}) {
        SCOPED_TRACE(byColumn ? "floats by column" : "floats one by one");
        auto other = makeShop();
        QSignalSpy resets(other.get(), &Dataset::aboutToReset);
        QSignalSpy inserts(other.get(), &Dataset::rowInserted);
        appendInBulk(*other, kNewRows, byColumn);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(inserts.count(), 0);
        EXPECT_EQ(table(*other), table(*one));
    }
    auto bulk = makeShop();
    appendInBulk(*bulk, kNewRows, true);
    EXPECT_EQ(table(*bulk), table(*one));
    EXPECT_EQ(bulk->recordCount(), 5);
    EXPECT_EQ(bulk->recNo(), one->recNo()); // the last appended record is current
    EXPECT_EQ(bulk->fieldByName("PRODUCTO")->asString(), "aceite");
    EXPECT_EQ(bulk->state(), dsBrowse);
    // Without the filter the hidden record is there, numbered in turn.
    bulk->setFiltered(false);
    one->setFiltered(false);
    EXPECT_EQ(table(*bulk), table(*one));
    EXPECT_EQ(columnValues(*bulk, "N").join(','), "5,4,2,3,1,6");
    // Records and bookmarks behave as any other: edited, deleted, and numbering goes on.
    const Bookmark honey = bulk->bookmarkAt(1);
    bulk->gotoBookmark(honey);
    EXPECT_EQ(bulk->fieldByName("PRODUCTO")->asString(), "miel");
    bulk->edit();
    bulk->fieldByName("UNIDADES")->setAsInteger(9);
    bulk->post();
    bulk->deleteRecord();
    bulk->appendRecord({QVariant(), QDate(2025, 1, 1), "vino", 3.0, 5});
    EXPECT_EQ(bulk->fieldByName("N")->asInteger(), 7);
    EXPECT_EQ(bulk->recordCount(), 6);
}

TEST(BulkAppend, RefusedLotAddsNothing)
{
    struct Case {
        const char* what;
        std::function<void(Dataset&, RecordBlock&)> fill;
        QString error;
    };
    const std::vector<Case> cases = {
        {"required value missing in one record",
         [](Dataset& ds, RecordBlock& b) { b.setValue(ds.fieldByName("PRODUCTO"), 0, "te"); },
         QString::fromUtf8("El campo \"PRODUCTO\" debe tener un valor")},
        {"float into a text field",
         [](Dataset& ds, RecordBlock& b) { b.setFloat(ds.fieldByName("PRODUCTO"), 0, 1.0); },
         QString::fromUtf8("El campo \"PRODUCTO\" no es de ese tipo")},
        {"date into a float field",
         [](Dataset& ds, RecordBlock& b) { b.setDate(ds.fieldByName("PRECIO"), 0, QDate(2024, 1, 1)); },
         QString::fromUtf8("El campo \"PRECIO\" no es de ese tipo")},
        {"row past the lot",
         [](Dataset& ds, RecordBlock& b) { b.setValue(ds.fieldByName("PRODUCTO"), 2, "x"); },
         QString::fromUtf8("La fila 2 no está entre las 2 que se añaden")},
        {"column longer than the lot",
         [](Dataset& ds, RecordBlock& b) {
             const double prices[] = {1.0, 2.0, 3.0};
             b.setFloats(ds.fieldByName("PRECIO"), prices, 3);
         },
         QString::fromUtf8("La fila 2 no está entre las 2 que se añaden")},
        {"field of another dataset",
         [](Dataset&, RecordBlock& b) {
             auto other = makeDataset({{"PRODUCTO", ftString, 20}});
             b.setValue(other->fieldByName("PRODUCTO"), 0, "x");
         },
         QString::fromUtf8("El campo no guarda valores de este conjunto de datos")},
        {"number that is not finite",
         [](Dataset& ds, RecordBlock& b) {
             b.setValue(ds.fieldByName("PRODUCTO"), 0, "te");
             b.setValue(ds.fieldByName("PRODUCTO"), 1, "ron");
             b.setFloat(ds.fieldByName("PRECIO"), 0, std::numeric_limits<double>::infinity());
         },
         QString()}, // the conversion's own message: only its presence is checked
        {"column with a number that is not finite",
         [](Dataset& ds, RecordBlock& b) {
             const double prices[] = {1.0, -std::numeric_limits<double>::infinity()};
             b.setValue(ds.fieldByName("PRODUCTO"), 0, "te");
             b.setValue(ds.fieldByName("PRODUCTO"), 1, "ron");
             b.setFloats(ds.fieldByName("PRECIO"), prices, 2);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = makeDataset({{"N", ftAutoInc}, {"PRODUCTO", ftString, 20, true}, {"PRECIO", ftFloat}},
                              {{QVariant(), "pan", 1.2}});
        QSignalSpy resets(ds.get(), &Dataset::aboutToReset);
        const QString error =
            databaseErrorOf([&] { ds->appendRecords(2, [&](RecordBlock& b) { c.fill(*ds, b); }); });
        if (c.error.isEmpty())
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(error, c.error);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(ds->recordCount(), 1);
        EXPECT_EQ(ds->recordSlots(), 1);
        // The slots the lot had taken come back empty, and numbering goes on from the last posted record.
        ds->appendRecords(1, [&](RecordBlock& b) { b.setValue(ds->fieldByName("PRODUCTO"), 0, "sal"); });
        EXPECT_EQ(columnValues(*ds, "N").join(','), "1,2");
        EXPECT_EQ(columnValues(*ds, "PRECIO").join('|'), "1,2|");
    }
}

TEST(BulkAppend, RefusedWhereAppendIs)
{
    auto ds = makeDataset({{"A", ftInteger}}, {{1}});
    ds->setReadOnly(true);
    EXPECT_EQ(databaseErrorOf([&] { ds->appendRecords(1, [](RecordBlock&) {}); }),
              "No se puede modificar un conjunto de datos de solo lectura");
    ds->setReadOnly(false);
    // A record being edited is posted first, as append posts it.
    ds->edit();
    ds->fieldByName("A")->setAsInteger(5);
    ds->appendRecords(2, [&](RecordBlock& b) { b.setValue(ds->fieldByName("A"), 1, 7); });
    EXPECT_EQ(columnValues(*ds, "A").join(','), "5,,7");
    ds->appendRecords(0, [](RecordBlock&) { FAIL() << "nothing to fill"; });
    EXPECT_EQ(ds->recordCount(), 3);
}

// A lot of thousands of records on a fresh table of many columns: the columns are carved from one
// shared room, which is given back once every column has grown out of it or the table is gone. The
// values read back the same through a column widened to doubles, a text column and a column that grew.
TEST(BulkAppend, ManyColumnsShareOneRoomUntilTheyGrowOutOfIt)
{
    constexpr int kRows = 7000, kFloats = 40;
    const std::size_t roomsBefore = mappedColumnRooms();
    auto makeWide = [&] {
        QList<kvo::test::FieldSpec> fields{{"NOMBRE", ftString, 12}};
        for (int c = 0; c < kFloats; ++c)
            fields.append({QStringLiteral("F%1").arg(c), ftFloat});
        auto ds = makeDataset(fields);
        ds->appendRecords(kRows, [&](RecordBlock& block) {
            for (int c = 0; c < kFloats; ++c) {
                std::vector<double> values(kRows);
                for (int row = 0; row < kRows; ++row)
                    values[row] = c == 7 && row == kRows / 2 ? 1e-9 : row * 0.25 + c; // F7 widens
                block.setFloats(ds->fieldByName(QStringLiteral("F%1").arg(c)), values.data(), kRows);
            }
            for (int row = 0; row < kRows; row += 1000)
                block.setValue(ds->fieldByName("NOMBRE"), row, QStringLiteral("fila %1").arg(row));
        });
        return ds;
    };
    auto expectValues = [&](Dataset& ds) {
        for (int row : {0, 1, kRows / 2, kRows - 1}) {
            EXPECT_EQ(ds.fieldByName("F0")->asFloatAt(row), row * 0.25) << row;
            EXPECT_EQ(ds.fieldByName("F39")->asFloatAt(row), row * 0.25 + 39) << row;
            EXPECT_EQ(ds.fieldByName("F7")->asFloatAt(row), row == kRows / 2 ? 1e-9 : row * 0.25 + 7) << row;
            EXPECT_EQ(ds.fieldByName("NOMBRE")->asVariantAt(row),
                      row % 1000 == 0 ? QVariant(QStringLiteral("fila %1").arg(row)) : QVariant())
                << row;
        }
    };

    auto ds = makeWide();
    EXPECT_EQ(mappedColumnRooms(), roomsBefore + 1);
    expectValues(*ds);
    // One more record makes every column grow into a block of its own.
    ds->append();
    ds->fieldByName("F0")->setAsFloat(-1.5);
    ds->post();
    EXPECT_EQ(mappedColumnRooms(), roomsBefore);
    expectValues(*ds);
    EXPECT_EQ(ds->fieldByName("F0")->asFloatAt(kRows), -1.5);

    auto gone = makeWide();
    EXPECT_EQ(mappedColumnRooms(), roomsBefore + 1);
    gone.reset();
    EXPECT_EQ(mappedColumnRooms(), roomsBefore);
}
