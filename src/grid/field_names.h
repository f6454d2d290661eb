// Field-list texts ("A;B;C") and the small tokenizer used to read index descriptions.
#pragma once

#include <QString>
#include <QStringList>

namespace kvo::grid {

// Splits "A; B ;C" into {"A", "B", "C"}; blanks around each name go, empty names are dropped, so an
// empty text gives an empty list.
QStringList SplitFieldNames(const QString& fields);

// Joins {"A", "B"} into "A;B"; an empty list gives an empty text.
QString JoinFieldNames(const QStringList& fields);

// From `pos` (0-based) skips any delimiters, takes the characters up to the next delimiter or the end
// and leaves `pos` just after that delimiter (or at the end).
QString NextToken(const QString& text, qsizetype& pos, const QString& delimiters);

// Whether `list` holds `name`, letter case ignored; the index of the first match or -1.
qsizetype IndexOfName(const QStringList& list, const QString& name);

} // namespace kvo::grid
