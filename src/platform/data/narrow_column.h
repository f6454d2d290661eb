// Storage shared by the numeric columns: four bytes a value until one value needs the wide form.
#pragma once

#include "platform/data/column_allocator.h"
#include "platform/data/prefetch.h"

#include <cstddef>
#include <cstdint>

namespace kvo::data {

// The values of one column, each four bytes while the column is narrow; the column is widened to
// `Wide` whole, once, by the store that finds a value it cannot keep narrow.
template <class Wide> class NarrowOrWide {
public:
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
            prefetchLine(wideValues_.data() + record);
        else
            prefetchLine(narrow_.data() + record);
    }

protected:
    template <class Convert> void widen(Convert convert)
    {
        wideValues_.resize(narrow_.size());
        for (std::size_t i = 0; i < narrow_.size(); ++i)
            wideValues_[i] = convert(narrow_[i]);
        ColumnVector<std::int32_t>().swap(narrow_);
        wide_ = true;
    }

    bool wide_ = false;
    ColumnVector<std::int32_t> narrow_;
    ColumnVector<Wide> wideValues_;
};

} // namespace kvo::data
