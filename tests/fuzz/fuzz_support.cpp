// The shared application object of the fuzz entry points.
#include "fuzz_support.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>

namespace kvo::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kvo-fuzz";
    static char* argv[] = {name, nullptr};
    // Lives for the whole process: libFuzzer never returns to main.
    static auto* app = new QApplication(argc, argv);
    (void)app;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

DeliverPostedEvents::~DeliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kvo::fuzz
