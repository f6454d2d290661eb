// The column settings loader on any bytes; a column list it accepts is applied to a live grid, and
// writing the grid's columns again gives a file the loader reads back to the same columns.
#include "fuzz_support.h"

#include "grid/client_dataset_grid.h"
#include "grid/grid_columns.h"
#include "grid/grid_settings.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

#include <cstdlib>

using namespace kvo;

namespace {

struct Fixture {
    Fixture()
    {
        ds.addField(QStringLiteral("ID"), data::ftInteger, 0, false);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 20, false);
        ds.open();
        ds.appendRecord({1, "Ana"});
        grid.setDataSource(&source);
        grid.resize(300, 200);
    }
    data::Dataset ds;
    data::DataSource source{&ds};
    grid::TClientDataSetGrid grid;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvo::fuzz::ensureApplication();
    const fuzz::DeliverPostedEvents deliverPostedEvents;
    static Fixture* f = new Fixture;
    grid::TColumns& columns = f->grid.Columns();
    static const QByteArray initial = grid::columnsToJson(columns);
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray before = grid::columnsToJson(columns);
    try {
        columns.Assign(grid::columnsFromJson(json, columns, QStringLiteral("fuzz.json")));
    } catch (const grid::GridSettingsError&) {
        if (grid::columnsToJson(columns) != before)
            std::abort(); // a refused file leaves the columns as they were
        return 0;
    }
    const QByteArray written = grid::columnsToJson(columns);
    try {
        columns.Assign(grid::columnsFromJson(written, columns, QStringLiteral("again.json")));
    } catch (const grid::GridSettingsError&) {
        std::abort(); // what the grid writes, it reads
    }
    if (grid::columnsToJson(columns) != written)
        std::abort();
    columns.Assign(grid::columnsFromJson(initial, columns, QStringLiteral("initial.json")));
    return 0;
}
