// The grid's dialogs at scale: the search walk and the calculations pass over a live grid.
#include "bench_grid_dialogs.h"
#include "bench_clock.h"

#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_buscar.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>

using namespace kvo;

namespace {

using kvo::bench::cpuMs;

// Wall and processor time of one piece of work, of the events it left queued and of painting what it
// shows (the grid, and the dialog that holds the result): the work itself repaints nothing per record.
template <class F> void measure(double& wallMs, double& cpu, F&& work, std::initializer_list<QWidget*> shown)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpuMs();
    QWidget* dialog = work();
    QApplication::processEvents();
    for (QWidget* w : shown)
        w->grab();
    if (dialog)
        dialog->grab();
    wallMs = double(t.nsecsElapsed()) / 1e6;
    cpu = cpuMs() - c0;
}

struct GridDialogTimes {
    double searchMs = 0, searchCpuMs = 0;
    long searchMatches = 0;
    double findMs = 0, findCpuMs = 0;
    long findMatches = 0;
    double calcMs = 0, calcCpuMs = 0;
    int calcRows = 0;
    qint64 calcCount = 0;
    double calcSum = 0, calcMean = 0, calcMax = 0, calcMin = 0;
};

} // namespace

void benchGridDialogs(grid::TClientDataSetGrid& g, data::Field* text, data::Field* val)
{
    GridDialogTimes r;
    data::Dataset& ds = *text->dataSet();

    // The search: "&Busqueda" from the first record, then "&Siguiente" until it is disabled.
    ds.first();
    const auto search = grid_dialogs::TfCDSBuscar::CreateBuscar(&g, text);
    search->eBuscar->setText(QStringLiteral("ABC"));
    measure(r.searchMs, r.searchCpuMs,
            [&]() -> QWidget* {
                const data::Bookmark start = ds.bookmark();
                search->tbNext->click();
                if (ds.bookmark() != start)
                    ++r.searchMatches;
                for (search->tbNext->click(); search->tbNext->isEnabled(); search->tbNext->click())
                    ++r.searchMatches;
                return nullptr;
            },
            {&g});

    // The same walk on the dataset alone, the grid not following each step: the part of the search figure
    // that is the finds themselves (the expression set again, so its matches are worked out anew).
    {
        data::DisabledControls quiet(ds);
        ds.setFilter(search->Expresion());
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        for (bool found = ds.findFirst(); found; found = ds.findNext())
            ++r.findMatches;
        r.findMs = double(t.nsecsElapsed()) / 1e6;
        r.findCpuMs = cpuMs() - c0;
    }
    QApplication::processEvents();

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
    // Until the user sees the results: the dialog computed, shown and painted once.
    measure(r.calcMs, r.calcCpuMs,
            [&]() -> QWidget* {
                calc = std::make_unique<grid_dialogs::TfCDSGridCalculos>(&g);
                calc->show();
                return calc.get();
            },
            {&g});
    data::Dataset& results = *calc->cdsCalculos;
    r.calcRows = results.recordCount();
    results.first();
    r.calcCount = results.fieldByName(QStringLiteral("CANTIDAD"))->asInteger();
    r.calcSum = results.fieldByName(QStringLiteral("SUMA"))->asFloat();
    r.calcMean = results.fieldByName(QStringLiteral("MEDIA"))->asFloat();
    r.calcMax = results.fieldByName(QStringLiteral("MAXIMO"))->asFloat();
    r.calcMin = results.fieldByName(QStringLiteral("MINIMO"))->asFloat();

    std::printf("search_ms=%.1f\nsearch_cpu_ms=%.1f\nsearch_matches=%ld\n", r.searchMs, r.searchCpuMs,
                r.searchMatches);
    std::printf("search_find_ms=%.1f\nsearch_find_cpu_ms=%.1f\nsearch_find_matches=%ld\n", r.findMs,
                r.findCpuMs, r.findMatches);
    std::printf("calc_ms=%.1f\ncalc_cpu_ms=%.1f\ncalc_rows=%d\n", r.calcMs, r.calcCpuMs, r.calcRows);
    std::printf("calc=%lld %.17g %.17g %.17g %.17g\n", static_cast<long long>(r.calcCount), r.calcSum,
                r.calcMean, r.calcMax, r.calcMin);
    std::fflush(stdout);
}
