// The application object: the general error handler and Qt's own texts in Spanish.
#pragma once

#include <QApplication>
#include <functional>

namespace kvo::app {

inline constexpr const char* kApplicationTitle = "Peltrix Kvo: Consulta de datos en Internet";

// Runs one delivery of an event. An error that escapes it (an exception out of a command's slot or an
// event handler) is shown in one modal error box with its own message, and false is returned: the
// program goes back to its message loop instead of ending.
bool deliverGuarded(const std::function<bool()>& deliver);

// The text shown for an error that escaped a command.
QString unhandledErrorText(std::exception_ptr error);

class KvoApplication : public QApplication {
    Q_OBJECT
public:
    KvoApplication(int& argc, char** argv);

    // Sets the title (which every message box shows) and loads Qt's Spanish translation of its own dialogs
    // and buttons; false when the translation is not installed (the program still runs, with Qt's English
    // texts).
    static bool setUp(QApplication& app);
    // Qt's Spanish translation of its own texts alone (the command line's help needs it before the
    // application object is a QApplication); false when it is not installed.
    static bool loadQtTranslation(QCoreApplication& app);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kvo::app
