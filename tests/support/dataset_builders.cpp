/*
 * Builds in-memory datasets for tests and reads them back. makeDataset adds the fields, then hands
 * the rows to fillDataset, which opens the dataset when it is closed, appends each row and leaves
 * the cursor on the first record. columnValues walks every record with controls disabled and puts
 * the cursor back. makePeople is a fixed six-row table, and databaseErrorOf turns a thrown
 * DatabaseError into its message.
 */
#include "dataset_builders.h"

namespace kvo::test {

std::unique_ptr<data::Dataset> makeDataset(const QList<FieldSpec>& fields, const QList<QVariantList>& rows)
{
    auto ds = std::make_unique<data::Dataset>();
    for (const FieldSpec& def : fields) {
        data::Field* f = ds->addField(def.name, def.type, def.size, def.required);
        // An empty label leaves the field's own display label.
        if (!def.label.isEmpty())
            f->setDisplayLabel(def.label);
    }
    fillDataset(*ds, rows);
    return ds;
}

void fillDataset(data::Dataset& ds, const QList<QVariantList>& rows)
{
    if (!ds.active())
        ds.open();
    for (const QVariantList& row : rows)
        ds.appendRecord(row);
    ds.first();
}

QStringList columnValues(data::Dataset& ds, const QString& fieldName)
{
    QStringList out;
    const data::Field* f = ds.fieldByName(fieldName);
    const data::Bookmark start = ds.bookmark();
    // The guard lives until the function returns, so the jump back to the bookmark also happens
    // while it is in effect.
    data::DisabledControls off(ds);
    for (ds.first(); !ds.eof(); ds.next())
        out << f->asString();
    // A null bookmark, or one no longer valid, leaves the cursor at the end of the data.
    if (!start.isNull() && ds.bookmarkValid(start))
        ds.gotoBookmark(start);
    return out;
}

std::unique_ptr<data::Dataset> makePeople()
{
    return makeDataset({{QStringLiteral("ID"), data::ftInteger},
                        {QStringLiteral("NOMBRE"), data::ftString, 20},
                        {QStringLiteral("CIUDAD"), data::ftString, 20},
                        {QStringLiteral("IMPORTE"), data::ftFloat}},
                       {{1, "Ana", "Madrid", 10.5},
                        {2, "luis", "Sevilla", 2.5},
                        {3, QString::fromUtf8("Óscar"), "Madrid", QVariant()},
                        {4, "ana", "Bilbao", 17.0},
                        {5, "Bea", QVariant(), 7.0},
                        {6, "O'Neil", "Sevilla", 2.5}});
}

QString databaseErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const data::DatabaseError& e) {
        return e.message();
    }
    // Only DatabaseError is caught; any other exception reaches the caller.
    return {};
}

} // namespace kvo::test
