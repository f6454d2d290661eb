// `kvo-bench dataset --rows N [--dump FILE] [--texts KIND] [--locale NAME]`: fills a dataset of N records (an
// integer, an 18-character text, a 3-letter code, an integer, a float) and prints the time of each operation
// as name_ms=... and the memory of the filled dataset. --dump writes the same records as CSV (no header) for
// comparison with other engines (bench/compare-dataset-sqlite.sh).
#include "bench_clock.h"
#include "bench_rows.h"
#include "platform/data/dataset.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

using namespace kvo::data;
using kvo::bench::makeRow;
using kvo::bench::Row;
using kvo::bench::SplitMix64;

namespace {

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void print(const char* name, double value)
{
    std::printf("%s=%.1f\n", name, value);
    std::fflush(stdout);
}

using kvo::bench::cpuMs;

// Wall time and processor time of one operation: on a busy machine the processor time is the steadier
// figure to compare with another program measured the same way.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        wall_.start();
        cpu_ = cpuMs();
    }
    void report(const std::string& name) const
    {
        print(name.c_str(), double(wall_.nsecsElapsed()) / 1e6);
        print((name.substr(0, name.size() - 3) + "_cpu_ms").c_str(), cpuMs() - cpu_);
    }

private:
    QElapsedTimer wall_;
    double cpu_ = 0;
};

} // namespace

int benchDataset(int argc, char** argv)
{
    qint64 rows = 1000000;
    const char* dump = nullptr;
    kvo::bench::DataOptions data;
    for (int i = 1; i < argc; ++i) {
        bool bad = false;
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
        else if (!data.take(argc, argv, i, bad) || bad) {
            std::fprintf(stderr, "uso: kvo-bench dataset --rows N [--dump FICHERO.csv] %s\n", data.usage);
            return 2;
        }
    }
    if (rows <= 0 || rows > 100000000) {
        std::fprintf(stderr, "--rows debe estar entre 1 y 100000000\n");
        return 2;
    }

    if (dump) {
        std::ofstream out(dump, std::ios::binary);
        if (!out) {
            std::fprintf(stderr, "No se puede escribir \"%s\"\n", dump);
            return 1;
        }
        SplitMix64 rng{42};
        char line[160];
        for (qint64 i = 1; i <= rows; ++i) {
            const Row r = makeRow(rng, i, data.texts);
            const int n =
                std::snprintf(line, sizeof line, "%lld,%s,%s,%lld,%.2f\n", static_cast<long long>(r.id),
                              r.text.c_str(), r.code, static_cast<long long>(r.num), r.val);
            out.write(line, n);
        }
    }

    Dataset ds;
    ds.setLocale(data.locale);
    Field* fId = ds.addField(QStringLiteral("ID"), ftInteger);
    Field* fText = ds.addField(QStringLiteral("TEXT"), ftString, 18);
    Field* fCode = ds.addField(QStringLiteral("CODE"), ftString, 3);
    Field* fNum = ds.addField(QStringLiteral("NUM"), ftInteger);
    Field* fVal = ds.addField(QStringLiteral("VAL"), ftFloat);
    ds.open();

    const double rssBefore = rssMb();
    Stopwatch timer;
    {
        DisabledControls off(ds);
        SplitMix64 rng{42};
        for (qint64 i = 1; i <= rows; ++i) {
            const Row r = makeRow(rng, i, data.texts);
            ds.append();
            fId->setAsInteger(r.id);
            fText->setAsString(r.qtext());
            fCode->setAsString(QString::fromLatin1(r.code, 3));
            fNum->setAsInteger(r.num);
            fVal->setAsFloat(r.val);
            ds.post();
        }
    }
    timer.report("fill_ms");
    print("fill_rss_mb", rssMb() - rssBefore);
    std::printf("records=%d\n", ds.recordCount());

    timer.restart();
    ds.addIndex(QStringLiteral("IX"), QStringLiteral("TEXT;NUM"), ixCaseInsensitive, QStringLiteral("NUM"));
    ds.setIndexName(QStringLiteral("IX"));
    timer.report("index_ms");

    timer.restart();
    long matches = 0;
    {
        DisabledControls off(ds);
        ds.setFilter(QStringLiteral("upper(TEXT) like '%ABC%'"));
        for (bool found = ds.findFirst(); found; found = ds.findNext())
            ++matches;
    }
    timer.report("find_ms");
    std::printf("find_matches=%ld\n", matches);

    // Every field of every record as text: first in the index order (random places in memory, like a
    // clipboard export of a sorted grid), then in the natural order (like a plain SELECT).
    const auto walk = [&ds](const char* name) {
        Stopwatch timer;
        qint64 chars = 0;
        {
            DisabledControls off(ds);
            const QList<Field*> fields = ds.fields();
            for (ds.first(); !ds.eof(); ds.next())
                for (const Field* f : fields)
                    chars += f->asString().size();
        }
        timer.report(name);
        std::printf("%.*s_chars=%lld\n", int(std::strlen(name)) - 3, name, static_cast<long long>(chars));
    };
    walk("walk_sorted_ms");
    ds.setIndexName(QString());
    walk("walk_ms");

    timer.restart();
    qint64 count = 0;
    double sum = 0, mn = 0, mx = 0;
    {
        DisabledControls off(ds);
        ds.first();
        mn = mx = fVal->asFloat();
        for (; !ds.eof(); ds.next()) {
            const double v = fVal->asFloat();
            mx = v > mx ? v : mx;
            mn = v < mn ? v : mn;
            sum += v;
            ++count;
        }
    }
    timer.report("stats_ms");
    // Full precision: the comparison script checks these against the sqlite3 shell's own aggregates.
    std::printf("stats=%lld %.17g %.17g %.17g\n", static_cast<long long>(count), sum, mn, mx);
    return 0;
}
