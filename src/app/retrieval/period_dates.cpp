/*
 * Chooses the period kind by the text's length alone: 4 characters is a year, 7 a month, quarter
 * or half-year, and 10 a day. The separators sit at fixed places and each number is read digit by
 * digit. QDate then rejects any date the calendar lacks.
 */
#include "app/retrieval/period_dates.h"

namespace kvo::retrieval {

namespace {

// The number written by `count` digits from `from`, or -1 when one of them is no digit.
int digits(std::string_view text, std::size_t from, std::size_t count)
{
    // Callers check the text's length before each call, so the reads stay in range. With at most
    // four digits, the value cannot overflow.
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

std::optional<QDate> validDate(int year, int month, int day)
{
    // A -1 from digits() is refused here, because QDate would accept -1 as a year.
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDate> periodStart(std::string_view text)
{
    if (text.size() < 4)
        return std::nullopt;
    const int year = digits(text, 0, 4);
    if (text.size() == 4)
        return validDate(year, 1, 1);
    if (text[4] != '-')
        return std::nullopt;
    switch (text.size()) {
    case 7:
        // A quarter or a half-year ("2024-Q2", "2024-S2") or a month ("2024-02").
        if (text[5] == 'Q' || text[5] == 'S') {
            // A non-digit after Q or S gives -1, which fails the range check below.
            const int part = digits(text, 6, 1);
            const int parts = text[5] == 'Q' ? 4 : 2;
            if (part < 1 || part > parts)
                return std::nullopt;
            // For "2024-Q3", parts is 4, so the month is (3-1)*3+1 = 7, the first of July. For
            // "2024-S2", the month is (2-1)*6+1 = 7 as well.
            return validDate(year, (part - 1) * (12 / parts) + 1, 1);
        }
        // A month such as "2024-13" reaches QDate and comes back invalid.
        return validDate(year, digits(text, 5, 2), 1);
    case 10:
        if (text[7] != '-')
            return std::nullopt;
        // A day the month lacks, such as "2024-02-30", makes QDate invalid, and nothing is
        // returned.
        return validDate(year, digits(text, 5, 2), digits(text, 8, 2));
    default: return std::nullopt;
    }
}

} // namespace kvo::retrieval
