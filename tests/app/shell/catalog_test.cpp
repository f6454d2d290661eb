// The built-in catalog: shipped rows, lookups and the read-only tables.
#include "app/catalog.h"

#include <QObject>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

using data::Dataset;

// Steps from first to eof and joins the requested fields of each row with '|'. A null field shows
// as an empty piece, as the "NDF" row below shows. It then moves back to the first row, so later
// checks such as recNo() == 1 still hold.
QStringList rowTexts(Dataset* table, const QStringList& fields)
{
    QStringList rows;
    for (table->first(); !table->eof(); table->next()) {
        QStringList values;
        for (const QString& name : fields)
            values << table->fieldByName(name)->asString();
        rows << values.join(QLatin1Char('|'));
    }
    table->first();
    return rows;
}

class CatalogTest : public testing::Test {
protected:
    // Declared before tables, so it is already constructed when the initializer of tables takes
    // its address.
    QObject owner;
    // Built fresh for each test. The base passed here becomes the prefix of every RUTA_ARCHIVO
    // value expected below.
    CatalogTables tables = buildCatalog(&owner, QStringLiteral("http://127.0.0.1:8080"));
};

TEST_F(CatalogTest, SourcesAreTheShippedRowsWithTheirLookups)
{
    const QStringList fields = {"ID_DATO_NET",
                                "DATO_NET",
                                "ID_TIPO_DATO_NET",
                                "ID_FORMATO_ARCHIVO",
                                "RUTA_ARCHIVO",
                                "ID_PROCESADO_DATO_NET",
                                "ORGANISMO",
                                "L_FORMATO",
                                "L_TIPO_DATO_NET",
                                "L_PROCESADO_DATO_NET",
                                "L_PROCESADO_TEXTO_RTV"};
    QStringList names;
    // The seven own fields come first and the four lookup fields after them.
    for (data::Field* f : tables.cdsDatos->fields())
        names << f->fieldName();
    EXPECT_EQ(names, fields);

    // Every shipped row has format xml and type CM, so all four share these lookup texts. The
    // trailing '|' separates them from the processing label.
    const QString tail = QStringLiteral("|Archivo XML|Cambio de monedas|");
    EXPECT_EQ(rowTexts(tables.cdsDatos, fields),
              QStringList({
                  "ECB_EC90|Cambio del euro 90 últimos días, ECB|CM|xml|"
                  "http://127.0.0.1:8080/stats/eurofxref/eurofxref-hist-90d.xml|DMC|Banco Central Europeo" +
                      tail + "Fecha - Moneda - Cambio|Cambio 1 Euro",
                  "ECB_ECD|Cambio del euro último día, ECB|CM|xml|"
                  "http://127.0.0.1:8080/stats/eurofxref/eurofxref-daily.xml|DMC|Banco Central Europeo" +
                      tail + "Fecha - Moneda - Cambio|Cambio 1 Euro",
                  "ECB_ECd99|Cambio del euro desde 1999, ECB|CM|xml|"
                  "http://127.0.0.1:8080/stats/eurofxref/eurofxref-hist.xml|DMC|Banco Central Europeo" +
                      tail + "Fecha - Moneda - Cambio|Cambio 1 Euro",
                  "ECB_ECd99S|Cambio del euro desde 1999, ECB, formato  SDMX-ML|CM|xml|"
                  "http://127.0.0.1:8080/stats/eurofxref/eurofxref-sdmx.xml|MDC|Banco Central Europeo" +
                      tail + "Moneda - Fecha - Cambio|Cambio 1 Euro",
              }));
    EXPECT_EQ(tables.cdsDatos->recNo(), 1);

    // Expected label, size and required flag of each field of the sources table.
    const struct {
        const char* name;
        const char* label;
        int size;
        bool required;
    } definitions[] = {
        {"ID_DATO_NET", "Cód.", 16, true}, // room for the daily templates' codes, ECB_EXR_D_USD
        {"DATO_NET", "Dato a Consultar", 100, true},
        {"ID_TIPO_DATO_NET", "TDN", 6, true},
        {"ID_FORMATO_ARCHIVO", "FA", 5, true},
        {"RUTA_ARCHIVO", "Ruta a Archivo", 250, true},
        {"ID_PROCESADO_DATO_NET", "PDN", 6, true},
        {"ORGANISMO", "Organismo", 100, false},
        {"L_FORMATO", "Formato de Archivo", 50, false},
        {"L_TIPO_DATO_NET", "Tipo de Dato", 100, false},
        {"L_PROCESADO_DATO_NET", "Procesado", 100, false},
        {"L_PROCESADO_TEXTO_RTV", "Texto Root Treeview", 50, false},
    };
    for (const auto& d : definitions) {
        SCOPED_TRACE(d.name);
        const data::Field* f = tables.cdsDatos->fieldByName(QString::fromUtf8(d.name));
        EXPECT_EQ(f->displayLabel(), QString::fromUtf8(d.label));
        EXPECT_EQ(f->size(), d.size);
        EXPECT_EQ(f->required(), d.required);
        // A field is a lookup exactly when its name starts with "L_".
        EXPECT_EQ(f->isLookup(), QByteArray(d.name).startsWith("L_"));
    }
}

TEST_F(CatalogTest, LookupTablesHoldTheShippedRows)
{
    EXPECT_EQ(rowTexts(tables.cdsFormato, {"ID_FORMATO_ARCHIVO", "FORMATO_ARCHIVO"}),
              QStringList({"doc|Archivo de texto de M. Word", "dwg|Archivo de Autocad", "html|Página web",
                           "libro|Libro físico", "papel|Papel físico", "pdf|Archivo PDF",
                           "pub|Diseño de M. Published", "pzh|Archivo de Presto",
                           "xls|Hoja de cálculo de M. Excel", "xml|Archivo XML"}));
    EXPECT_EQ(rowTexts(tables.cdsTipo, {"ID_TIPO_DATO_NET", "TIPO_DATO_NET"}),
              QStringList({"CM|Cambio de monedas"}));
    EXPECT_EQ(
        rowTexts(tables.cdsProcesado, {"ID_PROCESADO_DATO_NET", "PROCESADO_DATO_NET", "TEXTO_ROOT_TREEVIEW"}),
        QStringList({"DMC|Fecha - Moneda - Cambio|Cambio 1 Euro", "MDC|Moneda - Fecha - Cambio|Cambio 1 Euro",
                     "NDF|No Definido|"}));
    // The "NDF" row's top text showed as empty above; this checks that it is null rather than an
    // empty string.
    tables.cdsProcesado->last();
    EXPECT_TRUE(tables.cdsProcesado->fieldByName("TEXTO_ROOT_TREEVIEW")->isNull());
}

TEST_F(CatalogTest, SourcesAndFormatsRefuseChangesAndStayAsShipped)
{
    // Editing, appending and deleting each throw, and after each attempt the table is still
    // browsing with its shipped record count.
    for (Dataset* table : {tables.cdsDatos, tables.cdsFormato}) {
        SCOPED_TRACE(table->objectName().toStdString());
        EXPECT_TRUE(table->readOnly());
        const int before = table->recordCount();
        EXPECT_THROW(table->edit(), data::DatabaseError);
        EXPECT_THROW(table->append(), data::DatabaseError);
        EXPECT_THROW(table->deleteRecord(), data::DatabaseError);
        EXPECT_EQ(table->state(), data::dsBrowse);
        EXPECT_EQ(table->recordCount(), before);
    }
}

TEST_F(CatalogTest, UnknownOrUndefinedProcessingGivesAnEmptyTreeTopText)
{
    // A row may point at "NDF" (no top-node text) or at a code missing from the table.
    Dataset* d = tables.cdsDatos;
    // Lifted only inside this test; the fixture builds new tables for every test.
    d->setReadOnly(false);
    const struct {
        const char* code;
        const char* processing;
    } cases[] = {{"NDF", "No Definido"}, {"XYZ", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        d->edit();
        d->fieldByName("ID_PROCESADO_DATO_NET")->setAsString(QString::fromUtf8(c.code));
        // The lookup fields are read after the post, from the code that was just stored.
        d->post();
        EXPECT_EQ(d->fieldByName("L_PROCESADO_DATO_NET")->asString(), QString::fromUtf8(c.processing));
        EXPECT_EQ(d->fieldByName("L_PROCESADO_TEXTO_RTV")->asString(), QString());
    }
}

} // namespace
} // namespace kvo::app
