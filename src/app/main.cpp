// Program start: the command line, the application object with its title and general error handler,
// the main window (showing the file the command line named, if any) and the message loop.
#include "app/command_line.h"
#include "app/consulta_net.h"
#include "app/kvo_application.h"
#include "app/program_modules.h"
#include "app/startup_probe.h"
#include "app/version.h"
#include "platform/memory/heap_reuse.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    kvo::memory::keepFreedMemoryForReuse();
    using kvo::app::CommandLine;
    CommandLine commandLine;
    {
        // Read before the window system is reached, so that --help, --version and a wrong option
        // answer on a terminal without a display. Qt's own options stay in argv for QApplication.
        QCoreApplication reading(argc, argv);
        kvo::app::KvoApplication::loadQtTranslation(reading);
        commandLine = kvo::app::readCommandLine(QCoreApplication::arguments());
    }
    switch (commandLine.outcome) {
    case CommandLine::Outcome::Answered:
        std::fputs(commandLine.text.toUtf8().constData(), stdout);
        return commandLine.exitStatus();
    case CommandLine::Outcome::Refused:
        std::fprintf(stderr, "%s\n", commandLine.text.toUtf8().constData());
        return commandLine.exitStatus();
    case CommandLine::Outcome::Start: break;
    }

    kvo::app::loadNetworkOnFirstFetch();
    kvo::app::KvoApplication app(argc, argv);
    kvo::app::KvoApplication::setUp(app);
    // Wayland matches the window to its desktop entry (and so to its icon) by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kvo::app::kDesktopId));
    // A file to show needs the consult page at once; otherwise the about page is painted first.
    using ConsultPage = kvo::app::TfConsultaNet::ConsultPage;
    kvo::app::TfConsultaNet fConsultaNet(nullptr, commandLine.file.isEmpty() ? ConsultPage::AfterFirstPaint
                                                                             : ConsultPage::Now);
    kvo::app::StartupProbe::attachIfAsked(fConsultaNet);
    fConsultaNet.show();
    if (!commandLine.file.isEmpty()) {
        // Once the loop runs, so the window is on screen before any message about the file.
        QTimer::singleShot(0, &fConsultaNet,
                           [&] { kvo::app::showFileAtStart(fConsultaNet, commandLine.file); });
    }
    return kvo::app::KvoApplication::exec();
}
