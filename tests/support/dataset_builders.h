// Small datasets for tests: build one in a line, read a column back as a list.
#pragma once

#include "platform/data/dataset.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

namespace kvo::test {

struct FieldSpec {
    QString name;
    data::FieldType type = data::ftString;
    int size = 0;
    bool required = false;
    QString label = {};
};

// An open dataset with these fields and rows (values in field order; an invalid QVariant is null).
std::unique_ptr<data::Dataset> makeDataset(const QList<FieldSpec>& fields,
                                           const QList<QVariantList>& rows = {});

// The same, adding rows to a dataset that already has its fields (it is opened when closed).
void fillDataset(data::Dataset& ds, const QList<QVariantList>& rows);

// The text (asString) of one field for every presented record, in the current order. The cursor is
// restored afterwards.
QStringList columnValues(data::Dataset& ds, const QString& fieldName);

// A small people table: ID (integer), NOMBRE (text 20), CIUDAD (text 20), IMPORTE (float), six rows:
//   1 Ana Madrid 10.5 | 2 luis Sevilla 2.5 | 3 Óscar Madrid null | 4 ana Bilbao 17 | 5 Bea null 7 |
//   6 O'Neil Sevilla 2.5
std::unique_ptr<data::Dataset> makePeople();

// The message of the DatabaseError an action raises; empty when it raises none.
QString databaseErrorOf(const std::function<void()>& action);

} // namespace kvo::test
