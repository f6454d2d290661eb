#include "platform/ui/desktop_services.h"

#include "platform/ui/qt_desktop_services.h"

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

ScopedDesktopServices::ScopedDesktopServices(DesktopServices& services) : previous_(current())
{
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
