// Turns the reader's elements into tree nodes: dates with their rates ("DMC"), currencies with
// their observations ("MDC"), or every item with its text and attributes.
#pragma once

#include "app/retrieval/tree_model.h"
#include "platform/xml/xml_document.h"

#include <QString>
#include <string>
#include <string_view>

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
// The tree's conversion and the rates table read straight from a document share this rule.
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
    bool currencyFirstText(xml::XmlDocument::Id item);
    TreeData::Node plainNode(xml::XmlDocument::Id item, TreeData::Node parent);

    const xml::XmlDocument& doc_;
    TreeData& tree_;
    ConversionMode mode_;
    std::string filter_;   // the currency filter's text when it is on (empty: no filter)
    std::string t_;        // the node text being built, reused from item to item
    std::size_t code_ = 0; // the length of the currency code at the start of t_, 0 when none
};

} // namespace kvo::retrieval
