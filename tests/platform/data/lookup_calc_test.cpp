// Lookup fields read from their lookup tables; calculated fields come from the callback.
#include "dataset_builders.h"

#include "platform/data/dataset.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kvo::data;
using kvo::test::makeDataset;

namespace {

// A catalog with a processing-mode code and two lookups into the modes table (one result null).
struct Catalog {
    // The NDF row leaves TEXTO_ROOT_TREEVIEW null (QVariant()), so a lookup that finds its row can
    // still produce a null result. The first test relies on this.
    std::unique_ptr<Dataset> modes = makeDataset(
        {{"ID_PROCESADO_DATO_NET", ftString, 6, true},
         {"PROCESADO_DATO_NET", ftString, 100, true},
         {"TEXTO_ROOT_TREEVIEW", ftString, 50}},
        {{"DMC", "Fecha - Moneda - Cambio", "Cambio 1 Euro"}, {"NDF", "No Definido", QVariant()}});
    // Starts with no fields. The constructor adds every field, data and lookup alike, before
    // fillDataset writes the records.
    std::unique_ptr<Dataset> rows = std::make_unique<Dataset>();
    // These are the pointers returned by addField and addLookupField. The tests read and write
    // through them instead of calling fieldByName.
    Field* code;
    Field* text;
    Field* root;

    Catalog()
    {
        rows->addField("ID_DATO_NET", ftString, 10, true);
        code = rows->addField("ID_PROCESADO_DATO_NET", ftString, 6, true);
        // The arguments are: name, size, the table to look into, the key field(s) of this table,
        // the matching key field(s) there, and the field whose value is returned. The key fields
        // share a name here, but both sides are still named explicitly.
        text = rows->addLookupField("L_PROCESADO_DATO_NET", 100, modes.get(), "ID_PROCESADO_DATO_NET",
                                    "ID_PROCESADO_DATO_NET", "PROCESADO_DATO_NET");
        // This second lookup uses the same key but returns the column that is null for NDF.
        root = rows->addLookupField("L_PROCESADO_TEXTO_RTV", 50, modes.get(), "ID_PROCESADO_DATO_NET",
                                    "ID_PROCESADO_DATO_NET", "TEXTO_ROOT_TREEVIEW");
        // The record order is fixed: two codes present in modes, one absent (XYZ), and one that
        // differs only in letter case (dmc). The expected table in the first test is indexed in
        // this order.
        kvo::test::fillDataset(*rows, {{"A", "DMC"}, {"B", "NDF"}, {"C", "XYZ"}, {"D", "dmc"}});
    }
};

} // namespace

TEST(Lookup, ResultOfTheMatchingRowOrEmpty)
{
    Catalog c;
    struct Expect {
        const char* text;
        const char* root;
    };
    // There is one entry per catalog record in fill order, A to D. The lookup text is followed by
    // its root text.
    const Expect expected[] = {
        {"Fecha - Moneda - Cambio", "Cambio 1 Euro"},
        {"No Definido", ""}, // result null in the lookup table
        {"", ""},            // key not in the lookup table
        {"", ""},            // codes are exact: letter case matters
    };
    int i = 0;
    // i only matches the expected entries because the records are visited in the order fillDataset
    // wrote them.
    for (c.rows->first(); !c.rows->eof(); c.rows->next(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.text->asString(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(c.root->asString(), QString::fromUtf8(expected[i].root));
        // isNull is expected exactly where the expected root is empty. For record B the null comes
        // from the lookup table itself. For C and D it comes from finding no row.
        EXPECT_EQ(c.root->isNull(), QString::fromUtf8(expected[i].root).isEmpty());
    }
    // keyFields reports the key list on this table's side, as passed to addLookupField.
    EXPECT_EQ(c.text->fieldKind(), fkLookup);
    EXPECT_EQ(c.text->keyFields(), "ID_PROCESADO_DATO_NET");
}

TEST(Lookup, FollowsChangesOfBothTables)
{
    Catalog c;
    // Record numbers start at 1, so this is record C, whose code XYZ has no row in modes yet.
    c.rows->setRecNo(3);
    QSignalSpy told(c.rows.get(), &Dataset::dataChange); // views of the catalog must show the new text
    // The change happens in the other dataset. The catalog still has to send dataChange so views
    // showing the lookup redraw, and its lookup now resolves to the new row.
    c.modes->appendRecord({"XYZ", "Nuevo modo", "Raíz"});
    EXPECT_GE(told.count(), 1);
    EXPECT_EQ(c.text->asString(), "Nuevo modo");
    c.rows->edit();
    // The lookup follows the edit buffer at once, before any post.
    c.code->setAsString("DMC");
    EXPECT_EQ(c.root->asString(), "Cambio 1 Euro");
    // cancel restores XYZ, so the root now comes from the row appended above.
    c.rows->cancel();
    EXPECT_EQ(c.root->asString(), QString::fromUtf8("Raíz"));
    // A closed lookup table yields an empty string rather than throwing.
    c.modes->close();
    EXPECT_EQ(c.text->asString(), ""); // a closed lookup table gives nothing, not an error
}

TEST(Lookup, ChoosingALookedUpValueSetsTheKey)
{
    Catalog c;
    // This is record B. Assigning a looked-up text writes the key of the row holding that text
    // into the key field, here DMC.
    c.rows->setRecNo(2);
    c.rows->edit();
    c.text->setAsString("Fecha - Moneda - Cambio");
    EXPECT_EQ(c.code->asString(), "DMC");
    try {
        // "Otro" appears in no row of modes. Instead of leaving the key alone, the setter throws
        // DatabaseError naming the value and the lookup field. FAIL only runs if nothing was
        // thrown.
        c.text->setAsString("Otro");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "\"Otro\" no es un valor de la lista del campo \"L_PROCESADO_DATO_NET\"");
    }
}

TEST(Lookup, DefinitionErrorsAreReportedWhenAdded)
{
    auto modes = makeDataset({{"K", ftString, 5}, {"V", ftString, 5}});
    Dataset ds;
    ds.addField("K", ftString, 5);
    try {
        // The key lists count fields: "K" has one and "K;V" has two. The mismatch is rejected when
        // the field is added, not later when it is read.
        ds.addLookupField("L", 5, modes.get(), "K", "K;V", "V");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(),
                  "Las listas de campos clave del campo de búsqueda \"L\" no tienen el mismo número de "
                  "campos");
    }
    try {
        // The result field must exist in the lookup table. That too is checked when the field is
        // added.
        ds.addLookupField("L", 5, modes.get(), "K", "K", "NOPE");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "Campo \"NOPE\" no encontrado");
    }
}

TEST(CalculatedFields, ComputedPerRecordAndKeptCurrentWhileEditing)
{
    Dataset ds;
    Field* qty = ds.addField("CANTIDAD", ftInteger);
    Field* price = ds.addField("PRECIO", ftFloat);
    Field* total = ds.addCalculatedField("TOTAL", ftFloat);
    // The size is 0 and the kind is fkInternalCalc. Such a field can order records, as
    // setIndexFieldNames shows below.
    Field* sortable = ds.addCalculatedField("TOTAL_I", ftFloat, 0, fkInternalCalc);
    int calls = 0;
    // The callback runs once per record, in dsCalcFields state. That is where calculated fields
    // are written. The same write in dsBrowse throws, as shown further down.
    ds.setOnCalcFields([&](Dataset& d) {
        ++calls;
        EXPECT_EQ(d.state(), dsCalcFields);
        // Worked values: record 1 gives 2 × 1.5 = 3, record 2 gives 3 × 10 = 30, and after the
        // edit record 2 gives 4 × 10 = 40.
        total->setAsFloat(qty->asFloat() * price->asFloat());
        // The key is the negated total, so ascending order puts the largest total first: -40 sorts
        // before -3.
        sortable->setAsFloat(-total->asFloat());
    });
    kvo::test::fillDataset(ds, {{2, 1.5}, {3, 10.0}});
    EXPECT_GT(calls, 0);
    EXPECT_DOUBLE_EQ(total->asFloat(), 3.0);
    // Moving to another record recomputes the calculated fields for it.
    ds.next();
    EXPECT_DOUBLE_EQ(total->asFloat(), 30.0);
    ds.edit();
    // While editing, changing a data field reruns the callback immediately, so total shows 40
    // before post.
    qty->setAsInteger(4);
    EXPECT_DOUBLE_EQ(total->asFloat(), 40.0);
    ds.post();
    EXPECT_EQ(ds.state(), dsBrowse);
    try {
        total->setAsFloat(1);
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "El conjunto de datos no está en modo de edición o inserción");
    }
    // Changing the order keeps the current record, which still has total 40. first() then lands on
    // the record with the smallest TOTAL_I, -40, which is the same record.
    ds.setIndexFieldNames("TOTAL_I"); // internal calculated fields can order the records
    EXPECT_DOUBLE_EQ(total->asFloat(), 40.0);
    ds.first();
    EXPECT_DOUBLE_EQ(total->asFloat(), 40.0);
}

TEST(Lookup, KeysOfSeveralFieldsMatchAllOfThem)
{
    // Rates by currency and year; the key lists name the fields in the same order on both sides.
    auto rates = makeDataset({{"MONEDA", ftString, 3}, {"ANIO", ftInteger}, {"CAMBIO", ftFloat}},
                             {{"USD", 2023, 1.08}, {"USD", 2024, 1.05}, {"GBP", 2024, 0.85}});
    Dataset rows;
    rows.addField("ID", ftInteger);
    rows.addField("DIVISA", ftString, 3);
    rows.addField("EJERCICIO", ftInteger);
    // The key lists hold two fields each and are paired by position: DIVISA with MONEDA, EJERCICIO
    // with ANIO. The space after ';' is accepted. The size is 0 and the result type is ftFloat.
    Field* rate = rows.addLookupField("L_CAMBIO", 0, rates.get(), "DIVISA; EJERCICIO", "MONEDA;ANIO",
                                      "CAMBIO", ftFloat);
    // In the Spanish locale, text shows a decimal comma, so the rate 1.05 reads as "1,05".
    rows.setLocale(QLocale(QStringLiteral("es_ES")));
    kvo::test::fillDataset(rows,
                           {{1, "USD", 2024}, {2, "GBP", 2023}, {3, "USD", QVariant()}, {4, "GBP", 2024}});
    // Record 1 (USD 2024) gives 1,05. Record 2 (GBP 2023) has no row. Record 3 has a null year,
    // which matches nothing. Record 4 (GBP 2024) gives 0,85.
    EXPECT_EQ(kvo::test::columnValues(rows, "L_CAMBIO").join('|'), "1,05|||0,85"); // both keys must match
    // The filter reads the looked-up value. 0.85 and the three records without a match fail it, so
    // only ID 1 passes.
    rows.setFilter("L_CAMBIO > 1");
    rows.setFiltered(true);
    EXPECT_EQ(kvo::test::columnValues(rows, "ID").join(','), "1");
    rows.setFiltered(false);

    // Choosing a looked-up value sets every key field.
    rows.last();
    rows.edit();
    // Record 4 was GBP 2024. Assigning 1.08 finds the USD 2023 row and writes both of its key
    // values into the record.
    rate->setAsFloat(1.08);
    EXPECT_EQ(rows.fieldByName("DIVISA")->asString(), "USD");
    EXPECT_EQ(rows.fieldByName("EJERCICIO")->asInteger(), 2023);
}

TEST(Lookup, IntoItsOwnTableOrEachOtherWithoutEndlessNotifications)
{
    // Each employee's boss is another row of the same table.
    Dataset staff;
    staff.addField("ID", ftInteger);
    staff.addField("NOMBRE", ftString, 20);
    staff.addField("JEFE", ftInteger);
    // The lookup table is the dataset itself: JEFE is matched against ID, and NOMBRE is returned.
    Field* boss = staff.addLookupField("L_JEFE", 20, &staff, "JEFE", "ID", "NOMBRE");
    QSignalSpy changes(&staff, &Dataset::dataChange);
    kvo::test::fillDataset(staff, {{1, "Eva", QVariant()}, {2, "Juan", 1}, {3, "Rosa", 1}});
    // This is record 2, Juan, whose JEFE is 1, Eva's ID.
    staff.setRecNo(2);
    EXPECT_EQ(boss->asString(), "Eva");
    staff.first();
    staff.edit();
    const int before = changes.count();
    // A change in staff also changes the lookup of other staff records. Telling about that must
    // not set off further changes in the same dataset. Two notifications allow the field change
    // plus one refresh of the lookups.
    staff.fieldByName("NOMBRE")->setAsString("Eva María");
    EXPECT_LE(changes.count() - before, 2);
    staff.post();
    staff.last();
    // The last record is Rosa, whose boss is the renamed first record.
    EXPECT_EQ(boss->asString(), "Eva María");

    // Two tables that look into each other.
    Dataset a, b;
    a.addField("K", ftInteger);
    b.addField("K", ftInteger);
    // a and b look into each other, each returning the other's K. Each append must update the
    // other table without the two echoing updates back and forth.
    a.addLookupField("L", 10, &b, "K", "K", "K");
    b.addLookupField("L", 10, &a, "K", "K", "K");
    a.open();
    b.open();
    a.appendRecord({1});
    b.appendRecord({1});
    EXPECT_EQ(a.fieldByName("L")->asString(), "1");
    EXPECT_EQ(b.fieldByName("L")->asString(), "1");
}
