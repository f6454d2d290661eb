// Field-list texts ("A;B"): how index definitions, lookup keys and list fields name several fields.
#pragma once

#include <QString>
#include <QStringList>

namespace kvo::data {

// Splits "A; B ;C" into {"A", "B", "C"}: blanks around each name go and empty names are dropped, so an
// empty text gives an empty list.
QStringList splitFieldNames(const QString& fields);

// The position of `name` in `list`, letter case ignored; -1 when absent.
qsizetype indexOfFieldName(const QStringList& list, const QString& name);

} // namespace kvo::data
