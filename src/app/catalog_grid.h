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

} // namespace kvo::app
