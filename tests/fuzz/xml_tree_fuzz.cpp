// The XML reader on any bytes, then the tree conversion of whatever it kept in all three modes, the
// date-first one with and without the currency filter.
#include "fuzz_support.h"

#include "app/retrieval/xml_tree_conversion.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_text.h"

#include <cstdlib>

using kvo::retrieval::ConversionMode;
using kvo::retrieval::ConversionOptions;
using kvo::retrieval::TreeData;
using kvo::retrieval::XmlTreeConversion;
using kvo::xml::XmlDocument;

namespace {

void convert(const XmlDocument& doc, ConversionMode mode, bool filter)
{
    ConversionOptions options;
    options.mode = mode;
    options.filterChecked = filter;
    options.filterText = QStringLiteral("USD");
    TreeData tree;
    const TreeData::Node top = tree.addNode(TreeData::NoParent, "top");
    XmlTreeConversion(doc, tree, options).convert(doc.root(), top);
    tree.finish();
    if (tree.topLevelCount() != 1)
        std::abort(); // the conversion only ever adds under the node it is given
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvo::fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    XmlDocument doc;
    try {
        // Both roads of the fetch: the body's bytes, or its text already decoded.
        if (size % 2 == 0)
            doc.loadFromBytes(bytes);
        else
            doc.loadFromText(kvo::xml::decodeXmlBytes(bytes));
    } catch (const kvo::xml::XmlError&) {
        // What the reader kept before the fault is converted all the same.
    }
    convert(doc, ConversionMode::DateFirst, false);
    convert(doc, ConversionMode::DateFirst, true);
    convert(doc, ConversionMode::CurrencyFirst, false);
    convert(doc, ConversionMode::Plain, false);
    return 0;
}
