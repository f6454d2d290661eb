// Reading the dataset's values by record id in each form fields offer: text, UTF-8, number, variant
// and display text.
#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"
#include "platform/data/value_conversion.h"

#include <QByteArray>
#include <charconv>
#include <cstring>

namespace kvo::data {

// A lookup is null when the looked-up value is null. A field without a column (negative column_)
// or with a column of Storage::None always reads as null.
bool DatasetPrivate::isNullAt(const Field* f, std::uint32_t id) const
{
    if (f->fieldKind() == fkLookup)
        return variantAt(f, id).isNull();
    if (f->column_ < 0)
        return true;
    const Column& c = columns[std::size_t(f->column_)];
    return c.storage == Storage::None || c.isNull(id);
}

QVariant DatasetPrivate::variantAt(const Field* f, std::uint32_t id) const
{
    // Finds the matching record in the lookup dataset and reads the result field there through
    // that dataset's own variantAt. A missing record (negative id) or a result field that cannot
    // be found gives null.
    if (f->fieldKind() == fkLookup) {
        const std::int64_t other = lookupRecord(f, id);
        if (other < 0)
            return {};
        Dataset* lds = f->lookupDataSet();
        const Field* result = lds->findField(f->lookupResultField());
        if (!result)
            return {};
        return lds->d()->variantAt(result, std::uint32_t(other));
    }
    return storedValue(f, id);
}

QString DatasetPrivate::textAt(const Field* f, std::uint32_t id) const
{
    // Stored columns are read straight from their typed storage without building a QVariant.
    // Lookups, and Int columns whose field type is not an integer type, go to the variant path
    // below.
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return {};
        if (c.storage == Storage::Text) {
            const std::string_view s = c.texts.get(id);
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        if (c.storage == Storage::Real)
            return floatToText(c.reals.get(id), numberLocale);
        if (isIntegerType(f->dataType())) {
            char buf[24];
            // 24 bytes hold any 64-bit integer with its sign, since the longest takes 20
            // characters.
            const auto r = std::to_chars(buf, buf + sizeof buf, c.ints.get(id));
            return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
        }
    }
    const QVariant v = variantAt(f, id);
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: return floatToText(v.toDouble(), numberLocale);
    // Booleans print as "True" or "False" whatever the locale.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return v.toDate().toString(datePattern(numberLocale));
    case QMetaType::QTime: return v.toTime().toString(timePattern());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at midnight prints as its date alone.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(datePattern(numberLocale));
        return dt.date().toString(datePattern(numberLocale)) + u' ' + dt.time().toString(timePattern());
    }
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

// Appends the same text textAt would give, as UTF-8. Stored texts, plain floats and integers skip
// the QString round trip, and a null value appends nothing.
void DatasetPrivate::appendUtf8At(const Field* f, std::uint32_t id, QByteArray& out) const
{
    // Written in place after growing `out` (cheaper than appending, for the few bytes of a value).
    const auto put = [&out](const char* bytes, std::size_t n) {
        const qsizetype at = out.size();
        out.resize(at + qsizetype(n));
        std::memcpy(out.data() + at, bytes, n);
    };
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return;
        if (c.storage == Storage::Text) {
            const std::string_view s = c.texts.get(id); // stored as UTF-8 already
            put(s.data(), s.size());
            return;
        }
        if (c.storage == Storage::Real) {
            char buf[48];
            std::size_t length = 0;
            // When plainFloatUtf8 declines a value, the value falls through to textAt at the end,
            // which formats it the slower way.
            if (plainFloatUtf8(c.reals.get(id), numberLocale, buf, sizeof buf, &length)) {
                put(buf, length);
                return;
            }
        }
        if (c.storage == Storage::Int && isIntegerType(f->dataType())) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, c.ints.get(id));
            put(buf, std::size_t(r.ptr - buf));
            return;
        }
    }
    out += textAt(f, id).toUtf8();
}

// Null reads as 0.0. Reals are returned as stored, while integer and boolean Int columns are
// widened to double.
double DatasetPrivate::floatAt(const Field* f, std::uint32_t id) const
{
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return 0.0;
        if (c.storage == Storage::Real)
            return c.reals.get(id);
        if (c.storage == Storage::Int && (isIntegerType(f->dataType()) || f->dataType() == ftBoolean))
            return double(c.ints.get(id));
    }
    const QVariant v = variantAt(f, id);
    if (!v.isValid())
        return 0.0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong: return v.toDouble();
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    // Dates count whole days from the fixed day in the code; times are fractions of a day, so noon
    // gives 0.5.
    case QMetaType::QDate: return double(v.toDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay() / double(kMsPerDay);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return double(dt.date().toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
               dt.time().msecsSinceStartOfDay() / double(kMsPerDay);
    }
    default: {
        bool ok = false;
        // Any other variant is parsed as text in numberLocale; a text that is not a number raises
        // instead of reading as 0.
        const double d = textToFloat(v.toString(), numberLocale, &ok);
        if (!ok)
            badValue(f, v.toString(), QStringLiteral("un valor numérico válido"));
        return d;
    }
    }
}

// Null reads as 0. Reals are rounded through roundToInteger, which raises for non-finite values
// and for values beyond the 64-bit range.
qint64 DatasetPrivate::integerAt(const Field* f, std::uint32_t id) const
{
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return 0;
        if (c.storage == Storage::Int && (isIntegerType(f->dataType()) || f->dataType() == ftBoolean))
            return c.ints.get(id);
        if (c.storage == Storage::Real)
            return roundToInteger(f, c.reals.get(id), numberLocale);
    }
    const QVariant v = variantAt(f, id);
    if (!v.isValid())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: return roundToInteger(f, v.toDouble(), numberLocale);
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const qint64 i = textToInteger(v.toString(), numberLocale, &ok);
        if (!ok)
            badValue(f, v.toString(), QStringLiteral("un valor entero válido"));
        return i;
    }
    // Any other type is refused, and the message quotes the value's text form.
    default: badValue(f, textAt(f, id), QStringLiteral("un valor entero válido"));
    }
}

// Binary and memo fields never show their content, only a name in parentheses: "(Memo)" when null,
// "(MEMO)" when a value is held.
QString DatasetPrivate::displayTextAt(const Field* f, std::uint32_t id) const
{
    const FieldType t = f->dataType();
    if (isBlobType(t)) {
        static const QHash<int, std::pair<QString, QString>> names = {
            {ftMemo, {QStringLiteral("(Memo)"), QStringLiteral("(MEMO)")}},
            {ftWideMemo, {QStringLiteral("(WideMemo)"), QStringLiteral("(WIDEMEMO)")}},
            {ftFmtMemo, {QStringLiteral("(FmtMemo)"), QStringLiteral("(FMTMEMO)")}},
            {ftBlob, {QStringLiteral("(Blob)"), QStringLiteral("(BLOB)")}},
            {ftGraphic, {QStringLiteral("(Graphic)"), QStringLiteral("(GRAPHIC)")}},
            {ftParadoxOle, {QStringLiteral("(OLE)"), QStringLiteral("(OLE)")}},
            {ftDBaseOle, {QStringLiteral("(OLE)"), QStringLiteral("(OLE)")}},
            {ftTypedBinary, {QStringLiteral("(Binary)"), QStringLiteral("(BINARY)")}},
        };
        const auto& pair = names.value(t);
        return isNullAt(f, id) ? pair.first : pair.second;
    }
    const QString& pattern = f->displayFormat();
    // Without a display format, or for a null value, the display text is the plain text form;
    // otherwise integer types, then other numeric types, take the pattern first.
    if (pattern.isEmpty() || isNullAt(f, id))
        return textAt(f, id);
    if (isIntegerType(t))
        return formatInteger(pattern, integerAt(f, id), numberLocale);
    if (isNumericType(t))
        return formatNumber(pattern, floatAt(f, id), numberLocale);
    // Other kinds, lookups included, are formatted by the type of the variant they read.
    const QVariant v = variantAt(f, id);
    switch (v.typeId()) {
    case QMetaType::QDate: return numberLocale.toString(v.toDate(), pattern);
    case QMetaType::QTime: return numberLocale.toString(v.toTime(), pattern);
    case QMetaType::QDateTime: return numberLocale.toString(v.toDateTime(), pattern);
    case QMetaType::Double: return formatNumber(pattern, v.toDouble(), numberLocale);
    case QMetaType::LongLong: return formatInteger(pattern, v.toLongLong(), numberLocale);
    default: return textAt(f, id);
    }
}

} // namespace kvo::data
