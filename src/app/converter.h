// Currency conversion at one day's euro reference rates: reading the amount, the arithmetic and the
// texts of the result, apart from any window.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace kvo::app {

// The most significant digits an amount may have: every such amount is held exactly enough in a
// double to show it again digit for digit.
inline constexpr int kMaxAmountDigits = 15;

// An amount typed in the locale's form: an optional sign, digits with the locale's group separator
// between groups of three (or none at all), the locale's decimal separator and decimals. Leading zeros
// and trailing decimal zeros do not count towards the significant digits. Nothing when the text is
// not such a number or has more than kMaxAmountDigits significant digits.
std::optional<double> readAmount(const QString& text, const QLocale& locale);

// The decimals of a currency's minor unit (ISO 4217): 0 for ISK, JPY and KRW, 2 for the others.
int minorUnit(const QString& currency);

// An amount of a currency with its minor unit, grouped, with the locale's separators ("2.500,00").
QString formatAmount(double amount, const QString& currency, const QLocale& locale);

// How many units of one currency a unit of another is worth: 4 decimals, 6 below 0.01.
QString formatCrossRate(double rate, const QLocale& locale);

// A day's rates: units of a currency per euro; nothing when the document has no rate for it that day.
// EUR is always 1 and is never asked for.
using RateOf = std::function<std::optional<double>(const QString& currency)>;

struct ConversionResult {
    bool converted = false; // false: first holds the reason and second is empty
    QString first;          // "2.500,00 USD = 390.321 JPY"
    QString second;         // "1 USD = 156,1284 JPY · cambio del 03/03/2025"
    // Both lines as the result label shows them.
    QString text() const { return second.isEmpty() ? first : first + QLatin1Char('\n') + second; }
};

// amountText of `from` in `to` at the rates of `date`: amount x rate(to) / rate(from), in double
// precision. A missing (or unusable: zero, negative, not finite) rate gives "Sin cambio de XXX el
// dd/mm/aaaa"; an amount that cannot be read gives "Importe no válido".
ConversionResult convert(const QString& amountText, const QString& from, const QString& to, const QDate& date,
                         const RateOf& rateOf, const QLocale& locale);

} // namespace kvo::app
