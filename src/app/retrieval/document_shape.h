// What kind of rates a document holds, read from its elements: the date-first shape of the euro
// reference rates (Cube time / currency / rate) and the currency-first shape of SDMX (Series
// CURRENCY with Obs), so a document can be opened the way it is written and a wrong guess be told.
#pragma once

#include "platform/xml/xml_document.h"

#include <QByteArray>
#include <QString>

namespace kvo::retrieval {

struct DocumentShape {
    bool dateFirst = false;     // a Cube with a time and a Cube with a currency and a rate
    bool currencyFirst = false; // a Series with a CURRENCY and an Obs
};

DocumentShape shapeOf(const xml::XmlDocument& document);

// The shape of the start of a document: the bytes may stop anywhere (what was read before the cut
// counts); bytes that are no XML give no shape.
DocumentShape shapeOfStart(const QByteArray& firstBytes);

// The most a document's shape is read from when it is opened from outside the program.
inline constexpr qint64 kShapeSniffBytes = 64 * 1024;

// The rates as the date-first conversion shows them: elements with both a currency and a rate; with a
// currency, only those of that currency.
bool hasDateFirstRates(const xml::XmlDocument& document, const QString& currency = {});
// The observations as the currency-first conversion shows them: Obs elements with a value.
bool hasCurrencyFirstRates(const xml::XmlDocument& document);

} // namespace kvo::retrieval
