// Reading a document's shape from its elements.
#include "app/retrieval/document_shape.h"

#include <string>
#include <string_view>

namespace kvo::retrieval {

namespace {

using xml::XmlDocument;

// Scans the attributes in order and stops at the first with that name. `value` is written only on
// a match and is left as it was when there is none.
bool hasAttribute(const XmlDocument& doc, XmlDocument::Id id, std::string_view name,
                  std::string_view* value = nullptr)
{
    const int n = doc.attributeCount(id);
    for (int i = 0; i < n; ++i)
        if (doc.attributeName(id, i) == name) {
            if (value)
                *value = doc.attributeValue(id, i);
            return true;
        }
    return false;
}

// Calls visit for every element until it returns true; true when one did.
template <typename Visit> bool anyElement(const XmlDocument& doc, Visit visit)
{
    // Ids run from 0 to itemCount, so elements are visited in id order; items of other kinds are
    // passed over.
    const auto count = static_cast<XmlDocument::Id>(doc.itemCount());
    for (XmlDocument::Id id = 0; id < count; ++id)
        if (doc.kind(id) == xml::ItemKind::Element && visit(id))
            return true;
    return false;
}

} // namespace

DocumentShape shapeOf(const XmlDocument& doc)
{
    // The flags gather across elements, so the time and the currency with its rate may come from
    // different Cube elements, such as a dated Cube and a child Cube currency="USD" rate="1.08".
    bool day = false, rate = false, series = false, obs = false;
    anyElement(doc, [&](XmlDocument::Id id) {
        const std::string_view name = doc.name(id);
        if (name == "Cube") {
            day = day || hasAttribute(doc, id, "time");
            rate = rate || (hasAttribute(doc, id, "currency") && hasAttribute(doc, id, "rate"));
        } else if (name == "Series") {
            series = series || hasAttribute(doc, id, "CURRENCY");
        } else if (name == "Obs") {
            obs = true;
        }
        // The walk stops once either shape is complete, so the other shape counts only if it was
        // already complete by then.
        return (day && rate) || (series && obs);
    });
    return {day && rate, series && obs};
}

DocumentShape shapeOfStart(const QByteArray& firstBytes)
{
    XmlDocument doc;
    try {
        doc.loadFromBytes(firstBytes);
    } catch (const xml::XmlError&) {
        // A cut document ends in an error; what was read before the cut is kept and tells the shape.
    }
    return shapeOf(doc);
}

bool hasDateFirstRates(const XmlDocument& doc, const QString& currency)
{
    // An empty currency accepts any code. Any element with both attributes counts, not only Cube.
    const std::string wanted = currency.toStdString();
    return anyElement(doc, [&](XmlDocument::Id id) {
        std::string_view code;
        return hasAttribute(doc, id, "currency", &code) && hasAttribute(doc, id, "rate") &&
               (wanted.empty() || code == wanted);
    });
}

bool hasCurrencyFirstRates(const XmlDocument& doc)
{
    // Only an Obs element carrying OBS_VALUE counts; no Series around it is needed.
    return anyElement(
        doc, [&](XmlDocument::Id id) { return doc.name(id) == "Obs" && hasAttribute(doc, id, "OBS_VALUE"); });
}

} // namespace kvo::retrieval
