// The date of a period as rate documents write it: a day, a month, a quarter, a half-year or a year,
// each dated by its first day.
#pragma once

#include <QDate>
#include <optional>
#include <string_view>

namespace kvo::retrieval {

// "2024-01-02" (a day), "2024-01" (a month), "2024-Q1" (a quarter), "2024-S1" (a half-year) and
// "2024" (a year) give their first day; anything else (another shape, a month 13, a quarter 5, a day
// the calendar lacks) gives nothing. Years have four digits.
std::optional<QDate> periodStart(std::string_view text);

} // namespace kvo::retrieval
