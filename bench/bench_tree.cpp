// `kvo-bench tree FILE [--mode CODE] [--expand] [--charset NAME]`: from a document's bytes in memory to a
// shown tree, timed inside the process, with the peak memory of the whole process. With --charset the
// bytes are first decoded as the text of an answer that declares that charset, as the fetch does.
#include "tree_pipeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace kvo;

namespace {

double elapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

rusage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

long peakKiB()
{
    return usageNow().ru_maxrss;
}

// The processor time of the whole process (all its threads) so far: the figure to compare on a machine
// busy with other work, where wall-clock time also counts the waits for a core.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The first touches of memory pages so far: each stops the process for the kernel, on a virtual
// machine for far longer than the work on the page, so they are counted apart.
long pageFaults()
{
    const rusage usage = usageNow();
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace

int benchTree(int argc, char** argv)
{
    const auto args = bench::parseTreeArgs(argc, argv, true);
    if (!args) {
        std::fprintf(stderr, "uso: kvo-bench tree FICHERO [--mode CODIGO] [--expand] [--charset NOMBRE]\n");
        return 2;
    }
    int qargc = 1;
    char name[] = "kvo-bench";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    std::optional<memory::LargeBuffer> contents = bench::readWholeFileToRoom(args->file);
    if (!contents)
        return 1;
    QByteArray bytes = QByteArray::fromRawData(contents->data(), static_cast<qsizetype>(contents->size()));

    // The window exists before the command runs, as in the program.
    retrieval::TreeModel model;
    QTreeView view;
    bench::showTreeView(view, model);

    xml::XmlDocument doc;
    const long faultsBefore = pageFaults();
    const double cpuBefore = processCpuMs();
    QElapsedTimer t;
    t.start();
    int status = 0;
    try {
        if (args->charset.isEmpty()) {
            doc.loadFromBytes(bytes);
        } else if (!doc.loadFromDeclaredCharset(bytes, args->charset)) {
            std::fprintf(stderr, "El documento no es texto válido en %s\n", args->charset.constData());
            return 1;
        }
    } catch (const xml::XmlError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        status = 1;
    }
    const double loadMs = elapsedMs(t);
    const long loadFaults = pageFaults() - faultsBefore;
    const double loadPeakMb = static_cast<double>(peakKiB()) / 1024.0;
    // The program drops a downloaded body once the reader holds the document; so does this.
    bytes = QByteArray();
    contents.reset();

    t.restart();
    view.setUpdatesEnabled(false);
    retrieval::TreeData tree = bench::buildTree(doc, *args);
    const std::size_t nodes = tree.size();
    model.setTree(std::move(tree));
    view.setUpdatesEnabled(true);
    view.repaint();
    QApplication::processEvents();
    const double treeMs = elapsedMs(t);
    const long treeFaults = pageFaults() - faultsBefore - loadFaults;
    const double cpuMs = processCpuMs() - cpuBefore;

    double expandMs = 0;
    if (args->expand) {
        t.restart();
        retrieval::expandWholeTree(view, model);
        view.repaint();
        QApplication::processEvents();
        expandMs = elapsedMs(t);
    }

    // load_tree_ms is the figure the user waits for: the document read and its tree shown.
    std::printf("nodes=%zu\nload_ms=%.1f\ntree_ms=%.1f\nload_tree_ms=%.1f\nexpand_ms=%.1f\npeak_mb=%.1f\n"
                "load_faults=%ld\ntree_faults=%ld\nload_peak_mb=%.1f\nload_tree_cpu_ms=%.1f\n",
                nodes, loadMs, treeMs, loadMs + treeMs, expandMs, static_cast<double>(peakKiB()) / 1024.0,
                loadFaults, treeFaults, loadPeakMb, cpuMs);
    return status;
}
