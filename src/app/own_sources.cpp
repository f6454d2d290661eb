#include "app/own_sources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace kvo::app {

namespace {

const QString kRootElement = QStringLiteral("fuentes");
// A row as its fields' values in one text, in the order the root's `campos` attribute names them.
const QString kRowElement = QStringLiteral("f");
const QString kFieldsAttribute = QStringLiteral("campos");
// A row as one attribute per field, named after it: the first form of the file, still read.
const QString kNamedRowElement = QStringLiteral("fuente");
// Between the values of a row. A value never holds it: control characters are stored as blanks.
constexpr QChar kValueSeparator = u'\t';

// Why a file cannot be used, thrown inside the reader and turned into its message.
struct Refusal {
    QString reason;
};

QSet<QString> foldedCodes(const QStringList& codes)
{
    QSet<QString> folded;
    for (const QString& code : codes)
        folded.insert(code.toCaseFolded());
    return folded;
}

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
    return QStringLiteral("la fuente %1").arg(index + 1);
}

void setValue(OwnSource& row, const OwnSourceField& field, QStringView value, std::size_t index)
{
    if (value.size() > field.width)
        throw Refusal{QStringLiteral("%1: %2 pasa de %3 caracteres")
                          .arg(rowLabel(index), QLatin1String(field.name))
                          .arg(field.width)};
    row.*(field.member) = value.toString();
}

// The fields a row's values stand for, in order: those the root names in `campos`, or all of them.
std::vector<const OwnSourceField*> valueOrder(const QXmlStreamAttributes& rootAttributes)
{
    std::vector<const OwnSourceField*> order;
    if (!rootAttributes.hasAttribute(kFieldsAttribute)) {
        for (const OwnSourceField& f : ownSourceFields())
            order.push_back(&f);
        return order;
    }
    const QStringView names = rootAttributes.value(kFieldsAttribute);
    for (QStringView name : names.split(u' ', Qt::SkipEmptyParts)) {
        const OwnSourceField* field = fieldNamed(name);
        if (!field)
            throw Refusal{QStringLiteral("no es una lista de fuentes (campo %1 desconocido)").arg(name)};
        if (std::find(order.begin(), order.end(), field) != order.end())
            throw Refusal{QStringLiteral("no es una lista de fuentes (campo %1 repetido)").arg(name)};
        order.push_back(field);
    }
    return order;
}

// One <f> element: the values of the fields in `order`, separated by tabs (a field left out is empty).
OwnSource readValuesRow(QXmlStreamReader& xml, const std::vector<const OwnSourceField*>& order,
                        std::size_t index)
{
    if (!xml.attributes().isEmpty())
        throw Refusal{QStringLiteral("%1 tiene un atributo %2 desconocido")
                          .arg(rowLabel(index), xml.attributes().first().qualifiedName())};
    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return {};
    const QList<QStringView> values = QStringView(text).split(kValueSeparator);
    if (values.size() != qsizetype(order.size()))
        throw Refusal{QStringLiteral("%1 tiene %2 valores y no %3, uno por campo")
                          .arg(rowLabel(index))
                          .arg(values.size())
                          .arg(order.size())};
    OwnSource row;
    for (std::size_t i = 0; i < order.size(); ++i)
        setValue(row, *order[i], values[qsizetype(i)], index);
    return row;
}

// One <fuente> element: every field an attribute of it (a missing one is empty), nothing inside.
OwnSource readNamedRow(QXmlStreamReader& xml, std::size_t index)
{
    OwnSource row;
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
        const QString name = attribute.qualifiedName().toString();
        const OwnSourceField* field = fieldNamed(name);
        if (!field)
            throw Refusal{QStringLiteral("%1 tiene un atributo %2 desconocido").arg(rowLabel(index), name)};
        setValue(row, *field, attribute.value(), index);
    }
    if (xml.readNextStartElement())
        throw Refusal{
            QStringLiteral("%1 tiene un elemento <%2> dentro").arg(rowLabel(index), xml.name().toString())};
    return row;
}

std::vector<OwnSource> parseDocument(const QByteArray& bytes)
{
    if (!bytes.isValidUtf8())
        throw Refusal{QStringLiteral("no está en UTF-8")};

    QXmlStreamReader xml(bytes);
    std::vector<OwnSource> rows;
    if (xml.readNext() == QXmlStreamReader::StartDocument) {
        const QString encoding = xml.documentEncoding().toString();
        if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
            throw Refusal{QStringLiteral("no está en UTF-8 (declara %1)").arg(encoding)};
    }
    bool sawRoot = false;
    if (!xml.hasError() && xml.readNextStartElement()) {
        sawRoot = true;
        if (xml.name() != kRootElement)
            throw Refusal{QStringLiteral("no es una lista de fuentes (su elemento raíz es <%1>)")
                              .arg(xml.name().toString())};
        const std::vector<const OwnSourceField*> order = valueOrder(xml.attributes());
        while (xml.readNextStartElement()) {
            if (xml.name() == kRowElement)
                rows.push_back(readValuesRow(xml, order, rows.size()));
            else if (xml.name() == kNamedRowElement)
                rows.push_back(readNamedRow(xml, rows.size()));
            else
                throw Refusal{QStringLiteral("no es una lista de fuentes (elemento <%1> dentro de <%2>)")
                                  .arg(xml.name().toString(), kRootElement)};
        }
    }
    // Whatever follows the root element must still be well-formed.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError()) {
        if (xml.error() == QXmlStreamReader::CustomError ||
            xml.error() == QXmlStreamReader::UnexpectedElementError)
            throw Refusal{QStringLiteral("no es una lista de fuentes (línea %1: %2)")
                              .arg(xml.lineNumber())
                              .arg(xml.errorString())};
        throw Refusal{QStringLiteral("no es un documento XML bien formado (línea %1, columna %2: %3)")
                          .arg(xml.lineNumber())
                          .arg(xml.columnNumber())
                          .arg(xml.errorString())};
    }
    if (!sawRoot)
        throw Refusal{QStringLiteral("no es un documento XML bien formado (no tiene elemento raíz)")};
    return rows;
}

void checkRows(const std::vector<OwnSource>& rows, const OwnSourcesRules& rules)
{
    QSet<QString> codes = foldedCodes(rules.shippedCodes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OwnSource& row = rows[i];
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
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

OwnSourceProblem checkOwnSources(const std::vector<OwnSource>& rows, const OwnSourcesRules& rules)
{
    QSet<QString> codes = foldedCodes(rules.shippedCodes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OwnSource& row = rows[i];
        auto problem = [&](const char* field, const QString& what) {
            return OwnSourceProblem{
                static_cast<int>(i), QString::fromLatin1(field),
                QStringLiteral("Fila %1: %2 (%3)").arg(i + 1).arg(what, QLatin1String(field))};
        };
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
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("kvo/fuentes.xml"));
}

OwnSourcesRead readOwnSources(const QString& path, const OwnSourcesRules& rules)
{
    OwnSourcesRead result;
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
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeStartElement(kRootElement);
    xml.writeAttribute(kFieldsAttribute, names.join(u' '));
    QString values;
    for (const OwnSource& row : rows) {
        values.clear();
        for (const OwnSourceField& f : ownSourceFields()) {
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
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("no se puede crear la carpeta \"%1\"").arg(info.absolutePath());
    // A file the next start would refuse is not written: the rows stay in the window instead.
    const QByteArray bytes = ownSourcesDocument(rows);
    if (bytes.size() > kMaxOwnSourcesBytes)
        return QStringLiteral("ocuparían %1 KB y el archivo admite 1 MB como máximo; quita algunas filas")
            .arg((bytes.size() + 1023) / 1024);
    if (keepBackup && info.exists()) {
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            return QStringLiteral("no se puede guardar la copia \"%1\"").arg(backup);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace kvo::app
