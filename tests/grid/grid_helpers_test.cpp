// Field-list texts, the tokenizer behind index descriptions and the items of pasted lines.
#include "grid/clipboard_text.h"
#include "grid/field_names.h"
#include "platform/data/field_list.h"

#include <gtest/gtest.h>

namespace kvo::grid {
namespace {

TEST(FieldNames, SplitTrimsBlanksAndDropsEmptyNames)
{
    struct Case {
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("A"), {QStringLiteral("A")}},
        {QStringLiteral(" A ; B;C "), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {QStringLiteral("A;;B;"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral(" ; "), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data::splitFieldNames(c.text), c.names) << c.text.toStdString();
}

TEST(FieldNames, JoinIsTheInverseOfSplit)
{
    EXPECT_EQ(JoinFieldNames({}), QString());
    EXPECT_EQ(JoinFieldNames({QStringLiteral("A")}), QStringLiteral("A"));
    const QString text = QStringLiteral("ID;NOMBRE;CIUDAD");
    EXPECT_EQ(JoinFieldNames(data::splitFieldNames(text)), text);
}

TEST(FieldNames, NextTokenSkipsLeadingDelimitersAndStopsAfterTheNextOne)
{
    const QString text = QStringLiteral("||ab|cd||");
    qsizetype pos = 0;
    EXPECT_EQ(NextToken(text, pos, QStringLiteral("|")), QStringLiteral("ab"));
    EXPECT_EQ(pos, 5); // just after the "|" that ended "ab"
    EXPECT_EQ(NextToken(text, pos, QStringLiteral("|")), QStringLiteral("cd"));
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(NextToken(text, pos, QStringLiteral("|")), QString());
    EXPECT_EQ(pos, text.size());
    qsizetype p2 = 0;
    EXPECT_EQ(NextToken(QStringLiteral("a b;c"), p2, QStringLiteral("; ")), QStringLiteral("a"));
    EXPECT_EQ(NextToken(QStringLiteral("a b;c"), p2, QStringLiteral("; ")), QStringLiteral("b"));
    EXPECT_EQ(NextToken(QStringLiteral("a b;c"), p2, QStringLiteral("; ")), QStringLiteral("c"));
}

TEST(FieldNames, LookupIgnoresLetterCase)
{
    const QStringList list{QStringLiteral("Nombre"), QStringLiteral("ID")};
    EXPECT_EQ(data::indexOfFieldName(list, QStringLiteral("NOMBRE")), 0);
    EXPECT_EQ(data::indexOfFieldName(list, QStringLiteral("id")), 1);
    EXPECT_EQ(data::indexOfFieldName(list, QStringLiteral("NOM")), -1);
}

// The items of a pasted line, read from UTF-16 and from UTF-8 alike (each as the paste quotes it first).
TEST(PastedItems, QuotedAndUnquotedLinesSplitAlikeInBothEncodings)
{
    struct Case {
        QString line;
        QStringList items;
    };
    const Case cases[] = {
        {QStringLiteral("\"a\"\t\"b\""), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\"di \"\"hola\"\"\"\t\"x\""), {QStringLiteral("di \"hola\""), QStringLiteral("x")}},
        {QStringLiteral("\"\"\"\"\t\"\"\"x\""), {QStringLiteral("\""), QStringLiteral("\"x")}},
        {QStringLiteral("\"sin cerrar\t\"\"y"), {QStringLiteral("sin cerrar\t\"y")}},
        // Blanks between items go; a Tab is one of them, so a Tab that ends the line adds no item.
        {QStringLiteral("\"a\"  \t  \"b\"\t"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\"a\"x\t\"b\""), {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")}},
        {QStringLiteral("Ana María\t\t12\t"),
         {QStringLiteral("Ana María"), QString(), QStringLiteral("12"), QString()}},
        // An unquoted cell keeps its quotes as the line quoting leaves them.
        {QStringLiteral("Łódź \"€\"\t日本"),
         {QStringLiteral("Łódź "), QStringLiteral("€\"\""), QStringLiteral("日本")}},
        {QString(), {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString quoted = c.line.startsWith(u'"') ? c.line : quoteLineForPaste(c.line, u'\t');
        EXPECT_EQ(splitItems(quoted, u'\t'), c.items);
        const QByteArray utf8 = c.line.toUtf8();
        Utf8LineItems fromUtf8;
        fromUtf8.split(utf8, '\t');
        QStringList decoded;
        for (const QByteArrayView item : fromUtf8.items)
            decoded << QString::fromUtf8(item);
        EXPECT_EQ(decoded, c.items);
    }
}

} // namespace
} // namespace kvo::grid
