/*
 * Keeps each record's text behind a length header in one shared buffer, with slots holding
 * offsets. set() rewrites in place when the new text is no longer and needs the same header size;
 * otherwise it appends at the end and counts the old bytes as garbage. compact() rebuilds the
 * buffer once garbage passes both 1 MiB and half of the buffer. Slot 0 reads the zero length at
 * byte 0, so empty texts take no buffer bytes.
 */
#include "platform/data/string_store.h"

#include "platform/data/database_error.h"

#include <limits>

namespace kvo::data {

void StringStore::write(char* to, std::string_view value)
{
    if (value.size() < kLongText) {
        *to = char(static_cast<unsigned char>(value.size()));
        ++to;
    } else {
        const auto length = std::uint32_t(value.size());
        *to = char(kLongText);
        std::memcpy(to + 1, &length, sizeof length);
        to += 5;
    }
    if (!value.empty())
        std::memcpy(to, value.data(), value.size());
}

void StringStore::set(std::size_t record, std::string_view value)
{
    const std::uint32_t offset = slots_[record];
    if (offset != 0) {
        const std::size_t old = at(offset).size();
        // The header size must match, or the text would start at another byte: 10 to 6 bytes stays
        // (4 bytes garbage), 300 to 260 stays (both 5-byte headers), 300 to 200 moves to the end.
        if (value.size() <= old && headerSize(value.size()) == headerSize(old)) {
            // Rewrites that fit stay in place, so repeated edits of one value do not grow the buffer.
            write(bytes_.data() + offset, value);
            garbage_ += old - value.size();
            return;
        }
        garbage_ += headerSize(old) + old;
        slots_[record] = 0;
    }
    if (value.empty())
        return;
    if (garbage_ > (1u << 20) && garbage_ > bytes_.size() / 2)
        compact();
    const std::size_t need = headerSize(value.size()) + value.size();
    // Slots are 32-bit offsets, so the buffer may not grow past the largest 32-bit value.
    if (bytes_.size() + need > std::numeric_limits<std::uint32_t>::max())
        throw DatabaseError(
            QStringLiteral("No hay espacio para más texto en esta columna del conjunto de datos"));
    const std::size_t to = bytes_.size();
    bytes_.resize(to + need);
    write(bytes_.data() + to, value);
    slots_[record] = std::uint32_t(to);
}

void StringStore::clear(std::size_t record)
{
    if (const std::uint32_t offset = slots_[record]) {
        const std::size_t old = at(offset).size();
        garbage_ += headerSize(old) + old;
        slots_[record] = 0;
    }
}

void StringStore::compact()
{
    ColumnVector<char> fresh;
    fresh.reserve(bytes_.size() - garbage_ + 1);
    // Byte 0 stays a zero length so that slot 0 keeps reading as the empty text.
    fresh.push_back('\0');
    for (std::uint32_t& offset : slots_) {
        if (offset == 0)
            continue;
        const std::string_view text = at(offset);
        const std::size_t to = fresh.size();
        fresh.resize(to + headerSize(text.size()) + text.size());
        write(fresh.data() + to, text);
        offset = std::uint32_t(to);
    }
    bytes_.swap(fresh);
    garbage_ = 0;
}

} // namespace kvo::data
