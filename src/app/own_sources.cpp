/*
 * Reads, checks and writes the user's own source list, an XML file whose rows hold the fields
 * ownSourceFields names with their widths and members. readOwnSources caps the file's size and
 * parses it with libxml2's push parser through SourcesParser, which takes both the tab-separated
 * <f> rows, in the order the root's campos attribute gives, and the older <fuente> rows with one
 * attribute per field. checkRows then refuses a whole file over an empty code or description, an
 * unknown processing code, or a code repeated against the shipped ones or an earlier row, ignoring
 * case. Inside the reader every failure is a Refusal whose reason becomes the result's error.
 * checkOwnSources checks the grid's rows more strictly and returns the first problem's row and
 * field, ownSourcesDocument writes rows in the <f> form, and writeOwnSources saves through
 * QSaveFile, keeping a .bak copy when asked.
 */
#include "app/own_sources.h"

#include "platform/xml/xml_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamWriter>
#include <algorithm>
#include <libxml/parser.h>
#include <memory>
#include <optional>

namespace kvo::app {

namespace {

const QString kRootElement = QStringLiteral("fuentes");
// A row as its fields' values in one text, in the order the root's `campos` attribute names them.
const QString kRowElement = QStringLiteral("f");
// A space-separated list of field names; ownSourcesDocument writes all of them, and a root without
// it means every field in ownSourceFields' order.
const QString kFieldsAttribute = QStringLiteral("campos");
// A row as one attribute per field, named after it: the first form of the file, still read.
const QString kNamedRowElement = QStringLiteral("fuente");
// Between the values of a row. A value never holds it: control characters are stored as blanks.
constexpr QChar kValueSeparator = u'\t';

// Why a file cannot be used, thrown inside the reader and turned into its message.
struct Refusal {
    // It completes a sentence after the file's name in ownSourcesUnusableMessage, which adds the
    // final stop, so it starts in lower case.
    QString reason;
};

// Case-folded, so that "EXR" and "exr" count as the same code in both checks.
QSet<QString> foldedCodes(const QStringList& codes)
{
    QSet<QString> folded;
    for (const QString& code : codes)
        folded.insert(code.toCaseFolded());
    return folded;
}

// A linear search over the seven fields; null for a name no field has, which every caller turns
// into a refusal.
const OwnSourceField* fieldNamed(QStringView name)
{
    for (const OwnSourceField& f : ownSourceFields()) {
        if (name == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

QString rowLabel(std::size_t index)
{
    // Rows are counted from one for the user: index 0 reads "la fuente 1".
    return QStringLiteral("la fuente %1").arg(index + 1);
}

void setValue(OwnSource& row, const OwnSourceField& field, QStringView value, std::size_t index)
{
    // Width counts UTF-16 units; a value exactly field.width long is kept, one unit more is
    // refused.
    if (value.size() > field.width)
        throw Refusal{QStringLiteral("%1: %2 pasa de %3 caracteres")
                          .arg(rowLabel(index), QLatin1String(field.name))
                          .arg(field.width)};
    // Stores through the field's pointer to member, so one loop can fill any field of OwnSource.
    row.*(field.member) = value.toString();
}

// The fields a row's values stand for, in order: those the root names in `campos`, or all of them.
std::vector<const OwnSourceField*> valueOrder(const char* names)
{
    std::vector<const OwnSourceField*> order;
    if (!names) {
        for (const OwnSourceField& f : ownSourceFields())
            order.push_back(&f);
        return order;
    }
    const QString text = QString::fromUtf8(names);
    // Runs of spaces are skipped and each name may appear once. An empty campos gives an empty
    // order, and then every <f> row is refused, since splitting even an empty text yields one
    // value.
    for (QStringView name : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
        const OwnSourceField* field = fieldNamed(name);
        if (!field)
            throw Refusal{QStringLiteral("no es una lista de fuentes (campo %1 desconocido)").arg(name)};
        if (std::find(order.begin(), order.end(), field) != order.end())
            throw Refusal{QStringLiteral("no es una lista de fuentes (campo %1 repetido)").arg(name)};
        order.push_back(field);
    }
    return order;
}

// The reader's state while libxml2 hands it the document's events. A refusal stops the parser; no
// exception crosses the library's frames.
class SourcesParser {
public:
    // Its size is also the index of the row being read, which the messages use.
    std::vector<OwnSource> rows;
    // Set by the first refusal; from then on guarded ignores every event.
    std::optional<Refusal> refusal;
    // Set even when the root is then refused, so it tells only whether any element arrived at all.
    bool sawRoot = false;
    xmlParserCtxtPtr ctxt = nullptr;

    void startElement(const char* name, const char** attributes)
    {
        guarded([&] {
            // depth_ counts open elements: 1 is the root, 2 a row, and anything deeper is refused.
            ++depth_;
            if (depth_ == 1)
                return startRoot(name, attributes);
            if (depth_ == 2)
                return startRow(name, attributes);
            throw Refusal{QStringLiteral("%1 tiene un elemento <%2> dentro")
                              .arg(rowLabel(rows.size()), QString::fromUtf8(name))};
        });
    }

    void endElement()
    {
        guarded([&] {
            // The post-decrement compares the depth the closing element had. Only an <f> row is
            // built at its end; a <fuente> row was added when it opened.
            if (depth_-- == 2 && valuesRow_) {
                rows.push_back(valuesRow(QString::fromUtf8(values_)));
                valuesRow_ = false;
            }
        });
    }

    void characters(const char* text, int length)
    {
        // One element's text may arrive in several pieces, so the bytes are joined and decoded
        // once at the row's end; text between rows, at depth 1, is dropped.
        if (valuesRow_ && depth_ == 2)
            values_.append(text, length);
    }

    void refuse(const Refusal& why)
    {
        // Routes a refusal raised outside an element event through guarded, so it is recorded and
        // stops the parser the same way.
        guarded([&] { throw why; });
    }

private:
    template <class F> void guarded(F&& f)
    {
        // Events may still come after xmlStopParser; ignoring them keeps the first reason as the
        // one reported.
        if (refusal)
            return;
        try {
            f();
        } catch (const Refusal& r) {
            refusal = r;
            xmlStopParser(ctxt);
        } catch (const std::exception&) {
            refusal = Refusal{QStringLiteral("no hay memoria para leerlo")};
            xmlStopParser(ctxt);
        }
    }

    void startRoot(const char* name, const char** attributes)
    {
        sawRoot = true;
        if (QLatin1String(name) != kRootElement)
            throw Refusal{QStringLiteral("no es una lista de fuentes (su elemento raíz es <%1>)")
                              .arg(QString::fromUtf8(name))};
        const char* names = nullptr;
        // Attributes come as a null-terminated list of name/value pairs, and the list itself may
        // be null; attributes other than campos are ignored.
        for (const char** a = attributes; a && *a; a += 2) {
            if (QLatin1String(a[0]) == kFieldsAttribute)
                names = a[1];
        }
        order_ = valueOrder(names);
    }

    void startRow(const char* name, const char** attributes)
    {
        const QString element = QString::fromUtf8(name);
        if (element == kRowElement) {
            // An <f> row carries its values as text, so any attribute on it is refused.
            if (attributes && *attributes)
                throw Refusal{QStringLiteral("%1 tiene un atributo %2 desconocido")
                                  .arg(rowLabel(rows.size()), QString::fromUtf8(attributes[0]))};
            valuesRow_ = true;
            // Cleared at each <f>, since it still holds the previous row's bytes.
            values_.clear();
        } else if (element == kNamedRowElement) {
            // A <fuente> row is complete when it opens; valuesRow_ stays false, so text inside it
            // is never collected.
            rows.push_back(namedRow(attributes));
        } else {
            throw Refusal{QStringLiteral("no es una lista de fuentes (elemento <%1> dentro de <%2>)")
                              .arg(element, kRootElement)};
        }
    }

    // <f>: the values of the fields in the root's order, separated by tabs.
    OwnSource valuesRow(const QString& text) const
    {
        const std::size_t index = rows.size();
        // Each tab separates two values: with all seven fields, "A\tB\t\t\t\t\tC" gives seven
        // values, the empty ones kept as empty fields.
        const QList<QStringView> values = QStringView(text).split(kValueSeparator);
        if (values.size() != qsizetype(order_.size()))
            throw Refusal{QStringLiteral("%1 tiene %2 valores y no %3, uno por campo")
                              .arg(rowLabel(index))
                              .arg(values.size())
                              .arg(order_.size())};
        OwnSource row;
        for (std::size_t i = 0; i < order_.size(); ++i)
            setValue(row, *order_[i], values[qsizetype(i)], index);
        return row;
    }

    // <fuente>: every field an attribute of it (a missing one is empty), nothing inside.
    OwnSource namedRow(const char** attributes) const
    {
        const std::size_t index = rows.size();
        OwnSource row;
        // An attribute left out keeps the value a default OwnSource has.
        for (const char** a = attributes; a && *a; a += 2) {
            const QString name = QString::fromUtf8(a[0]);
            const OwnSourceField* field = fieldNamed(name);
            if (!field)
                throw Refusal{
                    QStringLiteral("%1 tiene un atributo %2 desconocido").arg(rowLabel(index), name)};
            setValue(row, *field, QString::fromUtf8(a[1]), index);
        }
        return row;
    }

    std::vector<const OwnSourceField*> order_;
    int depth_ = 0;
    bool valuesRow_ = false;
    QByteArray values_;
};

// libxml2's own handlers take the parser context as their first argument, so the events get it too,
// with the reader in its private field.
SourcesParser& parserOf(void* context)
{
    // parseDocument sets _private to the reader before any chunk is parsed.
    return *static_cast<SourcesParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    parserOf(context).startElement(reinterpret_cast<const char*>(name),
                                   reinterpret_cast<const char**>(attributes));
}
void onEndElement(void* context, const xmlChar*)
{
    parserOf(context).endElement();
}
void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    parserOf(context).refuse(
        Refusal{QStringLiteral("no es una lista de fuentes (declara un tipo de documento)")});
}
void onCharacters(void* context, const xmlChar* text, int length)
{
    parserOf(context).characters(reinterpret_cast<const char*>(text), length);
}

void freeParser(xmlParserCtxtPtr ctxt)
{
    // The document that holds the declarations of a document type; no element is ever added to it.
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
}

std::vector<OwnSource> parseDocument(const QByteArray& bytes)
{
    // The whole file is checked first, so bad bytes give a plain reason rather than a parser
    // error.
    if (!bytes.isValidUtf8())
        throw Refusal{QStringLiteral("no está en UTF-8")};
    const QByteArray encoding = xml::declaredEncoding(bytes);
    // No declaration, or one naming UTF-8 in any case, goes on; any other declared encoding is
    // refused even when the bytes are valid UTF-8.
    if (!encoding.isEmpty() && encoding.compare("UTF-8", Qt::CaseInsensitive) != 0)
        throw Refusal{QStringLiteral("no está en UTF-8 (declara %1)").arg(QString::fromLatin1(encoding))};

    // libxml2's own handlers start and end the document; the elements and their text come here, in
    // the first form of the events (qualified names, attributes as name/value pairs).
    xmlSAXHandler handler;
    xmlSAXVersion(&handler, 2);
    handler.initialized = 1; // not the second form's mark, or the first form's events are not sent
    // With both namespace events null, elements arrive with their qualified names, so a prefixed
    // <x:f> does not match "f" and is refused.
    handler.startElementNs = nullptr;
    handler.endElementNs = nullptr;
    handler.startElement = onStartElement;
    handler.endElement = onEndElement;
    handler.characters = onCharacters;
    // Text, whitespace and CDATA all feed the same buffer, so a row's values may be spread over
    // all three and join in order.
    handler.ignorableWhitespace = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.reference = nullptr;
    // The file never declares a document type: one that does is refused before any of its
    // declarations is read, so no entity (of a file, of an address, or one that grows) is expanded.
    handler.externalSubset = nullptr;
    handler.internalSubset = onDocumentType;
    // Nothing is printed; a fatal error is read back from the context after parsing.
    handler.warning = nullptr;
    handler.error = nullptr;
    handler.fatalError = nullptr;

    SourcesParser parser;
    // No initial bytes here; the whole file goes in one chunk below.
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (!ctxt)
        throw Refusal{QStringLiteral("no hay memoria para leerlo")};
    // From here the context is freed on every exit, refusals included.
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> owner(ctxt, freeParser);
    parser.ctxt = ctxt;
    ctxt->_private = &parser;
    // Entities replaced, so that attribute values arrive as their text ("&amp;" as "&").
    xmlCtxtUseOptions(ctxt, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // Terminate is 1, since this is the only chunk: an unclosed document is then reported as not
    // well formed.
    xmlParseChunk(ctxt, bytes.constData(), int(bytes.size()), 1);
    // Checked first, so a refusal's own reason wins over any parser error that came with stopping.
    if (parser.refusal)
        throw *parser.refusal;
    if (!ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        const QString what = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                                     : QStringLiteral("error desconocido");
        // For parser errors libxml2 keeps the column in int2.
        throw Refusal{QStringLiteral("no es un documento XML bien formado (línea %1, columna %2: %3)")
                          .arg(error ? error->line : 0)
                          .arg(error ? error->int2 : 0)
                          .arg(what)};
    }
    if (!parser.sawRoot)
        throw Refusal{QStringLiteral("no es un documento XML bien formado (no tiene elemento raíz)")};
    return std::move(parser.rows);
}

void checkRows(const std::vector<OwnSource>& rows, const OwnSourcesRules& rules)
{
    // The shipped codes go in first, so a row reusing one is refused as repeated, just as a row
    // repeating an earlier row is.
    QSet<QString> codes = foldedCodes(rules.shippedCodes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OwnSource& row = rows[i];
        // Unlike checkOwnSources, a value of blanks passes here, and the address and format are
        // not checked when reading.
        if (row.ID_DATO_NET.isEmpty())
            throw Refusal{QStringLiteral("%1 no tiene código (ID_DATO_NET)").arg(rowLabel(i))};
        if (row.DATO_NET.isEmpty())
            throw Refusal{
                QStringLiteral("la fuente \"%1\" no tiene descripción (DATO_NET)").arg(row.ID_DATO_NET)};
        if (!rules.processingCodes.contains(row.ID_PROCESADO_DATO_NET))
            throw Refusal{QStringLiteral("la fuente \"%1\" tiene un procesado desconocido (\"%2\")")
                              .arg(row.ID_DATO_NET, row.ID_PROCESADO_DATO_NET)};
        const QString folded = row.ID_DATO_NET.toCaseFolded();
        if (codes.contains(folded))
            throw Refusal{QStringLiteral("el código \"%1\" está repetido").arg(row.ID_DATO_NET)};
        codes.insert(folded);
    }
}

// XML 1.0 cannot hold most control characters, and the grid's values are one line: each control
// character becomes a blank.
QString storable(const QString& value)
{
    QString out = value;
    for (QChar& c : out) {
        // Tabs and line ends are below 0x20, so the separator never appears inside a value and
        // each value stays on one line.
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QLatin1Char(' ');
    }
    return out;
}

} // namespace

bool isFetchableAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An https or http address with a host passes, whatever the scheme's case; a relative one, one
    // without a host or another scheme does not.
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

OwnSourceProblem checkOwnSources(const std::vector<OwnSource>& rows, const OwnSourcesRules& rules)
{
    // Stops at the first problem, row by row and in field order; each row's code joins the set
    // before the next row, so it is the later of two equal codes that is reported.
    QSet<QString> codes = foldedCodes(rules.shippedCodes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OwnSource& row = rows[i];
        // The row index is from zero for the grid and from one in the message: index 2 gives "Fila
        // 3: falta la descripción (DATO_NET)".
        auto problem = [&](const char* field, const QString& what) {
            return OwnSourceProblem{
                static_cast<int>(i), QString::fromLatin1(field),
                QStringLiteral("Fila %1: %2 (%3)").arg(i + 1).arg(what, QLatin1String(field))};
        };
        // A code or description of blanks counts as missing, though the value kept is not trimmed.
        if (row.ID_DATO_NET.trimmed().isEmpty())
            return problem("ID_DATO_NET", QStringLiteral("falta el código"));
        if (row.DATO_NET.trimmed().isEmpty())
            return problem("DATO_NET", QStringLiteral("falta la descripción"));
        const QString folded = row.ID_DATO_NET.toCaseFolded();
        if (codes.contains(folded))
            return problem("ID_DATO_NET", QStringLiteral("el código \"%1\" ya existe").arg(row.ID_DATO_NET));
        codes.insert(folded);
        if (row.RUTA_ARCHIVO.isEmpty())
            return problem("RUTA_ARCHIVO", QStringLiteral("falta la dirección"));
        if (!isFetchableAddress(row.RUTA_ARCHIVO))
            return problem("RUTA_ARCHIVO",
                           QStringLiteral("la dirección \"%1\" no es una dirección http o https completa")
                               .arg(row.RUTA_ARCHIVO));
        if (!rules.processingCodes.contains(row.ID_PROCESADO_DATO_NET))
            return problem(
                "ID_PROCESADO_DATO_NET",
                QStringLiteral("el procesado \"%1\" no es ninguno de %2")
                    .arg(row.ID_PROCESADO_DATO_NET, rules.processingCodes.join(QStringLiteral(", "))));
        if (!rules.formatCodes.contains(row.ID_FORMATO_ARCHIVO))
            return problem("ID_FORMATO_ARCHIVO",
                           QStringLiteral("el formato \"%1\" no es ninguno de %2")
                               .arg(row.ID_FORMATO_ARCHIVO, rules.formatCodes.join(QStringLiteral(", "))));
    }
    return {};
}

const std::vector<OwnSourceField>& ownSourceFields()
{
    // This order is the default value order and the campos list written; each width is the longest
    // value setValue accepts.
    static const std::vector<OwnSourceField> fields = {
        {"ID_DATO_NET", kSourceCodeWidth, &OwnSource::ID_DATO_NET},
        {"DATO_NET", 100, &OwnSource::DATO_NET},
        {"RUTA_ARCHIVO", 250, &OwnSource::RUTA_ARCHIVO},
        {"ID_TIPO_DATO_NET", 6, &OwnSource::ID_TIPO_DATO_NET},
        {"ORGANISMO", 100, &OwnSource::ORGANISMO},
        {"ID_FORMATO_ARCHIVO", 5, &OwnSource::ID_FORMATO_ARCHIVO},
        {"ID_PROCESADO_DATO_NET", 6, &OwnSource::ID_PROCESADO_DATO_NET},
    };
    return fields;
}

QString ownSourcesPath()
{
    // Empty when the platform gives no configuration folder; readOwnSources then reads nothing,
    // and writeOwnSources returns its own reason.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("kvo/fuentes.xml"));
}

OwnSourcesRead readOwnSources(const QString& path, const OwnSourcesRules& rules)
{
    OwnSourcesRead result;
    // A missing file is no error: the result has neither rows nor error.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return result;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Refusal{QStringLiteral("no se puede leer (%1)").arg(file.errorString())};
        // Read one byte past the limit, so a file that grows meanwhile is refused all the same.
        const QByteArray bytes = file.read(kMaxOwnSourcesBytes + 1);
        if (file.error() != QFileDevice::NoError)
            throw Refusal{QStringLiteral("no se puede leer (%1)").arg(file.errorString())};
        if (bytes.size() > kMaxOwnSourcesBytes)
            throw Refusal{QStringLiteral("ocupa más de 1 MB")};
        std::vector<OwnSource> rows = parseDocument(bytes);
        // One bad row refuses the file: result.rows stays empty and only the error is set.
        checkRows(rows, rules);
        result.rows = std::move(rows);
    } catch (const Refusal& refusal) {
        result.error = refusal.reason;
    }
    return result;
}

QString ownSourcesUnusableMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("No se puede usar el archivo de fuentes propias \"%1\": %2.\n"
                          "Se usa solo el catálogo incorporado. El archivo queda como está; si aceptas la "
                          "ventana \"Fuentes propias\", se guarda una copia suya como fuentes.xml.bak.")
        .arg(path, reason);
}

QByteArray ownSourcesDocument(const std::vector<OwnSource>& rows)
{
    QStringList names;
    for (const OwnSourceField& f : ownSourceFields())
        names << QLatin1String(f.name);
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    // Newlines written as text put each row on its own line.
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeStartElement(kRootElement);
    xml.writeAttribute(kFieldsAttribute, names.join(u' '));
    QString values;
    for (const OwnSource& row : rows) {
        values.clear();
        for (const OwnSourceField& f : ownSourceFields()) {
            // Compared by address, so a tab goes between values but not before the first: seven
            // values, six tabs.
            if (&f != &ownSourceFields().front())
                values += kValueSeparator;
            values += storable(row.*(f.member));
        }
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeTextElement(kRowElement, values);
    }
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeEndElement();
    xml.writeEndDocument(); // ends the last line
    return bytes;
}

QString writeOwnSources(const QString& path, const std::vector<OwnSource>& rows, bool keepBackup)
{
    if (path.isEmpty())
        return QStringLiteral("el sistema no indica una carpeta de configuración");
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("no se puede crear la carpeta \"%1\"").arg(info.absolutePath());
    // A file the next start would refuse is not written: the rows stay in the window instead.
    const QByteArray bytes = ownSourcesDocument(rows);
    // Checked against the same limit the reader uses; the KB count rounds up, so 1025 bytes reads
    // as 2 KB.
    if (bytes.size() > kMaxOwnSourcesBytes)
        return QStringLiteral("ocuparían %1 KB y el archivo admite 1 MB como máximo; quita algunas filas")
            .arg((bytes.size() + 1023) / 1024);
    // An older .bak is removed first, since QFile::copy does not overwrite an existing file.
    if (keepBackup && info.exists()) {
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            return QStringLiteral("no se puede guardar la copia \"%1\"").arg(backup);
    }
    // QSaveFile writes elsewhere and replaces the target only on commit, so a failed write leaves
    // the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    // An empty text means the save succeeded; every failure above returns a reason instead.
    return {};
}

} // namespace kvo::app
