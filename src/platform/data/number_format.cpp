#include "platform/data/number_format.h"

#include <cmath>

namespace kvo::data {

namespace {

QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

QString group(const QString& digits, const QLocale& locale)
{
    const QString sep = locale.groupSeparator();
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// A number to format: integers are kept exact (a double holds only 53 bits).
struct Number {
    double real = 0;
    bool isInteger = false;
    qint64 integer = 0;
    bool negative() const { return isInteger ? integer < 0 : real < 0; }
    // Digits of the magnitude with `decimals` places, "1234.50".
    QString digits(int decimals) const
    {
        if (!isInteger)
            return QString::number(std::fabs(real), 'f', decimals);
        const quint64 magnitude = integer < 0 ? quint64(-(integer + 1)) + 1 : quint64(integer);
        QString text = QString::number(magnitude);
        if (decimals > 0)
            text += u'.' + QString(decimals, u'0');
        return text;
    }
};

QString formatSection(const QString& section, const Number& value, bool withSign, const QLocale& locale)
{
    QString prefix, suffix;
    int intZeros = 0, decMin = 0, decMax = 0;
    bool thousands = false, seenDecimal = false, seenPlaceholder = false;
    QChar quote;
    for (QChar c : section) {
        QString& literal = seenPlaceholder ? suffix : prefix;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (!isPlaceholder(c)) {
            literal += c;
            continue;
        }
        seenPlaceholder = true;
        if (c == u'.') {
            seenDecimal = true;
        } else if (c == u',') {
            if (!seenDecimal)
                thousands = true;
        } else if (!seenDecimal) {
            if (c == u'0')
                ++intZeros;
        } else {
            ++decMax;
            if (c == u'0')
                decMin = decMax;
        }
    }
    if (!seenPlaceholder)
        return prefix; // a section of text only

    QString digits = value.digits(decMax);
    QString intPart = digits, decPart;
    if (const int dot = int(digits.indexOf(u'.')); dot >= 0) {
        intPart = digits.left(dot);
        decPart = digits.mid(dot + 1);
    }
    while (decPart.size() > decMin && decPart.endsWith(u'0'))
        decPart.chop(1);
    const auto zeros = [](const QString& s) {
        for (QChar c : s)
            if (c != u'0')
                return false;
        return true;
    };
    const bool allZero = zeros(intPart) && zeros(decPart);
    if (intPart == u"0" && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(u'0');
    if (thousands)
        intPart = group(intPart, locale);
    QString text = intPart;
    if (!decPart.isEmpty())
        text += locale.decimalPoint() + decPart;
    if (withSign && value.negative() && !allZero)
        text.prepend(locale.negativeSign());
    return prefix + text + suffix;
}

QString formatWith(const QString& pattern, const Number& value, const QLocale& locale)
{
    const QStringList sections = splitSections(pattern);
    const bool zero = value.isInteger ? value.integer == 0 : value.real == 0;
    if (value.negative() && sections.size() > 1 && !sections[1].isEmpty())
        return formatSection(sections[1], value, false, locale);
    if (zero && sections.size() > 2 && !sections[2].isEmpty())
        return formatSection(sections[2], value, false, locale);
    return formatSection(sections[0], value, true, locale);
}

} // namespace

QString formatNumber(const QString& pattern, double value, const QLocale& locale)
{
    if (std::isnan(value) || std::isinf(value))
        return floatToText(value, locale);
    Number n;
    n.real = value;
    return formatWith(pattern, n, locale);
}

QString formatInteger(const QString& pattern, qint64 value, const QLocale& locale)
{
    Number n;
    n.isInteger = true;
    n.integer = value;
    return formatWith(pattern, n, locale);
}

QString floatToText(double value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

// Some locales do not group four-digit numbers ("1234" in Spanish) and then refuse "1.234" when
// parsing; a text grouped in threes is still what the user meant.
QString withoutGrouping(const QString& text, const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    if (group.isEmpty() || !text.contains(group))
        return text;
    QString intPart = text, rest;
    if (const int d = int(text.indexOf(decimal)); d >= 0 && !decimal.isEmpty()) {
        intPart = text.left(d);
        rest = text.mid(d);
    }
    QStringList groups = intPart.split(group);
    QString first = groups.takeFirst();
    if (first.startsWith(locale.negativeSign()) || first.startsWith(u'-') || first.startsWith(u'+'))
        first.remove(0, 1);
    // A grouped number never starts with a zero ("0.500" is no thousand-and-something).
    if (first.isEmpty() || first.size() > 3 || first.startsWith(u'0'))
        return text;
    for (const QString& g : groups)
        if (g.size() != 3)
            return text;
    return intPart.remove(group) + rest;
}

double textToFloat(const QString& text, const QLocale& locale, bool* ok)
{
    const QString t = withoutGrouping(text.trimmed(), locale);
    bool good = false;
    double v = locale.toDouble(t, &good);
    if (!good)
        v = QLocale::c().toDouble(t, &good);
    if (good && (std::isnan(v) || std::isinf(v)))
        good = false;
    *ok = good;
    return good ? v : 0.0;
}

qint64 textToInteger(const QString& text, const QLocale& locale, bool* ok)
{
    const QString t = withoutGrouping(text.trimmed(), locale);
    bool good = false;
    qint64 v = locale.toLongLong(t, &good);
    if (!good)
        v = QLocale::c().toLongLong(t, &good);
    *ok = good;
    return good ? v : 0;
}

} // namespace kvo::data
