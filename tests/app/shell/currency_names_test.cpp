// The Spanish names of the reference-rate currencies.
#include "app/currency_names.h"

#include <gtest/gtest.h>

namespace kvo::app {
namespace {

TEST(CurrencyNames, EveryGroupOfCodesHasItsNameAndOthersShowTheCodeAlone)
{
    struct Case {
        const char* code;
        const char* hint;
    };
    const Case cases[] = {
        {"USD", "USD — Dólar estadounidense"},    // published from the start
        {"CYP", "CYP — Libra chipriota"},         // gave way to the euro
        {"LTL", "LTL — Litas lituano"},           // likewise, the last one
        {"TRL", "TRL — Lira turca (hasta 2004)"}, // replaced by a new unit ...
        {"TRY", "TRY — Lira turca"},              // ... which follows it
        {"ROL", "ROL — Leu rumano (hasta 2005)"},
        {"CNY", "CNY — Yuan renminbi chino"},  // joined in 2005
        {"ILS", "ILS — Nuevo shekel israelí"}, // joined in 2011
        {"RUB", "RUB — Rublo ruso"},           // suspended
        {"GRD", "GRD — Dracma griega"},        // only in the first two years
        {"AUD", "AUD — Dólar australiano"},    // first and last in order
        {"ZAR", "ZAR — Rand sudafricano"},
        {"XYZ", "XYZ"}, // unknown
        {"usd", "usd"}, // codes are capitals, as the feeds write them
        {"US", "US"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currencyHint(QString::fromUtf8(c.code)), QString::fromUtf8(c.hint)) << c.code;
}

} // namespace
} // namespace kvo::app
