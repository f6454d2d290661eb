/*
 * Implements Field: property setters notify the owning dataset, and value accessors find a record
 * id and hand the work to DatasetPrivate. Reads of the current value go through readId, which
 * prefers readOverride and otherwise takes the view row at cur. The *At forms map a view row to an
 * id through rowId. When there is no record, reads give null, empty or zero results rather than an
 * error. Writes end in DatasetPrivate::assign, except that plain text and UTF-8 may first be
 * stored directly by assignPlainText or assignPlainUtf8.
 */
#include "platform/data/field.h"

#include "platform/data/dataset.h"
#include "platform/data/dataset_p.h"
#include "platform/data/value_conversion.h"

namespace kvo::data {

Field::Field(Dataset* owner, int index, const QString& name, FieldType type, FieldKind kind, int size)
    : dataset_(owner), index_(index), name_(name), type_(type), kind_(kind), size_(size)
{
    // The default alignment follows the type; setAlignment overrides it later.
    alignment_ = (isNumericType(type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

Dataset* Field::lookupDataSet() const
{
    return lookupDataset_;
}

void Field::setVisible(bool v)
{
    // Each property setter returns early when the value is unchanged, so fieldPropertiesChanged is
    // emitted only for real changes.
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
    // readOverride directs reads to a given record and takes precedence even over an inactive
    // dataset or one with no current row.
    if (d->readOverride >= 0)
        return d->readOverride;
    if (!d->activeFlag || !d->hasCurrent())
        return -1;
    return d->view[std::size_t(d->cur)];
}

std::int64_t rowId(const DatasetPrivate* d, int row)
{
    // Rows out of range and an inactive dataset give -1, which the *At readers turn into null, an
    // empty text, 0 or an invalid value.
    if (!d->activeFlag || row < 0 || row >= int(d->view.size()))
        return -1;
    return d->view[std::size_t(row)];
}
} // namespace

bool Field::isNull() const
{
    const auto id = readId(dataset_->d());
    // With no record to read, the field counts as null; the other readers likewise return an empty
    // text, 0, false or an invalid value.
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
    // Booleans pass through and numbers are true when non-zero. Anything else is parsed as text,
    // and text that cannot be parsed goes to badValue with the field and the value.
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
    // A date alone becomes that day at midnight, and a time alone is placed on a fixed base date.
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime: return v.toDateTime();
    default: {
        // Other stored kinds are parsed as text with the dataset's number locale, and an invalid
        // result goes to badValue.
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
    // When assignPlainText returns true, the text has already been stored; otherwise an empty text
    // becomes null and the value goes through setAsVariant.
    if (dataset_->d()->assignPlainText(this, v))
        return;
    setAsVariant(v.isEmpty() ? QVariant() : QVariant(v));
}
void Field::setAsUtf8(QByteArrayView v)
{
    // Plain UTF-8 is stored directly; other input is decoded and follows setAsString, including
    // its rule that an empty text becomes null.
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
    // An invalid date-time stores null.
    setAsVariant(v.isValid() ? QVariant(v) : QVariant());
}
void Field::clear()
{
    setAsVariant(QVariant());
}

void Field::setAsVariant(const QVariant& v)
{
    DatasetPrivate* d = dataset_->d();
    // Every typed setter ends here, so DatasetPrivate::assign applies all state, read-only and
    // size checks.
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
