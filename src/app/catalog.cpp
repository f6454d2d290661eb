/*
 * Builds the catalog of data sources as four in-memory tables: the lookup tables of file formats,
 * data types and processing codes, and the sources table `cdsDatos`, which lists the shipped
 * European Central Bank rows first and then the user's own rows. buildCatalog fills the lookup
 * tables before it calls addSourceFields, because the sources table's lookup fields read from
 * them. replaceOwnSources later refills `cdsDatos` in place and keeps its current source where it
 * can. ownSourcesRules, shippedSourceCodes and catalogDocumentPaths read the same constant lists,
 * so any checks and paths built from them follow the catalog's own order.
 */
#include "app/catalog.h"

#include "app/settings.h"

namespace kvo::app {

using namespace kvo::data;

namespace {

// One shipped source. `path` is appended to the data server's scheme and host, and `processing`
// must be one of kProcessingCodes.
struct Source {
    const char* id;
    const char* description;
    const char* path;
    const char* processing;
};

// The shipped sources; every one is a currency rate ("CM") in XML from the European Central Bank.
// The fourth description has two blanks before "SDMX-ML", as it always had.
constexpr Source kSources[] = {
    {"ECB_EC90", "Cambio del euro 90 últimos días, ECB", "/stats/eurofxref/eurofxref-hist-90d.xml", "DMC"},
    {"ECB_ECD", "Cambio del euro último día, ECB", "/stats/eurofxref/eurofxref-daily.xml", "DMC"},
    {"ECB_ECd99", "Cambio del euro desde 1999, ECB", "/stats/eurofxref/eurofxref-hist.xml", "DMC"},
    {"ECB_ECd99S", "Cambio del euro desde 1999, ECB, formato  SDMX-ML", "/stats/eurofxref/eurofxref-sdmx.xml",
     "MDC"},
};

// Code and description pairs for cdsFormato. The codes fill ID_FORMATO_ARCHIVO, which is 5
// characters wide, so "libro" and "papel" use its full width. Own sources are also checked against
// these codes.
constexpr const char* kFormats[][2] = {
    {"doc", "Archivo de texto de M. Word"},
    {"dwg", "Archivo de Autocad"},
    {"html", "Página web"},
    {"libro", "Libro físico"},
    {"papel", "Papel físico"},
    {"pdf", "Archivo PDF"},
    {"pub", "Diseño de M. Published"},
    {"pzh", "Archivo de Presto"},
    {"xls", "Hoja de cálculo de M. Excel"},
    {"xml", "Archivo XML"},
};

// The descriptions hold accented letters such as "últimos", so they are read as UTF-8 and not as
// Latin-1.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The table is created with `owner` as its QObject parent, and the object name tells the tables
// apart, for example "cdsDatos".
Dataset* newTable(QObject* owner, const char* name)
{
    auto* table = new Dataset(owner);
    table->setObjectName(QString::fromLatin1(name));
    return table;
}

// The order matters: buildCatalog pairs these codes by index with its three processing
// descriptions, so DMC, MDC and NDF get "Fecha - Moneda - Cambio", "Moneda - Fecha - Cambio" and
// "No Definido".
constexpr const char* kProcessingCodes[] = {"DMC", "MDC", "NDF"};

// An empty text from an own source is stored as null rather than as an empty string, so a null
// check treats an unfilled field as missing.
QVariant orNull(const QString& value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Appends the shipped rows and the own ones to the open, writable table.
void fillSources(Dataset& d, const QString& server, const std::vector<OwnSource>& own)
{
    // The seven values follow the field order that buildCatalog passes to addSourceFields: id,
    // description, type, format, address, processing, organisation. Each shipped row gets type
    // "CM", format "xml", and the server followed by its path.
    for (const Source& s : kSources) {
        d.appendRecord({text(s.id), text(s.description), QStringLiteral("CM"), QStringLiteral("xml"),
                        server + text(s.path), text(s.processing), QStringLiteral("Banco Central Europeo")});
    }
    // Own rows keep their order and follow the shipped ones. Their addresses go through
    // addressOnDataServer so that they point at the same server as the shipped rows.
    for (const OwnSource& o : own) {
        d.appendRecord({orNull(o.ID_DATO_NET), orNull(o.DATO_NET), orNull(o.ID_TIPO_DATO_NET),
                        orNull(o.ID_FORMATO_ARCHIVO),
                        orNull(settings::addressOnDataServer(o.RUTA_ARCHIVO, server)),
                        orNull(o.ID_PROCESADO_DATO_NET), orNull(o.ORGANISMO)});
    }
}

} // namespace

// Only names found in `stored` add a field, so an unknown name in `order` adds nothing. The four
// lookup fields are always added after the stored ones, whatever `order` holds.
void addSourceFields(Dataset& d, const CatalogTables& lookups, const QStringList& order, bool required)
{
    const struct {
        const char* name;
        int size;
        bool required;
        const char* label;
    } stored[] = {
        {"ID_DATO_NET", kSourceCodeWidth, true, "Cód."},
        {"DATO_NET", 100, true, "Dato a Consultar"},
        {"ID_TIPO_DATO_NET", 6, true, "TDN"},
        {"ID_FORMATO_ARCHIVO", 5, true, "FA"},
        {"RUTA_ARCHIVO", 250, true, "Ruta a Archivo"},
        {"ID_PROCESADO_DATO_NET", 6, true, "PDN"},
        {"ORGANISMO", 100, false, "Organismo"},
    };
    for (const QString& name : order) {
        for (const auto& f : stored) {
            if (name == QLatin1String(f.name))
                d.addField(name, ftString, f.size, required && f.required)->setDisplayLabel(text(f.label));
        }
    }
    // Each lookup takes the key field of `d`, the matching key in the lookup table and the result
    // field. Its width equals the width of that result field, here 50 for FORMATO_ARCHIVO.
    d.addLookupField(QStringLiteral("L_FORMATO"), 50, lookups.cdsFormato,
                     QStringLiteral("ID_FORMATO_ARCHIVO"), QStringLiteral("ID_FORMATO_ARCHIVO"),
                     QStringLiteral("FORMATO_ARCHIVO"))
        ->setDisplayLabel(QStringLiteral("Formato de Archivo"));
    d.addLookupField(QStringLiteral("L_TIPO_DATO_NET"), 100, lookups.cdsTipo,
                     QStringLiteral("ID_TIPO_DATO_NET"), QStringLiteral("ID_TIPO_DATO_NET"),
                     QStringLiteral("TIPO_DATO_NET"))
        ->setDisplayLabel(QStringLiteral("Tipo de Dato"));
    d.addLookupField(QStringLiteral("L_PROCESADO_DATO_NET"), 100, lookups.cdsProcesado,
                     QStringLiteral("ID_PROCESADO_DATO_NET"), QStringLiteral("ID_PROCESADO_DATO_NET"),
                     QStringLiteral("PROCESADO_DATO_NET"))
        ->setDisplayLabel(QStringLiteral("Procesado"));
    // A second lookup over cdsProcesado with the same key. It gives the root text of the tree
    // ("Cambio 1 Euro"), which is null for NDF.
    d.addLookupField(QStringLiteral("L_PROCESADO_TEXTO_RTV"), 50, lookups.cdsProcesado,
                     QStringLiteral("ID_PROCESADO_DATO_NET"), QStringLiteral("ID_PROCESADO_DATO_NET"),
                     QStringLiteral("TEXTO_ROOT_TREEVIEW"))
        ->setDisplayLabel(QStringLiteral("Texto Root Treeview"));
}

// The codes follow the order of kSources, starting with "ECB_EC90".
QStringList shippedSourceCodes()
{
    QStringList codes;
    for (const Source& s : kSources)
        codes << text(s.id);
    return codes;
}

// An own source is checked against the processing codes, the format codes and the shipped codes.
OwnSourcesRules ownSourcesRules()
{
    OwnSourcesRules rules;
    for (const char* code : kProcessingCodes)
        rules.processingCodes << text(code);
    for (const auto& format : kFormats)
        rules.formatCodes << text(format[0]);
    rules.shippedCodes = shippedSourceCodes();
    return rules;
}

void replaceOwnSources(Dataset& d, const QString& server, const std::vector<OwnSource>& own)
{
    // The id is read before the table is emptied. An empty table leaves `current` empty, and the
    // current row then stays on the first row.
    const QString current =
        d.isEmpty() ? QString() : d.fieldByName(QStringLiteral("ID_DATO_NET"))->asString();
    {
        // `quiet` lives until the closing brace, so it lasts until the current row has been placed
        // again.
        DisabledControls quiet(d);
        // The table is kept read-only, so it is made writable only for as long as it takes to
        // empty it and append the rows.
        d.setReadOnly(false);
        d.emptyDataSet();
        fillSources(d, server, own);
        d.setReadOnly(true);
        d.first();
        Field* id = d.fieldByName(QStringLiteral("ID_DATO_NET"));
        // For example, if `current` is "ECB_ECD", the loop stops on the second row. If the source
        // was removed, the loop reaches eof and the next step goes back to the first row.
        while (!current.isEmpty() && !d.eof() && id->asString() != current)
            d.next();
        if (d.eof())
            d.first();
    }
}

QStringList catalogDocumentPaths()
{
    QStringList paths;
    for (const Source& s : kSources)
        paths << text(s.path);
    return paths;
}

CatalogTables buildCatalog(QObject* owner, const QString& server, const std::vector<OwnSource>& own)
{
    CatalogTables t;

    // Each lookup table is given its fields, opened, filled and moved to its first row. Only
    // cdsFormato is also made read-only.
    t.cdsFormato = newTable(owner, "cdsFormato");
    t.cdsFormato->addField(QStringLiteral("ID_FORMATO_ARCHIVO"), ftString, 5, true);
    t.cdsFormato->addField(QStringLiteral("FORMATO_ARCHIVO"), ftString, 50, true);
    t.cdsFormato->open();
    for (const auto& format : kFormats)
        t.cdsFormato->appendRecord({text(format[0]), text(format[1])});
    t.cdsFormato->first();
    t.cdsFormato->setReadOnly(true);

    t.cdsTipo = newTable(owner, "cdsTipo");
    t.cdsTipo->addField(QStringLiteral("ID_TIPO_DATO_NET"), ftString, 6, true);
    t.cdsTipo->addField(QStringLiteral("TIPO_DATO_NET"), ftString, 100, true);
    t.cdsTipo->open();
    t.cdsTipo->appendRecord({QStringLiteral("CM"), QStringLiteral("Cambio de monedas")});
    t.cdsTipo->first();

    t.cdsProcesado = newTable(owner, "cdsProcesado");
    t.cdsProcesado->addField(QStringLiteral("ID_PROCESADO_DATO_NET"), ftString, 6, true);
    t.cdsProcesado->addField(QStringLiteral("PROCESADO_DATO_NET"), ftString, 100, true);
    t.cdsProcesado->addField(QStringLiteral("TEXTO_ROOT_TREEVIEW"), ftString, 50, false);
    t.cdsProcesado->open();
    const QVariant processing[][2] = {
        {QStringLiteral("Fecha - Moneda - Cambio"), QStringLiteral("Cambio 1 Euro")},
        {QStringLiteral("Moneda - Fecha - Cambio"), QStringLiteral("Cambio 1 Euro")},
        {QStringLiteral("No Definido"), QVariant()},
    };
    // The three processing rows are paired with kProcessingCodes by index, so both lists must hold
    // the same number of entries in the same order.
    for (std::size_t i = 0; i < std::size(kProcessingCodes); ++i)
        t.cdsProcesado->appendRecord({text(kProcessingCodes[i]), processing[i][0], processing[i][1]});
    t.cdsProcesado->first();

    // The fields are added while the table is still closed, because addSourceFields expects that.
    // They are added after the three lookup tables exist, since the lookup fields refer to them.
    Dataset* d = t.cdsDatos = newTable(owner, "cdsDatos");
    addSourceFields(*d, t,
                    {QStringLiteral("ID_DATO_NET"), QStringLiteral("DATO_NET"),
                     QStringLiteral("ID_TIPO_DATO_NET"), QStringLiteral("ID_FORMATO_ARCHIVO"),
                     QStringLiteral("RUTA_ARCHIVO"), QStringLiteral("ID_PROCESADO_DATO_NET"),
                     QStringLiteral("ORGANISMO")},
                    true);
    d->open();
    fillSources(*d, server, own);
    d->first();
    d->setReadOnly(true);
    return t;
}

} // namespace kvo::app
