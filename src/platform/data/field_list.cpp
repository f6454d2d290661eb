/*
 * Turns a semicolon-separated text into a list of trimmed, non-empty names. It also finds a name
 * in such a list, ignoring letter case and returning the first match.
 */
#include "platform/data/field_list.h"

namespace kvo::data {

QStringList splitFieldNames(const QString& fields)
{
    QStringList out;
    for (const QString& part : fields.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

qsizetype indexOfFieldName(const QStringList& list, const QString& name)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace kvo::data
