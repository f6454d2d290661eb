// The Spanish names of the currencies that the euro reference rates have been published for.
#pragma once

#include <QString>
#include <QStringView>

namespace kvo::app {

// The Spanish name of a currency by its ISO 4217 code, written as the feeds write it (capitals);
// empty for a code this program does not know.
QString currencyName(QStringView code);

// The hint of a currency in the tree and the rates window: "USD — Dólar estadounidense", or the code
// alone when its name is not known.
QString currencyHint(const QString& code);

} // namespace kvo::app
