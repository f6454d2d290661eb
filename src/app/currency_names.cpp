/*
 * Maps a currency code to its Spanish name by a binary search over a table sorted by code;
 * currencyHint builds the tree's and the window's text on top of it. The search compares each
 * Latin-1 code with the given view. The table therefore has to stay in ascending code order, and a
 * code matches only in the same case: "usd" finds nothing.
 */
#include "app/currency_names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace kvo::app {

namespace {

// Plain char pointers let the table be constexpr; a name is converted from UTF-8 only when it is
// looked up.
struct CurrencyName {
    const char* code;
    const char* name; // UTF-8
};

// Every currency of the reference rates since 1999, those given up since (joined to the euro, or
// replaced by a new unit) included; sorted by code.
constexpr std::array kNames{
    CurrencyName{"AUD", "Dólar australiano"},
    CurrencyName{"BGN", "Lev búlgaro"},
    CurrencyName{"BRL", "Real brasileño"},
    CurrencyName{"CAD", "Dólar canadiense"},
    CurrencyName{"CHF", "Franco suizo"},
    CurrencyName{"CNY", "Yuan renminbi chino"},
    CurrencyName{"CYP", "Libra chipriota"},
    CurrencyName{"CZK", "Corona checa"},
    CurrencyName{"DKK", "Corona danesa"},
    CurrencyName{"EEK", "Corona estonia"},
    CurrencyName{"EUR", "Euro"},
    CurrencyName{"GBP", "Libra esterlina"},
    CurrencyName{"GRD", "Dracma griega"},
    CurrencyName{"HKD", "Dólar de Hong Kong"},
    CurrencyName{"HRK", "Kuna croata"},
    CurrencyName{"HUF", "Forint húngaro"},
    CurrencyName{"IDR", "Rupia indonesia"},
    CurrencyName{"ILS", "Nuevo shekel israelí"},
    CurrencyName{"INR", "Rupia india"},
    CurrencyName{"ISK", "Corona islandesa"},
    CurrencyName{"JPY", "Yen japonés"},
    CurrencyName{"KRW", "Won surcoreano"},
    CurrencyName{"LTL", "Litas lituano"},
    CurrencyName{"LVL", "Lats letón"},
    CurrencyName{"MTL", "Lira maltesa"},
    CurrencyName{"MXN", "Peso mexicano"},
    CurrencyName{"MYR", "Ringgit malasio"},
    CurrencyName{"NOK", "Corona noruega"},
    CurrencyName{"NZD", "Dólar neozelandés"},
    CurrencyName{"PHP", "Peso filipino"},
    CurrencyName{"PLN", "Zloty polaco"},
    CurrencyName{"ROL", "Leu rumano (hasta 2005)"},
    CurrencyName{"RON", "Leu rumano"},
    CurrencyName{"RUB", "Rublo ruso"},
    CurrencyName{"SEK", "Corona sueca"},
    CurrencyName{"SGD", "Dólar de Singapur"},
    CurrencyName{"SIT", "Tólar esloveno"},
    CurrencyName{"SKK", "Corona eslovaca"},
    CurrencyName{"THB", "Baht tailandés"},
    CurrencyName{"TRL", "Lira turca (hasta 2004)"},
    CurrencyName{"TRY", "Lira turca"},
    CurrencyName{"USD", "Dólar estadounidense"},
    CurrencyName{"ZAR", "Rand sudafricano"},
};

} // namespace

QString currencyName(QStringView code)
{
    // lower_bound gives the first entry whose code is not below the one asked for, so a code
    // missing from the table lands on its successor. "USE", for example, lands on ZAR.
    const auto it =
        std::lower_bound(kNames.begin(), kNames.end(), code,
                         [](const CurrencyName& e, QStringView c) { return QLatin1String(e.code) < c; });
    // The exact comparison turns that near miss, or a search past the end, into an empty result.
    if (it == kNames.end() || QLatin1String(it->code) != code)
        return {};
    return QString::fromUtf8(it->name);
}

QString currencyHint(const QString& code)
{
    const QString name = currencyName(code);
    // An unknown code such as "XYZ" gives "XYZ" alone.
    return name.isEmpty() ? code : code + QStringLiteral(" — ") + name;
}

} // namespace kvo::app
