#include "platform/data/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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

// A section of a number pattern as read: the literal text around its placeholders and what they ask.
struct SectionPattern {
    QString prefix, suffix;
    int intZeros = 0, decMin = 0, decMax = 0;
    bool thousands = false, hasPlaceholder = false;
};

SectionPattern readSection(const QString& section)
{
    SectionPattern p;
    bool seenDecimal = false;
    QChar quote;
    for (QChar c : section) {
        QString& literal = p.hasPlaceholder ? p.suffix : p.prefix;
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
        p.hasPlaceholder = true;
        if (c == u'.') {
            seenDecimal = true;
        } else if (c == u',') {
            if (!seenDecimal)
                p.thousands = true;
        } else if (!seenDecimal) {
            if (c == u'0')
                ++p.intZeros;
        } else {
            ++p.decMax;
            if (c == u'0')
                p.decMin = p.decMax;
        }
    }
    return p;
}

QString formatSection(const QString& section, const Number& value, bool withSign, const QLocale& locale)
{
    const SectionPattern p = readSection(section);
    if (!p.hasPlaceholder)
        return p.prefix; // a section of text only

    QString digits = value.digits(p.decMax);
    QString intPart = digits, decPart;
    if (const int dot = int(digits.indexOf(u'.')); dot >= 0) {
        intPart = digits.left(dot);
        decPart = digits.mid(dot + 1);
    }
    while (decPart.size() > p.decMin && decPart.endsWith(u'0'))
        decPart.chop(1);
    const auto zeros = [](const QString& s) {
        for (QChar c : s)
            if (c != u'0')
                return false;
        return true;
    };
    const bool allZero = zeros(intPart) && zeros(decPart);
    if (intPart == u"0" && p.intZeros == 0)
        intPart.clear();
    while (intPart.size() < p.intZeros)
        intPart.prepend(u'0');
    if (p.thousands)
        intPart = group(intPart, locale);
    QString text = intPart;
    if (!decPart.isEmpty())
        text += locale.decimalPoint() + decPart;
    if (withSign && value.negative() && !allZero)
        text.prepend(locale.negativeSign());
    return p.prefix + text + p.suffix;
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

namespace {

// The separators of a locale's number texts. Asking a locale for them costs more than converting most
// numbers, so the last locale's are kept (per thread). A separator that is not one character is 0: the
// fast forms below then leave the text to the locale.
struct Separators {
    char16_t decimal = 0;
    char16_t group = 0;
    char16_t minus = 0;
};

char16_t singleChar(const QString& s)
{
    return s.size() == 1 ? s.front().unicode() : 0;
}

const Separators& separatorsOf(const QLocale& locale)
{
    thread_local QLocale cached = QLocale::c();
    thread_local Separators seps{u'.', u',', u'-'};
    if (!(locale == cached)) {
        seps = {singleChar(locale.decimalPoint()), singleChar(locale.groupSeparator()),
                singleChar(locale.negativeSign())};
        cached = locale;
    }
    return seps;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// "[-]digits[<decimal>digits]" as ASCII, the form nearly every stored, pasted or typed number has: every
// locale whose decimal separator it uses reads it alike, so it is read here without the locale's
// general parser. Anything else (blanks, grouping, exponents, other signs) gives false.
inline char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}
inline char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}

template <class View>
bool plainNumber(View text, char16_t decimal, bool allowDecimal, char* out, std::size_t outSize,
                 std::size_t* outLength)
{
    const qsizetype n = text.size();
    if (n == 0 || std::size_t(n) >= outSize)
        return false;
    qsizetype i = 0;
    std::size_t o = 0;
    if (unitAt(text, 0) == u'-') {
        out[o++] = '-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < n && isDigit(unitAt(text, i)))
        out[o++] = char(unitAt(text, i++));
    if (i == intStart)
        return false;
    if (i < n) {
        if (!allowDecimal || decimal == 0 || unitAt(text, i) != decimal)
            return false;
        out[o++] = '.';
        const qsizetype fracStart = ++i;
        while (i < n && isDigit(unitAt(text, i)))
            out[o++] = char(unitAt(text, i++));
        if (i == fracStart || i < n)
            return false;
    }
    *outLength = o;
    return true;
}

template <class View> bool plainFloat(View text, const QLocale& locale, double* value)
{
    char buf[64];
    std::size_t length = 0;
    const Separators& seps = separatorsOf(locale);
    if (seps.decimal == seps.group || !plainNumber(text, seps.decimal, true, buf, sizeof buf, &length))
        return false;
    const auto r = std::from_chars(buf, buf + length, *value);
    return r.ec == std::errc() && r.ptr == buf + length && std::isfinite(*value);
}

template <class View> bool plainInteger(View text, qint64* value)
{
    char buf[24];
    std::size_t length = 0;
    if (!plainNumber(text, 0, false, buf, sizeof buf, &length))
        return false;
    const auto r = std::from_chars(buf, buf + length, *value);
    return r.ec == std::errc() && r.ptr == buf + length;
}

} // namespace

// The digits "%.15g" writes for a value between 1e-4 and 1e15, when they can be had without the
// locale: false where only the locale's own rounding gives its answer.
// The value as m / 10^k with the fewest decimals k that read back as exactly the value, when m has at
// most 15 digits: then those digits are what "%.15g" writes (no 15-digit text lies closer), and
// values with a few decimals, as most stored amounts and rates are, take a few multiplications.
bool fewDecimalsDigits(double value, char* buf, std::size_t size, std::size_t* length)
{
    double scale = 1;
    for (int k = 0; k <= 19; ++k, scale *= 10) {
        const double scaled = value * scale;
        if (std::fabs(scaled) >= 1e15)
            return false;
        const long long m = std::llround(scaled);
        if (double(m) / scale != value)
            continue;
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, m < 0 ? -m : m);
        const int n = int(r.ptr - digits);
        std::size_t o = 0;
        if (size < std::size_t(n + k + 4))
            return false;
        if (m < 0)
            buf[o++] = '-';
        if (n <= k) {
            buf[o++] = '0';
            buf[o++] = '.';
            for (int z = n; z < k; ++z)
                buf[o++] = '0';
            std::memcpy(buf + o, digits, std::size_t(n));
            o += std::size_t(n);
        } else {
            std::memcpy(buf + o, digits, std::size_t(n - k));
            o += std::size_t(n - k);
            if (k > 0) {
                buf[o++] = '.';
                std::memcpy(buf + o, digits + n - k, std::size_t(k));
                o += std::size_t(k);
            }
        }
        *length = o;
        return true;
    }
    return false;
}

bool plainFloatDigits(double value, char* buf, std::size_t size, std::size_t* length)
{
    if (fewDecimalsDigits(value, buf, size, length))
        return true;
    // The shortest digits that read back as the value: with at most 15 significant ones they are
    // exactly the 15-digit rounding.
    auto r = std::to_chars(buf, buf + size, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    int significant = 0;
    bool leading = true;
    char last = 0;
    for (const char* c = buf; c != r.ptr; ++c) {
        if (*c < '0' || *c > '9' || (leading && *c == '0'))
            continue;
        leading = false;
        ++significant;
        last = *c;
    }
    if (significant > 15) {
        // A value that lies exactly halfway between two 15-digit texts is rounded away from zero by
        // the locale, not to even: leave those to it.
        if (significant == 16 && last == '5')
            return false;
        r = std::to_chars(buf, buf + size, value, std::chars_format::general, 15);
        if (r.ec != std::errc() || std::find(buf, r.ptr, 'e') != r.ptr)
            return false;
    }
    *length = std::size_t(r.ptr - buf);
    return true;
}

// The plain decimal text of a value ("%.15g" between 1e-4 and 1e15) with '.' and '-' still to be put in
// the locale's own separators; false for the forms only the locale writes (zero, exponents,
// infinities, locales whose separators are not single characters).
bool plainFloatChars(double value, const Separators& seps, char* buf, std::size_t size, std::size_t* length)
{
    const double magnitude = std::fabs(value);
    return seps.decimal != 0 && seps.minus != 0 && magnitude >= 1e-4 && magnitude < 1e15 &&
           plainFloatDigits(value, buf, size, length);
}

bool plainFloatUtf8(double value, const QLocale& locale, char* buf, std::size_t size, std::size_t* length)
{
    const Separators& seps = separatorsOf(locale);
    if (seps.decimal >= 0x80 || seps.minus >= 0x80 || !plainFloatChars(value, seps, buf, size, length))
        return false;
    for (std::size_t i = 0; i < *length; ++i)
        if (buf[i] == '.')
            buf[i] = char(seps.decimal);
        else if (buf[i] == '-')
            buf[i] = char(seps.minus);
    return true;
}

QString floatToText(double value, const QLocale& locale)
{
    const Separators& seps = separatorsOf(locale);
    char buf[48];
    std::size_t length = 0;
    if (plainFloatChars(value, seps, buf, sizeof buf, &length)) {
        QString text(qsizetype(length), Qt::Uninitialized);
        QChar* p = text.data();
        for (std::size_t i = 0; i < length; ++i)
            p[i] = buf[i] == '.'   ? QChar(seps.decimal)
                   : buf[i] == '-' ? QChar(seps.minus)
                                   : QChar(char16_t(buf[i]));
        return text;
    }
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

namespace {

// The one separator rule for reading numbers (every numeric kind, typed, pasted or read by a filter):
// only the locale's own separators count. Thousands separators are taken out where they form
// well-formed groups before the decimal separator: one to three digits not starting with a zero, then
// groups of exactly three ("1.234", "-12.345.678,5" where the period groups). Any other placement
// leaves the text as it is, and the locale's reader, told to take no separator of its own accord,
// refuses it: "12.34" or "1.5" where the period groups are no numbers rather than 1234 and 15, and
// there is no second reading with the period as decimal point behind the user's back.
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

// The locale reading digits with its own decimal separator and no thousands separator at all (those
// that form groups are gone by now).
QLocale ungrouped(const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::RejectGroupSeparator);
    return plain;
}

} // namespace

double textToFloat(const QString& text, const QLocale& locale, bool* ok)
{
    if (double v = 0; plainFloat(QStringView(text), locale, &v)) {
        *ok = true;
        return v;
    }
    bool good = false;
    const double v = ungrouped(locale).toDouble(withoutGrouping(text.trimmed(), locale), &good);
    if (good && (std::isnan(v) || std::isinf(v)))
        good = false;
    *ok = good;
    return good ? v : 0.0;
}

qint64 textToInteger(const QString& text, const QLocale& locale, bool* ok)
{
    if (qint64 v = 0; plainInteger(QStringView(text), &v)) {
        *ok = true;
        return v;
    }
    bool good = false;
    const qint64 v = ungrouped(locale).toLongLong(withoutGrouping(text.trimmed(), locale), &good);
    *ok = good;
    return good ? v : 0;
}

bool plainUtf8ToFloat(QByteArrayView text, const QLocale& locale, double* value)
{
    return plainFloat(text, locale, value);
}

bool plainUtf8ToInteger(QByteArrayView text, qint64* value)
{
    return plainInteger(text, value);
}

} // namespace kvo::data
