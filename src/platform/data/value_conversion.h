// Conversion of the values given to a field into the canonical value of its type, and the text forms
// of dates, times and booleans that conversions and reads share.
#pragma once

#include "platform/data/field.h"

#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace kvo::data {

// Any accepted input -> the canonical value of the field's type (invalid QVariant for null); raises a
// message naming the field and the value when it does not fit.
QVariant convertForField(const Field* f, const QVariant& in, const QLocale& locale);

// The date pattern of the locale with a four-digit year, so no century is lost in the text form.
QString datePattern(const QLocale& locale);
// The time part of a text form.
inline QString timePattern()
{
    return QStringLiteral("HH:mm:ss");
}
// A date, a date and a time, or an ISO date-time; invalid when the text is none of them.
QDateTime parseDateTime(const QString& text, const QLocale& locale);
// "true"/"false" and their Spanish, short and numeric forms, any case; nothing for other texts.
std::optional<bool> parseBoolean(const QString& text);

// Refusals that name the field: `value` is not `what` ("un valor entero válido", ...).
[[noreturn]] void badValue(const Field* f, const QString& value, const QString& what);
// Refuses an integer outside the range of the field's integer type.
void checkRange(const Field* f, qint64 v);
// A floating value read as an integer: rounded, and refused when no 64-bit integer holds it.
qint64 roundToInteger(const Field* f, double d, const QLocale& locale);

} // namespace kvo::data
