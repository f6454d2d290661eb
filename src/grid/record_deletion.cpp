// Deleting records from the grid: the current one, the selected rows, or every record the dataset
// presents. A read-only table is refused with a message; nothing asks for confirmation.
#include "grid/client_dataset_grid.h"
#include "platform/ui/desktop_services.h"

namespace kvo::grid {

namespace {

// The grid's dataset when records may be deleted from it; nullptr (after saying why, for a read-only
// table) when not.
data::Dataset* deletableDataSet(TClientDataSetGrid& grid)
{
    data::Dataset* ds = grid.DataSet();
    if (!ds)
        return nullptr;
    if (ds->readOnly()) {
        ui::desktop().information(QStringLiteral("Datos de solo lectura!!"), &grid);
        return nullptr;
    }
    return ds;
}

// Deletes the current record; a record that goes away also leaves the selected rows, so no later copy
// of the selection trips over it.
void deleteCurrent(TClientDataSetGrid& grid, data::Dataset& ds)
{
    const data::Bookmark b = ds.bookmark();
    ds.deleteRecord();
    if (grid.SelectedRows().Count() > 0)
        grid.SelectedRows().Remove(b);
}

} // namespace

void TClientDataSetGrid::BorrarRegistro()
{
    if (data::Dataset* ds = deletableDataSet(*this))
        deleteCurrent(*this, *ds);
}

void TClientDataSetGrid::BorrarRegistros()
{
    data::Dataset* ds = deletableDataSet(*this);
    if (!ds)
        return;
    {
        // The grid follows, told once at the end rather than once per record.
        const data::ChangeBatch batch(*ds);
        ds->first();
        while (!ds->eof())
            deleteCurrent(*this, *ds);
    }
    viewport()->update();
}

void TClientDataSetGrid::BorrarRegistrosSel()
{
    data::Dataset* ds = deletableDataSet(*this);
    if (!ds)
        return;
    const QList<data::Bookmark> selected = SelectedRows().List();
    {
        const data::ChangeBatch batch(*ds);
        for (const data::Bookmark& b : selected) {
            ds->gotoBookmark(b);
            deleteCurrent(*this, *ds);
        }
    }
    viewport()->update();
}

} // namespace kvo::grid
