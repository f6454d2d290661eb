// A compact text form of the reader's element model, so one string states a whole expected document.
#pragma once

#include "platform/xml/xml_document.h"

#include <string>

namespace kvo::test {

// name[attr=value,...]="value"{children} for elements; #text"..", #comment"..", #cdata"..";
// ?target[pseudo=attrs] for processing instructions.
inline void describeItem(const xml::XmlDocument& d, xml::XmlDocument::Id id, std::string& out)
{
    using xml::ItemKind;
    // The kind prefix comes first and elements get none, so an element reads as its bare name,
    // e.g. a{#text"x"}.
    switch (d.kind(id)) {
    case ItemKind::Text: out += "#text"; break;
    case ItemKind::Comment: out += "#comment"; break;
    case ItemKind::CData: out += "#cdata"; break;
    case ItemKind::ProcessingInstruction: out += "?"; break;
    case ItemKind::Element: break;
    }
    out += d.name(id);
    // Attributes follow in stored order, comma-separated with no spaces: two attributes read as
    // [b=1,c=2].
    if (d.attributeCount(id) > 0) {
        out += '[';
        for (int i = 0; i < d.attributeCount(id); ++i) {
            if (i)
                out += ',';
            out += d.attributeName(id, i);
            out += '=';
            out += d.attributeValue(id, i);
        }
        out += ']';
    }
    // An empty value is left out, so no text and empty text describe the same.
    if (!d.value(id).empty()) {
        out += '"';
        out += d.value(id);
        out += '"';
    }
    if (d.firstChild(id) != xml::XmlDocument::None) {
        out += '{';
        // Children recurse in sibling order; comparing with firstChild keeps the ';' separator off
        // the first one.
        for (auto c = d.firstChild(id); c != xml::XmlDocument::None; c = d.nextSibling(c)) {
            if (c != d.firstChild(id))
                out += ';';
            describeItem(d, c, out);
        }
        out += '}';
    }
}

inline std::string describe(const xml::XmlDocument& d)
{
    std::string out;
    // A document without a root describes as an empty string.
    if (d.root() != xml::XmlDocument::None)
        describeItem(d, d.root(), out);
    return out;
}

} // namespace kvo::test
