/*
 * Reads delimited tokens one at a time, with the caller's position carried between calls, and
 * joins field names with semicolons.
 */
#include "grid/field_names.h"

namespace kvo::grid {

QString NextToken(const QString& text, qsizetype& pos, const QString& delimiters)
{
    const qsizetype n = text.size();
    if (pos < 0)
        pos = 0;
    // Example: "A;;B" with ";" from 0 gives "A" (pos 2), then "B" (pos 4); from 4 it gives an
    // empty token.
    while (pos < n && delimiters.contains(text.at(pos)))
        ++pos;
    const qsizetype start = pos;
    while (pos < n && !delimiters.contains(text.at(pos)))
        ++pos;
    QString token = text.mid(start, pos - start);
    if (pos < n)
        ++pos; // past the delimiter that ended the token
    return token;
}

QString JoinFieldNames(const QStringList& fields)
{
    return fields.join(QLatin1Char(';'));
}

} // namespace kvo::grid
