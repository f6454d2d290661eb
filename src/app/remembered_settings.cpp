/*
 * Reads and writes the remembered values in one QSettings INI file: the main window under
 * MainWindow and Dialogs, and the rates window under RatesWindow. Each read goes through checking
 * helpers built on text(), so a value that is missing, of another kind, too long, holding control
 * characters or out of range comes back as nothing, and the field keeps its default. Each write
 * ends in finish(), which syncs and reports a failure once on the error output.
 */
#include "app/remembered_settings.h"

#include "app/converter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace kvo::app::remembered {

namespace {

// Far beyond any desktop, but small enough that no sum of them overflows.
constexpr int kMaxCoordinate = 100000;
// Longer texts are refused, not cut, so a stored value is used whole or not at all.
constexpr int kMaxTextLength = 256;

// One value of the file as a text; nothing when it is missing or not a plain value (a list, a
// serialized Qt type). Values read from the file are texts; those this process wrote keep their kind
// in QSettings' shared cache.
std::optional<QString> text(const QSettings& s, const char* key)
{
    const QVariant v = s.value(QString::fromLatin1(key));
    // Numbers and booleans this process wrote are accepted as their text: an Int 42 gives "42",
    // and a Bool true gives "true", which boolean() then reads.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool: break;
    default: return std::nullopt;
    }
    const QString t = v.toString();
    if (t.size() > kMaxTextLength)
        return std::nullopt;
    for (QChar c : t)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return t;
}

std::optional<int> integer(const QSettings& s, const char* key, int low, int high)
{
    const std::optional<QString> t = text(s, key);
    bool ok = false;
    // A missing or refused text leaves ok false, so nothing comes back whatever the range; spaces
    // around the digits are allowed, so " 640 " gives 640.
    const int v = t ? t->trimmed().toInt(&ok) : 0;
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

std::optional<bool> boolean(const QSettings& s, const char* key)
{
    const std::optional<QString> t = text(s, key);
    // Only these exact lowercase words count: "True" or "1" gives nothing.
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString existingFolder(const QSettings& s, const char* key)
{
    const std::optional<QString> t = text(s, key);
    // A relative path, a file, or a folder that no longer exists gives an empty text, which the
    // struct takes as no folder.
    if (!t || t->isEmpty() || !QDir::isAbsolutePath(*t) || !QFileInfo(*t).isDir())
        return {};
    return *t;
}

std::optional<QString> currencyCode(const QSettings& s, const char* key)
{
    // Exactly three ASCII capitals, so "usd" and "EURO" are refused.
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    std::optional<QString> t = text(s, key);
    if (!t || !code.match(*t).hasMatch())
        return std::nullopt;
    return t;
}

// Saving that fails says so in one line on the error output and nothing more: the program goes on,
// and the next start begins as a new one would for what was not saved.
bool unwritable(const QString& where)
{
    std::fprintf(stderr, "kvo: no se pudieron guardar los ajustes en %s\n", where.toLocal8Bit().constData());
    return false;
}

// The folder that configFolder() could not make, for the message.
QString wantedFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kvo"));
}

bool finish(QSettings& s, const QString& file)
{
    s.sync();
    // unwritable() runs only when the sync left an error, and its false becomes the result.
    return s.status() == QSettings::NoError || unwritable(file);
}

void setOrRemove(QSettings& s, const char* key, const QString& value)
{
    // Removing the key lets a later read find nothing instead of an empty text.
    if (value.isEmpty())
        s.remove(QString::fromLatin1(key));
    else
        s.setValue(QString::fromLatin1(key), value);
}

} // namespace

QString configFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("kvo"));
    // mkpath also succeeds when the folder already exists, so every call after the first returns
    // the same path.
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

QString settingsFile()
{
    const QString folder = configFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("kvo.ini"));
}

MainWindow readMainWindow(const QString& file)
{
    MainWindow m;
    if (file.isEmpty())
        return m;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("MainWindow"));
    // The rectangle is kept only when all four values pass, so a width of 0 or an x of 200000
    // drops the whole geometry.
    const auto x = integer(s, "x", -kMaxCoordinate, kMaxCoordinate);
    const auto y = integer(s, "y", -kMaxCoordinate, kMaxCoordinate);
    const auto width = integer(s, "width", 1, kMaxCoordinate);
    const auto height = integer(s, "height", 1, kMaxCoordinate);
    if (x && y && width && height)
        m.geometry = QRect(*x, *y, *width, *height);
    m.maximized = boolean(s, "maximized").value_or(false);
    if (const auto page = text(s, "page"); page == QLatin1String("about"))
        m.page = Page::About;
    else if (page == QLatin1String("consult"))
        m.page = Page::Consult;
    // An empty row counts as absent, which matches the writer removing the key for an empty text.
    if (auto row = text(s, "catalogRow"); row && !row->isEmpty())
        m.catalogRow = row;
    m.currencyFilter = boolean(s, "currencyFilter");
    // The filter's edit takes capitals only.
    if (auto currency = text(s, "currency");
        currency && currency->size() <= 32 && *currency == currency->toUpper())
        m.currency = currency;
    s.endGroup();
    s.beginGroup(QStringLiteral("Dialogs"));
    m.openFolder = existingFolder(s, "openFolder");
    m.saveFolder = existingFolder(s, "saveFolder");
    s.endGroup();
    return m;
}

RatesWindow readRatesWindow(const QString& file)
{
    RatesWindow r;
    if (file.isEmpty())
        return r;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("RatesWindow"));
    const auto width = integer(s, "width", 1, kMaxCoordinate);
    const auto height = integer(s, "height", 1, kMaxCoordinate);
    if (width && height)
        r.size = QSize(*width, *height);
    r.from = currencyCode(s, "from");
    r.to = currencyCode(s, "to");
    // The text itself is kept, and only when readAmount accepts it in the current locale.
    if (auto amount = text(s, "amount"); amount && readAmount(*amount, QLocale()))
        r.amount = amount;
    return r;
}

bool writeMainWindow(const MainWindow& values, const QString& file)
{
    // With no file there is nothing to open, so the message names the folder that could not be
    // made.
    if (file.isEmpty())
        return unwritable(wantedFolder());
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("MainWindow"));
    if (values.geometry) {
        s.setValue(QStringLiteral("x"), values.geometry->x());
        s.setValue(QStringLiteral("y"), values.geometry->y());
        s.setValue(QStringLiteral("width"), values.geometry->width());
        s.setValue(QStringLiteral("height"), values.geometry->height());
    }
    s.setValue(QStringLiteral("maximized"), values.maximized);
    // Unset optional values are not written, so the file keeps whatever an earlier run stored for
    // them.
    if (values.page)
        s.setValue(QStringLiteral("page"),
                   *values.page == Page::Consult ? QStringLiteral("consult") : QStringLiteral("about"));
    setOrRemove(s, "catalogRow", values.catalogRow.value_or(QString()));
    if (values.currencyFilter)
        s.setValue(QStringLiteral("currencyFilter"), *values.currencyFilter);
    if (values.currency)
        s.setValue(QStringLiteral("currency"), *values.currency);
    s.endGroup();
    s.beginGroup(QStringLiteral("Dialogs"));
    setOrRemove(s, "openFolder", values.openFolder);
    setOrRemove(s, "saveFolder", values.saveFolder);
    s.endGroup();
    return finish(s, file);
}

bool writeRatesWindow(const RatesWindow& values, const QString& file)
{
    if (file.isEmpty())
        return unwritable(wantedFolder());
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("RatesWindow"));
    if (values.size) {
        s.setValue(QStringLiteral("width"), values.size->width());
        s.setValue(QStringLiteral("height"), values.size->height());
    }
    // Unlike size and amount, an unset currency removes its key.
    setOrRemove(s, "from", values.from.value_or(QString()));
    setOrRemove(s, "to", values.to.value_or(QString()));
    if (values.amount)
        s.setValue(QStringLiteral("amount"), *values.amount);
    s.endGroup();
    return finish(s, file);
}

} // namespace kvo::app::remembered
