/*
 * Turns a typed amount and two currency codes into the two result lines. readAmount checks the
 * text against the locale's sign, group and decimal separators and limits its significant digits.
 * convert gets each currency's units per euro through the RateOf callback, with EUR fixed at 1.
 * formatAmount and formatCrossRate round half away from zero before handing a grouping pattern to
 * data::formatNumber. convert stops at the first failure, so its result holds either both lines or
 * a single reason. No state is kept between calls.
 */
#include "app/converter.h"

#include "platform/data/number_format.h"

#include <cmath>

namespace kvo::app {

namespace {

// Only ASCII 0 to 9 count, so digits of any other script make the amount unreadable.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks of any width: where the locale groups with a (narrow, no-break) space, a plain one typed in
// its place means the same.
bool isBlank(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

// The digits before the decimal separator, without group separators; nothing when the groups are not
// one to three digits followed by groups of exactly three.
std::optional<QString> ungrouped(QStringView integer, const QString& separator)
{
    // A one-character blank separator widens to every blank isBlank knows; any other separator has
    // to appear exactly as the locale gives it.
    const bool blankSeparator = separator.size() == 1 && isBlank(separator[0]);
    QString digits;
    int groupLength = 0;
    bool grouped = false;
    for (QChar c : integer) {
        if (isAsciiDigit(c)) {
            digits += c;
            ++groupLength;
            continue;
        }
        // The comparison is against a single character, so a group separator longer than one
        // character never matches, and text using it is refused.
        const bool isSeparator = (!separator.isEmpty() && QStringView(separator) == QStringView(&c, 1)) ||
                                 (blankSeparator && isBlank(c));
        if (!isSeparator)
            return std::nullopt;
        // The first group takes 1 to 3 digits and each later group exactly 3. With "." as
        // separator, "12.345.678" passes: 2 digits, then 3 when the second separator closes that
        // group. "1234.567" fails at the separator with groupLength 4, and "1..234" fails on the
        // empty group.
        if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3))
            return std::nullopt;
        if (!grouped && digits.startsWith(u'0')) // "0.500" is no thousand-and-something
            return std::nullopt;
        grouped = true;
        groupLength = 0;
    }
    // The last group can only be checked after the loop: "1.23" ends on a group of 2 and is
    // refused. Text with no separator may have any number of digits, and an empty integer part
    // gives "" so that ".5" can still be read.
    if (grouped && groupLength != 3)
        return std::nullopt;
    return digits;
}

bool usableRate(const std::optional<double>& rate)
{
    // A zero fromRate would divide by zero in convert, and a negative, infinite or NaN rate would
    // give a meaningless amount.
    return rate && std::isfinite(*rate) && *rate > 0;
}

// Rounded half away from zero at `decimals` as the value's 15 significant digits read: a conversion
// of 1 at 1.095 shows 1.10, though the nearest double to 1.095 lies just below it.
double displayRounded(double value, int decimals)
{
    // decimals 0 gives a scale of 1, so the value is rounded to whole units.
    const double scale = std::pow(10.0, decimals);
    // The product is printed with 15 significant digits and read back, which drops the binary
    // error before rounding. 1.095 × 100 may land just below 109.5, but its 15-digit text is
    // "109.5". std::round then gives 110, so the result is 1.10.
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    return std::round(scaled) / scale;
}

QString pattern(int decimals)
{
    // decimals 2 gives "#,0.00" and 0 gives "#,0", which has no decimal part at all.
    return decimals == 0 ? QStringLiteral("#,0") : QStringLiteral("#,0.") + QString(decimals, u'0');
}

} // namespace

std::optional<double> readAmount(const QString& text, const QLocale& locale)
{
    // Trimmed first, so blanks around the number are ignored; blanks inside it pass only as group
    // separators.
    QStringView rest = QStringView(text).trimmed();
    bool negative = false;
    // Both the locale's sign and the ASCII one are accepted. How many characters are skipped
    // depends on which of the two the text actually starts with.
    if (rest.startsWith(locale.negativeSign()) || rest.startsWith(u'-')) {
        negative = true;
        rest = rest.mid(rest.startsWith(u'-') ? 1 : locale.negativeSign().size());
    } else if (rest.startsWith(locale.positiveSign()) || rest.startsWith(u'+')) {
        rest = rest.mid(rest.startsWith(u'+') ? 1 : locale.positiveSign().size());
    }
    const QString decimalPoint = locale.decimalPoint();
    // Only the first decimal separator splits the text; a second one stays in the fraction and
    // fails the digit check below.
    const qsizetype point = rest.indexOf(decimalPoint);
    const QStringView integerText = point < 0 ? rest : rest.left(point);
    const QStringView fractionText = point < 0 ? QStringView() : rest.mid(point + decimalPoint.size());
    const std::optional<QString> integer = ungrouped(integerText, locale.groupSeparator());
    if (!integer)
        return std::nullopt;
    for (QChar c : fractionText)
        if (!isAsciiDigit(c))
            return std::nullopt;
    QString digits = *integer + fractionText.toString();
    // A lone sign or a bare decimal separator leaves no digits and is refused here, although
    // ungrouped accepted the empty integer part.
    if (digits.isEmpty())
        return std::nullopt;

    // Significant digits: from the first non-zero one, without the decimals' trailing zeros.
    QString fraction = fractionText.toString();
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString significant = *integer + fraction;
    // With a decimal comma, "0,0500" gives the fraction "05" and significant "005", which becomes
    // "5": one digit, well within kMaxAmountDigits.
    while (significant.startsWith(u'0'))
        significant.remove(0, 1);
    if (significant.size() > kMaxAmountDigits)
        return std::nullopt;

    bool ok = false;
    const double magnitude =
        QString(*integer + QLatin1Char('.') + fractionText.toString()).toDouble(&ok); // "12." and ".5" read
    if (!ok)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

int minorUnit(const QString& currency)
{
    // Only these three codes get 0 decimals; every other code, unknown ones included, gets 2.
    if (currency == QLatin1String("ISK") || currency == QLatin1String("JPY") ||
        currency == QLatin1String("KRW"))
        return 0;
    return 2;
}

QString formatAmount(double amount, const QString& currency, const QLocale& locale)
{
    const int decimals = minorUnit(currency);
    return data::formatNumber(pattern(decimals), displayRounded(amount, decimals), locale);
}

QString formatCrossRate(double rate, const QLocale& locale)
{
    // Below 0.01, four decimals would show almost nothing: 0.0061234 shows as 0.006123 rather than
    // 0.0061.
    const int decimals = std::abs(rate) < 0.01 ? 6 : 4;
    return data::formatNumber(pattern(decimals), displayRounded(rate, decimals), locale);
}

ConversionResult convert(const QString& amountText, const QString& from, const QString& to, const QDate& date,
                         const RateOf& rateOf, const QLocale& locale)
{
    const std::optional<double> amount = readAmount(amountText, locale);
    if (!amount)
        return {false, QStringLiteral("Importe no válido"), {}};
    // EUR never reaches rateOf. An empty RateOf makes every other currency a missing rate.
    auto rate = [&](const QString& currency) -> std::optional<double> {
        if (currency == QLatin1String("EUR"))
            return 1.0;
        return rateOf ? rateOf(currency) : std::nullopt;
    };
    const std::optional<double> fromRate = rate(from);
    const std::optional<double> toRate = rate(to);
    // from is checked before to, so when neither has a rate the message names from.
    for (const auto& [currency, r] : {std::pair{from, fromRate}, std::pair{to, toRate}})
        if (!usableRate(r))
            return {false,
                    QStringLiteral("Sin cambio de %1 el %2")
                        .arg(currency, date.toString(QStringLiteral("dd/MM/yyyy"))),
                    {}};

    // Rates are units per euro. With 1.05 USD and 160 JPY to the euro, 10 USD gives 10 × 160 /
    // 1.05 ≈ 1523.81 JPY, shown without decimals as 1524. The cross rate 160 / 1.05 shows as
    // 152.3810.
    const double result = *amount * *toRate / *fromRate;
    const double cross = *toRate / *fromRate;
    ConversionResult r;
    r.converted = true;
    // first holds only the two amounts, and btCopiarResultadoClick copies just that line; second
    // adds the cross rate and the date.
    r.first = QStringLiteral("%1 %2 = %3 %4")
                  .arg(formatAmount(*amount, from, locale), from, formatAmount(result, to, locale), to);
    r.second =
        QStringLiteral("1 %1 = %2 %3 · cambio del %4")
            .arg(from, formatCrossRate(cross, locale), to, date.toString(QStringLiteral("dd/MM/yyyy")));
    return r;
}

} // namespace kvo::app
