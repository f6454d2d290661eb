// The three conversions from the reader's items to tree nodes.
#include "app/retrieval/xml_tree_conversion.h"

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

void appendDecimalComma(std::string& t, std::string_view value)
{
    const std::size_t start = t.size();
    t.append(value);
    for (std::size_t i = start; i < t.size(); ++i)
        if (t[i] == '.')
            t[i] = ',';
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

XmlTreeConversion::XmlTreeConversion(const XmlDocument& document, TreeData& tree,
                                     const ConversionOptions& options)
    : doc_(document), tree_(tree), mode_(options.mode),
      filter_(options.filterChecked ? options.filterText.toStdString() : std::string())
{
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
        const TreeData::Node node = convertItem(item, frame.parent);
        const XmlDocument::Id child = doc_.firstChild(item);
        if (child != XmlDocument::None)
            stack.push_back({child, node});
    }
}

TreeData::Node XmlTreeConversion::convertItem(XmlDocument::Id item, TreeData::Node parent)
{
    t_.clear();
    code_ = 0;
    bool gives = true;
    switch (mode_) {
    case ConversionMode::DateFirst: gives = dateFirstItemText(doc_, item, filter_, t_, code_); break;
    case ConversionMode::CurrencyFirst: gives = currencyFirstText(item); break;
    case ConversionMode::Plain: return plainNode(item, parent);
    }
    if (!gives)
        return parent;
    const TreeData::Node node = tree_.addNode(parent, trimmed(t_));
    // The text begins with the currency's code (trimmed like the text): the node can name it.
    if (code_ > 0)
        tree_.setCurrencyCodeLength(node, code_);
    return node;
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
            if (!buffer.empty())
                appendDecimalComma(buffer, value);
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

bool XmlTreeConversion::currencyFirstText(XmlDocument::Id item)
{
    const std::string_view element = doc_.name(item);
    const int n = doc_.attributeCount(item);
    if (is(element, "Series")) {
        for (int i = 0; i < n; ++i)
            if (is(doc_.attributeName(item, i), "CURRENCY")) {
                t_.assign(doc_.attributeValue(item, i));
                code_ = trimmed(t_).size();
            }
    } else if (is(element, "Obs")) {
        for (int i = 0; i < n; ++i) {
            const std::string_view name = doc_.attributeName(item, i);
            if (is(name, "TIME_PERIOD")) {
                t_.assign(doc_.attributeValue(item, i));
            } else if (is(name, "OBS_VALUE") && !t_.empty()) {
                t_.append(" = ");
                appendDecimalComma(t_, doc_.attributeValue(item, i));
            }
        }
    }
    return !t_.empty();
}

TreeData::Node XmlTreeConversion::plainNode(XmlDocument::Id item, TreeData::Node parent)
{
    // The parts go to the tree as they are: a text of many megabytes is copied once.
    const std::string_view value = doc_.value(item);
    t_.clear();
    const int n = doc_.attributeCount(item);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            t_.push_back(' ');
        t_.append(doc_.attributeName(item, i));
        t_.append("=\"");
        t_.append(doc_.attributeValue(item, i));
        t_.push_back('"');
    }
    return tree_.addNode(
        parent, {doc_.name(item), value.empty() ? std::string_view() : "=", value, " (", trimmed(t_), ")"});
}

} // namespace kvo::retrieval
