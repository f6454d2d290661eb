/*
 * Loads a shared library with QLibrary from two fixed places relative to the program, then asks a
 * function given by the caller whether loading it registered what it should.
 * loadNetworkOnFirstFetch only hands loadNetworkModule to the HTTP layer as its loader, so the
 * network module is loaded when that layer calls it.
 */
#include "app/program_modules.h"

#include "platform/net/http_transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kvo::app {

QString loadProgramModule(const QString& fileName, bool (*registered)())
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString installed = QStringLiteral(KVO_MODULES_INSTALLED "/") + fileName;
    const QStringList candidates = {programFolder.filePath(fileName),
                                    QDir::cleanPath(programFolder.filePath(installed))};
    QString error;
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        // Never unloaded: what it made and its code stay for the run.
        QLibrary module(candidate);
        if (module.load() && registered())
            return {};
        // The first file that loads and registers returns at once; otherwise the last error seen
        // is reported.
        error = module.errorString();
    }
    if (error.isEmpty())
        error = QStringLiteral("no se encuentra %1").arg(candidates.last());
    return error;
}

namespace {

QString loadNetworkModule()
{
    return loadProgramModule(QStringLiteral(KVO_NETWORK_MODULE_FILE), [] { return net::hasHttpTransport(); });
}

} // namespace

void loadNetworkOnFirstFetch()
{
    net::setHttpTransportLoader(&loadNetworkModule);
}

} // namespace kvo::app
