/*
 * Turns a QVariant given for a field into the canonical value of the field's type. convertForField
 * maps null and empty text to null, then dispatches on the data type to one converter per family.
 * Each converter accepts its native variant types first, then numbers or booleans where they make
 * sense, then parses text with the locale and fallback patterns. Every refusal is a DatabaseError
 * naming the field, raised through badValue, checkRange or the length check in toText.
 */
#include "platform/data/value_conversion.h"

#include "platform/data/database_error.h"
#include "platform/data/number_format.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>

namespace kvo::data {

namespace {

// The first pattern that yields a valid date wins: the locale's own pattern widened to four-digit
// years, then year-first with dashes or slashes, then day-first with four- and two-digit years,
// and only then the locale's short format.
QDate parseDate(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    for (const QString& f : {datePattern(locale), QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                             QStringLiteral("d/M/yyyy"), QStringLiteral("d/M/yy")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return locale.toDate(t, QLocale::ShortFormat);
}

// Hours may lack a leading zero. A text matching none of the patterns gives an invalid QTime,
// which the callers treat as a refusal.
QTime parseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& f :
         {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"), QStringLiteral("H:mm:ss.zzz")}) {
        const QTime v = QTime::fromString(t, f);
        if (v.isValid())
            return v;
    }
    return {};
}

// Keeps error messages short: a text of more than 60 characters becomes its first 57 plus "...",
// which is 60 in all.
QString quoteValue(const QString& v)
{
    return v.size() > 60 ? v.left(57) + QStringLiteral("...") : v;
}

bool isIntegralVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool isFloatVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// One conversion per family of kinds: the input is valid and not an empty text.

QVariant toBoolean(const Field* f, const QVariant& in)
{
    // Any non-zero number is true, so 0.5 gives true and 0.0 gives false.
    if (in.typeId() == QMetaType::Bool)
        return in.toBool();
    if (isIntegralVariant(in) || isFloatVariant(in))
        return in.toDouble() != 0;
    if (const auto b = parseBoolean(in.toString()))
        return *b;
    badValue(f, in.toString(), QStringLiteral("un valor lógico válido"));
}

QVariant toDate(const Field* f, const QVariant& in, const QLocale& locale)
{
    // A native date or date-time that is invalid is not taken directly; its text form goes through
    // parsing like any other input.
    if (in.typeId() == QMetaType::QDate && in.toDate().isValid())
        return in.toDate();
    if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
        return in.toDateTime().date();
    const QDate d = parseDate(in.toString(), locale);
    if (d.isValid())
        return d;
    badValue(f, in.toString(), QStringLiteral("una fecha válida"));
}

QVariant toTime(const Field* f, const QVariant& in)
{
    if (in.typeId() == QMetaType::QTime && in.toTime().isValid())
        return in.toTime();
    if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
        return in.toDateTime().time();
    const QTime tm = parseTime(in.toString());
    if (tm.isValid())
        return tm;
    badValue(f, in.toString(), QStringLiteral("una hora válida"));
}

QVariant toDateTime(const Field* f, const QVariant& in, const QLocale& locale)
{
    // Rebuilt from its date and time parts, so the stored value keeps the wall-clock reading
    // without the input's time spec. A date alone becomes midnight.
    if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
        return QDateTime(in.toDateTime().date(), in.toDateTime().time());
    if (in.typeId() == QMetaType::QDate && in.toDate().isValid())
        return QDateTime(in.toDate(), QTime(0, 0));
    const QDateTime dt = parseDateTime(in.toString(), locale);
    if (dt.isValid())
        return dt;
    badValue(f, in.toString(), QStringLiteral("una fecha y hora válida"));
}

QVariant toInteger(const Field* f, const QVariant& in, const QLocale& locale)
{
    qint64 v = 0;
    if (isIntegralVariant(in)) {
        // An unsigned value past the signed range would wrap around to a negative one.
        const bool isUnsigned = in.typeId() == QMetaType::ULongLong || in.typeId() == QMetaType::ULong;
        // For example, an unsigned value of 2^63 is refused here rather than read back as a
        // negative number.
        if (isUnsigned && in.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            badValue(f, QString::number(in.toULongLong()), QStringLiteral("un valor entero válido"));
        v = in.toLongLong();
    } else if (isFloatVariant(in)) {
        // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, and the result is
        // then range-checked below.
        v = roundToInteger(f, in.toDouble(), locale);
    } else if (in.typeId() == QMetaType::Bool) {
        v = in.toBool() ? 1 : 0;
    } else {
        bool ok = false;
        v = textToInteger(in.toString(), locale, &ok);
        if (!ok)
            badValue(f, in.toString(), QStringLiteral("un valor entero válido"));
    }
    // Every path, booleans included, ends here, so a smallint field refuses 40000 whether it comes
    // as an int, a double or a text.
    checkRange(f, v);
    return v;
}

QVariant toFloat(const Field* f, const QVariant& in, const QLocale& locale)
{
    // Infinities and NaN are refused. A Bool variant is neither integral nor floating, so it goes
    // on to the next branch.
    if (isIntegralVariant(in) || isFloatVariant(in)) {
        const double d = in.toDouble();
        if (!std::isfinite(d))
            badValue(f, floatToText(d, locale), QStringLiteral("un valor numérico válido"));
        return d;
    }
    if (in.typeId() == QMetaType::Bool)
        return in.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double d = textToFloat(in.toString(), locale, &ok);
    if (!ok)
        badValue(f, in.toString(), QStringLiteral("un valor numérico válido"));
    return d;
}

QVariant toBytes(const QVariant& in)
{
    const QByteArray bytes = in.typeId() == QMetaType::QByteArray ? in.toByteArray() : in.toString().toUtf8();
    // An empty byte array or an empty text becomes null, so binary fields never hold zero bytes.
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

QVariant toText(const Field* f, const QVariant& in, const QLocale& locale)
{
    QString s;
    if (in.typeId() == QMetaType::QString)
        s = in.toString();
    else if (isFloatVariant(in))
        s = floatToText(in.toDouble(), locale);
    else if (in.typeId() == QMetaType::QByteArray)
        s = QString::fromUtf8(in.toByteArray());
    else
        s = in.toString();
    if (s.isEmpty())
        return {};
    // A size of 0 means no limit. Length counts QString units, so a field of size 10 refuses an
    // 11-character text.
    if (f->size() > 0 && s.size() > f->size())
        throw DatabaseError(
            QStringLiteral("El texto \"%1\" es demasiado largo para el campo \"%2\" (máximo %3 "
                           "caracteres)")
                .arg(quoteValue(s), f->displayName())
                .arg(f->size()));
    return s;
}

} // namespace

// The date pattern of the locale with a four-digit year, so no century is lost in the text form.
QString datePattern(const QLocale& locale)
{
    // For example, "d/M/yy" becomes "d/M/yyyy", then "dd/M/yyyy", then "dd/MM/yyyy". Each widening
    // is skipped when the wide form is already there.
    QString f = locale.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    if (!f.contains(QStringLiteral("dd")))
        f.replace(u'd', QStringLiteral("dd"));
    if (!f.contains(QStringLiteral("MM")))
        f.replace(u'M', QStringLiteral("MM"));
    return f;
}

QDateTime parseDateTime(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    // Only the first space splits the text. Without a space, the text is a date at midnight or
    // else an ISO date-time. With a space, both halves must parse, or the result is invalid.
    const int space = int(t.indexOf(u' '));
    if (space < 0) {
        const QDate d = parseDate(t, locale);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
        const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
        return iso.isValid() ? QDateTime(iso.date(), iso.time()) : QDateTime();
    }
    const QDate d = parseDate(t.left(space), locale);
    const QTime tm = parseTime(t.mid(space + 1));
    if (d.isValid() && tm.isValid())
        return QDateTime(d, tm);
    return {};
}

[[noreturn]] void badValue(const Field* f, const QString& value, const QString& what)
{
    throw DatabaseError(QStringLiteral("\"%1\" no es %2 para el campo \"%3\"")
                            .arg(quoteValue(value), what, f->displayName()));
}

std::optional<bool> parseBoolean(const QString& text)
{
    // Trimmed and lower-cased first, so " SÍ " matches "sí". Texts in neither list give nothing,
    // and each caller decides how to refuse them.
    const QString t = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("verdadero"), QStringLiteral("sí"),
                                    QStringLiteral("si"),   QStringLiteral("s"),         QStringLiteral("1"),
                                    QStringLiteral("t"),    QStringLiteral("yes"),       QStringLiteral("y")};
    static const QStringList no = {QStringLiteral("false"), QStringLiteral("falso"), QStringLiteral("no"),
                                   QStringLiteral("n"),     QStringLiteral("0"),     QStringLiteral("f")};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

void checkRange(const Field* f, qint64 v)
{
    // Only smallint, integer and word have limits. Every other type returns at once and keeps the
    // full 64-bit range; word, for example, refuses -1.
    qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    switch (f->dataType()) {
    case ftSmallint: lo = -32768, hi = 32767; break;
    case ftInteger: lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max(); break;
    case ftWord: lo = 0, hi = 65535; break;
    default: return;
    }
    if (v < lo || v > hi)
        throw DatabaseError(QStringLiteral("El valor %1 está fuera del rango del campo \"%2\" (%3 a %4)")
                                .arg(v)
                                .arg(f->displayName())
                                .arg(lo)
                                .arg(hi));
}

// A floating value read as an integer: rounded, and refused when no 64-bit integer holds it.
qint64 roundToInteger(const Field* f, double d, const QLocale& locale)
{
    // 9.2e18 lies just below 2^63, so llround never overflows. Values from there up are refused
    // even where a 64-bit integer could still hold them.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        badValue(f, floatToText(d, locale), QStringLiteral("un valor entero válido"));
    return std::llround(d);
}

// Converts any accepted input into the canonical value of the field's type (null stays an invalid
// QVariant). Raises a message naming the field and the value when the input does not fit.
QVariant convertForField(const Field* f, const QVariant& in, const QLocale& locale)
{
    // Null inputs and empty QString inputs are handled before dispatch, so no parser ever sees an
    // empty text and every type stores it as null.
    if (!in.isValid() || in.isNull())
        return {};
    if (in.typeId() == QMetaType::QString && static_cast<const QString*>(in.constData())->isEmpty())
        return {};
    switch (f->dataType()) {
    case ftBoolean: return toBoolean(f, in);
    case ftDate: return toDate(f, in, locale);
    case ftTime: return toTime(f, in);
    case ftDateTime: return toDateTime(f, in, locale);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: return toInteger(f, in, locale);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return toFloat(f, in, locale);
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return toBytes(in);
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo: return toText(f, in, locale);
    // Dataset and unknown fields, like any type the switch does not list, fall through to the
    // refusal below.
    case ftDataSet:
    case ftUnknown: break;
    }
    throw DatabaseError(QStringLiteral("El campo \"%1\" no admite valores").arg(f->displayName()));
}

} // namespace kvo::data
