// The grid's two table tools that open a dialog, defined beside the dialogs so that the grid's own
// header never includes one.
#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_buscar.h"
#include "grid/dialogs/cds_grid_calculos.h"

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
