// `kvo-bench grid --rows N`: a TClientDataSetGrid of 1000 x 700 pixels over N records (an integer, an
// 18-character text, a 3-letter code, an integer, a float). Prints, as name_ms=..., the time of title
// clicks (the sort and the full repaint that shows it) and of repaints after scrolling.
#include "grid/client_dataset_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

using namespace kvo;

namespace {

void fill(data::Dataset& ds, int rows)
{
    ds.addField(QStringLiteral("ID"), data::ftInteger);
    ds.addField(QStringLiteral("TEXTO"), data::ftString, 18);
    ds.addField(QStringLiteral("CODIGO"), data::ftString, 3);
    ds.addField(QStringLiteral("NUM"), data::ftInteger);
    ds.addField(QStringLiteral("VALOR"), data::ftFloat);
    ds.open();
    std::mt19937_64 rng(12345);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString text(18, QLatin1Char(' '));
    QString code(3, QLatin1Char(' '));
    data::DisabledControls quiet(ds);
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < 18; ++k)
            text[k] = QLatin1Char(letters[rng() % 52]);
        for (int k = 0; k < 3; ++k)
            code[k] = QLatin1Char(letters[rng() % 26]);
        ds.appendRecord({i + 1, text, code, qint64(rng() % 1000000), double(rng() % 100000000) / 100.0});
    }
    ds.first();
}

// What the user waits for: the work, the events it queued and a full repaint of the grid.
double timed(grid::TClientDataSetGrid& g, const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    QApplication::processEvents();
    g.grab();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int benchGrid(int argc, char** argv)
{
    int rows = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::atoi(argv[++i]);
    QApplication app(argc, argv);
    data::Dataset ds;
    QElapsedTimer t;
    t.start();
    fill(ds, rows);
    std::printf("rows=%d\nfill_ms=%.1f\n", rows, double(t.nsecsElapsed()) / 1e6);

    data::DataSource src(&ds);
    grid::TClientDataSetGrid g;
    g.resize(1000, 700);
    const double bind = timed(g, [&] {
        g.setDataSource(&src);
        g.show();
    });
    std::printf("bind_and_first_paint_ms=%.1f\n", bind);
    auto column = [&](const char* name) {
        for (int i = 0; i < g.Columns().Count(); ++i)
            if (g.Columns()[i]->FieldName() == QLatin1String(name))
                return g.Columns()[i];
        return static_cast<grid::TColumn*>(nullptr);
    };
    auto click = [&](const char* name, bool shift) {
        // The modifiers of the press are what a title click reads.
        g.MouseDown(Qt::LeftButton, shift ? grid::ssShift | grid::ssLeft : grid::ShiftState(grid::ssLeft), 0,
                    0);
        g.TitleClick(column(name));
    };
    std::printf("click_text_asc_ms=%.1f\n", timed(g, [&] { click("TEXTO", false); }));
    std::printf("click_text_desc_ms=%.1f\n", timed(g, [&] { click("TEXTO", false); }));
    std::printf("click_int_asc_ms=%.1f\n", timed(g, [&] { click("NUM", false); }));
    std::printf("click_shift_add_text_ms=%.1f\n", timed(g, [&] { click("CODIGO", true); }));
    std::printf("click_float_asc_ms=%.1f\n", timed(g, [&] { click("VALOR", false); }));

    QScrollBar* bar = g.verticalScrollBar();
    std::mt19937 rng(7);
    const int jumps = 200;
    double total = 0;
    for (int i = 0; i < jumps; ++i)
        total += timed(g, [&] { bar->setValue(int(rng() % unsigned(bar->maximum() + 1))); });
    std::printf("scroll_jump_repaint_avg_ms=%.2f\n", total / jumps);
    total = 0;
    bar->setValue(bar->maximum() / 2);
    for (int i = 0; i < jumps; ++i)
        total += timed(g, [&] { bar->setValue(bar->value() + 1); });
    std::printf("scroll_step_repaint_avg_ms=%.2f\n", total / jumps);
    return 0;
}
