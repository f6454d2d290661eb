// The built-in catalog of data sources: the table of sources and its three lookup tables.
#pragma once

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

#include <QString>

namespace kvo::app {

// The four tables, filled with the shipped rows and open; the first source is the current row.
// `cdsDatos` and `cdsFormato` are read-only. The tables are children of `owner`.
struct CatalogTables {
    data::Dataset* cdsDatos = nullptr;
    data::Dataset* cdsFormato = nullptr;
    data::Dataset* cdsTipo = nullptr;
    data::Dataset* cdsProcesado = nullptr;
};

// `server` is the scheme and host the shipped addresses start with (settings::dataServer()).
CatalogTables buildCatalog(QObject* owner, const QString& server);

// Paths of the shipped documents on the data server, in catalog order.
QStringList catalogDocumentPaths();

} // namespace kvo::app
