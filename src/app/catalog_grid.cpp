#include "app/catalog_grid.h"

#include "app/fonts.h"

namespace kvo::app {

std::vector<CatalogColumn> catalogColumns()
{
    return {
        {QStringLiteral("DATO_NET"), 350},         {QStringLiteral("RUTA_ARCHIVO"), 0, true},
        {QStringLiteral("ID_DATO_NET")},           {QStringLiteral("ID_TIPO_DATO_NET")},
        {QStringLiteral("L_TIPO_DATO_NET")},       {QStringLiteral("ORGANISMO")},
        {QStringLiteral("ID_FORMATO_ARCHIVO")},    {QStringLiteral("L_FORMATO")},
        {QStringLiteral("ID_PROCESADO_DATO_NET")}, {QStringLiteral("L_PROCESADO_DATO_NET"), 300},
    };
}

QFont catalogGridFont()
{
    return formFont();
}

QFont catalogAddressFont()
{
    return catalogGridFont();
}

grid::TClientDataSetGrid* createCatalogGrid(data::DataSource* source, QWidget* parent)
{
    // Tab leaves the grid (no dgTabs).
    return createSourcesGrid(source, catalogColumns(),
                             grid::dgEditing | grid::dgTitles | grid::dgIndicator | grid::dgColumnResize |
                                 grid::dgColLines | grid::dgRowLines | grid::dgConfirmDelete |
                                 grid::dgCancelOnExit,
                             parent);
}

grid::TClientDataSetGrid* createSourcesGrid(data::DataSource* source, const std::vector<CatalogColumn>& shown,
                                            grid::GridOptions options, QWidget* parent)
{
    auto* grid = new grid::TClientDataSetGrid(parent);
    grid->setFont(catalogGridFont());
    grid->setTitleFont(catalogGridFont());
    // Titles in the colour of window text, like the labels around the grid (not of button text).
    grid->setTitleFontColor(grid->palette().color(QPalette::WindowText));
    grid->setOptions(options);
    grid->setArrowShade(grid::skyBlue());
    grid->setArrowHighlight(grid::skyBlue());
    // The columns are named before the data source is bound, so that the grid never lays out the default
    // ones (a column for every field) only to drop them.
    grid::TColumns& columns = grid->Columns();
    columns.BeginUpdate();
    columns.Clear();
    for (const CatalogColumn& c : shown) {
        grid::TColumn* column = columns.Add();
        column->setFieldName(c.field);
        if (c.width > 0)
            column->setWidth(c.width);
        if (c.addressFont) {
            column->setFont(catalogAddressFont());
            column->setFontColor(kAddressColor);
        }
    }
    columns.EndUpdate();
    grid->setDataSource(source);
    return grid;
}

} // namespace kvo::app
