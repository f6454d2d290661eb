// The grid's two table tools that open a dialog. They are defined here, beside the dialogs, so that the
// grid's own library never includes a dialog: the grid declares them, this library gives them their body.
#include "grid/client_dataset_grid.h"
#include "grid_dialogs/cds_buscar.h"
#include "grid_dialogs/cds_grid_calculos.h"

#include <memory>

namespace kvo::grid {

void TClientDataSetGrid::BuscarEnCampoSel()
{
    guarded([this] {
        // A closed dataset, or a grid without one or without columns, has nothing to search.
        data::Field* field = SelectedField();
        if (!DataLinkActive() || !field)
            return;
        const auto dialog = grid_dialogs::TfCDSBuscar::CreateBuscar(this, field);
        if (dialog->Soportado())
            dialog->exec();
    });
}

void TClientDataSetGrid::Calculos()
{
    guarded([this] {
        const auto dialog = std::make_unique<grid_dialogs::TfCDSGridCalculos>(this);
        dialog->exec();
    });
}

} // namespace kvo::grid
