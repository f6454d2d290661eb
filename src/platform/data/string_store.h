// Texts of one dataset column as UTF-8 in one growing buffer.
#pragma once

#include "platform/data/column_allocator.h"
#include "platform/data/prefetch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kvo::data {

// A record's slot is the offset of its text in the buffer, where the text follows its length (one byte
// up to 254, otherwise 255 and four bytes): four bytes a record besides the text, and the length is
// read from the cache line the text is in. Offset 0 holds the empty text. A rewritten value that fits
// stays in place, a longer one goes to the end; the old bytes are reclaimed when garbage outweighs live
// data. Reads are inline: every sort, scan and walk goes through get().
class StringStore {
public:
    StringStore() : bytes_(1, '\0') {}
    void resize(std::size_t records) { slots_.resize(records, 0); }
    void reserve(std::size_t records) { slots_.reserve(records); }
    std::string_view get(std::size_t record) const { return at(slots_[record]); }
    // One past the last byte of the buffer: a scan may read a text in whole words while they end before
    // it (the bytes past a text are other texts' or stale ones).
    const char* bufferEnd() const { return bytes_.data() + bytes_.size(); }
    void set(std::size_t record, std::string_view value);
    void clear(std::size_t record);
    std::size_t memoryBytes() const { return bytes_.capacity() + slots_.capacity() * sizeof(std::uint32_t); }
    // Walks in a sorted order visit records in no memory order; asking for them a few steps ahead
    // hides most of the wait.
    void prefetchSlot(std::size_t record) const { prefetchLine(slots_.data() + record); }
    void prefetchBytes(std::size_t record) const { prefetchLine(bytes_.data() + slots_[record]); }

private:
    static constexpr unsigned char kLongText = 255;
    static std::size_t headerSize(std::size_t length) { return length < kLongText ? 1 : 5; }
    std::string_view at(std::uint32_t offset) const
    {
        const char* p = bytes_.data() + offset;
        const unsigned char n = static_cast<unsigned char>(*p);
        if (n != kLongText)
            return {p + 1, n};
        std::uint32_t length;
        std::memcpy(&length, p + 1, sizeof length);
        return {p + 5, length};
    }
    // Writes the length and the bytes of `value` at `to` (room for both is there).
    static void write(char* to, std::string_view value);
    void compact();
    ColumnVector<char> bytes_;
    ColumnVector<std::uint32_t> slots_;
    std::size_t garbage_ = 0;
};

} // namespace kvo::data
