// The start-up figure of the bench tools: with KVO_STARTUP_PROBE set, the program prints the wall
// clock, the CPU time it has used and its peak memory when its main window has been painted for the
// first time, then ends. With KVO_STARTUP_PROBE=settled it does so once the work that first paint left
// queued has run too (the main window builds its hidden consult page then). With KVO_STARTUP_SMAPS
// naming a file, the process's memory map (/proc/self/smaps) at that moment is copied there, for telling
// which libraries, fonts and heap make the figure.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace kvo::app {

class StartupProbe : public QObject {
public:
    // Watches the window when the variable is set; otherwise does nothing.
    static void attachIfAsked(QWidget& window)
    {
        if (qEnvironmentVariableIsSet("KVO_STARTUP_PROBE"))
            window.installEventFilter(new StartupProbe(&window, qEnvironmentVariable("KVO_STARTUP_PROBE") ==
                                                                    QLatin1String("settled")));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Once this turn of the loop ends, the children have painted too; one turn later, what the
            // paint queued has run.
            if (settled_)
                QTimer::singleShot(0, watched,
                                   [watched] { QTimer::singleShot(0, watched, [] { report(); }); });
            else
                QTimer::singleShot(0, watched, [] { report(); });
        }
        return false;
    }

private:
    StartupProbe(QObject* parent, bool settled) : QObject(parent), settled_(settled) {}

    static void report()
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Every thread's, so a busy machine's waits do not count.
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        QFile status(QStringLiteral("/proc/self/status"));
        QByteArray peak = "0";
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = line.mid(6).trimmed().split(' ').value(0);
        }
        const QString smaps = qEnvironmentVariable("KVO_STARTUP_SMAPS");
        if (!smaps.isEmpty()) {
            QFile from(QStringLiteral("/proc/self/smaps"));
            QFile to(smaps);
            if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate))
                to.write(from.readAll());
        }
        std::printf("first_paint_ns=%lld\ncpu_ms=%.2f\npeak_kb=%s\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6,
                    peak.constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bool settled_;
    bool done_ = false;
};

} // namespace kvo::app
