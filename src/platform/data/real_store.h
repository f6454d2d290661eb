// Floating-point numbers of one dataset column, four bytes a value while they are short decimals.
#pragma once

#include "platform/data/narrow_column.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kvo::data {

// Amounts, prices and rates typed or pasted as decimals ("1234.56") are kept as whole numbers of
// hundredths (or of a power of ten up to 10,000) in four bytes, as long as that number divided by the
// power gives back exactly the double that was stored. The first value that cannot be kept so raises
// the power or, when none serves, widens the column to doubles once. Reads are exact either way.
class RealStore : public NarrowOrWide<double> {
public:
    double get(std::size_t record) const
    {
        return wide_ ? wideValues_[record] : double(narrow_[record]) / kScales[scale_];
    }
    [[gnu::always_inline]] void set(std::size_t record, double value)
    {
        if (wide_) {
            wideValues_[record] = value;
            return;
        }
        for (int s = scale_; s < kScaleCount; ++s) {
            std::int32_t k;
            if (!asScaled(value, kScales[s], k))
                continue;
            if (s != scale_ && !raiseScale(s))
                break;
            narrow_[record] = k;
            largest_ = std::max(largest_, std::uint32_t(std::abs(std::int64_t(k))));
            return;
        }
        widen([this](std::int32_t k) { return double(k) / kScales[scale_]; });
        wideValues_[record] = value;
    }

private:
    static constexpr int kScaleCount = 5;
    static constexpr double kScales[kScaleCount] = {1, 10, 100, 1000, 10000};

    static bool asScaled(double value, double scale, std::int32_t& k)
    {
        if (!std::isfinite(value) || (value == 0 && std::signbit(value)))
            return false;
        const double guess = std::nearbyint(value * scale);
        if (std::abs(guess) > double(std::numeric_limits<std::int32_t>::max()))
            return false;
        k = std::int32_t(guess);
        return double(k) / scale == value;
    }
    // Every stored number multiplied up to the finer power, when all still fit (the same values: k / s
    // and k * f / (s * f) are one rational, rounded alike).
    bool raiseScale(int to)
    {
        std::int64_t factor = 1;
        for (int s = scale_; s < to; ++s)
            factor *= 10;
        if (std::int64_t(largest_) * factor > std::numeric_limits<std::int32_t>::max())
            return false;
        for (std::int32_t& k : narrow_)
            k = std::int32_t(k * factor);
        largest_ = std::uint32_t(largest_ * factor);
        scale_ = to;
        return true;
    }

    int scale_ = 0;             // index in kScales
    std::uint32_t largest_ = 0; // the largest magnitude ever stored, scaled
};

} // namespace kvo::data
