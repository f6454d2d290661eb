#include "platform/data/field.h"

#include "platform/data/dataset.h"
#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"

#include <QByteArray>
#include <QStringEncoder>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kvo::data {

namespace {

// Dates are kept as day numbers, times as milliseconds of the day, date-times as both in one number;
// no time zone is involved, so a value reads back exactly as written.
constexpr qint64 kMsPerDay = 86400000;

qint64 packDateTime(const QDateTime& dt)
{
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime unpackDateTime(qint64 v)
{
    qint64 day = v / kMsPerDay;
    qint64 ms = v % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The date pattern of the locale with a four-digit year, so no century is lost in the text form.
QString datePattern(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    if (!f.contains(QStringLiteral("dd")))
        f.replace(u'd', QStringLiteral("dd"));
    if (!f.contains(QStringLiteral("MM")))
        f.replace(u'M', QStringLiteral("MM"));
    return f;
}

const QString kTimePattern = QStringLiteral("HH:mm:ss");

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

QDateTime parseDateTime(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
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

QString quoteValue(const QString& v)
{
    return v.size() > 60 ? v.left(57) + QStringLiteral("...") : v;
}

[[noreturn]] void badValue(const Field* f, const QString& value, const QString& what)
{
    throw DatabaseError(QStringLiteral("\"%1\" no es %2 para el campo \"%3\"")
                            .arg(quoteValue(value), what, f->displayName()));
}

std::optional<bool> parseBoolean(const QString& text)
{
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
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        badValue(f, floatToText(d, locale), QStringLiteral("un valor entero válido"));
    return std::llround(d);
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

} // namespace

// Converts any accepted input into the canonical value of the field's type (null stays an invalid
// QVariant). Raises a message naming the field and the value when the input does not fit.
QVariant convertForField(const Field* f, const QVariant& in, const QLocale& locale)
{
    if (!in.isValid() || in.isNull())
        return {};
    const bool isText = in.typeId() == QMetaType::QString;
    const QString text = isText ? in.toString() : QString();
    if (isText && text.isEmpty())
        return {};
    const FieldType t = f->dataType();
    switch (t) {
    case ftBoolean: {
        if (in.typeId() == QMetaType::Bool)
            return in.toBool();
        if (isIntegralVariant(in) || isFloatVariant(in))
            return in.toDouble() != 0;
        if (const auto b = parseBoolean(in.toString()))
            return *b;
        badValue(f, in.toString(), QStringLiteral("un valor lógico válido"));
    }
    case ftDate: {
        if (in.typeId() == QMetaType::QDate && in.toDate().isValid())
            return in.toDate();
        if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
            return in.toDateTime().date();
        const QDate d = parseDate(in.toString(), locale);
        if (d.isValid())
            return d;
        badValue(f, in.toString(), QStringLiteral("una fecha válida"));
    }
    case ftTime: {
        if (in.typeId() == QMetaType::QTime && in.toTime().isValid())
            return in.toTime();
        if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
            return in.toDateTime().time();
        const QTime tm = parseTime(in.toString());
        if (tm.isValid())
            return tm;
        badValue(f, in.toString(), QStringLiteral("una hora válida"));
    }
    case ftDateTime: {
        if (in.typeId() == QMetaType::QDateTime && in.toDateTime().isValid())
            return QDateTime(in.toDateTime().date(), in.toDateTime().time());
        if (in.typeId() == QMetaType::QDate && in.toDate().isValid())
            return QDateTime(in.toDate(), QTime(0, 0));
        const QDateTime dt = parseDateTime(in.toString(), locale);
        if (dt.isValid())
            return dt;
        badValue(f, in.toString(), QStringLiteral("una fecha y hora válida"));
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: {
        qint64 v = 0;
        if (isIntegralVariant(in)) {
            // An unsigned value past the signed range would wrap around to a negative one.
            const bool isUnsigned = in.typeId() == QMetaType::ULongLong || in.typeId() == QMetaType::ULong;
            if (isUnsigned && in.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                badValue(f, QString::number(in.toULongLong()), QStringLiteral("un valor entero válido"));
            v = in.toLongLong();
        } else if (isFloatVariant(in)) {
            v = roundToInteger(f, in.toDouble(), locale);
        } else if (in.typeId() == QMetaType::Bool) {
            v = in.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = textToInteger(in.toString(), locale, &ok);
            if (!ok)
                badValue(f, in.toString(), QStringLiteral("un valor entero válido"));
        }
        checkRange(f, v);
        return v;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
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
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
        const QByteArray bytes =
            in.typeId() == QMetaType::QByteArray ? in.toByteArray() : in.toString().toUtf8();
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo: {
        QString s;
        if (isText)
            s = text;
        else if (isFloatVariant(in))
            s = floatToText(in.toDouble(), locale);
        else if (in.typeId() == QMetaType::QByteArray)
            s = QString::fromUtf8(in.toByteArray());
        else
            s = in.toString();
        if (s.isEmpty())
            return {};
        if (f->size() > 0 && s.size() > f->size())
            throw DatabaseError(
                QStringLiteral("El texto \"%1\" es demasiado largo para el campo \"%2\" (máximo %3 "
                               "caracteres)")
                    .arg(quoteValue(s), f->displayName())
                    .arg(f->size()));
        return s;
    }
    case ftDataSet:
    case ftUnknown: break;
    }
    throw DatabaseError(QStringLiteral("El campo \"%1\" no admite valores").arg(f->displayName()));
}

// ---------------------------------------------------------------------------------------------------
// Storage of canonical values.

Storage storageOf(FieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime: return Storage::Int;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return Storage::Real;
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return Storage::Text;
    case ftDataSet:
    case ftUnknown: break;
    }
    return Storage::None;
}

QVariant DatasetPrivate::storedValue(const Field* f, std::uint32_t id) const
{
    if (f->column_ < 0)
        return {};
    const Column& c = columns[std::size_t(f->column_)];
    if (c.storage == Storage::None || c.isNull(id))
        return {};
    switch (c.storage) {
    case Storage::Int: {
        const qint64 v = c.ints[id];
        switch (f->dataType()) {
        case ftBoolean: return v != 0;
        case ftDate: return QDate::fromJulianDay(v);
        case ftTime: return QTime::fromMSecsSinceStartOfDay(int(v));
        case ftDateTime: return unpackDateTime(v);
        default: return v;
        }
    }
    case Storage::Real: return c.reals[id];
    case Storage::Text: {
        const std::string_view s = c.texts.get(id);
        if (isTextType(f->dataType()))
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    case Storage::None: break;
    }
    return {};
}

void DatasetPrivate::storeValue(const Field* f, std::uint32_t id, const QVariant& v)
{
    if (f->column_ < 0)
        return;
    Column& c = columns[std::size_t(f->column_)];
    if (!v.isValid() || v.isNull()) {
        c.setNull(id, true);
        if (c.storage == Storage::Text)
            c.texts.clear(id);
        return;
    }
    switch (c.storage) {
    case Storage::Int:
        switch (f->dataType()) {
        case ftBoolean: c.ints[id] = v.toBool() ? 1 : 0; break;
        case ftDate: c.ints[id] = v.toDate().toJulianDay(); break;
        case ftTime: c.ints[id] = v.toTime().msecsSinceStartOfDay(); break;
        case ftDateTime: c.ints[id] = packDateTime(v.toDateTime()); break;
        default: c.ints[id] = v.toLongLong(); break;
        }
        break;
    case Storage::Real: c.reals[id] = v.toDouble(); break;
    case Storage::Text: {
        if (v.typeId() == QMetaType::QString) {
            // Short texts (nearly all) are encoded on the stack, without a byte array per value.
            const QString& text = *static_cast<const QString*>(v.constData());
            if (text.size() <= 256) {
                char buf[3 * 256];
                QStringEncoder toUtf8(QStringEncoder::Utf8);
                const char* end = toUtf8.appendToBuffer(buf, text);
                c.texts.set(id, std::string_view(buf, std::size_t(end - buf)));
                break;
            }
        }
        const QByteArray bytes =
            v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        c.texts.set(id, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        break;
    }
    case Storage::None: return;
    }
    c.setNull(id, false);
}

namespace {

// The plain readings of an assigned text, for DatasetPrivate::assignPlain: each false when the general
// path must take the text.
struct PlainUtf16 {
    const QString& text;
    bool empty() const { return text.isEmpty(); }
    bool integer(const QLocale& locale, qint64* v) const
    {
        bool ok = false;
        *v = textToInteger(text, locale, &ok);
        return ok;
    }
    bool real(const QLocale& locale, double* v) const
    {
        bool ok = false;
        *v = textToFloat(text, locale, &ok);
        return ok;
    }
    // Short texts (nearly all) are encoded on the stack, without a byte array per value.
    static constexpr qsizetype kMaxStack = 256;
    bool utf8(int size, char (&buf)[3 * kMaxStack], std::string_view* bytes) const
    {
        if ((size > 0 && text.size() > size) || text.size() > kMaxStack)
            return false;
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        const char* end = toUtf8.appendToBuffer(buf, text);
        *bytes = std::string_view(buf, std::size_t(end - buf));
        return true;
    }
};

struct PlainUtf8 {
    QByteArrayView text;
    bool empty() const { return text.isEmpty(); }
    bool integer(const QLocale&, qint64* v) const { return plainUtf8ToInteger(text, v); }
    bool real(const QLocale& locale, double* v) const { return plainUtf8ToFloat(text, locale, v); }
    // ASCII only: one byte is one character for the size, and the bytes are stored as they are.
    bool utf8(int size, char (&)[3 * PlainUtf16::kMaxStack], std::string_view* bytes) const
    {
        if (size > 0 && text.size() > size)
            return false;
        for (const char ch : text)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        *bytes = std::string_view(text.data(), std::size_t(text.size()));
        return true;
    }
};

} // namespace

template <class Plain> bool DatasetPrivate::assignPlain(Field* f, const Plain& plain)
{
    if ((stateValue != dsEdit && stateValue != dsInsert) || !activeFlag || busy > 0 || plain.empty() ||
        f->fieldKind() != fkData || f->readOnly() || f->column_ < 0)
        return false;
    Column& c = columns[std::size_t(f->column_)];
    switch (f->dataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: {
        qint64 v = 0;
        if (!plain.integer(numberLocale, &v))
            return false;
        checkRange(f, v);
        beforeAssigning(f);
        c.ints[editId] = v;
        break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        double v = 0;
        if (!plain.real(numberLocale, &v))
            return false;
        beforeAssigning(f);
        c.reals[editId] = v;
        break;
    }
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo: {
        char buf[3 * PlainUtf16::kMaxStack];
        std::string_view bytes;
        if (!plain.utf8(f->size(), buf, &bytes))
            return false;
        beforeAssigning(f);
        c.texts.set(editId, bytes);
        break;
    }
    default: return false;
    }
    c.setNull(editId, false);
    afterAssigning(f);
    return true;
}

bool DatasetPrivate::assignPlainText(Field* f, const QString& text)
{
    return assignPlain(f, PlainUtf16{text});
}

bool DatasetPrivate::assignPlainUtf8(Field* f, QByteArrayView text)
{
    return assignPlain(f, PlainUtf8{text});
}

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
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return {};
        if (c.storage == Storage::Text) {
            const std::string_view s = c.texts.get(id);
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        if (c.storage == Storage::Real)
            return floatToText(c.reals[id], numberLocale);
        if (isIntegerType(f->dataType())) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, c.ints[id]);
            return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
        }
    }
    const QVariant v = variantAt(f, id);
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: return floatToText(v.toDouble(), numberLocale);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return v.toDate().toString(datePattern(numberLocale));
    case QMetaType::QTime: return v.toTime().toString(kTimePattern);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(datePattern(numberLocale));
        return dt.date().toString(datePattern(numberLocale)) + u' ' + dt.time().toString(kTimePattern);
    }
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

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
            if (plainFloatUtf8(c.reals[id], numberLocale, buf, sizeof buf, &length)) {
                put(buf, length);
                return;
            }
        }
        if (c.storage == Storage::Int && isIntegerType(f->dataType())) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, c.ints[id]);
            put(buf, std::size_t(r.ptr - buf));
            return;
        }
    }
    out += textAt(f, id).toUtf8();
}

double DatasetPrivate::floatAt(const Field* f, std::uint32_t id) const
{
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return 0.0;
        if (c.storage == Storage::Real)
            return c.reals[id];
        if (c.storage == Storage::Int && (isIntegerType(f->dataType()) || f->dataType() == ftBoolean))
            return double(c.ints[id]);
    }
    const QVariant v = variantAt(f, id);
    if (!v.isValid())
        return 0.0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong: return v.toDouble();
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QDate: return double(v.toDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay() / double(kMsPerDay);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return double(dt.date().toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
               dt.time().msecsSinceStartOfDay() / double(kMsPerDay);
    }
    default: {
        bool ok = false;
        const double d = textToFloat(v.toString(), numberLocale, &ok);
        if (!ok)
            badValue(f, v.toString(), QStringLiteral("un valor numérico válido"));
        return d;
    }
    }
}

qint64 DatasetPrivate::integerAt(const Field* f, std::uint32_t id) const
{
    if (f->column_ >= 0 && f->fieldKind() != fkLookup) {
        const Column& c = columns[std::size_t(f->column_)];
        if (c.storage == Storage::None || c.isNull(id))
            return 0;
        if (c.storage == Storage::Int && (isIntegerType(f->dataType()) || f->dataType() == ftBoolean))
            return c.ints[id];
        if (c.storage == Storage::Real)
            return roundToInteger(f, c.reals[id], numberLocale);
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
    default: badValue(f, textAt(f, id), QStringLiteral("un valor entero válido"));
    }
}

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
    if (pattern.isEmpty() || isNullAt(f, id))
        return textAt(f, id);
    if (isIntegerType(t))
        return formatInteger(pattern, integerAt(f, id), numberLocale);
    if (isNumericType(t))
        return formatNumber(pattern, floatAt(f, id), numberLocale);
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

// ---------------------------------------------------------------------------------------------------
// Field

Field::Field(Dataset* owner, int index, const QString& name, FieldType type, FieldKind kind, int size)
    : dataset_(owner), index_(index), name_(name), type_(type), kind_(kind), size_(size)
{
    alignment_ = (isNumericType(type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void Field::setVisible(bool v)
{
    if (visible_ == v)
        return;
    visible_ = v;
    emit dataset_->fieldPropertiesChanged(this);
}

void Field::setDisplayLabel(const QString& v)
{
    if (label_ == v)
        return;
    label_ = v;
    emit dataset_->fieldPropertiesChanged(this);
}

void Field::setDisplayFormat(const QString& v)
{
    if (displayFormat_ == v)
        return;
    displayFormat_ = v;
    emit dataset_->fieldPropertiesChanged(this);
}

void Field::setAlignment(Qt::Alignment v)
{
    if (alignment_ == v)
        return;
    alignment_ = v;
    emit dataset_->fieldPropertiesChanged(this);
}

namespace {
// The record that reads go to, or -1 when the dataset presents none.
std::int64_t readId(const DatasetPrivate* d)
{
    if (d->readOverride >= 0)
        return d->readOverride;
    if (!d->activeFlag || !d->hasCurrent())
        return -1;
    return d->view[std::size_t(d->cur)];
}

std::int64_t rowId(const DatasetPrivate* d, int row)
{
    if (!d->activeFlag || row < 0 || row >= int(d->view.size()))
        return -1;
    return d->view[std::size_t(row)];
}
} // namespace

bool Field::isNull() const
{
    const auto id = readId(dataset_->d());
    return id < 0 || dataset_->d()->isNullAt(this, std::uint32_t(id));
}

QString Field::asString() const
{
    const auto id = readId(dataset_->d());
    return id < 0 ? QString() : dataset_->d()->textAt(this, std::uint32_t(id));
}

void Field::appendAsUtf8(QByteArray& out) const
{
    const auto id = readId(dataset_->d());
    if (id >= 0)
        dataset_->d()->appendUtf8At(this, std::uint32_t(id), out);
}

qint64 Field::asInteger() const
{
    const auto id = readId(dataset_->d());
    return id < 0 ? 0 : dataset_->d()->integerAt(this, std::uint32_t(id));
}

double Field::asFloat() const
{
    const auto id = readId(dataset_->d());
    return id < 0 ? 0.0 : dataset_->d()->floatAt(this, std::uint32_t(id));
}

bool Field::asBoolean() const
{
    const auto id = readId(dataset_->d());
    if (id < 0)
        return false;
    const QVariant v = dataset_->d()->variantAt(this, std::uint32_t(id));
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toDouble() != 0;
    if (const auto b = parseBoolean(v.toString()))
        return *b;
    badValue(this, v.toString(), QStringLiteral("un valor lógico válido"));
}

QDateTime Field::asDateTime() const
{
    const auto id = readId(dataset_->d());
    if (id < 0)
        return {};
    const QVariant v = dataset_->d()->variantAt(this, std::uint32_t(id));
    switch (v.typeId()) {
    case QMetaType::UnknownType: return {};
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime: return v.toDateTime();
    default: {
        const QDateTime dt = parseDateTime(v.toString(), dataset_->d()->numberLocale);
        if (!dt.isValid())
            badValue(this, v.toString(), QStringLiteral("una fecha y hora válida"));
        return dt;
    }
    }
}

QVariant Field::asVariant() const
{
    const auto id = readId(dataset_->d());
    return id < 0 ? QVariant() : dataset_->d()->variantAt(this, std::uint32_t(id));
}

QString Field::displayText() const
{
    const auto id = readId(dataset_->d());
    return id < 0 ? QString() : dataset_->d()->displayTextAt(this, std::uint32_t(id));
}

void Field::setAsString(const QString& v)
{
    if (dataset_->d()->assignPlainText(this, v))
        return;
    setAsVariant(v.isEmpty() ? QVariant() : QVariant(v));
}
void Field::setAsUtf8(QByteArrayView v)
{
    if (dataset_->d()->assignPlainUtf8(this, v))
        return;
    setAsString(QString::fromUtf8(v));
}
void Field::setAsInteger(qint64 v)
{
    setAsVariant(QVariant(v));
}
void Field::setAsFloat(double v)
{
    setAsVariant(QVariant(v));
}
void Field::setAsBoolean(bool v)
{
    setAsVariant(QVariant(v));
}
void Field::setAsDateTime(const QDateTime& v)
{
    setAsVariant(v.isValid() ? QVariant(v) : QVariant());
}
void Field::clear()
{
    setAsVariant(QVariant());
}

void Field::setAsVariant(const QVariant& v)
{
    DatasetPrivate* d = dataset_->d();
    d->assign(this, v);
}

bool Field::isNullAt(int row) const
{
    const auto id = rowId(dataset_->d(), row);
    return id < 0 || dataset_->d()->isNullAt(this, std::uint32_t(id));
}

QString Field::asStringAt(int row) const
{
    const auto id = rowId(dataset_->d(), row);
    return id < 0 ? QString() : dataset_->d()->textAt(this, std::uint32_t(id));
}

QVariant Field::asVariantAt(int row) const
{
    const auto id = rowId(dataset_->d(), row);
    return id < 0 ? QVariant() : dataset_->d()->variantAt(this, std::uint32_t(id));
}

double Field::asFloatAt(int row) const
{
    const auto id = rowId(dataset_->d(), row);
    return id < 0 ? 0.0 : dataset_->d()->floatAt(this, std::uint32_t(id));
}

QString Field::displayTextAt(int row) const
{
    const auto id = rowId(dataset_->d(), row);
    return id < 0 ? QString() : dataset_->d()->displayTextAt(this, std::uint32_t(id));
}

} // namespace kvo::data
