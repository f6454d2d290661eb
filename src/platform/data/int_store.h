// Whole numbers of one dataset column, four bytes a value while every value fits in four.
#pragma once

#include "platform/data/narrow_column.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kvo::data {

// Most integer columns (codes, counts, dates as day numbers) never need more than 32 bits: they are kept
// narrow, and the whole column is widened once, the first time a value does not fit.
class IntStore : public NarrowOrWide<qint64> {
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
            widen([](std::int32_t v) { return qint64(v); });
        }
        wideValues_[record] = value;
    }
};

} // namespace kvo::data
