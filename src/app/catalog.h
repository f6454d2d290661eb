// The built-in catalog of data sources: the table of sources and its three lookup tables.
#pragma once

#include "app/own_sources.h"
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

// `server` is the scheme and host the shipped addresses start with (settings::dataServer()). The
// user's own sources follow the shipped ones, in their order, read-only like them; their addresses on
// the European Central Bank's hosts move to `server` too (settings::addressOnDataServer).
CatalogTables buildCatalog(QObject* owner, const QString& server, const std::vector<OwnSource>& own = {});

// Puts another list of own sources after the shipped rows. The table keeps its order and filter; the
// current row stays on the same source when it is still there, else moves to the first row.
void replaceOwnSources(data::Dataset& cdsDatos, const QString& server, const std::vector<OwnSource>& own);

// Adds the catalog's stored fields (with their widths and labels) to a closed table in the given
// order, then its four lookup fields over the lookup tables of `lookups`. `required` keeps the
// catalog's required flags; without it every field may be left empty.
void addSourceFields(data::Dataset& table, const CatalogTables& lookups, const QStringList& order,
                     bool required);

// The codes of the shipped sources, in catalog order.
QStringList shippedSourceCodes();
// What an own source is checked against when its file is read.
OwnSourcesRules ownSourcesRules();

// Paths of the shipped documents on the data server, in catalog order.
QStringList catalogDocumentPaths();

} // namespace kvo::app
