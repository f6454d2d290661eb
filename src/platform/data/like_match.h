// LIKE patterns of filter expressions: '%' any run of characters, '_' exactly one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvo::data {

// A pattern split at '%': the texts between them, and whether it is tied to the text's start and end.
struct LikePattern {
    bool anchoredStart = true;
    bool anchoredEnd = true;
    std::vector<std::string> segments;

    // '%literal%' with a literal free of '_': a plain "contains".
    bool isContains() const
    {
        return !anchoredStart && !anchoredEnd && segments.size() == 1 && !segments[0].empty() &&
               segments[0].find('_') == std::string::npos;
    }
};

LikePattern compileLike(std::string_view pattern);

// Whether a UTF-8 text matches; letter case matters.
bool likeMatch(std::string_view text, const LikePattern& pattern);
// The same for an ASCII text as if it were put in upper (or lower) case first, without writing that copy.
bool likeMatchInCase(std::string_view text, const LikePattern& pattern, bool upper);

// Position of the UTF-8 character that starts `count` characters after `pos` (clamped at the end).
inline std::size_t skipChars(std::string_view s, std::size_t pos, std::size_t count)
{
    while (count > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            ++pos;
        --count;
    }
    return pos;
}

// The bit of an ASCII letter, either case, in a set of letters ('A' is bit 0, 'Z' bit 25).
constexpr std::uint32_t letterBit(char letter)
{
    return std::uint32_t(1) << ((letter | 0x20) - 'a');
}
constexpr std::uint32_t kEveryLetter = (std::uint32_t(1) << 26) - 1;

// Whether a UTF-8 text holds a character whose upper or lower case (as Qt writes it) has one of the ASCII
// `letters` in it although the character itself is not ASCII: 'ß' ("SS"), dotless 'ı' ("I"), long 'ſ'
// ("S"), 'ŉ' ("ʼN"), 'ǰ' ("J̌"), U+1E96 to U+1E9A ("H̱" ... "Aʾ"), the ligatures U+FB00 to U+FB06 ("FF" ...
// "ST"), dotted 'İ' ("i̇") and the Kelvin sign ("k"). Any other text, in either case, has exactly the
// ASCII letters it had, folded, where they were; and a character whose case gains none of the letters a
// search looks for stands, in either case, between the letters around it just like any other character.
inline bool caseMapsIntoAscii(std::string_view text, std::uint32_t letters = kEveryLetter)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const unsigned char a = s[i], b = s[i + 1];
        std::uint32_t gains = 0;
        switch (a) {
        case 0xC3:
            if (b == 0x9F)
                gains = letterBit('S');
            break;
        case 0xC4:
            if (b == 0xB0 || b == 0xB1)
                gains = letterBit('I');
            break;
        case 0xC5:
            if (b == 0x89)
                gains = letterBit('N');
            else if (b == 0xBF)
                gains = letterBit('S');
            break;
        case 0xC7:
            if (b == 0xB0)
                gains = letterBit('J');
            break;
        case 0xE1:
            if (b == 0xBA && i + 2 < n && s[i + 2] >= 0x96 && s[i + 2] <= 0x9A) {
                static constexpr char kGained[] = "HTWYA"; // U+1E96 to U+1E9A
                gains = letterBit(kGained[s[i + 2] - 0x96]);
            }
            break;
        case 0xE2:
            if (b == 0x84 && i + 2 < n && s[i + 2] == 0xAA)
                gains = letterBit('K');
            break;
        case 0xEF:
            if (b == 0xAC && i + 2 < n && s[i + 2] <= 0x86) {
                // U+FB00 to U+FB06: "FF", "FI", "FL", "FFI", "FFL", "ST", "ST".
                static constexpr std::uint32_t kGained[] = {letterBit('F'),
                                                            letterBit('F') | letterBit('I'),
                                                            letterBit('F') | letterBit('L'),
                                                            letterBit('F') | letterBit('I'),
                                                            letterBit('F') | letterBit('L'),
                                                            letterBit('S') | letterBit('T'),
                                                            letterBit('S') | letterBit('T')};
                gains = kGained[s[i + 2] - 0x80];
            }
            break;
        default: break;
        }
        if (gains & letters)
            return true;
    }
    return false;
}

#if defined(__SSE2__)
// "Contains" under UPPER or LOWER ('%lit%', the literal without wildcards, ASCII) sixteen bytes at a time.
// Texts with other characters are searched too unless caseMapsIntoAscii() says one of them gains a letter
// of the literal: their other characters stay other characters in either case, or gain only letters the
// literal does not have, which never equal a byte of it. Here the text is
// put in the chosen case in registers, and each byte of the literal narrows the set of positions where it can
// start (a bit per position). Texts are read in whole 16-byte words while those end inside the column's
// buffer (the bytes past a text belong to other texts and are masked out); a text near the end of the buffer
// is copied out first. Inline: a scan calls it for every record.
class CaseContains {
public:
    // Texts up to this length are searched here; longer ones by likeMatchInCase().
    static constexpr std::size_t kMaxText = 64;

    CaseContains(std::string_view literal, bool upper)
        : upper_(upper), literal_(literal), from_(_mm_set1_epi8(upper ? 'a' - 1 : 'A' - 1)),
          past_(_mm_set1_epi8(upper ? 'z' + 1 : 'Z' + 1))
    {
        for (unsigned char c : literal) {
            if (c >= 0x80)
                nonAscii_ = true; // no ASCII text holds it; others are left to Qt's case rules
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                letters_ |= letterBit(char(c));
        }
    }

    // 1 or 0; -1 when the text needs Qt's case rules or is too long for this search. `bufferEnd` is the end
    // of the buffer that holds the text.
    int find(std::string_view text, const char* bufferEnd) const
    {
        const std::size_t n = text.size(), m = literal_.size();
        if (n == 0)
            return 0;
        if (n > kMaxText)
            return -1;
        const std::size_t words = (n + 15) / 16;
        const char* src = text.data();
        alignas(16) char local[kMaxText];
        if (std::size_t(bufferEnd - src) < words * 16) {
            std::memset(local, 0, sizeof local);
            std::memcpy(local, src, n);
            src = local;
        }
        const __m128i caseBit = _mm_set1_epi8(0x20);
        __m128i folded[kMaxText / 16];
        std::uint64_t high = 0; // bytes from 0x80 up
        for (std::size_t w = 0; w < words; ++w) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * w));
            high |= std::uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * w);
            // Signed comparisons: bytes from 0x80 up are negative and never letters.
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, from_), _mm_cmplt_epi8(v, past_));
            const __m128i change = _mm_and_si128(letters, caseBit);
            folded[w] = upper_ ? _mm_sub_epi8(v, change) : _mm_add_epi8(v, change);
        }
        const std::uint64_t inText = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
        if ((high & inText) && (nonAscii_ || caseMapsIntoAscii(text, letters_)))
            return -1;
        if (m > n || nonAscii_)
            return 0;
        std::uint64_t starts = inText >> (m - 1); // the positions where the literal fits
        for (std::size_t j = 0; j < m; ++j) {
            const __m128i want = _mm_set1_epi8(literal_[j]);
            std::uint64_t at = 0;
            for (std::size_t w = 0; w < words; ++w)
                at |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(folded[w], want)))) << (16 * w);
            starts &= at >> j;
            // Looking for an early end only now and then: the test costs more than it saves on short
            // literals, whose every byte is looked at anyway.
            if ((j & 3) == 3 && !starts)
                break;
        }
        return starts != 0;
    }

private:
    bool upper_;
    bool nonAscii_ = false;
    std::uint32_t letters_ = 0; // the literal's letters, either case
    std::string literal_;
    __m128i from_, past_;
};
#endif

} // namespace kvo::data
