// The own sources' file: its round trip, every refusal of a file that cannot be used (the file left as
// it was), the backup on saving over such a file, and the checks of the rows before they are saved.
#include "app/catalog.h"
#include "app/own_sources.h"
#include "scoped_config_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// Fills the seven fields in the order OwnSource declares them: code, description "Fuente <id>",
// address, type CM, publisher Banco, format xml and mode. The default mode MDC is one of the three
// modes the checks accept (DMC, MDC, NDF).
OwnSource source(const QString& id, const QString& address, const QString& mode = QStringLiteral("MDC"))
{
    return {id,
            QStringLiteral("Fuente ") + id,
            address,
            QStringLiteral("CM"),
            QStringLiteral("Banco"),
            QStringLiteral("xml"),
            mode};
}

// Wraps the rows in the UTF-8 declaration and the <fuentes> root, with nothing between one row and
// the next.
QByteArray document(const QByteArray& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fuentes>" + rows + "</fuentes>\n";
}

// A row in the attribute-per-field form with only the code, description, address and mode set. The
// id and mode are pasted in unescaped, so a case can feed in an empty value, a non-UTF-8 byte or
// an over-long code.
QByteArray row(const QByteArray& id, const QByteArray& mode = "MDC")
{
    return "<fuente ID_DATO_NET=\"" + id +
           "\" DATO_NET=\"d\" RUTA_ARCHIVO=\"https://example.org/a.xml\" "
           "ID_PROCESADO_DATO_NET=\"" +
           mode + "\"/>";
}

TEST(OwnSourcesFile, RoundTripKeepsEveryFieldAndTheOrder)
{
    test::ScopedConfigHome config;
    // The path lies inside the scoped config home, so each test reads and writes its own
    // fuentes.xml.
    const QString path = ownSourcesPath();
    EXPECT_EQ(path, config.file(QStringLiteral("fuentes.xml")));
    // Accents, markup characters and quotes; an empty publisher; a field full to its width.
    std::vector<OwnSource> rows = {
        source(QStringLiteral("Z_ÚLTIMA"), QStringLiteral("https://example.org/a?x=1&y=<2>")),
        source(QStringLiteral("A_FIRST"), QStringLiteral("http://h/\"q\"'s"), QStringLiteral("NDF")),
        source(QString(kSourceCodeWidth, QLatin1Char('C')),
               QStringLiteral("http://h/") + QString(241, QLatin1Char('p'))),
    };
    // An empty publisher must come back empty after the round trip, not be dropped or turned into
    // something else.
    rows[1].ORGANISMO.clear();
    // An empty string means the write succeeded, and any other value is the error to show. false
    // asks for no .bak copy.
    ASSERT_EQ(writeOwnSources(path, rows, false), QString());

    const OwnSourcesRead read = readOwnSources(path, ownSourcesRules());
    EXPECT_EQ(read.error, QString());
    // Z_ÚLTIMA is still first, so reading keeps the file's order rather than sorting by code.
    EXPECT_EQ(read.rows, rows);
    EXPECT_TRUE(
        config.read(QStringLiteral("fuentes.xml")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Written atomically: nothing beside the file, and no backup unless asked for.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("fuentes.xml")});

    // One line per row, the field names written once; a file of the earlier form, with an attribute
    // per field, reads as the same rows.
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml")).count('\n'), qsizetype(rows.size()) + 3);
    // Rebuilds the file by hand in the attribute-per-field form. toHtmlEscaped turns &, <, > and "
    // into entities, so the address with "<2>" and the quoted one stay inside their double-quoted
    // attributes.
    QByteArray named = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fuentes>\n";
    for (const OwnSource& r : rows) {
        named += "  <fuente";
        // Each field descriptor pairs the attribute name with a pointer to the OwnSource member,
        // read through r.*(f.member).
        for (const OwnSourceField& f : ownSourceFields())
            named += ' ' + QByteArray(f.name) + "=\"" + (r.*(f.member)).toHtmlEscaped().toUtf8() + '"';
        named += "/>\n";
    }
    // Overwrites the file just written by writeOwnSources, so the next read sees only the earlier
    // form.
    config.write(QStringLiteral("fuentes.xml"), named + "</fuentes>\n");
    EXPECT_EQ(readOwnSources(path, ownSourcesRules()).rows, rows);

    // No file is an empty list, not an error.
    QFile::remove(path);
    // The file was removed just above.
    const OwnSourcesRead none = readOwnSources(path, ownSourcesRules());
    EXPECT_TRUE(none.rows.empty());
    // unusable() is false here, which keeps a missing file apart from one that exists but is
    // refused.
    EXPECT_FALSE(none.unusable());
}

TEST(OwnSourcesFile, AFileThatCannotBeUsedIsRefusedWithItsReasonAndLeftAsItWas)
{
    // A comment of kMaxOwnSourcesBytes 'x' characters is placed before the root. The file stays
    // well formed and its rows are valid, but it is larger than the limit, so only the size check
    // can refuse it.
    QByteArray big = document(row("BIG"));
    big.insert(big.indexOf("<fuentes>"), "<!--" + QByteArray(int(kMaxOwnSourcesBytes), 'x') + "-->");
    // Each case gives the bytes written to fuentes.xml and a fragment the error must contain. The
    // <f> cases use the tab-separated form, one value per field in the default field order unless
    // the root names its fields in "campos". A duplicate attribute is refused by the XML parser
    // itself, so its reason is the well-formedness one. Codes clash without regard to case, and a
    // shipped code such as ECB_ECD counts as taken.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"not well-formed", document(row("A")).replace("</fuentes>", "</fuente>"),
         "no es un documento XML bien formado"},
        {"empty", "", "no es un documento XML bien formado"},
        {"not UTF-8", document(row("CAF\xe9")), "no está en UTF-8"},
        {"declares another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><fuentes>" + row("A") + "</fuentes>",
         "no está en UTF-8"},
        {"another root", "<?xml version=\"1.0\"?><catalogo/>", "no es una lista de fuentes"},
        {"another row element", document("<dato/>"), "no es una lista de fuentes"},
        {"unknown field", document("<fuente ID_DATO_NET=\"A\" COLOR=\"rojo\"/>"),
         "atributo COLOR desconocido"},
        {"repeated field", document("<fuente DATO_NET=\"a\" DATO_NET=\"b\"/>"),
         "no es un documento XML bien formado"},
        {"element inside a row", document("<fuente ID_DATO_NET=\"A\"><DATO_NET>a</DATO_NET></fuente>"),
         "tiene un elemento <DATO_NET> dentro"},
        {"value too long", document(row(QByteArray(kSourceCodeWidth + 1, 'C'))), "pasa de 16 caracteres"},
        {"no code", document(row("")), "no tiene código"},
        {"unknown mode", document(row("A", "XYZ")), "procesado desconocido (\"XYZ\")"},
        {"empty mode", document(row("A", "")), "procesado desconocido"},
        {"duplicate code", document(row("Mia") + row("MIA")), "el código \"MIA\" está repetido"},
        {"a shipped code", document(row("ecb_ecd")), "el código \"ecb_ecd\" está repetido"},
        {"more than 1 MB", big, "ocupa más de 1 MB"},
        {"a value missing", document("<f>A\td\thttps://h/x\tCM\t\txml</f>"), "tiene 6 valores y no 7"},
        {"a value too many", document("<f>A\td\thttps://h/x\tCM\t\txml\tMDC\t</f>"), "tiene 8 valores"},
        {"an unknown field named", "<fuentes campos=\"ID_DATO_NET COLOR\"><f>A\trojo</f></fuentes>",
         "campo COLOR desconocido"},
        {"a field named twice", "<fuentes campos=\"ID_DATO_NET ID_DATO_NET\"><f>A\tB</f></fuentes>",
         "campo ID_DATO_NET repetido"},
        {"an element inside the values", document("<f>A<b/></f>"), "tiene un elemento <b> dentro"},
        // Neither the file named nor the entity's text is read.
        {"an external entity",
         "<!DOCTYPE fuentes [<!ENTITY e SYSTEM \"/etc/hostname\">]><fuentes>"
         "<f>&e;\td\thttps://h/x\tCM\t\txml\tMDC</f></fuentes>",
         "declara un tipo de documento"},
        {"an internal entity",
         "<!DOCTYPE fuentes [<!ENTITY e \"A\">]><fuentes><fuente ID_DATO_NET=\"&e;\"/></fuentes>",
         "declara un tipo de documento"},
        {"an attribute on the values", document("<f x=\"1\">A</f>"), "atributo x desconocido"},
    };
    // A fresh config home for each case, so no file or error carries over from the previous one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedConfigHome config;
        config.write(QStringLiteral("fuentes.xml"), c.bytes);
        const OwnSourcesRead read = readOwnSources(ownSourcesPath(), ownSourcesRules());
        EXPECT_TRUE(read.unusable());
        // A refused file yields no rows at all, even when some of its rows would pass on their
        // own.
        EXPECT_TRUE(read.rows.empty());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reason))) << read.error.toStdString();
        // Reading never rewrites or repairs the file: its bytes are unchanged.
        EXPECT_EQ(config.read(QStringLiteral("fuentes.xml")), c.bytes);
    }

    // A file that cannot be read at all (here a folder in its place).
    test::ScopedConfigHome config;
    // A folder at the file's path makes reading fail before any parsing, giving the "no se puede
    // leer" error rather than an XML one.
    QDir().mkpath(config.file(QStringLiteral("fuentes.xml")));
    const OwnSourcesRead read = readOwnSources(ownSourcesPath(), ownSourcesRules());
    EXPECT_TRUE(read.error.startsWith(QStringLiteral("no se puede leer"))) << read.error.toStdString();
    // The message the user sees names the file's full path.
    EXPECT_TRUE(ownSourcesUnusableMessage(ownSourcesPath(), read.error).contains(ownSourcesPath()));
}

TEST(OwnSourcesFile, SavingOverAnUnusableFileKeepsItAsBak)
{
    test::ScopedConfigHome config;
    // A truncated document, which readOwnSources would refuse as not well formed.
    config.write(QStringLiteral("fuentes.xml"), "<fuentes><fuente>");
    // An existing backup, to show that saving replaces it with the unusable file.
    config.write(QStringLiteral("fuentes.xml.bak"), "an older copy");
    const std::vector<OwnSource> rows = {source(QStringLiteral("NEW"), QStringLiteral("http://h/x"))};
    // true asks for the current file to be kept as fuentes.xml.bak before the new rows replace it.
    ASSERT_EQ(writeOwnSources(ownSourcesPath(), rows, true), QString());
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml.bak")), QByteArray("<fuentes><fuente>"));
    // The new file reads back as exactly the rows saved.
    EXPECT_EQ(readOwnSources(ownSourcesPath(), ownSourcesRules()).rows, rows);
}

TEST(OwnSourcesFile, RowsTheNextStartWouldRefuseAreNotWritten)
{
    test::ScopedConfigHome config;
    config.write(QStringLiteral("fuentes.xml"), "old");
    // Each address is 20 + 150 = 170 characters, so the 6000 addresses alone come to 1,020,000
    // bytes. With the other fields this takes the file past the 1 MB limit that reading enforces.
    const std::vector<OwnSource> rows(
        6000,
        source(QStringLiteral("X"), QStringLiteral("https://example.org/") + QString(150, QLatin1Char('p'))));
    // The size is checked before anything is written, and the refusal names the 1 MB limit.
    EXPECT_TRUE(writeOwnSources(ownSourcesPath(), rows, true).contains(QStringLiteral("1 MB como máximo")));
    // The file on disk is untouched.
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml")), QByteArray("old"));
    // No backup is made either, even though one was asked for.
    EXPECT_FALSE(QFile::exists(config.file(QStringLiteral("fuentes.xml.bak"))));
}

TEST(OwnSourcesChecks, TheFirstBadRowIsNamedWithItsField)
{
    const QString ok = QStringLiteral("https://example.org/x.xml");
    // Each case is one bad row, a fragment of the expected message and the name of the field the
    // problem points to. "mine" clashes with good1's "MINE" without regard to case, and "Ecb_Ec90"
    // clashes with the shipped ECB_EC90.
    const struct {
        const char* name;
        OwnSource bad;
        const char* message;
        const char* field;
    } cases[] = {
        {"no code",
         {"", "d", ok, "CM", "", "xml", "MDC"},
         "Fila 3: falta el código (ID_DATO_NET)",
         "ID_DATO_NET"},
        {"blank description",
         {"X", " ", ok, "CM", "", "xml", "MDC"},
         "Fila 3: falta la descripción (DATO_NET)",
         "DATO_NET"},
        {"code of another own row, other case",
         {"mine", "d", ok, "CM", "", "xml", "MDC"},
         "Fila 3: el código \"mine\" ya existe (ID_DATO_NET)",
         "ID_DATO_NET"},
        {"code of a shipped row",
         {"Ecb_Ec90", "d", ok, "CM", "", "xml", "MDC"},
         "Fila 3: el código \"Ecb_Ec90\" ya existe (ID_DATO_NET)",
         "ID_DATO_NET"},
        {"no address",
         {"X", "d", "", "CM", "", "xml", "MDC"},
         "Fila 3: falta la dirección (RUTA_ARCHIVO)",
         "RUTA_ARCHIVO"},
        {"relative address",
         {"X", "d", "/stats/x.xml", "CM", "", "xml", "MDC"},
         "(RUTA_ARCHIVO)",
         "RUTA_ARCHIVO"},
        {"ftp address",
         {"X", "d", "ftp://h/x.xml", "CM", "", "xml", "MDC"},
         "(RUTA_ARCHIVO)",
         "RUTA_ARCHIVO"},
        {"no host", {"X", "d", "http:///x.xml", "CM", "", "xml", "MDC"}, "(RUTA_ARCHIVO)", "RUTA_ARCHIVO"},
        {"blank inside",
         {"X", "d", "http://h/a b.xml", "CM", "", "xml", "MDC"},
         "(RUTA_ARCHIVO)",
         "RUTA_ARCHIVO"},
        {"mode in lower case",
         {"X", "d", ok, "CM", "", "xml", "mdc"},
         "Fila 3: el procesado \"mdc\" no es ninguno de DMC, MDC, NDF (ID_PROCESADO_DATO_NET)",
         "ID_PROCESADO_DATO_NET"},
        {"unknown format",
         {"X", "d", ok, "CM", "", "json", "MDC"},
         "Fila 3: el formato \"json\"",
         "ID_FORMATO_ARCHIVO"},
    };
    const OwnSource good1 = source(QStringLiteral("MINE"), ok);
    // An upper-case scheme, a port and a query are all accepted in an address.
    const OwnSource good2 = source(QStringLiteral("OTHER"), QStringLiteral("HTTP://Example.org:8080/x?a=1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad row third, and a later bad row that must not be the one named.
        const OwnSourceProblem p =
            checkOwnSources({good1, good2, c.bad, source(QString(), QString())}, ownSourcesRules());
        // The row index counts from 0 while the message counts from 1: index 2 is "Fila 3". The
        // fourth row, with neither code nor address, is also bad, but only the first problem is
        // reported.
        EXPECT_EQ(p.row, 2);
        EXPECT_EQ(p.field, QString::fromLatin1(c.field));
        EXPECT_TRUE(p.message.startsWith(QStringLiteral("Fila 3: ")) &&
                    p.message.contains(QString::fromUtf8(c.message)))
            << p.message.toStdString();
    }
    // -1 means no problem was found, including for an empty list.
    EXPECT_EQ(checkOwnSources({good1, good2}, ownSourcesRules()).row, -1);
    EXPECT_EQ(checkOwnSources({}, ownSourcesRules()).row, -1);
}

} // namespace
} // namespace kvo::app
