// The decimals a floating-point field shows, read from its display format, for the dialogs that write
// or show its values: a search must not cut a rate's decimals, nor a sum of rates show fewer.
#pragma once

#include "platform/data/field.h"

#include <QString>
#include <optional>

namespace kvo::grid_dialogs {

// The decimal places of a number pattern's positive section ("#,0.0000" gives 4, "0" gives 0); none
// for an empty pattern, which shows a value with as many decimals as it has.
inline std::optional<int> patternDecimals(const QString& pattern)
{
    if (pattern.isEmpty())
        return std::nullopt;
    const QString positive = pattern.section(QLatin1Char(';'), 0, 0);
    const qsizetype dot = positive.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = dot + 1; i < positive.size(); ++i) {
        const QChar c = positive[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++decimals;
        else if (c != QLatin1Char(','))
            break;
    }
    return decimals;
}

inline std::optional<int> fieldDecimals(const data::Field& field)
{
    return patternDecimals(field.displayFormat());
}

} // namespace kvo::grid_dialogs
