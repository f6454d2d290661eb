// Whole numbers of one dataset column, four bytes a value while every value fits in four.
#pragma once

#include "platform/data/column_allocator.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kvo::data {

// Most integer columns (codes, counts, dates as day numbers) never need more than 32 bits: they are kept
// narrow, and the whole column is widened once, the first time a value does not fit.
class IntStore {
public:
    qint64 get(std::size_t record) const { return wide_ ? wideValues_[record] : narrow_[record]; }
    void set(std::size_t record, qint64 value)
    {
        if (!wide_) {
            if (value >= std::numeric_limits<std::int32_t>::min() &&
                value <= std::numeric_limits<std::int32_t>::max()) {
                narrow_[record] = std::int32_t(value);
                return;
            }
            widen();
        }
        wideValues_[record] = value;
    }
    void resize(std::size_t records)
    {
        if (wide_)
            wideValues_.resize(records);
        else
            narrow_.resize(records);
    }
    bool isWide() const { return wide_; }
    void prefetch(std::size_t record) const
    {
        if (wide_)
            __builtin_prefetch(wideValues_.data() + record);
        else
            __builtin_prefetch(narrow_.data() + record);
    }

private:
    void widen()
    {
        wideValues_.assign(narrow_.begin(), narrow_.end());
        ColumnVector<std::int32_t>().swap(narrow_);
        wide_ = true;
    }
    bool wide_ = false;
    ColumnVector<std::int32_t> narrow_;
    ColumnVector<qint64> wideValues_;
};

} // namespace kvo::data
