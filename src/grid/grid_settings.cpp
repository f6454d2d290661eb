// SaveSettings / LoadSettings / Preferencias of TClientDataSetGrid and the JSON form of a column list.
#include "grid/grid_settings.h"

#include "grid/client_dataset_grid.h"
#include "grid/grid_columns.h"
#include "grid/grid_setup_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kvo::grid {

namespace {

const char* const kFormat = "kvo-grid-columns";
// A column list of a few thousand columns takes a few hundred kilobytes; anything far bigger is not
// a settings file, and is not read into memory to find that out.
constexpr qint64 kMaxSettingsFileSize = qint64{4} << 20;

QString alignmentName(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

bool alignmentFromName(const QJsonValue& v, Qt::Alignment& out)
{
    const QString s = v.toString();
    if (s == QLatin1String("left"))
        out = Qt::AlignLeft;
    else if (s == QLatin1String("right"))
        out = Qt::AlignRight;
    else if (s == QLatin1String("center"))
        out = Qt::AlignHCenter;
    else
        return false;
    return true;
}

bool colorFromValue(const QJsonValue& v, QColor& out)
{
    if (!v.isString())
        return false;
    out = QColor::fromString(v.toString());
    return out.isValid();
}

bool fontFromValue(const QJsonValue& v, QFont& out)
{
    return v.isString() && out.fromString(v.toString());
}

// The settings a column (or its title) holds itself; what it takes over from its field or grid is left out.
QJsonObject titleToJson(const TColumnTitle& t)
{
    QJsonObject o;
    if (t.assignedCaption())
        o[QStringLiteral("caption")] = *t.assignedCaption();
    if (t.assignedAlignment())
        o[QStringLiteral("alignment")] = alignmentName(*t.assignedAlignment());
    if (t.assignedColor())
        o[QStringLiteral("color")] = t.assignedColor()->name(QColor::HexArgb);
    if (t.assignedFont())
        o[QStringLiteral("font")] = t.assignedFont()->toString();
    if (t.assignedFontColor())
        o[QStringLiteral("fontColor")] = t.assignedFontColor()->name(QColor::HexArgb);
    return o;
}

QJsonObject columnToJson(const TColumn& c)
{
    QJsonObject o;
    o[QStringLiteral("fieldName")] = c.FieldName();
    o[QStringLiteral("visible")] = c.Visible();
    o[QStringLiteral("expanded")] = c.Expanded();
    if (c.assignedWidth())
        o[QStringLiteral("width")] = *c.assignedWidth();
    if (c.assignedAlignment())
        o[QStringLiteral("alignment")] = alignmentName(*c.assignedAlignment());
    if (c.assignedColor())
        o[QStringLiteral("color")] = c.assignedColor()->name(QColor::HexArgb);
    if (c.assignedFont())
        o[QStringLiteral("font")] = c.assignedFont()->toString();
    if (c.assignedFontColor())
        o[QStringLiteral("fontColor")] = c.assignedFontColor()->name(QColor::HexArgb);
    const QJsonObject title = titleToJson(c.Title());
    if (!title.isEmpty())
        o[QStringLiteral("title")] = title;
    return o;
}

// Reads one column; false when a setting is present but not of the form this file writes.
bool columnFromJson(const QJsonObject& o, TColumn& c)
{
    const QJsonValue name = o.value(QStringLiteral("fieldName"));
    if (!name.isString())
        return false;
    c.setFieldName(name.toString());
    if (o.contains(QStringLiteral("visible"))) {
        if (!o.value(QStringLiteral("visible")).isBool())
            return false;
        c.setVisible(o.value(QStringLiteral("visible")).toBool());
    }
    if (o.contains(QStringLiteral("expanded")))
        c.setExpanded(o.value(QStringLiteral("expanded")).toBool());
    if (o.contains(QStringLiteral("width"))) {
        const QJsonValue w = o.value(QStringLiteral("width"));
        if (!w.isDouble() || w.toDouble() < 0 || w.toDouble() > 100000)
            return false;
        c.setWidth(w.toInt());
    }
    Qt::Alignment a;
    QColor color;
    QFont font;
    if (o.contains(QStringLiteral("alignment"))) {
        if (!alignmentFromName(o.value(QStringLiteral("alignment")), a))
            return false;
        c.setAlignment(a);
    }
    if (o.contains(QStringLiteral("color"))) {
        if (!colorFromValue(o.value(QStringLiteral("color")), color))
            return false;
        c.setColor(color);
    }
    if (o.contains(QStringLiteral("font"))) {
        if (!fontFromValue(o.value(QStringLiteral("font")), font))
            return false;
        c.setFont(font);
    }
    if (o.contains(QStringLiteral("fontColor"))) {
        if (!colorFromValue(o.value(QStringLiteral("fontColor")), color))
            return false;
        c.setFontColor(color);
    }
    if (o.contains(QStringLiteral("title"))) {
        const QJsonValue tv = o.value(QStringLiteral("title"));
        if (!tv.isObject())
            return false;
        const QJsonObject t = tv.toObject();
        TColumnTitle& title = c.Title();
        if (t.contains(QStringLiteral("caption"))) {
            if (!t.value(QStringLiteral("caption")).isString())
                return false;
            title.setCaption(t.value(QStringLiteral("caption")).toString());
        }
        if (t.contains(QStringLiteral("alignment"))) {
            if (!alignmentFromName(t.value(QStringLiteral("alignment")), a))
                return false;
            title.setAlignment(a);
        }
        if (t.contains(QStringLiteral("color"))) {
            if (!colorFromValue(t.value(QStringLiteral("color")), color))
                return false;
            title.setColor(color);
        }
        if (t.contains(QStringLiteral("font"))) {
            if (!fontFromValue(t.value(QStringLiteral("font")), font))
                return false;
            title.setFont(font);
        }
        if (t.contains(QStringLiteral("fontColor"))) {
            if (!colorFromValue(t.value(QStringLiteral("fontColor")), color))
                return false;
            title.setFontColor(color);
        }
    }
    return true;
}

} // namespace

QByteArray columnsToJson(const TColumns& columns)
{
    QJsonArray list;
    for (int i = 0; i < columns.Count(); ++i)
        list.append(columnToJson(*columns[i]));
    QJsonObject root;
    root[QStringLiteral("format")] = QString::fromLatin1(kFormat);
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("columns")] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::vector<std::unique_ptr<TColumn>> columnsFromJson(const QByteArray& json, TColumns& owner,
                                                      const QString& fileName)
{
    const GridSettingsError invalid(
        QStringLiteral("El archivo \"%1\" no contiene una configuración de columnas válida").arg(fileName));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw invalid;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        !root.value(QStringLiteral("columns")).isArray())
        throw invalid;
    std::vector<std::unique_ptr<TColumn>> columns;
    for (const QJsonValue& v : root.value(QStringLiteral("columns")).toArray()) {
        if (!v.isObject())
            throw invalid;
        // Built outside the collection, so nothing reaches the grid until the whole file has been read.
        auto c = std::make_unique<TColumn>(nullptr);
        if (!columnFromJson(v.toObject(), *c))
            throw invalid;
        columns.push_back(std::move(c));
    }
    (void)owner;
    return columns;
}

void TClientDataSetGrid::SaveSettings(const QString& FileName)
{
    const QString name = FileName.isEmpty() ? configFile_ : FileName;
    if (name.isEmpty())
        return;
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(columnsToJson(Columns())) < 0 || !file.commit())
        throw GridSettingsError(QStringLiteral("No se puede escribir el archivo de columnas \"%1\": %2")
                                    .arg(name, file.errorString()));
    if (name == configFile_)
        configUnreadable_ = false; // written on purpose: from now on it is the grid's file
}

void TClientDataSetGrid::LoadSettings(const QString& FileName)
{
    const QString name = FileName.isEmpty() ? configFile_ : FileName;
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        Columns().RestoreDefaults();
        if (name == configFile_)
            configUnreadable_ = false; // nothing there to keep
        return;
    }
    // A named pipe would block the program on opening it, a device would never end: only a regular
    // file can hold settings, anything else is as bad as a file of the wrong content.
    if (!QFileInfo(name).isFile())
        throw GridSettingsError(
            QStringLiteral("El archivo \"%1\" no contiene una configuración de columnas válida").arg(name));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw GridSettingsError(QStringLiteral("No se puede abrir el archivo de columnas \"%1\": %2")
                                    .arg(name, file.errorString()));
    const QByteArray json = file.read(kMaxSettingsFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw GridSettingsError(QStringLiteral("No se puede leer el archivo de columnas \"%1\": %2")
                                    .arg(name, file.errorString()));
    if (json.size() > kMaxSettingsFileSize)
        throw GridSettingsError(
            QStringLiteral("El archivo de columnas \"%1\" es demasiado grande (más de %2 MB)")
                .arg(name)
                .arg(kMaxSettingsFileSize >> 20));
    auto columns = columnsFromJson(json, Columns(), name);
    Columns().Assign(std::move(columns));
    // The grid's own file read at last (after it was mended): the changes made from now on are saved
    // to it when the grid goes, as for a file that was read at once.
    if (name == configFile_)
        configUnreadable_ = false;
}

void TClientDataSetGrid::Preferencias()
{
    if (!DataSet())
        return; // nothing to choose from
    GridSetupDialog dialog(this);
    dialog.exec();
}

} // namespace kvo::grid
