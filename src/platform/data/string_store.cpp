#include "platform/data/string_store.h"

#include "platform/data/database_error.h"

#include <cstring>
#include <limits>

namespace kvo::data {

void StringStore::set(std::size_t record, std::string_view value)
{
    Slot& s = slots_[record];
    if (value.size() <= s.length) {
        // Rewrites that fit stay in place, so repeated edits of one value do not grow the buffer.
        std::memcpy(bytes_.data() + s.offset, value.data(), value.size());
        garbage_ += s.length - value.size();
        s.length = std::uint32_t(value.size());
        return;
    }
    garbage_ += s.length;
    s = Slot{};
    if (garbage_ > (1u << 20) && garbage_ > bytes_.size() / 2)
        compact();
    if (bytes_.size() + value.size() > std::numeric_limits<std::uint32_t>::max())
        throw DatabaseError(
            QStringLiteral("No hay espacio para más texto en esta columna del conjunto de datos"));
    Slot& t = slots_[record];
    t.offset = std::uint32_t(bytes_.size());
    t.length = std::uint32_t(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void StringStore::clear(std::size_t record)
{
    Slot& s = slots_[record];
    garbage_ += s.length;
    s = Slot{};
}

void StringStore::compact()
{
    std::vector<char> fresh;
    fresh.reserve(bytes_.size() - garbage_ + 1);
    for (Slot& s : slots_) {
        const std::uint32_t offset = std::uint32_t(fresh.size());
        fresh.insert(fresh.end(), bytes_.begin() + s.offset, bytes_.begin() + s.offset + s.length);
        s.offset = offset;
    }
    bytes_.swap(fresh);
    garbage_ = 0;
}

} // namespace kvo::data
