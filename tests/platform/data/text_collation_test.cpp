// The sort key of texts: the shortcuts for common characters give what Qt's own rules give.
#include "platform/data/text_collation.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

using namespace kvo::data;

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(TextCollation, FoldingByCharacterAgreesWithTheUnicodeRules)
{
    QStringList wrong;
    const auto check = [&wrong](const QString& text) {
        const std::string bytes = utf8(text);
        if (foldText(bytes) != foldTextByUnicodeRules(bytes))
            wrong << text;
    };
    // Every character up to U+07FF and a stretch of CJK ideographs and of the characters past them, alone,
    // between letters, and followed by a combining mark (which normalization may move or remove).
    for (char32_t cp = 0x80; cp < 0xA100; cp = cp < 0x800 ? cp + 1 : cp + 97) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString ch = QString::fromUcs4(&cp, 1);
        check(ch);
        check(QStringLiteral("Ab") + ch + QStringLiteral("z"));
        check(ch + QChar(0x0301));
        check(ch + QChar(0x0327) + QChar(0x0301) + QStringLiteral("x"));
    }
    // Words as typed, in composed and decomposed forms, and bytes that are not UTF-8.
    for (const char* text : {"Ñandú",
                             "N\xCC\x83"
                             "andu\xCC\x81",
                             "Stra\xC3\x9F"
                             "e",
                             "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
                             "\xE6\x97\xA5\xE6\x9C\xAC"
                             "abc",
                             "\xEA\xB0\x80", "\xF0\x9F\x98\x80", "a\xC3", "\xC3(", "\xC0\xAF", "\xE6\x97",
                             "\xED\xA0\x80", "\xE2\x84\xAA"})
        if (foldText(text) != foldTextByUnicodeRules(text))
            wrong << QString::fromUtf8(text);
    EXPECT_EQ(wrong.join(u' '), QString());
}
