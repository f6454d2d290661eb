// The grid's dialogs at scale: the search walk and the calculations pass over a live grid.
//   `kvo-bench grid-dialogs --rows N [--dump FILE]` fills the dataset bench's records (the same
//   generator: an integer ID, an 18-letter TEXT, a 3-letter CODE, an integer NUM, a float VAL), shows
//   them in a 1000 x 700 TClientDataSetGrid and prints search_ms, calc_ms (and their _cpu_ms) with what
//   they found. --dump writes the records as CSV for bench/compare-dataset-sqlite.sh.
#include "bench_grid_dialogs.h"

#include "grid/client_dataset_grid.h"
#include "grid_dialogs/cds_buscar.h"
#include "grid_dialogs/cds_grid_calculos.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

using namespace kvo;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and processor time of one piece of work, up to a full repaint of the grid (what the user waits
// for): the work itself repaints nothing per record.
template <class F> void measure(grid::TClientDataSetGrid& g, double& wallMs, double& cpu, F&& work)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpuMs();
    work();
    QApplication::processEvents();
    g.grab();
    wallMs = double(t.nsecsElapsed()) / 1e6;
    cpu = cpuMs() - c0;
}

// The dataset bench's generator, so both benches and the sqlite comparison describe the same records.
struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

struct Row {
    qint64 id;
    char text[19];
    char code[4];
    qint64 num;
    double val;
};

Row makeRow(SplitMix64& rng, qint64 id)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    Row r{};
    r.id = id;
    for (int i = 0; i < 18; ++i)
        r.text[i] = letters[rng.next() % 52];
    for (int i = 0; i < 3; ++i)
        r.code[i] = letters[rng.next() % 26];
    r.num = qint64(rng.next() % 1000000);
    r.val = double(rng.next() % 100000000) / 100.0;
    return r;
}

} // namespace

GridDialogTimes benchGridDialogs(grid::TClientDataSetGrid& g, data::Field* text, data::Field* val)
{
    GridDialogTimes r;
    data::Dataset& ds = *text->dataSet();

    // The search: "&Busqueda" from the first record, then "&Siguiente" until it is disabled.
    ds.first();
    const auto search = grid_dialogs::TfCDSBuscar::CreateBuscar(&g, text);
    search->eBuscar->setText(QStringLiteral("ABC"));
    measure(g, r.searchMs, r.searchCpuMs, [&] {
        const data::Bookmark start = ds.bookmark();
        search->tbNext->click();
        if (ds.bookmark() != start)
            ++r.searchMatches;
        for (search->tbNext->click(); search->tbNext->isEnabled(); search->tbNext->click())
            ++r.searchMatches;
    });

    // The calculations over all rows, the float field shown in two columns.
    grid::TColumns& columns = g.Columns();
    columns.BeginUpdate();
    columns.Clear();
    for (const data::Field* f : ds.fields())
        columns.Add()->setFieldName(f->fieldName());
    columns.Add()->setFieldName(val->fieldName());
    columns.EndUpdate();
    g.SelectedRows().Clear();
    std::unique_ptr<grid_dialogs::TfCDSGridCalculos> calc;
    measure(g, r.calcMs, r.calcCpuMs, [&] { calc = std::make_unique<grid_dialogs::TfCDSGridCalculos>(&g); });
    data::Dataset& results = *calc->cdsCalculos;
    r.calcRows = results.recordCount();
    results.first();
    r.calcCount = results.fieldByName(QStringLiteral("CANTIDAD"))->asInteger();
    r.calcSum = results.fieldByName(QStringLiteral("SUMA"))->asFloat();
    r.calcMean = results.fieldByName(QStringLiteral("MEDIA"))->asFloat();
    r.calcMax = results.fieldByName(QStringLiteral("MAXIMO"))->asFloat();
    r.calcMin = results.fieldByName(QStringLiteral("MINIMO"))->asFloat();
    return r;
}

void printGridDialogTimes(const GridDialogTimes& r)
{
    std::printf("search_ms=%.1f\nsearch_cpu_ms=%.1f\nsearch_matches=%ld\n", r.searchMs, r.searchCpuMs,
                r.searchMatches);
    std::printf("calc_ms=%.1f\ncalc_cpu_ms=%.1f\ncalc_rows=%d\n", r.calcMs, r.calcCpuMs, r.calcRows);
    std::printf("calc=%lld %.2f %.2f %.2f %.2f\n", static_cast<long long>(r.calcCount), r.calcSum, r.calcMean,
                r.calcMax, r.calcMin);
    std::fflush(stdout);
}

int benchGridDialogsCommand(int argc, char** argv)
{
    qint64 rows = 1000000;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
        else {
            std::fprintf(stderr, "uso: kvo-bench grid-dialogs --rows N [--dump FICHERO.csv]\n");
            return 2;
        }
    }
    if (rows <= 0 || rows > 100000000) {
        std::fprintf(stderr, "--rows debe estar entre 1 y 100000000\n");
        return 2;
    }
    QApplication app(argc, argv);

    std::ofstream out;
    if (dump) {
        out.open(dump, std::ios::binary);
        if (!out) {
            std::fprintf(stderr, "No se puede escribir \"%s\"\n", dump);
            return 1;
        }
    }
    data::Dataset ds;
    ds.setLocale(QLocale::c());
    data::Field* fId = ds.addField(QStringLiteral("ID"), data::ftInteger);
    data::Field* fText = ds.addField(QStringLiteral("TEXT"), data::ftString, 18);
    data::Field* fCode = ds.addField(QStringLiteral("CODE"), data::ftString, 3);
    data::Field* fNum = ds.addField(QStringLiteral("NUM"), data::ftInteger);
    data::Field* fVal = ds.addField(QStringLiteral("VAL"), data::ftFloat);
    ds.open();
    {
        data::DisabledControls off(ds);
        SplitMix64 rng{42};
        char line[128];
        for (qint64 i = 1; i <= rows; ++i) {
            const Row row = makeRow(rng, i);
            ds.append();
            fId->setAsInteger(row.id);
            fText->setAsString(QString::fromLatin1(row.text, 18));
            fCode->setAsString(QString::fromLatin1(row.code, 3));
            fNum->setAsInteger(row.num);
            fVal->setAsFloat(row.val);
            ds.post();
            if (dump) {
                const int n =
                    std::snprintf(line, sizeof line, "%lld,%s,%s,%lld,%.2f\n", static_cast<long long>(row.id),
                                  row.text, row.code, static_cast<long long>(row.num), row.val);
                out.write(line, n);
            }
        }
    }
    if (dump)
        out.close();
    std::printf("records=%d\n", ds.recordCount());

    data::DataSource src(&ds);
    grid::TClientDataSetGrid g;
    g.resize(1000, 700);
    g.setDataSource(&src);
    g.show();
    QApplication::processEvents();
    printGridDialogTimes(benchGridDialogs(g, fText, fVal));
    return 0;
}
