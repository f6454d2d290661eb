// Field-list texts and the tokenizer behind index descriptions.
#include "grid/field_names.h"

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
        EXPECT_EQ(SplitFieldNames(c.text), c.names) << c.text.toStdString();
}

TEST(FieldNames, JoinIsTheInverseOfSplit)
{
    EXPECT_EQ(JoinFieldNames({}), QString());
    EXPECT_EQ(JoinFieldNames({QStringLiteral("A")}), QStringLiteral("A"));
    const QString text = QStringLiteral("ID;NOMBRE;CIUDAD");
    EXPECT_EQ(JoinFieldNames(SplitFieldNames(text)), text);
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
    EXPECT_EQ(IndexOfName(list, QStringLiteral("NOMBRE")), 0);
    EXPECT_EQ(IndexOfName(list, QStringLiteral("id")), 1);
    EXPECT_EQ(IndexOfName(list, QStringLiteral("NOM")), -1);
}

} // namespace
} // namespace kvo::grid
