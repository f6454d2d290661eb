/*
 * Keeps the installed DesktopServices in a function-local pointer, falling back to one Qt
 * implementation built on first use.
 */
#include "platform/ui/desktop_services.h"

#include "platform/ui/qt_desktop_services.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace kvo::ui {

namespace {

DesktopServices*& current()
{
    static DesktopServices* services = nullptr;
    return services;
}

} // namespace

DesktopServices& desktop()
{
    if (DesktopServices* services = current())
        return *services;
    static QtDesktopServices qtServices;
    return qtServices;
}

void DesktopServices::chosen(FileDialog dialog, const QString& path)
{
    // A cancelled dialog's empty path keeps the folder. Otherwise, for example, /home/a/doc.txt
    // records /home/a.
    if (!path.isEmpty())
        setDialogFolder(dialog, QFileInfo(path).absolutePath());
}

ScopedDesktopServices::ScopedDesktopServices(DesktopServices& services) : previous_(current())
{
    // The previous pointer is restored on destruction, so nested installs must end in reverse
    // order.
    current() = &services;
}

ScopedDesktopServices::~ScopedDesktopServices()
{
    current() = previous_;
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

} // namespace kvo::ui
