// Names the rates window's opener to the main window as soon as this code is loaded (the module) or
// starts (a program that links it in).
#include "app/rates_window.h"
#include "app/rates_window_loader.h"

namespace kvo::app {

namespace {

QWidget* openLinkedRatesWindow(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                               const QString& description, QWidget* parent)
{
    return openRatesWindow(tree, mode, description, parent);
}

[[maybe_unused]] const bool registered = (setRatesWindowOpener(&openLinkedRatesWindow), true);

} // namespace

} // namespace kvo::app
