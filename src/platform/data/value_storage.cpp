// The dataset's stored values: the storage of each data type, and values written by record id.
#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"
#include "platform/data/value_conversion.h"

#include <QByteArray>
#include <QStringEncoder>

namespace kvo::data {

// Maps each field type to one of three column storages (integers, reals or texts) and reads and
// writes record values through those columns. Booleans, dates, times and date-times are kept as
// integers, and texts as UTF-8 bytes. storedValue and storeValue work on any record id.
// assignPlain is a shortcut that writes an assigned text straight into the edited record (editId)
// in edit or insert state. It returns false whenever it cannot handle the text, so the caller
// takes its general path instead. Nulls live in a per-column bit set beside the values.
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

// Null bits are packed 64 to a word, so 65 records need (65 + 63) / 64 = 2 words.
void Column::resize(std::size_t records)
{
    // New records start null: fresh words come with every bit set.
    nulls.resize((records + 63) / 64, ~std::uint64_t(0));
    switch (storage) {
    case Storage::Int: ints.resize(records); break;
    case Storage::Real: reals.resize(records); break;
    case Storage::Text: texts.resize(records); break;
    case Storage::None: break;
    }
}

// Numbers take 8 bytes when their array is wide and 4 otherwise.
std::size_t Column::recordBytes() const
{
    switch (storage) {
    case Storage::Int: return ints.isWide() ? 8 : 4;
    case Storage::Real: return reals.isWide() ? 8 : 4;
    case Storage::Text: return sizeof(std::uint32_t); // a slot; the bytes grow as texts are set
    case Storage::None: break;
    }
    return 0;
}

// C++ division truncates toward zero, so a negative packed value leaves a negative remainder. That
// remainder is moved into the previous day. For example, -1 gives day 0 and ms -1, which becomes
// day -1 and ms kMsPerDay - 1.
QDateTime unpackDateTime(qint64 packed)
{
    qint64 day = packed / kMsPerDay;
    qint64 ms = packed % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Returns an invalid QVariant when the field has no column, the column has no storage, or the
// record's null bit is set.
QVariant DatasetPrivate::storedValue(const Field* f, std::uint32_t id) const
{
    if (f->column_ < 0)
        return {};
    const Column& c = columns[std::size_t(f->column_)];
    if (c.storage == Storage::None || c.isNull(id))
        return {};
    switch (c.storage) {
    case Storage::Int: {
        const qint64 v = c.ints.get(id);
        switch (f->dataType()) {
        case ftBoolean: return v != 0;
        case ftDate: return QDate::fromJulianDay(v);
        case ftTime: return QTime::fromMSecsSinceStartOfDay(int(v));
        case ftDateTime: return unpackDateTime(v);
        default: return v;
        }
    }
    case Storage::Real: return c.reals.get(id);
    case Storage::Text: {
        const std::string_view s = c.texts.get(id);
        // Text types decode their bytes as UTF-8. Other text-stored types, such as blobs and
        // graphics, come back as raw bytes.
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
    // An invalid or null variant only marks the record null. A text slot is also emptied.
    if (!v.isValid() || v.isNull()) {
        c.setNull(id, true);
        if (c.storage == Storage::Text)
            c.texts.clear(id);
        return;
    }
    switch (c.storage) {
    case Storage::Int:
        switch (f->dataType()) {
        case ftBoolean: c.ints.set(id, v.toBool() ? 1 : 0); break;
        case ftDate: c.ints.set(id, v.toDate().toJulianDay()); break;
        case ftTime: c.ints.set(id, v.toTime().msecsSinceStartOfDay()); break;
        case ftDateTime: c.ints.set(id, packDateTime(v.toDateTime())); break;
        default: c.ints.set(id, v.toLongLong()); break;
        }
        break;
    case Storage::Real: c.reals.set(id, v.toDouble()); break;
    case Storage::Text: {
        if (v.typeId() == QMetaType::QString) {
            // Short texts (nearly all) are encoded on the stack, without a byte array per value.
            const QString& text = *static_cast<const QString*>(v.constData());
            if (text.size() <= 256) {
                // UTF-8 needs at most 3 bytes per UTF-16 code unit (a surrogate pair of 2 units
                // takes 4 bytes), so 256 units always fit in 768 bytes.
                char buf[3 * 256];
                QStringEncoder toUtf8(QStringEncoder::Utf8);
                const char* end = toUtf8.appendToBuffer(buf, text);
                c.texts.set(id, std::string_view(buf, std::size_t(end - buf)));
                break;
            }
        }
        // Longer strings and other variant types take this path. Byte arrays are stored as they
        // are, and anything else goes through toString as UTF-8.
        const QByteArray bytes =
            v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        c.texts.set(id, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        break;
    }
    case Storage::None: return;
    }
    // The null bit is cleared only after a value has been written. A column without storage
    // returned earlier and keeps its bit.
    c.setNull(id, false);
}

namespace {

// The plain readings of an assigned text, for DatasetPrivate::assignPlain: each false when the general
// path must take the text.
struct PlainUtf16 {
    // Holds a reference, so the reading must not outlive the assigned text.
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
        // A positive field size limits the text in UTF-16 units, and size 0 sets no limit. Texts
        // longer than kMaxStack go to the general path.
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
        // Any byte of 0x80 or above is part of a multi-byte character. The byte count would then
        // not be the character count, so the general path takes the text.
        for (const char ch : text)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        *bytes = std::string_view(text.data(), std::size_t(text.size()));
        return true;
    }
};

} // namespace

// Returns false without changing anything in several cases: the dataset is not being edited or
// inserted, is inactive or busy, the text is empty, or the field is not a writable data field with
// a column. Any case the switch does not handle also returns false.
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
        // Only integer fields are range-checked, and this happens before beforeAssigning is
        // called.
        checkRange(f, v);
        beforeAssigning(f);
        c.ints.set(editId, v);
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
        c.reals.set(editId, v);
        break;
    }
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo: {
        // The buffer is declared in this frame so that the view in bytes, which may point into it,
        // stays alive through texts.set.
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
    // Every branch that reaches here has written a value, so the null bit is cleared before
    // afterAssigning is called.
    c.setNull(editId, false);
    afterAssigning(f);
    return true;
}

// Takes the text as UTF-16 and parses numbers with numberLocale.
bool DatasetPrivate::assignPlainText(Field* f, const QString& text)
{
    return assignPlain(f, PlainUtf16{text});
}

// Takes UTF-8 bytes, which are stored without re-encoding only when they are all ASCII.
bool DatasetPrivate::assignPlainUtf8(Field* f, QByteArrayView text)
{
    return assignPlain(f, PlainUtf8{text});
}

} // namespace kvo::data
