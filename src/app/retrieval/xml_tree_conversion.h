// Turns the reader's elements into tree nodes: dates with their rates ("DMC"), currencies with
// their observations ("MDC"), or every item with its text and attributes.
#pragma once

#include "app/retrieval/tree_model.h"
#include "platform/xml/xml_document.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::retrieval {

enum class ConversionMode { DateFirst, CurrencyFirst, Plain };

// The mode for a row's processing code; "No procesado" always means the plain mode.
ConversionMode conversionModeFor(const QString& processingCode, bool noProcesado);

struct ConversionOptions {
    ConversionMode mode = ConversionMode::Plain;
    // The currency filter of the date-first mode: on only when checked and its text is not empty.
    bool filterChecked = false;
    QString filterText;
};

// Builds in buffer the text an item gives in the date-first mode: "CODE = rate" for a rate (only of the
// filter's currency when a filter is given), the day for a date; false, with the buffer empty, when the
// item gives no node. codeLength is the length of the currency code the text begins with, 0 when none.
// The rates table read straight from a document uses it; the tree's conversion writes the same texts in
// place, faster (the rates table's tests hold the two equal on real documents).
bool dateFirstItemText(const xml::XmlDocument& doc, xml::XmlDocument::Id item, std::string_view filter,
                       std::string& buffer, std::size_t& codeLength);
// The text of the node made of a built text: without the blanks and control characters around it.
std::string_view nodeText(std::string_view built);

// Converts an element and its whole subtree under parent. Elements that give no text give no node:
// their descendants hang under the nearest ancestor that gave one. Works without recursion, so any
// depth the reader accepts converts. An absent element (None) adds nothing.
class XmlTreeConversion {
public:
    XmlTreeConversion(const xml::XmlDocument& document, TreeData& tree, const ConversionOptions& options);

    void convert(xml::XmlDocument::Id element, TreeData::Node parent);

private:
    // The node for one item under parent, or parent itself when the item gives none.
    TreeData::Node convertItem(xml::XmlDocument::Id item, TreeData::Node parent);
    bool dateFirstText(xml::XmlDocument::Id item);
    bool currencyFirstText(xml::XmlDocument::Id item);
    TreeData::Node plainNode(xml::XmlDocument::Id item, TreeData::Node parent);
    // The node text is written straight into t_, which only ever grows: len_ bytes of it are the text.
    // A std::string appended to would check and move its terminator for every small piece.
    char* room(std::size_t bytes);
    void grow(std::size_t bytes);
    void put(std::string_view part);
    void putDecimalComma(std::string_view value);
    // The item's attributes as name="value", one space apart.
    void putAttributes(xml::XmlDocument::Id item);
    std::string_view text() const { return {t_.data(), len_}; }

    // What a name means to the special modes, one byte a name number of the document: names are
    // sorted once here rather than compared on every item.
    enum class Role : std::uint8_t { None, Currency, Rate, Time, Series, SeriesCurrency, Obs, Period, Value };
    Role role(std::uint32_t nameId) const { return roles_[nameId]; }

    const xml::XmlDocument& doc_;
    TreeData& tree_;
    std::vector<Role> roles_;
    ConversionMode mode_;
    bool filtering_;
    std::string filter_;
    std::string t_;        // room for the node text being built, reused from item to item
    std::size_t len_ = 0;  // the length of the text in t_
    std::size_t code_ = 0; // the length of the currency code at the start of t_, 0 when none
};

} // namespace kvo::retrieval
