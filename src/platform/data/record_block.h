// The records Dataset::appendRecords adds in one step, while their values are being set.
#pragma once

#include "platform/data/field.h"

#include <QDate>
#include <QVariant>
#include <cstdint>

namespace kvo::data {

class DatasetPrivate;
struct Column;

// Rows 0 to count() - 1 are the new records in the order they are appended; every value starts null.
// A value set twice keeps the last. A field of another dataset or of no stored kind (lookup,
// calculated), a value of the wrong type for the field or a row out of range raises DatabaseError.
class RecordBlock {
public:
    int count() const { return count_; }
    // Float, currency and BCD fields: the number as given (refused when not finite, as appendRecord
    // refuses it).
    void setFloat(const Field* field, int row, double value);
    // The same for rows 0 to count - 1 in one call, from values[0] on; a NaN leaves its value null.
    void setFloats(const Field* field, const double* values, int count);
    // Date fields: the day; an invalid date leaves the value null.
    void setDate(const Field* field, int row, const QDate& date);
    // Any stored field: the value converted as appendRecord converts it (a null variant is null).
    void setValue(const Field* field, int row, const QVariant& value);

    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;

private:
    friend class Dataset;
    RecordBlock(DatasetPrivate* d, std::uint32_t first, int count) : d_(d), first_(first), count_(count) {}
    // The record id of a row, after checking the field is a stored one of this dataset.
    std::uint32_t idOf(const Field* field, int row) const;
    Column& columnOf(const Field* field) const;

    DatasetPrivate* d_;
    std::uint32_t first_;
    int count_;
};

} // namespace kvo::data
