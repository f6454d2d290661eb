// `kvo-bench grid-ops --rows N`: the grid's table tools over the records of `kvo-bench dataset`, shown in
// a TClientDataSetGrid of 1000 x 700 pixels. Prints, as name_ms=..., the search and calculations dialogs
// (bench_grid_dialogs.h), the export of the whole table to the clipboard, the named paste of that text
// into an empty table shown in a second grid (with the final post), a fill-down of the 3-letter code from
// the first record and the deletion of every record; then peak_rss_mb for the whole run. Each time
// includes the events the work left queued.
#include "bench_clock.h"
#include "bench_grid_dialogs.h"
#include "bench_rows.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

using namespace kvo;

namespace {

// Says every message on the standard error instead of waiting for a click.
class ConsoleDesktop final : public ui::DesktopServices {
public:
    void showMessage(ui::MessageKind, const QString& text, QWidget*) override
    {
        std::fprintf(stderr, "mensaje: %s\n", qPrintable(text));
        ++messages;
    }
    bool askYesNo(const QString&, QWidget*) override { return false; }
    std::optional<QString> openFileName(const QString&, QWidget*) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&, QWidget*, const ui::SaveSuggestion&) override { return std::nullopt; }
    bool openUrl(const QUrl&) override { return false; }
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
    int messages = 0;
};

void addFields(data::Dataset& ds)
{
    ds.setLocale(QLocale::c());
    ds.addField(QStringLiteral("ID"), data::ftInteger);
    ds.addField(QStringLiteral("TEXT"), data::ftString, 18);
    ds.addField(QStringLiteral("CODE"), data::ftString, 3);
    ds.addField(QStringLiteral("NUM"), data::ftInteger);
    ds.addField(QStringLiteral("VAL"), data::ftFloat);
}

void fill(data::Dataset& ds, qint64 rows)
{
    data::DisabledControls quiet(ds);
    bench::SplitMix64 rng{42};
    for (qint64 i = 1; i <= rows; ++i) {
        const bench::Row r = bench::makeRow(rng, i);
        ds.appendRecord(
            {r.id, QString::fromLatin1(r.text, 18), QString::fromLatin1(r.code, 3), r.num, r.val});
    }
    ds.first();
}

using kvo::bench::cpuMs;

// Prints name_ms (wall) and name_cpu_ms (processor time, the steadier figure on a busy machine).
void timed(const char* name, const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    work();
    QApplication::processEvents();
    std::printf("%s_ms=%.1f\n%s_cpu_ms=%.1f\n", name, double(t.nsecsElapsed()) / 1e6, name, cpuMs() - cpu);
    std::fflush(stdout);
}

double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void print(const char* name, double value)
{
    std::printf("%s=%.1f\n", name, value);
    std::fflush(stdout);
}

} // namespace

int benchGridOps(int argc, char** argv)
{
    qint64 rows = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "uso: kvo-bench grid-ops --rows N\n");
            return 2;
        }
    }
    if (rows <= 0 || rows > 50000000) {
        std::fprintf(stderr, "--rows debe estar entre 1 y 50000000\n");
        return 2;
    }
    QApplication app(argc, argv);
    ConsoleDesktop desktop;
    const ui::ScopedDesktopServices services(desktop);

    data::Dataset ds;
    addFields(ds);
    ds.open();
    fill(ds, rows);
    data::DataSource src(&ds);
    grid::TClientDataSetGrid g;
    g.resize(1000, 700);
    g.setDataSource(&src);
    g.show();
    QApplication::processEvents();
    std::printf("rows=%lld\n", static_cast<long long>(rows));

    // The search and calculations dialogs first: they change no record.
    benchGridDialogs(g, ds.fieldByName(QStringLiteral("TEXT")), ds.fieldByName(QStringLiteral("VAL")));

    QClipboard* clipboard = QGuiApplication::clipboard();
    qsizetype copiedChars = 0;
    // Until the clipboard holds the text; reading it back is the reader's work (the paste below).
    timed("copy", [&] { g.CopyDataSetToClipBoard(); });
    copiedChars = clipboard->text().size();
    std::printf("copy_chars=%lld\n", static_cast<long long>(copiedChars));

    data::Dataset target;
    addFields(target);
    target.open();
    data::DataSource targetSrc(&target);
    grid::TClientDataSetGrid second;
    second.resize(1000, 700);
    second.setDataSource(&targetSrc);
    second.show();
    QApplication::processEvents();
    timed("paste", [&] {
        second.PegarLineasPorNombreCampo();
        target.post();
    });
    std::printf("pasted_records=%d\n", target.recordCount());

    g.setSelectedIndex(g.FindFieldColumn(ds.fieldByName(QStringLiteral("CODE"))));
    ds.first();
    const QString code = ds.fieldByName(QStringLiteral("CODE"))->asString();
    timed("fill", [&] { g.ArrastrarValorCampoSel(); });
    ds.last();
    std::printf("filled_last=%s (%s)\n", qPrintable(ds.fieldByName(QStringLiteral("CODE"))->asString()),
                qPrintable(code));

    timed("delete", [&] { g.BorrarRegistros(); });
    std::printf("records_left=%d\n", ds.recordCount());
    print("peak_rss_mb", peakRssMb());
    return desktop.messages == 0 ? 0 : 1;
}
