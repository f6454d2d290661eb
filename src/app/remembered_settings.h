// What the program remembers between runs (windows, the catalog row, the filter, the dialogs'
// folders, the converter), kept in one INI file in the user's configuration folder.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace kvo::app::remembered {

// The folder "kvo" of the user's configuration folder ($XDG_CONFIG_HOME/kvo), made when missing;
// empty when it cannot be made.
QString configFolder();
// The settings file in that folder; empty when the folder cannot be made.
QString settingsFile();

enum class Page { About, Consult };

// Every value is read on its own: one that is missing, of the wrong kind or out of range is left out
// (nothing, or an empty text) and the program uses what a first start would.
struct MainWindow {
    std::optional<QRect> geometry; // of the client area, as it was when not maximized
    bool maximized = false;
    std::optional<Page> page;
    std::optional<QString> catalogRow; // the row's ID_DATO_NET
    std::optional<bool> currencyFilter;
    std::optional<QString> currency;
    QString openFolder; // existing folders only
    QString saveFolder;
};

// One set for every rates window: the last one closed leaves its values to the next one opened.
struct RatesWindow {
    std::optional<QSize> size;
    std::optional<QString> from; // three capital letters
    std::optional<QString> to;
    std::optional<QString> amount; // a text the converter reads in the current locale
};

MainWindow readMainWindow(const QString& file = settingsFile());
RatesWindow readRatesWindow(const QString& file = settingsFile());

// Each writes its own values and keeps the others in the file. False, with one line on the error
// output, when the file cannot be written; nothing else happens (the program goes on).
bool writeMainWindow(const MainWindow& values, const QString& file = settingsFile());
bool writeRatesWindow(const RatesWindow& values, const QString& file = settingsFile());

} // namespace kvo::app::remembered
