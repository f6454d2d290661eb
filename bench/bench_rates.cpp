// `kvo-bench rates FILE --mode CODE [--filter CUR]`: from the converted document to the shown rates window
// (the table and the chart painted once, as first seen), a chart switch to other currencies, and what the
// window adds to memory; beside them, the tree's own load and conversion of the same file in the same run.
// With
// --filter the tree is converted for that currency alone, as the consult page does with its currency
// filter on, and the rates window's pivot then reads every currency straight from the document, as the
// program does (TRetrieval::pivotUnfilteredRates).
#include "app/rates_window.h"
#include "bench_clock.h"
#include "tree_pipeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace kvo;

namespace {

double elapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Wall time and the process's CPU time (every thread: the chart may paint on others) of one step: on
// a machine shared with other work the CPU time tells the step's own cost apart from the waiting for a
// processor that wall time includes.
using bench::cpuMs;

// Pages the process touched for the first time so far: on a virtual machine each costs microseconds
// of processor time, a large share of a step that fills fresh memory.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Step {
    Step() { wall.start(); }
    long faultsStart = minorFaults();
    long faults() const { return minorFaults() - faultsStart; }
    QElapsedTimer wall;
    double cpuStart = cpuMs();
    double wallMs() const { return elapsedMs(wall); }
    double cpuUsedMs() const { return cpuMs() - cpuStart; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double most(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident memory now (not the peak).
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    return static_cast<double>(parts[1].toLongLong()) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Counts the paint events a widget receives.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int benchRates(int argc, char** argv)
{
    const auto args = bench::parseTreeArgs(argc, argv, false);
    if (!args || args->mode.isEmpty()) {
        std::fprintf(stderr, "uso: kvo-bench rates FICHERO --mode CODIGO [--filter MONEDA] [--local]\n");
        return 2;
    }
    // The window's column preferences go to a folder of this run, not to the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    int qargc = 1;
    char name[] = "kvo-bench";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    // A downloaded body, or with --local the program's read of a local file: where the freed input was
    // decides which memory the pivot and the window find already faulted in.
    std::optional<memory::LargeBuffer> room;
    QByteArray bytes;
    if (args->local) {
        room = bench::readWholeFileToRoom(args->file);
        if (!room)
            return 1;
        bytes = QByteArray::fromRawData(room->data(), static_cast<qsizetype>(room->size()));
    } else {
        std::optional<QByteArray> contents = bench::readWholeFile(args->file);
        if (!contents)
            return 1;
        bytes = std::move(*contents);
    }

    // The rates window opens from a shown tree: the program's window, its fonts and its style exist
    // before, as in `kvo-bench tree`.
    retrieval::TreeModel model;
    QTreeView view;
    bench::showTreeView(view, model);

    // The tree's road on the same file, as the fetch command runs it: load, then convert and show
    // (kvo-bench tree's load_ms and tree_ms).
    xml::XmlDocument doc;
    Step load;
    try {
        doc.loadFromBytes(bytes);
    } catch (const xml::XmlError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    const double loadMs = load.wallMs(), loadCpu = load.cpuUsedMs();
    bytes = QByteArray();
    room.reset();
    Step convert;
    view.setUpdatesEnabled(false);
    model.setTree(bench::buildTree(doc, *args));
    view.setUpdatesEnabled(true);
    view.repaint();
    QApplication::processEvents();
    const double convertMs = convert.wallMs(), convertCpu = convert.cpuUsedMs();
    const retrieval::TreeData& tree = model.tree();
    const retrieval::ConversionMode mode = retrieval::conversionModeFor(args->mode, args->noProcesado);

    QApplication::processEvents();
    const double residentBefore = residentMb();

    // The pivot into the table: from the converted tree, or with the filter on from the document itself.
    Step pivotStep;
    auto rates = std::make_unique<data::Dataset>();
    const bool filtered =
        args->filter && !args->filterText.isEmpty() && mode == retrieval::ConversionMode::DateFirst;
    const retrieval::RatesPivotResult pivot =
        filtered ? retrieval::pivotDateFirstRates(doc, *rates) : retrieval::pivotRates(tree, mode, *rates);
    const double pivotMs = pivotStep.wallMs(), pivotCpu = pivotStep.cpuUsedMs();
    const long pivotFaults = pivotStep.faults();
    if (pivot.rows == 0) {
        std::fprintf(stderr, "El documento no tiene cambios que mostrar en una tabla (modo %s).\n",
                     args->mode.toUtf8().constData());
        return 1;
    }

    // The window shown: the event queue emptied (layouts, and the paint the platform asks for on
    // showing), then, when that did not paint the grid and the chart, the window painted: each is
    // painted once, as the user first sees it.
    Step show;
    auto* window = new app::TfTablaGrafico(std::move(rates), pivot, QStringLiteral("bench"));
    PaintWatch gridPaints(window->cdsgCambios->viewport());
    PaintWatch chartPaints(window->chCambios->viewport());
    window->show();
    QApplication::processEvents();
    if (gridPaints.count == 0 || chartPaints.count == 0)
        window->repaint();
    const double showMs = show.wallMs(), showCpu = show.cpuUsedMs();
    const long showFaults = show.faults();
    if (gridPaints.count == 0 || chartPaints.count == 0) {
        std::fprintf(stderr, "La ventana no se ha pintado.\n");
        return 1;
    }
    const double residentShown = residentMb();

    // Chart switches: the cell cursor moved to each other currency column in turn, the chart repainted.
    std::vector<double> switches, switchesCpu;
    const int columns = window->cdsgCambios->Columns().Count();
    for (int i = 1; i < columns && switches.size() < 40; ++i) {
        const int target = columns - i; // from the last currency back, so each step changes the chart
        if (window->cdsgCambios->Columns()[target]->Field() == window->chartField())
            continue;
        Step step;
        window->cdsgCambios->setSelectedIndex(target);
        window->updateChart();
        window->chCambios->viewport()->repaint();
        switches.push_back(step.wallMs());
        switchesCpu.push_back(step.cpuUsedMs());
    }

    std::printf("rows=%d\ncurrencies=%d\nfiltered=%s\n", pivot.rows, pivot.currencies,
                args->filter ? args->filterText.toUtf8().constData() : "-");
    std::printf("tree_load_ms=%.1f\ntree_convert_ms=%.1f\npivot_ms=%.1f\nshow_ms=%.1f\n", loadMs, convertMs,
                pivotMs, showMs);
    std::printf("chart_switch_ms=%.1f\nchart_switch_max_ms=%.1f\nchart_switches=%zu\n", median(switches),
                most(switches), switches.size());
    std::printf("tree_load_cpu_ms=%.1f\ntree_convert_cpu_ms=%.1f\npivot_cpu_ms=%.1f\nshow_cpu_ms=%.1f\n"
                "chart_switch_cpu_ms=%.1f\nchart_switch_max_cpu_ms=%.1f\n",
                loadCpu, convertCpu, pivotCpu, showCpu, median(switchesCpu), most(switchesCpu));
    std::printf("pivot_page_faults=%ld\nshow_page_faults=%ld\n", pivotFaults, showFaults);
    std::printf("window_mb=%.1f\npeak_mb=%.1f\n", residentShown - residentBefore, peakMb());
    // Opening the window (pivot and show) against the tree's load and conversion, in processor time.
    std::printf("open_vs_tree_cpu=%.3f\n", (pivotCpu + showCpu) / (loadCpu + convertCpu));
    delete window;
    return 0;
}
