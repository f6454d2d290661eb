// Number patterns for display ("#,0.00", "0", "0.00;(0.00);cero") and the locale text forms of numbers.
#pragma once

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <cstddef>

namespace kvo::data {

// Formats `value` with a pattern: '0' a digit always shown, '#' a digit shown when significant, '.'
// the locale's decimal separator, ',' anywhere before it turns on thousands grouping, text in quotes
// (or any other character) copied as it is, ';' separating the positive, negative and zero sections.
QString formatNumber(const QString& pattern, double value, const QLocale& locale);
// The same for an integer, every digit exact (through a double, integers past 2^53 would change).
QString formatInteger(const QString& pattern, qint64 value, const QLocale& locale);

// The plain text of a floating value: up to 15 significant digits, the locale's decimal separator, no
// thousands separator ("1234,5").
QString floatToText(double value, const QLocale& locale);
// floatToText in UTF-8 into `buf`, for the plain decimal texts most values have: false for the forms
// only floatToText writes, and for a locale whose separators are not ASCII.
bool plainFloatUtf8(double value, const QLocale& locale, char* buf, std::size_t size, std::size_t* length);

// Text to number in the locale: its decimal separator, and its thousands separator only where it forms
// well-formed groups ("1.234,5" where the period groups; "12.34" there is no number). The rule is
// written out beside withoutGrouping in number_format.cpp. ok=false when the text is not a number.
double textToFloat(const QString& text, const QLocale& locale, bool* ok);
qint64 textToInteger(const QString& text, const QLocale& locale, bool* ok);
// The plain forms the two above read without the locale's general parser ("[-]digits", and for a float
// "[-]digits<decimal separator>digits"), from UTF-8: false for any other text, which only they read.
bool plainUtf8ToFloat(QByteArrayView text, const QLocale& locale, double* value);
bool plainUtf8ToInteger(QByteArrayView text, qint64* value);

} // namespace kvo::data
