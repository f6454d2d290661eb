#include "app/rates_window_loader.h"

#include "app/retrieval/rates_table.h"
#include "platform/ui/desktop_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kvo::app {

namespace {

RatesWindowOpener& registeredOpener()
{
    static RatesWindowOpener opener = nullptr;
    return opener;
}

// Loads the module from beside the program (a build folder) or from the program's library folder (an
// installation), never from the library search path: only the copy that came with this program runs.
// Its code registers the opener as it loads. The empty text when it loaded, else why not.
QString loadRatesModule()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString installed = QStringLiteral(KVO_RATES_MODULE_INSTALLED "/" KVO_RATES_MODULE_FILE);
    const QStringList candidates = {programFolder.filePath(QStringLiteral(KVO_RATES_MODULE_FILE)),
                                    QDir::cleanPath(programFolder.filePath(installed))};
    QString error;
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        // Never unloaded: its windows and their code stay for the run.
        QLibrary module(candidate);
        if (module.load() && registeredOpener())
            return {};
        error = module.errorString();
    }
    if (error.isEmpty())
        error = QStringLiteral("no se encuentra %1").arg(candidates.last());
    return error;
}

} // namespace

void setRatesWindowOpener(RatesWindowOpener opener)
{
    registeredOpener() = opener;
}

QWidget* openRatesWindowOnDemand(const RatesPivot& pivotInto, const QString& description, QWidget* parent)
{
    if (!registeredOpener()) {
        const QString error = loadRatesModule();
        if (!registeredOpener()) {
            ui::desktop().error(QStringLiteral("No se puede abrir la tabla y el gráfico: ") + error, parent);
            return nullptr;
        }
    }
    return registeredOpener()(pivotInto, description, parent);
}

} // namespace kvo::app
