/*
 * Keeps one opener pointer for the whole process, empty until the rates code registers itself. An
 * opening that finds no opener first loads the module, and once one is set each opening calls it
 * with the caller's pivot, description and parent.
 */
#include "app/rates_window_loader.h"

#include "app/program_modules.h"
#include "app/retrieval/rates_table.h"
#include "platform/ui/desktop_services.h"

namespace kvo::app {

namespace {

RatesWindowOpener& registeredOpener()
{
    static RatesWindowOpener opener = nullptr;
    return opener;
}

bool ratesModuleRegistered()
{
    return registeredOpener() != nullptr;
}

} // namespace

void setRatesWindowOpener(RatesWindowOpener opener)
{
    registeredOpener() = opener;
}

QWidget* openRatesWindowOnDemand(const RatesPivot& pivotInto, const QString& description, QWidget* parent)
{
    if (!registeredOpener()) {
        // The module's code registers the opener as it loads.
        const QString error =
            loadProgramModule(QStringLiteral(KVO_RATES_MODULE_FILE), &ratesModuleRegistered);
        // Checked again after loading, because loading alone does not guarantee that the module
        // registered an opener.
        if (!registeredOpener()) {
            ui::desktop().error(QStringLiteral("No se puede abrir la tabla y el gráfico: ") + error, parent);
            return nullptr;
        }
    }
    return registeredOpener()(pivotInto, description, parent);
}

} // namespace kvo::app
