#include "app/kvo_application.h"

#include "platform/ui/desktop_services.h"

#include <QLibraryInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <exception>

namespace kvo::app {

QString unhandledErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!text.isEmpty())
            return text;
    } catch (...) {
    }
    return QStringLiteral("Error inesperado");
}

bool deliverGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (...) {
        ui::desktop().error(unhandledErrorText(std::current_exception()), QApplication::activeWindow());
        return false;
    }
}

KvoApplication::KvoApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool KvoApplication::setUp(QApplication& app)
{
    // The title is the application's name; the display name (which message boxes read) falls back to
    // it. Setting the display name itself would make X11 and Wayland append it to the main window's
    // caption ("... (1.0.3.0) — Peltrix Kvo: ...").
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    // What the program remembers between runs it keeps in its own file (see remembered_settings.h),
    // the dialogs' folders included. Qt's file dialogs would also write their history and view to the
    // user's settings (QtProject.conf); settings made through Qt's default paths go to a folder that
    // lives for that run only.
    static QTemporaryDir runOnlySettings;
    if (runOnlySettings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, runOnlySettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, runOnlySettings.path());
    }
    return loadQtTranslation(app);
}

bool KvoApplication::loadQtTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool KvoApplication::notify(QObject* receiver, QEvent* event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

} // namespace kvo::app
