// Opens "Tabla y gráfico": the rates window and its chart live in a module of their own, loaded on the
// first opening, so that the program starts without Qt Charts and the OpenGL libraries it pulls in.
#pragma once

#include <QString>

class QWidget;

namespace kvo::retrieval {
class TreeData;
enum class ConversionMode;
} // namespace kvo::retrieval

namespace kvo::app {

// Opens the rates window of a converted tree (see openRatesWindow in rates_window.h).
using RatesWindowOpener = QWidget* (*)(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                                       const QString& description, QWidget* parent);

// The rates window's code names its opener here when it is loaded or linked in.
void setRatesWindowOpener(RatesWindowOpener opener);

// The rates window for the tree, shown; nullptr when the tree holds no rates (after its message) or when
// the module cannot be loaded (after a message saying so).
QWidget* openRatesWindowOnDemand(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                                 const QString& description, QWidget* parent);

} // namespace kvo::app
