// `kvo-bench grid-ops --rows N [--texts KIND] [--locale NAME] [--paste-text FILE]`: the grid's table tools
// over the records of `kvo-bench dataset`, shown in a TClientDataSetGrid of 1000 x 700 pixels. Prints, as
// name_ms=..., the search and calculations dialogs (bench_grid_dialogs.h), the export of the whole table to
// the clipboard, the named paste of that text into an empty table shown in a second grid (with the final
// post), a fill-down of the 3-letter code from the first record and the deletion of every record; then
// peak_rss_mb for the whole run. Each time includes the events the work left queued.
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
#include <initializer_list>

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
    std::optional<QString> saveFileName(const QString&, QWidget*, const ui::SaveSuggestion&) override
    {
        return std::nullopt;
    }
    bool openUrl(const QUrl&) override { return false; }
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
    int messages = 0;
};

void addFields(data::Dataset& ds, const QLocale& locale)
{
    ds.setLocale(locale);
    ds.addField(QStringLiteral("ID"), data::ftInteger);
    ds.addField(QStringLiteral("TEXT"), data::ftString, 18);
    ds.addField(QStringLiteral("CODE"), data::ftString, 3);
    ds.addField(QStringLiteral("NUM"), data::ftInteger);
    ds.addField(QStringLiteral("VAL"), data::ftFloat);
}

void fill(data::Dataset& ds, qint64 rows, bench::TextKind texts)
{
    data::DisabledControls quiet(ds);
    bench::SplitMix64 rng{42};
    for (qint64 i = 1; i <= rows; ++i) {
        const bench::Row r = bench::makeRow(rng, i, texts);
        ds.appendRecord({r.id, r.qtext(), QString::fromLatin1(r.code, 3), r.num, r.val});
    }
    ds.first();
}

using kvo::bench::cpuMs;

// Prints name_ms (wall) and name_cpu_ms (processor time, the steadier figure on a busy machine). The
// figure ends when the user sees the result: the queued events delivered and both grids painted.
void timed(const char* name, const std::function<void()>& work, std::initializer_list<QWidget*> shown)
{
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    work();
    QApplication::processEvents();
    for (QWidget* w : shown)
        w->grab();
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
    bench::DataOptions data;
    const char* pasteFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        bool bad = false;
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--paste-text") == 0 && i + 1 < argc) {
            pasteFile = argv[++i];
        } else if (!data.take(argc, argv, i, bad) || bad) {
            std::fprintf(stderr, "uso: kvo-bench grid-ops --rows N %s [--paste-text FICHERO]\n", data.usage);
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
    addFields(ds, data.locale);
    ds.open();
    fill(ds, rows, data.texts);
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
    timed("copy", [&] { g.CopyDataSetToClipBoard(); }, {&g});
    copiedChars = clipboard->text().size();
    std::printf("copy_chars=%lld\n", static_cast<long long>(copiedChars));

    // Another program's text instead of the grid's own quoted copy: what a spreadsheet or the sqlite3
    // shell (.mode tabs, .headers on) puts on the clipboard, unquoted. Placed there untimed.
    if (pasteFile) {
        QFile file(QString::fromLocal8Bit(pasteFile));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "No se puede leer \"%s\"\n", pasteFile);
            return 1;
        }
        clipboard->setText(QString::fromUtf8(file.readAll()));
        std::printf("paste_source=%s\n", pasteFile);
    }

    data::Dataset target;
    addFields(target, data.locale);
    target.open();
    data::DataSource targetSrc(&target);
    grid::TClientDataSetGrid second;
    second.resize(1000, 700);
    second.setDataSource(&targetSrc);
    second.show();
    QApplication::processEvents();
    timed("paste",
          [&] {
              second.PegarLineasPorNombreCampo();
              target.post();
          },
          {&second});
    std::printf("pasted_records=%d\n", target.recordCount());

    g.setSelectedIndex(g.FindFieldColumn(ds.fieldByName(QStringLiteral("CODE"))));
    ds.first();
    const QString code = ds.fieldByName(QStringLiteral("CODE"))->asString();
    timed("fill", [&] { g.ArrastrarValorCampoSel(); }, {&g});
    // Every record must now hold the first record's code; counted outside the timed region.
    qint64 filled = 0;
    {
        data::DisabledControls off(ds);
        const data::Field* codeField = ds.fieldByName(QStringLiteral("CODE"));
        for (ds.first(); !ds.eof(); ds.next())
            filled += codeField->asString() == code ? 1 : 0;
    }
    std::printf("filled_records=%lld\n", static_cast<long long>(filled));

    timed("delete", [&] { g.BorrarRegistros(); }, {&g});
    std::printf("records_left=%d\n", ds.recordCount());
    print("peak_rss_mb", peakRssMb());
    return desktop.messages == 0 ? 0 : 1;
}
