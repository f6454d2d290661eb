// The catalog grid of the consult page: which columns it shows, their widths and fonts.
#pragma once

#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

class QWidget;

namespace kvo::app {

// One column of the catalog grid, in display order. A width of 0 means the default width.
struct CatalogColumn {
    QString field;
    int width = 0;
    bool addressFont = false; // the address column is drawn in blue
};
std::vector<CatalogColumn> catalogColumns();

// The grid's font and the address column's.
QFont catalogGridFont();
QFont catalogAddressFont();
inline const QColor kAddressColor = Qt::blue;

// Makes the catalog grid over the data source, with its columns set up. The one place that decides
// which grid class the catalog uses.
grid::TClientDataSetGrid* createCatalogGrid(data::DataSource* source, QWidget* parent);
// A grid of sources with the catalog's look (fonts, title colour, sort arrows), given columns and options;
// the own sources' window shows its rows in one.
grid::TClientDataSetGrid* createSourcesGrid(data::DataSource* source, const std::vector<CatalogColumn>& shown,
                                            grid::GridOptions options, QWidget* parent);

} // namespace kvo::app
