#include "grid/field_names.h"

namespace kvo::grid {

QString NextToken(const QString& text, qsizetype& pos, const QString& delimiters)
{
    const qsizetype n = text.size();
    if (pos < 0)
        pos = 0;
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

QStringList SplitFieldNames(const QString& fields)
{
    QStringList names;
    qsizetype pos = 0;
    while (pos < fields.size()) {
        const QString name = NextToken(fields, pos, QStringLiteral(";")).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString JoinFieldNames(const QStringList& fields)
{
    return fields.join(QLatin1Char(';'));
}

qsizetype IndexOfName(const QStringList& list, const QString& name)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace kvo::grid
