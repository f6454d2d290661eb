// Fill-down: the selected column's value of the current record copied into the same field of that
// record and of every record after it, with the grid following the walk.
#include "grid/client_dataset_grid.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"
#include "platform/user_error.h"

#include <optional>

namespace kvo::grid {

void TClientDataSetGrid::ArrastrarValorCampoSel()
{
    // Each refusal is one information message and a quiet end.
    auto refuse = [this](const QString& message) { ui::desktop().information(message, this); };
    data::Dataset* ds = DataSet();
    if (!ds || !ds->active())
        return refuse(QStringLiteral("Dataset no activo"));
    if (!DataSource()->autoEdit())
        return refuse(QStringLiteral("Dataset de solo lectura"));
    const data::Field* selected = SelectedField();
    const QString notValid = QStringLiteral("Campo de datos no válido para esta operación");
    // A grid without columns has no selected field to take a value from.
    if (!selected)
        return refuse(notValid);
    if (selected->fieldKind() != data::fkData && selected->fieldKind() != data::fkLookup)
        return refuse(notValid);
    if (selected->fieldKind() == data::fkData && selected->dataType() == data::ftDataSet)
        return refuse(notValid);
    if (selected->readOnly())
        return refuse(QStringLiteral("Campo de solo lectura"));

    std::optional<QString> error;
    {
        // The grid follows the walk, told once at its end rather than once per record.
        const data::ChangeBatch batch(*ds);
        try {
            // A lookup column fills the table's own key field, so every record shows the same
            // looked-up text; a key of several fields names no single field and is not found.
            const QString target = selected->isLookup() ? selected->keyFields() : selected->fieldName();
            data::Field* field = ds->fieldByName(target);
            const QVariant value = field->asVariant();
            while (!ds->eof()) {
                ds->edit();
                field->setAsVariant(value);
                ds->next(); // posts the record just filled
            }
        } catch (const std::exception& e) {
            error = messageOf(e);
        }
    }
    if (error)
        refuse(QStringLiteral("Error al arrastrar valor de campo, error: \"") + *error + QLatin1Char('"'));
}

} // namespace kvo::grid
