// Texts of one dataset column as UTF-8 in one growing buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvo::data {

// A record's slot is (offset, length). A rewritten value goes to the end; the old bytes are reclaimed
// when garbage outweighs live data. Reads are inline: every sort, scan and walk goes through get().
class StringStore {
public:
    void resize(std::size_t records) { slots_.resize(records); }
    void reserve(std::size_t records) { slots_.reserve(records); }
    std::string_view get(std::size_t record) const
    {
        const Slot& s = slots_[record];
        return {bytes_.data() + s.offset, s.length};
    }
    // One past the last byte of the buffer: a scan may read a text in whole words while they end before
    // it (the bytes past the text are other texts' or stale ones).
    const char* bufferEnd() const { return bytes_.data() + bytes_.size(); }
    void set(std::size_t record, std::string_view value);
    void clear(std::size_t record);
    std::size_t memoryBytes() const { return bytes_.capacity() + slots_.capacity() * sizeof(Slot); }
    // Walks in a sorted order visit records in no memory order; asking for them a few steps ahead
    // hides most of the wait.
    void prefetchSlot(std::size_t record) const { __builtin_prefetch(slots_.data() + record); }
    void prefetchBytes(std::size_t record) const
    {
        const Slot& s = slots_[record];
        __builtin_prefetch(bytes_.data() + s.offset);
        if (s.length > 48)
            __builtin_prefetch(bytes_.data() + s.offset + 64);
    }

private:
    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    void compact();
    std::vector<char> bytes_;
    std::vector<Slot> slots_;
    std::size_t garbage_ = 0;
};

} // namespace kvo::data
