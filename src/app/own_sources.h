// The user's own data sources: the file fuentes.xml that keeps them, read with its checks and written
// atomically.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace kvo::app {

// One own source, with the catalog's stored fields. An empty text is a field left empty.
struct OwnSource {
    QString ID_DATO_NET;
    QString DATO_NET;
    QString RUTA_ARCHIVO;
    QString ID_TIPO_DATO_NET;
    QString ORGANISMO;
    QString ID_FORMATO_ARCHIVO;
    QString ID_PROCESADO_DATO_NET;
    friend bool operator==(const OwnSource&, const OwnSource&) = default;
};

// Characters of a source's code: the data portal's daily templates need 13 (ECB_EXR_D_USD).
inline constexpr int kSourceCodeWidth = 16;

// The catalog's field names of an own source, in the order the sources window shows them, with each
// field's width in characters.
struct OwnSourceField {
    const char* name;
    int width;
    QString OwnSource::*member;
};
const std::vector<OwnSourceField>& ownSourceFields();

// A sources file larger than this is not read: the file is meant for a few hundred lines typed by hand.
inline constexpr qint64 kMaxOwnSourcesBytes = 1024 * 1024;

// $XDG_CONFIG_HOME/kvo/fuentes.xml (~/.config/kvo/fuentes.xml by default); empty when the system
// names no configuration folder.
QString ownSourcesPath();

// What reading the file gave: the rows in their saved order, or why the file cannot be used.
struct OwnSourcesRead {
    std::vector<OwnSource> rows;
    QString error; // empty when the file was read (or does not exist)
    bool unusable() const { return !error.isEmpty(); }
};

// The codes the rows are checked against: the processing codes of the catalog and the codes of the
// shipped sources (a code is unique among shipped and own sources, ignoring letter case).
struct OwnSourcesRules {
    QStringList processingCodes;
    QStringList formatCodes;
    QStringList shippedCodes;
};

// The first row that cannot be kept: its position (0-based), the field at fault and the message
// ("Fila 3: falta la dirección (RUTA_ARCHIVO)"). `row` is -1 when every row can be kept.
struct OwnSourceProblem {
    int row = -1;
    QString field;
    QString message;
};
// The checks before the rows are saved, row by row and in this order: a code and a description, a code
// unique among the shipped and own sources (ignoring letter case), an absolute http or https address
// with a host, a known processing code and a known format code.
OwnSourceProblem checkOwnSources(const std::vector<OwnSource>& rows, const OwnSourcesRules& rules);
// An address the program can fetch: absolute, http or https, with a host.
bool isFetchableAddress(const QString& address);

// Reads the file. A missing file is an empty list; a file that cannot be used (unreadable, larger than
// kMaxOwnSourcesBytes, not UTF-8, not well-formed, of another shape, a value too long for its field,
// an empty code or description, an unknown processing code, a repeated code) gives no rows and the
// reason in Spanish.
OwnSourcesRead readOwnSources(const QString& path, const OwnSourcesRules& rules);

// The message shown once at start for a file that cannot be used.
QString ownSourcesUnusableMessage(const QString& path, const QString& reason);

// The file is <fuentes>, whose `campos` attribute names the fields in order, holding one <f> element
// per row with the values of every field in that order, separated by tabs:
//   <fuentes campos="ID_DATO_NET DATO_NET RUTA_ARCHIVO ID_TIPO_DATO_NET ORGANISMO ...">
//   <f>ECB_EXR_M<TAB>Cambio medio mensual...<TAB>https://...<TAB>CM<TAB>...<TAB>xml<TAB>MDC</f>
// Field names are written once, not on every row, so that ten thousand rows stay well under the
// file's limit. Rows in the first form of the file, one <fuente> element with an attribute per field
//   <fuente ID_DATO_NET="ECB_EXR_M" DATO_NET="..." RUTA_ARCHIVO="https://..." .../>
// are still read, so a file saved by an earlier version keeps working.
// Writes the rows atomically (a reader sees the old file or the new one, never a part). With
// `keepBackup` the file that was there is kept beside it as <file>.bak first. Creates the folder.
// Returns the reason in Spanish when it could not write, or when the document would pass
// kMaxOwnSourcesBytes (the next start would refuse it); the old file is then untouched.
QString writeOwnSources(const QString& path, const std::vector<OwnSource>& rows, bool keepBackup);

// The XML document of the rows, as writeOwnSources writes it.
QByteArray ownSourcesDocument(const std::vector<OwnSource>& rows);

} // namespace kvo::app
