// The exchange rates of a converted document as a table: one row per date, one column per currency.
// The table is read from the tree the conversion built, or from the document by the conversion's own
// rule for each item, so its dates, currencies and rates are exactly those that tree shows.
#pragma once

#include "app/retrieval/tree_model.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "platform/data/dataset.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace kvo::retrieval {

// The name of the date field of a rates table.
inline const QString kRatesDateField = QStringLiteral("FECHA");

// The fewest decimals a rate is shown with.
inline constexpr int kMinRateDecimals = 4;

// The records holding a currency's largest and smallest rate: the widest texts its column shows are
// theirs (all its rates have the same decimals).
struct RateExtremes {
    const data::Field* field = nullptr;
    data::Bookmark largest;
    data::Bookmark smallest;
};

struct RatesPivotResult {
    int rows = 0;
    int currencies = 0;
    // Nodes of the tree that are not in the table: neither a date nor a rate where one belongs, or a
    // rate of a code that differs from an earlier one only in letter case; and rates whose text is no
    // number (null in the table).
    int skippedNodes = 0;
    int unreadableRates = 0;
    // One per currency field with at least one rate, in field order.
    std::vector<RateExtremes> extremes;
};

// Fills an empty, closed dataset from a tree converted in the date-first mode (dates with
// "CODE = rate" nodes under them) or the currency-first mode (currencies with "date = rate" nodes
// under them): a date field FECHA and one float field per currency, named by its code, in the order
// the tree first names them. Date-first rows keep the tree's order; currency-first rows, gathered
// from every currency, are newest first. A rate the tree lacks is null. Each currency shows the most
// decimals its rates are written with, at least kMinRateDecimals. The dataset is left open and
// read-only. Any other mode fills nothing.
RatesPivotResult pivotRates(const TreeData& tree, ConversionMode mode, data::Dataset& target);

// The same table pivotRates makes of the document's date-first tree without the currency filter, read
// straight from the document: when the tree shown is filtered, the window needs every currency, and
// building the whole tree again only to read it costs more than the table itself.
RatesPivotResult pivotDateFirstRates(const xml::XmlDocument& doc, data::Dataset& target);

// The helpers the pivot reads the tree's texts with, public for their tests.
// A date as the tree writes it: a day, or the first day of a month, quarter, half-year or year
// (periodStart).
std::optional<QDate> rateDate(QStringView text);
// A currency code that can name a field: a letter, then letters, digits or '_', 32 at most.
bool isCurrencyCode(QStringView text);

} // namespace kvo::retrieval
