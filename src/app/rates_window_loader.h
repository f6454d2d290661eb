// Opens "Tabla y gráfico": the rates window and its chart live in a module of their own, loaded on the
// first opening, so that the program starts without Qt Charts and the OpenGL libraries it pulls in.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kvo::data {
class Dataset;
}

namespace kvo::retrieval {
struct RatesPivotResult;
} // namespace kvo::retrieval

namespace kvo::app {

// Puts a rates table into an empty dataset (see retrieval::pivotRates).
using RatesPivot = std::function<retrieval::RatesPivotResult(data::Dataset&)>;

// Opens the rates window of the table a pivot makes (see openRatesWindow in rates_window.h).
using RatesWindowOpener = QWidget* (*)(const RatesPivot& pivotInto, const QString& description,
                                       QWidget* parent);

// The rates window's code names its opener here when it is loaded or linked in.
void setRatesWindowOpener(RatesWindowOpener opener);

// The rates window for the table a pivot makes, shown; nullptr when the table holds no rates (after its
// message) or when the module cannot be loaded (after a message saying so).
QWidget* openRatesWindowOnDemand(const RatesPivot& pivotInto, const QString& description, QWidget* parent);

} // namespace kvo::app
