// Numbers to text and back in several locales: the direct forms for plain digits must read and write
// exactly what the locale itself reads and writes.
#include "platform/data/number_format.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kvo::data;

namespace {

const QLocale kC = QLocale::c();
const QLocale kSpanish(QLocale::Spanish, QLocale::Spain);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// The text form the locale writes itself: 15 significant digits, no grouping.
QString localeText(double v, const QLocale& locale)
{
    // The locale is copied because setNumberOptions changes the object it is called on.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // In 'g' form the precision counts significant digits. The fixed values below straddle where
    // that form switches between plain and exponent notation: 999999999999999 against 1e15, and
    // 1e-4 against 9.9999e-5.
    return plain.toString(v, 'g', 15);
}

} // namespace

TEST(NumberText, FloatTextMatchesTheLocaleOwnForm)
{
    const double fixed[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.3,
                            1e-4,
                            9.9999e-5,
                            1e-5,
                            123456.789,
                            -0.05,
                            499967.77,
                            1e14,
                            999999999999999.0,
                            1e15,
                            1e16,
                            123456789012345.6,
                            2.5e-3,
                            1.0 / 3,
                            -2.0 / 3,
                            1e300,
                            -1e-300,
                            0.1 + 0.2,
                            1234567.125};
    // The fixed seed gives the same 20000 values on every run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // Mantissas up to 10 in magnitude, scaled by 10^-8 to 10^18, cover both notations and the
    // switch between them.
    std::uniform_int_distribution<int> exponent(-8, 18);
    for (const QLocale& locale : {kC, kSpanish, kGerman, kFrench, kUs}) {
        SCOPED_TRACE(locale.name().toStdString());
        for (double v : fixed)
            EXPECT_EQ(floatToText(v, locale), localeText(v, locale)) << v;
        for (int i = 0; i < 20000; ++i) {
            const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
            // ASSERT ends the test at the first mismatch instead of reporting thousands of them.
            ASSERT_EQ(floatToText(v, locale), localeText(v, locale)) << v;
            // Rounding to hundredths gives values like 499967.77.
            const double cents = std::round(v * 100) / 100; // few digits, as amounts have
            ASSERT_EQ(floatToText(cents, locale), localeText(cents, locale)) << cents;
        }
    }
}

TEST(NumberText, TextToNumberInLocales)
{
    struct Case {
        const char* text;
        QLocale locale;
        bool ok;
        double value;
    };
    // Grouping separators are accepted only where the locale puts them. In Spanish the period
    // groups, so "1.234" reads as 1234, while "12.5" fails.
    const Case cases[] = {
        {"1234", kC, true, 1234},
        {"-1234", kSpanish, true, -1234},
        {"0012", kC, true, 12},
        {"12,5", kSpanish, true, 12.5},
        {"-12,5", kGerman, true, -12.5},
        {"12.5", kSpanish, false, 0},    // the period groups there: misplaced, so no number
        {"1.234", kSpanish, true, 1234}, // grouped in threes
        {"1.234,5", kSpanish, true, 1234.5},
        {"1.234", kC, true, 1.234},
        {"1,234", kC, true, 1234},
        {"1,234.5", kUs, true, 1234.5},
        {" 7,25 ", kFrench, true, 7.25},
        {"1e3", kC, true, 1000},
        {"0.1", kC, true, 0.1},
        {"123456789.123456789", kC, true, 123456789.123456789},
        {"-", kC, false, 0},
        {"", kC, false, 0},
        {"12,", kC, false, 0},
        {"abc", kSpanish, false, 0},
        {"1.2.3", kC, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.locale.name().toStdString());
        // ok starts as the opposite of the expected result, so the check fails unless the function
        // sets it.
        bool ok = !c.ok;
        const double v = textToFloat(QString::fromLatin1(c.text), c.locale, &ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            // Exact equality is meant: the text must read as the same double as the literal.
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(NumberText, TextToIntegerInLocales)
{
    struct Case {
        const char* text;
        QLocale locale;
        bool ok;
        qint64 value;
    };
    // The qint64 limits are accepted, and one past the maximum fails rather than wrapping. The
    // integer form accepts group separators but no decimal part.
    const Case cases[] = {
        {"42", kC, true, 42},
        {"-42", kSpanish, true, -42},
        {"-0", kC, true, 0},
        {"9223372036854775807", kC, true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", kGerman, true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", kC, false, 0},
        {"99999999999999999999999999", kC, false, 0},
        {"1.234", kSpanish, true, 1234},
        {"1,234", kC, true, 1234},
        {" 17 ", kC, true, 17},
        {"12,5", kSpanish, false, 0},
        {"-", kC, false, 0},
        {"4x", kC, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.locale.name().toStdString());
        // As above, ok is preset to the wrong answer so an unset flag shows.
        bool ok = !c.ok;
        const qint64 v = textToInteger(QString::fromLatin1(c.text), c.locale, &ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}
