#include "platform/data/like_match.h"

#include "platform/data/ascii_text.h"

namespace kvo::data {

namespace {

// How LIKE compares the bytes of a text with those of the pattern. `Exact` compares them as they are.
// `InCase` compares a text as if it had been put in ASCII upper or lower case first, without writing
// the mapped copy; it is only used on ASCII texts, whose characters are single bytes that the map keeps
// ASCII, so '_' and the character counts come out the same as on the mapped copy.
struct Exact {
    static bool same(char t, char p) { return t == p; }
    static std::size_t find(std::string_view hay, std::string_view seg, std::size_t pos)
    {
        return hay.find(seg, pos);
    }
};

struct InCase {
    bool upper;
    unsigned char map(char c) const
    {
        const auto u = static_cast<unsigned char>(c);
        return upper ? upperAscii(u) : lowerAscii(u);
    }
    bool same(char t, char p) const { return map(t) == static_cast<unsigned char>(p); }
    std::size_t find(std::string_view hay, std::string_view seg, std::size_t pos) const
    {
        if (seg.empty())
            return pos <= hay.size() ? pos : std::string_view::npos;
        if (hay.size() < seg.size())
            return std::string_view::npos;
        const unsigned char first = static_cast<unsigned char>(seg[0]);
        const std::size_t lastStart = hay.size() - seg.size();
        for (std::size_t k = pos; k <= lastStart; ++k) {
            if (map(hay[k]) != first)
                continue;
            std::size_t j = 1;
            while (j < seg.size() && same(hay[k + j], seg[j]))
                ++j;
            if (j == seg.size())
                return k;
        }
        return std::string_view::npos;
    }
};

bool hasWildcard(std::string_view seg)
{
    return seg.find('_') != std::string_view::npos;
}

// Matches a pattern segment (with '_' = any one character) at `pos`; returns the end or npos.
template <class Bytes>
std::size_t matchSegmentAt(std::string_view text, std::size_t pos, std::string_view seg, const Bytes& bytes)
{
    std::size_t t = pos;
    for (std::size_t i = 0; i < seg.size();) {
        if (t >= text.size())
            return std::string_view::npos;
        if (seg[i] == '_') {
            t = skipChars(text, t, 1);
            ++i;
            continue;
        }
        if (!bytes.same(text[t], seg[i]))
            return std::string_view::npos;
        ++t;
        ++i;
    }
    return t;
}

// Where the last segment of a pattern tied to the text's end must start (found by its length in
// characters, counted back from the end), or npos when it cannot start at or after `pos` or does not
// match there.
template <class Bytes>
std::size_t matchLastSegment(std::string_view text, std::size_t pos, std::string_view seg, const Bytes& bytes)
{
    std::size_t chars = 0;
    for (const char c : seg)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    std::size_t start = text.size();
    while (chars > 0) {
        if (start <= pos)
            return std::string_view::npos;
        --start;
        while (start > pos && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        --chars;
    }
    if (start < pos || matchSegmentAt(text, start, seg, bytes) != text.size())
        return std::string_view::npos;
    return start;
}

// The end of the first match of a segment in `hay` from `pos` on, or npos.
template <class Bytes>
std::size_t findSegment(std::string_view hay, std::size_t pos, std::string_view seg, const Bytes& bytes)
{
    if (!hasWildcard(seg)) {
        const std::size_t at = bytes.find(hay, seg, pos);
        return at == std::string_view::npos ? at : at + seg.size();
    }
    for (std::size_t p = pos; p < hay.size(); p = skipChars(hay, p, 1))
        if (const std::size_t e = matchSegmentAt(hay, p, seg, bytes); e != std::string_view::npos)
            return e;
    return std::string_view::npos;
}

template <class Bytes> bool matchPattern(std::string_view text, const LikePattern& n, const Bytes& bytes)
{
    const auto& segs = n.segments;
    if (segs.size() == 1 && segs[0].empty())
        return n.anchoredStart && n.anchoredEnd ? text.empty() : true;
    std::size_t pos = 0;
    std::size_t first = 0, last = segs.size();
    if (n.anchoredStart) {
        const std::size_t e = matchSegmentAt(text, 0, segs[0], bytes);
        if (e == std::string_view::npos)
            return false;
        if (segs.size() == 1 && n.anchoredEnd)
            return e == text.size();
        pos = e;
        first = 1;
    }
    std::size_t endLimit = text.size();
    if (n.anchoredEnd && last > first) {
        endLimit = matchLastSegment(text, pos, segs[last - 1], bytes);
        if (endLimit == std::string_view::npos)
            return false;
        --last;
    }
    // The segments between, each as early as it matches, all before the last one.
    const std::string_view hay = text.substr(0, endLimit);
    for (std::size_t i = first; i < last; ++i) {
        pos = findSegment(hay, pos, segs[i], bytes);
        if (pos == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

LikePattern compileLike(std::string_view pattern)
{
    LikePattern n;
    n.anchoredStart = pattern.empty() || pattern.front() != '%';
    n.anchoredEnd = pattern.empty() || pattern.back() != '%';
    std::string current;
    for (char c : pattern) {
        if (c == '%') {
            if (!current.empty())
                n.segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || n.segments.empty())
        n.segments.push_back(current);
    return n;
}

bool likeMatch(std::string_view text, const LikePattern& pattern)
{
    return matchPattern(text, pattern, Exact{});
}

bool likeMatchInCase(std::string_view text, const LikePattern& pattern, bool upper)
{
    return matchPattern(text, pattern, InCase{upper});
}

} // namespace kvo::data
