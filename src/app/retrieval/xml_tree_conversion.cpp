// The three conversions from the reader's items to tree nodes.
#include "app/retrieval/xml_tree_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvo::retrieval {

using xml::XmlDocument;

namespace {

// Leading and trailing characters of code 32 or below removed (bytes of UTF-8 sequences are above).
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

// Whether a name is the given one; a fixed length lets the comparison be made in place.
template <std::size_t N> bool is(std::string_view name, const char (&expected)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), expected, N - 1) == 0;
}

// Every '.' byte of a word turned into ','. A byte equal to '.' is found exactly (no carries between
// bytes), and the two characters differ in one bit only.
template <typename Word> Word periodsToCommas(Word w)
{
    constexpr Word ones = static_cast<Word>(~Word(0)) / 0xFF; // 0x0101...
    constexpr Word low7 = ones * 0x7F;
    const Word y = w ^ (ones * '.');
    const Word zero = static_cast<Word>(~(((y & low7) + low7) | y | low7)); // 0x80 where y's byte is 0
    return w ^ (zero >> 6) * (('.' ^ ',') >> 1);
}

template <typename Word> Word load(const char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <typename Word> void store(char* p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

// Copies n bytes (at most 16) from in to out, periods as commas when asked, in two word moves that
// overlap in the middle rather than byte by byte: dates, codes and rates are all this short.
template <bool comma> [[gnu::always_inline]] inline void copyShort(char* out, const char* in, std::size_t n)
{
    auto fix = [](auto w) { return comma ? periodsToCommas(w) : w; };
    if (n >= 8) {
        store(out, fix(load<std::uint64_t>(in)));
        store(out + n - 8, fix(load<std::uint64_t>(in + n - 8)));
    } else if (n >= 4) {
        store(out, fix(load<std::uint32_t>(in)));
        store(out + n - 4, fix(load<std::uint32_t>(in + n - 4)));
    } else if (n > 0) {
        // One to three bytes: the first, the middle and the last cover them all (some twice), with no
        // loop to run.
        const auto fix1 = [](char c) { return comma && c == '.' ? ',' : c; };
        const char first = in[0], middle = in[n / 2], last = in[n - 1];
        out[0] = fix1(first);
        out[n / 2] = fix1(middle);
        out[n - 1] = fix1(last);
    }
}

} // namespace

ConversionMode conversionModeFor(const QString& processingCode, bool noProcesado)
{
    if (noProcesado)
        return ConversionMode::Plain;
    if (processingCode == QLatin1String("DMC"))
        return ConversionMode::DateFirst;
    if (processingCode == QLatin1String("MDC"))
        return ConversionMode::CurrencyFirst;
    return ConversionMode::Plain;
}

bool dateFirstItemText(const XmlDocument& doc, XmlDocument::Id item, std::string_view filter,
                       std::string& buffer, std::size_t& codeLength)
{
    buffer.clear();
    codeLength = 0;
    const int n = doc.attributeCount(item);
    for (int i = 0; i < n; ++i) {
        const std::string_view name = doc.attributeName(item, i);
        const std::string_view value = doc.attributeValue(item, i);
        if (is(name, "currency")) {
            if (!filter.empty() && value != filter)
                continue;
            buffer.assign(value);
            buffer.append(" = ");
            codeLength = trimmed(value).size();
        } else if (is(name, "rate")) {
            if (!buffer.empty()) {
                const std::size_t start = buffer.size();
                buffer.append(value);
                std::replace(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.end(), '.', ',');
            }
        } else if (is(name, "time")) {
            buffer.append(value);
        }
    }
    return !buffer.empty();
}

std::string_view nodeText(std::string_view built)
{
    return trimmed(built);
}

XmlTreeConversion::XmlTreeConversion(const XmlDocument& document, TreeData& tree,
                                     const ConversionOptions& options)
    : doc_(document), tree_(tree), mode_(options.mode),
      filtering_(options.filterChecked && !options.filterText.isEmpty()),
      filter_(options.filterText.toStdString())
{
    if (mode_ == ConversionMode::Plain)
        return;
    struct Named {
        const char* name;
        Role role;
    };
    static constexpr Named named[] = {
        {"currency", Role::Currency},
        {"rate", Role::Rate},
        {"time", Role::Time},
        {"Series", Role::Series},
        {"CURRENCY", Role::SeriesCurrency},
        {"Obs", Role::Obs},
        {"TIME_PERIOD", Role::Period},
        {"OBS_VALUE", Role::Value},
    };
    roles_.assign(doc_.nameCount(), Role::None);
    for (std::uint32_t n = 0; n < doc_.nameCount(); ++n)
        for (const Named& k : named)
            if (doc_.nameOfNumber(n) == k.name)
                roles_[n] = k.role;
}

void XmlTreeConversion::convert(XmlDocument::Id element, TreeData::Node parent)
{
    if (element == XmlDocument::None)
        return;
    struct Frame {
        XmlDocument::Id next; // the next child item to convert
        TreeData::Node parent;
    };
    std::vector<Frame> stack;
    // At most one node per item; the texts of the special modes run to a few tens of bytes each, the
    // plain texts hold the document's own texts besides. (Room not used is address space only.)
    tree_.reserve(doc_.itemCount(), mode_ == ConversionMode::Plain ? doc_.itemCount() * 48 + doc_.textBytes()
                                                                   : doc_.itemCount() * 16);
    const TreeData::Node top = convertItem(element, parent);
    stack.push_back({doc_.firstChild(element), top});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const XmlDocument::Id item = frame.next;
        if (item == XmlDocument::None) {
            stack.pop_back();
            continue;
        }
        frame.next = doc_.nextSibling(item);
        // Items are visited in their order, so the item's number is the share of the work done.
        if ((item & 1023) == 0)
            tree_.setBuildShare(static_cast<double>(item) / static_cast<double>(doc_.itemCount()));
        const TreeData::Node node = convertItem(item, frame.parent);
        const XmlDocument::Id child = doc_.firstChild(item);
        if (child != XmlDocument::None)
            stack.push_back({child, node});
    }
}

// The small writers below run a few times per item: they are kept inline, and the rare growth apart.
void XmlTreeConversion::grow(std::size_t bytes)
{
    t_.resize(std::max(len_ + bytes, t_.size() * 2 + 64));
}

[[gnu::always_inline]] inline char* XmlTreeConversion::room(std::size_t bytes)
{
    if (bytes > t_.size() - len_) [[unlikely]]
        grow(bytes);
    return t_.data() + len_;
}

[[gnu::always_inline]] inline void XmlTreeConversion::put(std::string_view part)
{
    char* out = room(part.size());
    // Most parts are a few bytes (codes, dates, rates): two word moves beat a call to memcpy.
    if (part.size() <= 16) {
        copyShort<false>(out, part.data(), part.size());
    } else {
        std::memcpy(out, part.data(), part.size());
    }
    len_ += part.size();
}

[[gnu::always_inline]] inline void XmlTreeConversion::putDecimalComma(std::string_view value)
{
    char* out = room(value.size());
    if (value.size() <= 16) {
        copyShort<true>(out, value.data(), value.size());
    } else {
        for (const char c : value)
            *out++ = c == '.' ? ',' : c;
    }
    len_ += value.size();
}

[[gnu::always_inline]] inline bool XmlTreeConversion::dateFirstText(XmlDocument::Id item)
{
    const int n = doc_.attributeCount(item);
    for (int i = 0; i < n; ++i) {
        const XmlDocument::Attribute a = doc_.attribute(item, i);
        switch (role(a.nameId)) {
        case Role::Currency:
            if (filtering_ && a.value != filter_)
                continue;
            // The currency replaces whatever came before it.
            len_ = 0;
            put(a.value);
            put(" = ");
            code_ = trimmed(a.value).size();
            break;
        case Role::Rate:
            if (len_ > 0)
                putDecimalComma(a.value);
            break;
        case Role::Time: put(a.value); break;
        default: break;
        }
    }
    return len_ > 0;
}

[[gnu::always_inline]] inline bool XmlTreeConversion::currencyFirstText(XmlDocument::Id item)
{
    const Role element = role(doc_.nameNumber(item));
    if (element != Role::Series && element != Role::Obs)
        return false;
    const int n = doc_.attributeCount(item);
    for (int i = 0; i < n; ++i) {
        const XmlDocument::Attribute a = doc_.attribute(item, i);
        const Role r = role(a.nameId);
        if (element == Role::Series) {
            if (r == Role::SeriesCurrency) {
                len_ = 0;
                put(a.value);
                code_ = trimmed(text()).size();
            }
        } else if (r == Role::Period) {
            len_ = 0;
            put(a.value);
        } else if (r == Role::Value && len_ > 0) {
            put(" = ");
            putDecimalComma(a.value);
        }
    }
    return len_ > 0;
}

TreeData::Node XmlTreeConversion::convertItem(XmlDocument::Id item, TreeData::Node parent)
{
    len_ = 0;
    code_ = 0;
    bool gives = true;
    switch (mode_) {
    case ConversionMode::DateFirst: gives = dateFirstText(item); break;
    case ConversionMode::CurrencyFirst: gives = currencyFirstText(item); break;
    case ConversionMode::Plain: return plainNode(item, parent);
    }
    if (!gives)
        return parent;
    // A text that begins with a currency's code (trimmed like the text) makes a node that can name it.
    return tree_.addNode(parent, trimmed(text()), code_);
}

void XmlTreeConversion::putAttributes(XmlDocument::Id item)
{
    // Begins with a name and ends with a quote: nothing to trim.
    const int n = doc_.attributeCount(item);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            put(" ");
        put(doc_.attributeName(item, i));
        put("=\"");
        put(doc_.attributeValue(item, i));
        put("\"");
    }
}

TreeData::Node XmlTreeConversion::plainNode(XmlDocument::Id item, TreeData::Node parent)
{
    const std::string_view name = doc_.name(item);
    const std::string_view value = doc_.value(item);
    len_ = 0;
    // A text of many megabytes goes to the tree in its parts, copied once; a short one is joined here
    // first, as one piece is cheaper for the tree to take than six.
    if (value.size() > 4096) {
        putAttributes(item);
        return tree_.addNode(parent, {name, "=", value, " (", text(), ")"});
    }
    put(name);
    if (!value.empty()) {
        put("=");
        put(value);
    }
    put(" (");
    putAttributes(item);
    put(")");
    return tree_.addNode(parent, text());
}

} // namespace kvo::retrieval
