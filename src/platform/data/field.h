// A field of an in-memory dataset: its definition and typed access to the current record's value.
#pragma once

#include "platform/data/field_types.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVariant>

namespace kvo::data {

class Dataset;

// Owned by its dataset (Dataset::addField and friends); the pointer stays valid for the dataset's life,
// so grids and editors may keep it. Value accessors read and write the dataset's current record (in
// edit or insert state, the record being edited); the *At(row) forms read the record at a row of the
// dataset's current order and filter (the same rows as DatasetModel). Conversions use the dataset's
// number locale. Every failure raises DatabaseError with a Spanish message naming the field.
class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    Dataset* dataSet() const { return dataset_; }
    int index() const { return index_; } // position in the dataset's field list

    // --- definition ---
    const QString& fieldName() const { return name_; }
    FieldType dataType() const { return type_; }
    FieldKind fieldKind() const { return kind_; }
    int size() const { return size_; } // characters for texts; 0 means no limit

    bool required() const { return required_; }
    void setRequired(bool v) { required_ = v; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    bool visible() const { return visible_; }
    void setVisible(bool v);
    int tag() const { return tag_; }
    void setTag(int v) { tag_ = v; }

    // The label set, or the field name when none was set (what titles show).
    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& v);
    // The same as displayLabel(): the name users see.
    QString displayName() const { return displayLabel(); }
    bool hasDisplayLabel() const { return !label_.isEmpty(); }

    // Number pattern for display: "0", "0.00", "#,0.00", literal text in quotes, sections split by ";"
    // (positive;negative;zero). '.' and ',' in the pattern stand for the locale's decimal and thousands
    // separators. Dates and times use Qt's date-time pattern letters.
    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& v);
    // Right for numbers, left for everything else, unless set.
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment v);
    const QString& customConstraint() const { return customConstraint_; }
    void setCustomConstraint(const QString& v) { customConstraint_ = v; }
    ProviderFlags providerFlags() const { return providerFlags_; }
    void setProviderFlags(ProviderFlags v) { providerFlags_ = v; }

    // Lookup definition (fkLookup): the dataset's own key fields ("A;B"), the lookup dataset, its key
    // fields in the same order and the field read there.
    Dataset* lookupDataSet() const;
    const QString& keyFields() const { return keyFields_; }
    const QString& lookupKeyFields() const { return lookupKeyFields_; }
    const QString& lookupResultField() const { return lookupResultField_; }
    bool isLookup() const { return kind_ == fkLookup; }
    bool isCalculated() const { return kind_ == fkCalculated || kind_ == fkInternalCalc; }
    bool isBlob() const { return isBlobType(type_); }
    bool isNumeric() const { return isNumericType(type_); }

    // --- value of the current record ---
    bool isNull() const;
    // Text form: numbers in the locale without thousands separators ("1234,5"), dates in the locale's
    // short format, booleans "True"/"False"; null gives "". Large objects give their whole text.
    QString asString() const;
    // Appends asString() in UTF-8 to `out` without making a text of its own (for walks that write many
    // values).
    void appendAsUtf8(QByteArray& out) const;
    // Null reads as 0. A text that is not a number raises an error naming the field and the value.
    qint64 asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    // Null is an invalid QVariant; otherwise qint64, double, bool, QString, QDate, QTime, QDateTime or
    // QByteArray according to the data type.
    QVariant asVariant() const;
    QVariant value() const { return asVariant(); }
    // For users: the display format applied; large objects abbreviated ("(MEMO)", "(BLOB)").
    QString displayText() const;

    // Writing needs edit or insert state (dsCalcFields for calculated fields) and a field that is not
    // read-only. An empty text stores null; a text too long for the field's size is refused. Writing a
    // lookup field sets the record's key fields to those of the lookup row with that result.
    void setAsString(const QString& v);
    // setAsString of a text given in UTF-8 (pasted text, say), without decoding it when it is plain.
    void setAsUtf8(QByteArrayView v);
    void setAsInteger(qint64 v);
    void setAsFloat(double v);
    void setAsBoolean(bool v);
    void setAsDateTime(const QDateTime& v);
    void setAsVariant(const QVariant& v); // invalid or null QVariant sets null
    void setValue(const QVariant& v) { setAsVariant(v); }
    void clear(); // sets null

    // --- value at a row of the current order and filter (0-based), for views ---
    bool isNullAt(int row) const;
    QString asStringAt(int row) const;
    QVariant asVariantAt(int row) const;
    double asFloatAt(int row) const;
    QString displayTextAt(int row) const;

private:
    friend class Dataset;
    friend class DatasetPrivate;
    Field(Dataset* owner, int index, const QString& name, FieldType type, FieldKind kind, int size);

    Dataset* dataset_;
    int index_;
    QString name_;
    FieldType type_;
    FieldKind kind_;
    int size_;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    int tag_ = 0;
    QString label_;
    QString displayFormat_;
    Qt::Alignment alignment_;
    QString customConstraint_;
    ProviderFlags providerFlags_;
    QPointer<Dataset> lookupDataset_;
    QString keyFields_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    int column_ = -1; // storage column, -1 for lookups
};

} // namespace kvo::data
