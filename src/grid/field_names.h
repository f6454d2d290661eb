// Field-list texts ("A;B;C") and the small tokenizer used to read index descriptions.
#pragma once

#include "platform/data/field_list.h"

#include <QString>
#include <QStringList>

namespace kvo::grid {

// Splits "A; B ;C" into {"A", "B", "C"}; an empty text gives an empty list. Kept under the name the grid
// has always offered its users; the splitter itself lives with the data layer, whose field lists these
// are, and the grid's own code calls it there.
inline QStringList SplitFieldNames(const QString& fields)
{
    return data::splitFieldNames(fields);
}

// Joins {"A", "B"} into "A;B"; an empty list gives an empty text.
QString JoinFieldNames(const QStringList& fields);

// From `pos` (0-based) skips any delimiters, takes the characters up to the next delimiter or the end
// and leaves `pos` just after that delimiter (or at the end).
QString NextToken(const QString& text, qsizetype& pos, const QString& delimiters);

} // namespace kvo::grid
