// Filter expressions and the find operations driven by the filter text.
#include "dataset_builders.h"

#include "platform/data/dataset.h"
#include "platform/data/like_match.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace kvo::data;
using kvo::test::columnValues;
using kvo::test::makeDataset;
using kvo::test::makePeople;

namespace {

QString idsMatching(Dataset& ds, const QString& expression)
{
    ds.setFilter(expression);
    ds.setFiltered(true);
    const QString ids = columnValues(ds, "ID").join(',');
    ds.setFiltered(false);
    return ids;
}

} // namespace

TEST(FilterExpressions, Language)
{
    auto ds = makePeople(); // 1 Ana Madrid 10.5 | 2 luis Sevilla 2.5 | 3 Óscar Madrid null | 4 ana Bilbao 17
                            // | 5 Bea null 7 | 6 O'Neil Sevilla 2.5
    ds->setLocale(QLocale(QStringLiteral("es_ES")));
    const std::pair<const char*, const char*> cases[] = {
        {"CIUDAD = 'Madrid'", "1,3"},
        {"ciudad <> 'Madrid'", "2,4,6"}, // null is neither equal nor different
        {"NOMBRE = 'ana'", "4"},         // text comparison respects letter case
        {"NOMBRE >= 'B'", "2,3,5,6"},    // texts order as a sorted view shows them, not by codes
        {"NOMBRE < 'b'", "1,4"},
        {"NOMBRE > 'Ana'", "2,3,5,6"}, // "ana" < "Ana"
        {"NOMBRE <= 'ana'", "4"},
        {"NOMBRE > 'O''Neil'", "3"}, // "Óscar" after "O'Neil"
        {"NOMBRE <> 'Óscar'", "1,2,4,5,6"},
        {"upper(NOMBRE) = 'ANA'", "1,4"},
        {"IMPORTE > 7", "1,4"},
        {"IMPORTE >= 7 AND IMPORTE <= 10.5", "1,5"},
        {"IMPORTE < 3 or ID = 5", "2,5,6"},
        {"NOT (CIUDAD = 'Madrid') OR CIUDAD IS NULL", "2,4,5,6"},
        {"CIUDAD IS NULL", "5"},
        {"IMPORTE is not null and ID > 3", "4,5,6"},
        {"NOMBRE LIKE 'A%'", "1"},
        {"NOMBRE like '%a'", "1,4,5"},
        {"NOMBRE LIKE '_na'", "1,4"},
        {"NOMBRE NOT LIKE '%a%'", "2,6"},
        {"upper(NOMBRE) like '%O''NEIL%'", "6"},
        {"lower(CIUDAD) like 'se%'", "2,6"},
        {"NOMBRE LIKE '%SCAR'", ""},
        {"upper(NOMBRE) LIKE 'ÓSCAR'", "3"},
        {"TRIM('  Ana ') = NOMBRE", "1"},
        {"SUBSTRING(CIUDAD, 2, 3) = 'evi'", "2,6"},
        {"SUBSTRING(CIUDAD,1,1)='M'", "1,3"},
        {"substring(NOMBRE, 2) = 'scar'", "3"},
        {"[ID] = 2", "2"},
        {"IMPORTE = 2,50", "2,6"}, // the locale's decimal comma
        {"IMPORTE = 2.5", "2,6"},
        {"IMPORTE = '2,5'", "2,6"},
        {"ID = 1 OR ID = 4 AND CIUDAD = 'Madrid'", "1"}, // AND binds tighter than OR
        {"(ID = 1 OR ID = 4) AND CIUDAD = 'Bilbao'", "4"},
        {"ID = -1", ""},
        {"ID = 7", ""},
        {"TRUE", "1,2,3,4,5,6"},
        {"NOMBRE LIKE '_scar'", "3"}, // '_' is one character, even one of two bytes
        {"NOMBRE LIKE 'Ó_car'", "3"},
        {"NOMBRE LIKE '%%'", "1,2,3,4,5,6"},
        {"CIUDAD LIKE '%'", "1,2,3,4,6"}, // null matches no pattern
        {"NOMBRE LIKE ''", ""},
        {"NOMBRE LIKE 'a%a'", "4"},
        {"NOMBRE LIKE '%n%a%'", "1,4"},
        {"SUBSTRING(NOMBRE, 0, 2) = 'Ó'", "3"},
        {"SUBSTRING(NOMBRE, 4, 10) = 'ar'", "3"},
        {"CIUDAD = NULL", ""}, // comparing with null is unknown: use IS NULL
        {"NOT (CIUDAD = NULL)", ""},
    };
    for (const auto& [expr, ids] : cases) {
        SCOPED_TRACE(expr);
        EXPECT_EQ(idsMatching(*ds, QString::fromUtf8(expr)), QString::fromUtf8(ids));
    }
}

TEST(FilterExpressions, IntegerSearchMatchesWholeValuesOnly)
{
    auto ds = makeDataset({{"N", ftInteger}}, {{7}, {17}, {70}, {7}});
    ds->setFilter("N = 7");
    ds->setFiltered(true);
    EXPECT_EQ(columnValues(*ds, "N").join(','), "7,7");
}

TEST(FilterExpressions, MalformedExpressionsNameThePosition)
{
    auto ds = makePeople();
    const std::pair<const char*, const char*> cases[] = {
        {"NOMBRE = 'Ana", "posición 10: falta la comilla de cierre del texto"},
        {"NOMBRE = ", "posición 10: la expresión termina antes de tiempo"},
        {"(ID = 1", "posición 8: falta el paréntesis de cierre"},
        {"ID = 1)", "posición 7: sobra un paréntesis de cierre"},
        {"EDAD > 3", "posición 1: el campo \"EDAD\" no existe"},
        {"ID = 1 ID = 2", "posición 8: se esperaba el final de la expresión"},
        {"FOO(NOMBRE) = 'x'", "posición 1: la función \"FOO\" no existe"},
        {"SUBSTRING(NOMBRE) = 'x'", "posición 1: número de argumentos incorrecto para SUBSTRING"},
        {"ID # 3", "posición 4: carácter no válido \"#\""},
        {"IMPORTE = 'mucho'", "posición 11: \"mucho\" no es un número"},
        {"NOMBRE", "posición 1: la expresión no es una condición"},
        {"ID = 1 AND", "posición 11: la expresión termina antes de tiempo"},
        {"[ID = 1", "posición 1: falta el corchete de cierre del nombre de campo"},
        {"NOMBRE IS 'x'", "posición 11: se esperaba NULL después de IS"},
    };
    for (const auto& [expr, message] : cases) {
        SCOPED_TRACE(expr);
        try {
            ds->setFilter(QString::fromUtf8(expr));
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Error en la expresión de filtro en la ") + QString::fromUtf8(message));
        }
        EXPECT_EQ(ds->filter(), QString()) << "a refused expression is not kept";
    }
}

TEST(FilterExpressions, FilteringKeepsTheCurrentRecordWhenItStaysVisible)
{
    auto ds = makePeople();
    ds->setRecNo(3); // Óscar, Madrid
    ds->setFilter("CIUDAD = 'Madrid'");
    ds->setFiltered(true);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 3);
    ds->setFilter("CIUDAD = 'Sevilla'");
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 2);
    ds->setFiltered(false);
    EXPECT_EQ(ds->recordCount(), 6);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 2);
}

TEST(FilterExpressions, EditedRecordThatNoLongerMatchesLeavesTheFilteredView)
{
    auto ds = makePeople();
    ds->setFilter("CIUDAD = 'Madrid'");
    ds->setFiltered(true);
    ds->edit();
    ds->fieldByName("CIUDAD")->setAsString("Toledo");
    ds->post();
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 3);
}

TEST(Find, UsesTheFilterTextWhetherFilteredOrNot)
{
    auto ds = makePeople();
    ds->setFilter("upper(NOMBRE) like '%A%'"); // 1, 3, 4, 5
    EXPECT_FALSE(ds->filtered());
    ds->setRecNo(3);
    ASSERT_TRUE(ds->findNext());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 4);
    ASSERT_TRUE(ds->findNext());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 5);
    EXPECT_FALSE(ds->findNext());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 5); // not found: the cursor stays
    ASSERT_TRUE(ds->findPrior());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 4);
    ASSERT_TRUE(ds->findFirst());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 1);
    EXPECT_FALSE(ds->findPrior());
    ASSERT_TRUE(ds->findLast());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 5);
    EXPECT_EQ(ds->recordCount(), 6); // nothing was hidden

    ds->setFiltered(true);
    ds->first();
    ASSERT_TRUE(ds->findNext());
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 3);

    ds->setFiltered(false);
    ds->setFilter("");
    ds->setRecNo(2);
    ASSERT_TRUE(ds->findNext()); // an empty filter text matches every record
    EXPECT_EQ(ds->recNo(), 3);
}

TEST(Find, PostsAPendingEditFirst)
{
    auto ds = makePeople();
    ds->edit();
    ds->fieldByName("NOMBRE")->setAsString("Zacarías");
    ds->setFilter("NOMBRE = 'Zacarías'");
    ds->last();
    ASSERT_TRUE(ds->findFirst());
    EXPECT_EQ(ds->recNo(), 1);
}

TEST(Find, LargeTablesSeeChangesMadeBetweenFinds)
{
    // Past a few thousand records the matches are worked out once; a change must still be seen.
    auto ds = makeDataset({{"N", ftInteger}});
    {
        DisabledControls off(*ds);
        for (int i = 0; i < 20000; ++i)
            ds->appendRecord({i});
    }
    ds->setIndexFieldNames("N");
    ds->setFilter("N = 15000 OR N = -1");
    ASSERT_TRUE(ds->findFirst());
    EXPECT_EQ(ds->recNo(), 15001);
    EXPECT_FALSE(ds->findNext());
    ds->setRecNo(19000);
    ds->edit();
    ds->fieldByName("N")->setAsInteger(-1); // moves to the front of the order
    ds->post();
    ASSERT_TRUE(ds->findFirst());
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), -1);
    ASSERT_TRUE(ds->findNext());
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 15000);
    ds->appendRecord({-1});
    ASSERT_TRUE(ds->findLast());
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 15000);
    ASSERT_TRUE(ds->findPrior());
    ASSERT_TRUE(ds->findPrior());
    EXPECT_FALSE(ds->findPrior());
}

TEST(FilterExpressions, WhatTheSearchDialogWritesUnderBothLocales)
{
    // The search dialog writes "upper(F) like '%TEXT%'" with quotes doubled, "F = 7", and decimals
    // with two places in the user's locale ("F = 2,50" under Spanish settings).
    auto ds = makeDataset({{"ID", ftInteger}, {"S", ftString, 30}, {"N", ftInteger}, {"F", ftFloat}},
                          {{1, "O'Neil", 7, 2.5},
                           {2, "a.*b+c?", -7, -2.5},
                           {3, "50%_x", 17, 1234.56},
                           {4, "[a]\\(z)^$|", 70, 0.1},
                           {5, QVariant(), QVariant(), QVariant()}});
    struct Case {
        const char* locale;
        const char* expression;
        const char* ids;
    };
    const Case cases[] = {
        {"es_ES", "upper(S) like '%O''NEIL%'", "1"},
        {"es_ES", "upper(S) like '%NEI%'", "1"},
        {"es_ES", "upper(S) like '%.*B+C?%'", "2"}, // regular-expression characters are plain text
        {"es_ES", "upper(S) like '%[A]\\(Z)^$|%'", "4"},
        {"es_ES", "upper(S) like '%A.B%'", ""},
        {"es_ES", "upper(S) like '%50%%'", "3"}, // a '%' or '_' the user typed stays a wildcard
        {"es_ES", "upper(S) like '%_X%'", "3"},
        {"es_ES", "upper(S) like '%%'", "1,2,3,4"},
        {"es_ES", "N = 7", "1"},
        {"es_ES", "N = -7", "2"},
        {"es_ES", "F = 2,50", "1"},
        {"es_ES", "F = -2,50", "2"},
        {"es_ES", "F >= 2,50", "1,3"},
        {"es_ES", "F = 1234,56", "3"},
        {"es_ES", "F = 0,10", "4"},
        {"es_ES", "F = 2.50", "1"},
        {"es_ES", "F > 0,10 AND SUBSTRING(S, 1,1) = 'O'", "1"}, // inside a call the comma separates
        {"en_US", "F = 2.50", "1"},
        {"en_US", "F = -2.50", "2"},
        {"en_US", "F >= 2.50", "1,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.expression);
        ds->setLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(idsMatching(*ds, QString::fromUtf8(c.expression)), QString::fromUtf8(c.ids));
        // The dialog finds with filtering off: the same records, one after another.
        QStringList found;
        ds->last();
        for (bool ok = ds->findFirst(); ok; ok = ds->findNext())
            found << ds->fieldByName("ID")->asString();
        EXPECT_EQ(found.join(','), QString::fromUtf8(c.ids));
    }
    ds->setLocale(QLocale(QStringLiteral("en_US")));
    try {
        ds->setFilter("F = 2,50"); // a Spanish decimal under English settings is not a number
        ADD_FAILURE() << "accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(
            e.message(),
            QString::fromUtf8("Error en la expresión de filtro en la posición 6: se esperaba el final de la "
                              "expresión"));
    }
}

TEST(FilterExpressions, UnquotedYearFirstDatesAsTheSearchDialogWritesThem)
{
    auto ds = makeDataset({{"ID", ftInteger}, {"FECHA", ftDate}, {"MOMENTO", ftDateTime}},
                          {{1, QDate(2024, 1, 31), QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
                           {2, QDate(2024, 2, 1), QDateTime(QDate(2024, 1, 31), QTime(9, 30))},
                           {3, QVariant(), QVariant()}});
    EXPECT_EQ(idsMatching(*ds, "FECHA = 2024/01/31"), "1");
    EXPECT_EQ(idsMatching(*ds, "FECHA >= 2024/1/31"), "1,2");
    EXPECT_EQ(idsMatching(*ds, "MOMENTO = 2024/01/31"), "1"); // midnight only
    EXPECT_EQ(idsMatching(*ds, "MOMENTO > 2024/01/31 AND MOMENTO < '2024/02/01'"), "2");
    try {
        ds->setFilter("FECHA = 2024/02/31");
        ADD_FAILURE() << "accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8("Error en la expresión de filtro en la posición 9: fecha mal "
                                    "formada \"2024/02/31\""));
    }
}

TEST(FilterExpressions, LargeIntegersCompareExactly)
{
    auto ds = makeDataset({{"ID", ftInteger}, {"L", ftLargeint}}, {{1, Q_INT64_C(9007199254740993)},
                                                                   {2, Q_INT64_C(9007199254740992)},
                                                                   {3, std::numeric_limits<qint64>::min()},
                                                                   {4, std::numeric_limits<qint64>::max()}});
    EXPECT_EQ(idsMatching(*ds, "L = 9007199254740993"), "1");
    EXPECT_EQ(idsMatching(*ds, "L > 9007199254740992"), "1,4");
    EXPECT_EQ(idsMatching(*ds, "L = 9223372036854775807"), "4");
    EXPECT_EQ(idsMatching(*ds, "L < -9223372036854775807"), "3");
    EXPECT_EQ(idsMatching(*ds, "-L > 0"), "3"); // its opposite does not fit in 64 bits, but is positive
    EXPECT_EQ(idsMatching(*ds, "L > 99999999999999999999"), ""); // past 64 bits: read as a float
}

TEST(FilterExpressions, SubstringBoundsFarOutsideTheText)
{
    auto ds = makePeople();
    const std::pair<const char*, const char*> cases[] = {
        {"SUBSTRING(NOMBRE, -9223372036854775807, 9223372036854775807) = 'Ana'", ""},
        {"SUBSTRING(NOMBRE, -1e300, 1e300) = ''", "1,2,3,4,5,6"}, // it ends before the first character
        {"SUBSTRING(NOMBRE, 1, 9223372036854775807) = 'Ana'", "1"},
        {"SUBSTRING(NOMBRE, 9223372036854775807) = ''", "1,2,3,4,5,6"},
        {"SUBSTRING(NOMBRE, 1e300, 2) = ''", "1,2,3,4,5,6"},
        {"SUBSTRING(NOMBRE, -2, 4) = 'A'", "1"}, // the start before 1 eats into the length
        {"SUBSTRING(NOMBRE, 2, -1) = ''", "1,2,3,4,5,6"},
        {"SUBSTRING(NOMBRE, 3, 1) = 'a'", "1,4,5"},
    };
    for (const auto& [expr, ids] : cases) {
        SCOPED_TRACE(expr);
        EXPECT_EQ(idsMatching(*ds, QString::fromUtf8(expr)), QString::fromUtf8(ids));
    }
}

TEST(FilterExpressions, LikeAgreesWithAPlainMatcherOnRandomTextsAndPatterns)
{
    // '%' any run of characters, '_' exactly one (an accented letter is one); everything else literal.
    const std::function<bool(const QString&, int, const QString&, int)> reference =
        [&](const QString& text, int t, const QString& pattern, int p) -> bool {
        if (p == pattern.size())
            return t == text.size();
        if (pattern[p] == u'%')
            return reference(text, t, pattern, p + 1) ||
                   (t < text.size() && reference(text, t + 1, pattern, p));
        if (t == text.size())
            return false;
        return (pattern[p] == u'_' || pattern[p] == text[t]) && reference(text, t + 1, pattern, p + 1);
    };
    std::uint32_t seed = 99;
    const auto random = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(bound));
    };
    const QString letters = QString::fromUtf8("abé.*");
    const QString patternLetters = QString::fromUtf8("abé.*%%__");
    auto ds = makeDataset({{"ID", ftInteger}, {"S", ftString, 10}});
    QStringList texts;
    for (int i = 0; i < 150; ++i) {
        QString text;
        for (int k = random(6); k > 0; --k)
            text += letters[random(int(letters.size()))];
        texts << text;
        ds->appendRecord({i, text});
    }
    for (int i = 0; i < 300; ++i) {
        QString pattern;
        for (int k = random(6); k > 0; --k)
            pattern += patternLetters[random(int(patternLetters.size()))];
        QStringList expected;
        for (int r = 0; r < texts.size(); ++r)
            if (!texts[r].isEmpty() && reference(texts[r], 0, pattern, 0)) // empty text is null: no match
                expected << QString::number(r);
        SCOPED_TRACE(pattern.toStdString());
        ASSERT_EQ(idsMatching(*ds, QStringLiteral("S LIKE '%1'").arg(pattern)), expected.join(u','));
    }
}

TEST(FilterExpressions, LikeInUpperOrLowerCaseAgreesWithQtCaseRulesOnRandomTexts)
{
    // A LIKE on a text field, as it is or in upper or lower case, checked against Qt's own case
    // conversion and a plain matcher: ASCII and accented letters, 'ñ', 'ß' (whose upper case is "SS"),
    // other letters whose case holds ASCII ('ı', 'İ', 'ſ', the Kelvin sign, the "fi" ligature), CJK,
    // wildcards typed as text, texts from empty to past 64 bytes, nulls. The matches are read both one
    // record at a time (a filtered view) and worked out at once (a find past thousands of null records).
    const std::function<bool(const QString&, int, const QString&, int)> like =
        [&](const QString& text, int t, const QString& pattern, int p) -> bool {
        if (p == pattern.size())
            return t == text.size();
        if (pattern[p] == u'%')
            return like(text, t, pattern, p + 1) || (t < text.size() && like(text, t + 1, pattern, p));
        if (t == text.size())
            return false;
        return (pattern[p] == u'_' || pattern[p] == text[t]) && like(text, t + 1, pattern, p + 1);
    };
    std::uint32_t seed = 7;
    const auto random = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(bound));
    };
    const QString letters = QString::fromUtf8("aAbBcCzZ09_%@[`{éÉñÑß日ıİſKﬁ ");
    constexpr int kNulls = 4200;
    auto ds = makeDataset({{"ID", ftInteger}, {"S", ftString, 100}, {"N", ftInteger}});
    QList<QVariant> texts, numbers;
    {
        DisabledControls off(*ds);
        for (int i = 0; i < kNulls; ++i)
            ds->appendRecord({i, QVariant(), QVariant()});
        for (int i = 0; i < 700; ++i) {
            const int length = random(5) == 0 ? 60 + random(20) : random(24);
            QString text;
            for (int k = 0; k < length; ++k)
                text += letters[random(random(3) == 0 ? int(letters.size()) : 8)];
            texts << (random(10) == 0 ? QVariant() : QVariant(text));
            numbers << (random(3) == 0 ? QVariant() : QVariant(random(200)));
            ds->appendRecord({kNulls + i, texts.last(), numbers.last()});
        }
    }
    QStringList patterns = {"%",     "%%",  "",    "%A%",  "%a%",   "%AB%", "%ab%", "%É%",
                            "%é%",   "%Ñ%", "%ñ%", "%SS%", "%ss%",  "%ß%",  "%_%",  "%\\%%",
                            "%a_b%", "A%",  "%z",  "_a%",  "%a%b%", "%@[%", "%S%",  "%s%",
                            "%I%",   "%i%", "%K%", "%k%",  "%FI%",  "%fi%", "%CZ%", "%cz%"};
    for (int i = 0; i < 60; ++i) {
        // Pieces of the stored texts, in either case, so that most patterns find something.
        const QString text = texts[random(int(texts.size()))].toString();
        const int from = random(int(text.size()) + 1);
        QString piece = text.mid(from, 1 + random(6));
        piece = random(2) == 0 ? piece.toUpper() : piece.toLower();
        patterns << (random(4) == 0 ? piece : "%" + piece + "%");
    }
    for (const QString& pattern : patterns) {
        for (const char* function : {"upper", "lower", ""}) {
            for (const bool negated : {false, true}) {
                const QString literal = QString(pattern).replace(u'\'', QStringLiteral("''"));
                const QString expression = QStringLiteral("%1(S) %2LIKE '%3'")
                                               .arg(QString::fromLatin1(function),
                                                    negated ? QStringLiteral("NOT ") : QString(), literal);
                QStringList expected;
                for (int r = 0; r < texts.size(); ++r) {
                    if (texts[r].isNull() || texts[r].toString().isEmpty()) // an empty text is null
                        continue;
                    const QString text = texts[r].toString();
                    const QString cased = *function == 'u'   ? text.toUpper()
                                          : *function == 'l' ? text.toLower()
                                                             : text;
                    if (like(cased, 0, pattern, 0) != negated)
                        expected << QString::number(kNulls + r);
                }
                SCOPED_TRACE(expression.toStdString());
                ASSERT_EQ(idsMatching(*ds, expression), expected.join(u','));
                ds->setFilter(expression);
                QStringList found;
                for (bool more = ds->findFirst(); more; more = ds->findNext())
                    found << ds->fieldByName("ID")->asString();
                ASSERT_EQ(found, expected);
            }
        }
    }
    // A field that is not text, in upper case: its text form is searched.
    QStringList expected;
    for (int r = 0; r < numbers.size(); ++r)
        if (!numbers[r].isNull() && numbers[r].toString().contains(u'1'))
            expected << QString::number(kNulls + r);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(idsMatching(*ds, "upper(N) like '%1%'"), expected.join(u','));
}

// The search in upper or lower case reads texts with accents and other scripts at the byte level,
// trusting that only a known few characters gain ASCII letters when their case changes, and only the
// letters listed for each: every character Qt knows is checked against that list, alone and amid other
// text.
TEST(FilterExpressions, EveryCharacterWhoseCaseAddsAsciiLettersIsKnown)
{
    QStringList wrong;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString ch = QString::fromUcs4(&cp, 1);
        bool ascii = false;
        std::uint32_t letters = 0;
        for (const QString& cased : {ch.toUpper(), ch.toLower()}) {
            for (QChar c : cased) {
                ascii = ascii || c.unicode() < 0x80;
                if (c.unicode() < 0x80 && QChar(c).isLetter())
                    letters |= letterBit(char(c.unicode()));
            }
        }
        const QByteArray utf8 = ch.toUtf8();
        const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
        // Only letters, and exactly the ones it gains: a search for none of them reads it as bytes.
        if (caseMapsIntoAscii(text) != ascii || (ascii && letters == 0) ||
            (ascii && !caseMapsIntoAscii(text, letters)) || caseMapsIntoAscii(text, kEveryLetter & ~letters))
            wrong << QString::number(quint32(cp), 16);
        if (ascii) {
            const QByteArray amid = "ab\xC3\xA9" + utf8 + "z";
            EXPECT_TRUE(caseMapsIntoAscii(std::string_view(amid.constData(), std::size_t(amid.size()))));
            // Cut short, at the end of a text: no byte past it is read as part of it.
            EXPECT_FALSE(caseMapsIntoAscii(std::string_view(amid.constData(), std::size_t(amid.size()) - 2)));
        }
    }
    EXPECT_EQ(wrong.join(u' '), QString());
}

TEST(FilterExpressions, PathologicalTextsEndInAClearErrorNotACrash)
{
    auto ds = makePeople();
    const QString tooDeep = QString(100000, u'(') + "ID = 1" + QString(100000, u')');
    QString manyNots;
    for (int i = 0; i < 100000; ++i)
        manyNots += QStringLiteral("NOT ");
    manyNots += QStringLiteral("ID = 1");
    for (const QString& text : {tooDeep, manyNots, QString(100000, u'-') + "1 = ID"}) {
        try {
            ds->setFilter(text);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("demasiados niveles anidados")))
                << e.message().toStdString();
        }
    }
    // Nesting a person would write is fine.
    EXPECT_EQ(idsMatching(*ds, QString(40, u'(') + "ID = 1" + QString(40, u')')), "1");

    // A long list of alternatives, as code may build one, is no nesting at all.
    QStringList terms;
    for (int i = 0; i < 200000; ++i)
        terms << QStringLiteral("ID = %1").arg(i * 2 + 2);
    EXPECT_EQ(idsMatching(*ds, terms.join(QStringLiteral(" OR "))), "2,4,6");
    EXPECT_EQ(idsMatching(*ds, terms.mid(0, 3).join(QStringLiteral(" AND "))), "");
    EXPECT_EQ(idsMatching(*ds, "ID > 1 AND ID < 6 AND CIUDAD IS NOT NULL AND NOT ID = 3"), "2,4");
    EXPECT_EQ(idsMatching(*ds, "NOT (CIUDAD = 'Madrid' OR IMPORTE > 5)"), "2,6"); // unknowns stay out
}

TEST(FilterExpressions, RandomAndTruncatedTextsGiveAResultOrAClearError)
{
    // Pieces of the language shuffled at random, and every prefix of valid expressions: each text
    // must either evaluate on every record or be refused with a message naming a position inside it.
    auto ds = makePeople();
    ds->setLocale(QLocale(QStringLiteral("es_ES")));
    // clang-format off
    const QStringList pieces = {"ID", "NOMBRE", "[CIUDAD]", "IMPORTE", "=", "<>", "<", ">=", "AND", "OR",
                                "NOT", "LIKE", "IS", "NULL", "(", ")", ",", "'a%'", "'O''N'", "2,50", "-",
                                "7", "1e3", "UPPER(", "LOWER(", "TRIM(", "SUBSTRING(", "'", "[", "]", "_",
                                "%", "é", "!", ".", "TRUE", "''", "9223372036854775808", "/", "2024/1/31",
                                "2024/"};
    // clang-format on
    const QStringList valid = {"upper(NOMBRE) like '%O''NEIL%'", "IMPORTE >= 2,50 AND NOT (ID = 3)",
                               "SUBSTRING(CIUDAD, 2, 3) = 'evi' OR CIUDAD IS NOT NULL",
                               "TRIM(LOWER([NOMBRE])) LIKE '_na'"};
    QStringList texts;
    for (const QString& v : valid)
        for (int n = 0; n <= v.size(); ++n)
            texts << v.left(n);
    std::uint32_t seed = 12345;
    const auto random = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(bound));
    };
    for (int i = 0; i < 3000; ++i) {
        QStringList parts;
        const int n = 1 + random(9);
        for (int k = 0; k < n; ++k)
            parts << pieces[random(int(pieces.size()))];
        texts << parts.join(random(4) == 0 ? QString() : QStringLiteral(" "));
    }
    int accepted = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        try {
            ds->setFilter(text);
        } catch (const DatabaseError& e) {
            const QString prefix = QStringLiteral("Error en la expresión de filtro en la posición ");
            ASSERT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
            const int position = e.message().mid(prefix.size()).section(u':', 0, 0).toInt();
            EXPECT_GE(position, 1);
            EXPECT_LE(position, text.size() + 1);
            continue;
        }
        ++accepted;
        ds->setFiltered(true);
        EXPECT_LE(ds->recordCount(), 6);
        ds->setFiltered(false);
        ds->findFirst();
    }
    EXPECT_GT(accepted, 20) << "the sweep should reach evaluation, not only the parser's errors";
}
