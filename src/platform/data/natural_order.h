// The natural order of a dataset's records: their ids in the order they were added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <numeric>

namespace kvo::data {

// While every record has been appended into the next slot (a table filled, pasted or loaded), the order
// is every id from 0 up and is kept as a count, taking no memory. The first record placed elsewhere (an
// insert before the current record, a reused slot) or the first removal of deleted ones turns it into a
// list of ids. Double-ended, so that deleting records from the front one after another (deleting them
// all) does not shift every remaining id each time.
class NaturalOrder {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint32_t*;
        using reference = std::uint32_t;

        const_iterator() = default;
        const_iterator(const NaturalOrder* order, std::size_t at) : order_(order), at_(at) {}
        std::uint32_t operator*() const { return (*order_)[at_]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        const NaturalOrder* order_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const { return listed_ ? ids_.size() : count_; }
    std::uint32_t operator[](std::size_t i) const { return listed_ ? ids_[i] : std::uint32_t(i); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    bool ascending() const { return !listed_ || std::is_sorted(ids_.begin(), ids_.end()); }
    void clear()
    {
        ids_.clear();
        listed_ = false;
        count_ = 0;
    }
    // Where `id` stands (it is in the order).
    std::size_t indexOf(std::uint32_t id) const
    {
        return listed_ ? std::size_t(std::find(ids_.begin(), ids_.end(), id) - ids_.begin()) : id;
    }
    void insert(std::size_t at, std::uint32_t id)
    {
        if (!listed_ && at == count_ && id == count_) {
            ++count_;
            return;
        }
        list();
        ids_.insert(ids_.begin() + std::ptrdiff_t(at), id);
    }
    // Removes `id`, looked for from the end (a new record is nearly always the last one).
    void removeFromEnd(std::uint32_t id)
    {
        if (!listed_ && id + 1 == count_) {
            --count_;
            return;
        }
        list();
        ids_.erase(std::prev(std::find(ids_.rbegin(), ids_.rend(), id).base()));
    }
    template <class Pred> void removeIf(Pred pred)
    {
        list();
        ids_.erase(std::remove_if(ids_.begin(), ids_.end(), pred), ids_.end());
    }

private:
    void list()
    {
        if (listed_)
            return;
        ids_.resize(count_);
        std::iota(ids_.begin(), ids_.end(), std::uint32_t(0));
        listed_ = true;
    }
    bool listed_ = false;
    std::size_t count_ = 0;
    std::deque<std::uint32_t> ids_;
};

} // namespace kvo::data
