// Byte-level tests of plain-ASCII text, shared by the text order and LIKE matching.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kvo::data {

// Whether a UTF-8 text is plain ASCII (every character one byte below 0x80), read a word at a time.
// Inline: sorts and scans ask it for every text they compare or match.
inline bool isAscii(std::string_view s)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        any |= w;
    }
    for (; i < s.size(); ++i)
        any |= static_cast<unsigned char>(s[i]);
    return (any & 0x8080808080808080ull) == 0;
}

inline unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

inline unsigned char upperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

} // namespace kvo::data
