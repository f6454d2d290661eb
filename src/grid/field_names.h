// Field-list texts ("A;B;C") and the small tokenizer used to read index descriptions.
#pragma once

#include <QString>
#include <QStringList>

namespace kvo::grid {

// Joins {"A", "B"} into "A;B"; an empty list gives an empty text.
QString JoinFieldNames(const QStringList& fields);

// From `pos` (0-based) skips any delimiters, takes the characters up to the next delimiter or the end
// and leaves `pos` just after that delimiter (or at the end).
QString NextToken(const QString& text, qsizetype& pos, const QString& delimiters);

} // namespace kvo::grid
