// The three conversions from the reader's document to the tree, on small documents and on the real
// published ones.
#include "app/retrieval/xml_tree_conversion.h"

#include "retrieval_form.h"
#include "shared_data.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kvo::retrieval;
using kvo::test::treeLines;
using kvo::xml::XmlDocument;

namespace {

// Loads the bytes, converts the root under a node "TOP" and returns the tree as lines, two spaces
// of indent per level; the filter is off unless asked for.
QStringList convert(const QByteArray& xml, ConversionMode mode, bool filter = false,
                    const QString& filterText = QString())
{
    XmlDocument doc;
    doc.loadFromBytes(xml);
    ConversionOptions options;
    options.mode = mode;
    options.filterChecked = filter;
    options.filterText = filterText;
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "TOP");
    XmlTreeConversion(doc, tree, options).convert(doc.root(), top);
    // Each test calls finish before reading the tree.
    tree.finish();
    return treeLines(tree);
}

QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

TEST(Conversion, ModeComesFromTheCodeAndNoProcesado)
{
    // The code chooses the mode only when the second argument is false; true gives Plain for
    // either code.
    EXPECT_EQ(conversionModeFor(QStringLiteral("DMC"), false), ConversionMode::DateFirst);
    EXPECT_EQ(conversionModeFor(QStringLiteral("MDC"), false), ConversionMode::CurrencyFirst);
    EXPECT_EQ(conversionModeFor(QStringLiteral("DMC"), true), ConversionMode::Plain);
    EXPECT_EQ(conversionModeFor(QStringLiteral("MDC"), true), ConversionMode::Plain);
    // Codes match exactly: lower case, unknown and empty codes all give Plain.
    for (const char* code : {"NDF", "dmc", "XYZ", ""})
        EXPECT_EQ(conversionModeFor(QString::fromLatin1(code), false), ConversionMode::Plain) << code;
}

TEST(Conversion, DateFirstGivesDaysWithTheirRates)
{
    // Rates show a comma where the document has a period, and each day lists its currencies in
    // document order.
    EXPECT_EQ(convert(kvo::test::dailyXml, ConversionMode::DateFirst),
              lines({"TOP", "  2013-07-19", "    USD = 1,3129", "    JPY = 131,78", "  2013-07-18",
                     "    USD = 1,3106"}));
    // The filter keeps one currency; a day stays even when none of its currencies passes.
    const QByteArray twoDays =
        "<r><c><d time='1'><x currency='USD' rate='1.5'/><x currency='JPY' rate='2'/></d>"
        "<d time='2'><x currency='JPY' rate='3'/></d></c></r>";
    // The filter keeps USD under day 1, while day 2, whose only currency is JPY, stays as an empty
    // node.
    EXPECT_EQ(convert(twoDays, ConversionMode::DateFirst, true, QStringLiteral("USD")),
              lines({"TOP", "  1", "    USD = 1,5", "  2"}));
    // A checked filter with no text filters nothing; an unchecked one with text neither.
    const QStringList all = lines({"TOP", "  1", "    USD = 1,5", "    JPY = 2", "  2", "    JPY = 3"});
    EXPECT_EQ(convert(twoDays, ConversionMode::DateFirst, true, QString()), all);
    EXPECT_EQ(convert(twoDays, ConversionMode::DateFirst, false, QStringLiteral("USD")), all);
    // Codes compare exactly.
    EXPECT_EQ(convert("<r><d time='1'><x currency='usd' rate='1'/></d></r>", ConversionMode::DateFirst, true,
                      QStringLiteral("USD")),
              lines({"TOP", "  1"}));
}

TEST(Conversion, DateFirstFollowsAttributeOrder)
{
    struct Case {
        const char* xml;
        const char* node;
    };
    // Each case is one element whose single node under TOP is given; the trailing notes tell which
    // rule of attribute order it checks.
    const Case cases[] = {
        {"<x rate='1.5' currency='USD'/>", "USD ="}, // the rate comes before any text: skipped
        {"<x time='2013-07-19' currency='USD' rate='1.3'/>", "USD = 1,3"}, // the currency replaces the date
        {"<x currency='USD' rate='1.234.5'/>", "USD = 1,234,5"},           // every period becomes a comma
        {"<x time=' \t2013 ' other='z'/>", "2013"},                        // trimmed
        {"<x a:currency='USD' rate='1' b:currency='JPY'/>", "JPY ="},      // local names count
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.xml, ConversionMode::DateFirst),
                  QStringList({QStringLiteral("TOP"), QStringLiteral("  ") + QString::fromUtf8(c.node)}))
            << c.xml;
    // Elements that give no text are transparent, at any depth.
    EXPECT_EQ(
        convert("<a><b><c time='t'><d><e currency='X' rate='1'/></d></c></b><f currency='Y' rate='2'/></a>",
                ConversionMode::DateFirst),
        lines({"TOP", "  t", "    X = 1", "  Y = 2"}));
}

TEST(Conversion, CurrencyFirstGivesSeriesWithTheirObservations)
{
    // The Group has a currency but no observations and gives no node; in the second Series the
    // later prefixed CURRENCY wins; an Obs outside any Series sits directly under TOP.
    const QByteArray sdmx =
        "<m:CompactData xmlns:m='urn:m'><m:Header><m:ID>EXR</m:ID></m:Header><DataSet>"
        "<Group CURRENCY='USD'/>"
        "<Series FREQ='D' CURRENCY='USD'><Obs TIME_PERIOD='1999-01-04' OBS_VALUE='1.1789' OBS_STATUS='A'/>"
        "<Obs OBS_VALUE='1.2' TIME_PERIOD='1999-01-05'/></Series>"
        "<Series a:CURRENCY='JPY' b:CURRENCY='GBP'><Obs TIME_PERIOD='1999-01-04' "
        "OBS_VALUE='0.7111'/></Series>"
        "<Obs TIME_PERIOD='2000-01-01' OBS_VALUE='9.9'/>"
        "</DataSet></m:CompactData>";
    // An observation whose value comes before its period shows only the period, as "1999-01-05"
    // does.
    EXPECT_EQ(convert(sdmx, ConversionMode::CurrencyFirst),
              lines({"TOP", "  USD", "    1999-01-04 = 1,1789", "    1999-01-05", "  GBP",
                     "    1999-01-04 = 0,7111", "  2000-01-01 = 9,9"}));
    // The currency filter belongs to the date-first mode only.
    EXPECT_EQ(convert(sdmx, ConversionMode::CurrencyFirst, true, QStringLiteral("JPY")),
              convert(sdmx, ConversionMode::CurrencyFirst));
}

TEST(Conversion, PlainShowsEveryItem)
{
    // In plain mode namespace declarations show as attributes, comments and text as "=content", an
    // empty comment as " ()", and quotes inside values are not escaped.
    EXPECT_EQ(convert("<p:root xmlns:p='urn:p' xmlns='urn:d'><p:subject>Rates</p:subject><Item/>"
                      "<Item a=\"1\" b='2'/><!--note--><!----><text>two\n lines </text>"
                      "<mixed>a<b/>c</mixed><?pi href='x'?><q v='say \"hi\"'/></p:root>",
                      ConversionMode::Plain),
              lines({"TOP", "  root (p=\"urn:p\" xmlns=\"urn:d\")", "    subject=Rates ()", "    Item ()",
                     "    Item (a=\"1\" b=\"2\")", "    =note ()", "     ()", "    text=two\n lines  ()",
                     "    mixed ()", "      =a ()", "      b ()", "      =c ()", "    pi (href=\"x\")",
                     "    q (v=\"say \"hi\"\")"}));
    // "No procesado" on a date-first document: every element, periods unchanged.
    EXPECT_EQ(convert("<r><d time='1'><x currency='USD' rate='1.5'/></d></r>", ConversionMode::Plain),
              lines({"TOP", "  r ()", "    d (time=\"1\")", "      x (currency=\"USD\" rate=\"1.5\")"}));
}

TEST(Conversion, AbsentElementAddsNothingAndDeepDocumentsConvert)
{
    // A document never loaded has root None, and converting it adds nothing under TOP.
    XmlDocument empty;
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "TOP");
    XmlTreeConversion(empty, tree, {}).convert(empty.root(), top);
    tree.finish();
    EXPECT_EQ(treeLines(tree), lines({"TOP"}));

    const int depth = 100000;
    XmlDocument deep;
    // 100000 nested elements must all convert; TOP is node 0, so element k becomes node k.
    deep.loadFromBytes(QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth));
    TreeData deepTree;
    const auto deepTop = deepTree.addNode(TreeData::NoParent, "TOP");
    XmlTreeConversion(deep, deepTree, {}).convert(deep.root(), deepTop);
    deepTree.finish();
    // One node per element plus TOP.
    ASSERT_EQ(deepTree.size(), static_cast<std::size_t>(depth + 1));
    EXPECT_EQ(deepTree.parent(depth), depth - 1);
    EXPECT_EQ(deepTree.child(depth - 1, 0), depth);
}

// The real documents, with the counts their provenance notes give.
TEST(Conversion, RealDocuments)
{
    const QString dir = kvo::test::ecbDataDir();
    // Without the folder of real documents the test is skipped rather than failed.
    if (dir.isEmpty())
        GTEST_SKIP() << "no folder of real ECB documents on this machine (KVO_SHARED_DATA/ecb)";
    struct Case {
        const char* file;
        ConversionMode mode;
        int groups; // days or series
        int leaves; // rates or observations
    };
    const Case cases[] = {
        {"daily-2010-04-20.xml", ConversionMode::DateFirst, 1, 33},
        {"daily-2013-01-28.xml", ConversionMode::DateFirst, 1, 33},
        {"daily-2015-02-12-trailing-comment.xml", ConversionMode::DateFirst, 1, 31},
        {"daily-2021-04-26-crlf.xml", ConversionMode::DateFirst, 1, 32},
        {"daily-2022-07-08.xml", ConversionMode::DateFirst, 1, 31},
        {"daily-2026-07-06.xml", ConversionMode::DateFirst, 1, 29},
        {"hist90d-2013-01.xml", ConversionMode::DateFirst, 61, 2013},
        {"hist90d-2025-04.xml", ConversionMode::DateFirst, 65, 1950},
        {"hist90d-2020-12-indented.xml", ConversionMode::DateFirst, 64, 2048},
        {"hist90d-2014-06-tabs.xml", ConversionMode::DateFirst, 62, 1984},
        {"hist-partial-2020.xml", ConversionMode::DateFirst, 28, 896},
        {"sdmx-5ccy-2008-08-12.xml", ConversionMode::CurrencyFirst, 5, 10588},
        {"sdmx-usd-2007-04-26-trimmed.xml", ConversionMode::CurrencyFirst, 1, 6},
        {"sdmx-aud-monthly-2009.xml", ConversionMode::CurrencyFirst, 1, 126},
        {"sdmx-usd-2026-01-23.xml", ConversionMode::CurrencyFirst, 1, 6929},
    };
    // A group is a day or a month (2009-03), a rate reads "USD = 1,3129" and an observation
    // "2013-07-19 = 1,3129".
    const QRegularExpression dayOrPeriod(QStringLiteral(R"(^\d{4}-\d{2}(-\d{2})?$)"));
    const QRegularExpression rate(QStringLiteral(R"(^[A-Z]{3} = \d+(,\d+)?$)"));
    const QRegularExpression observation(QStringLiteral(R"(^\d{4}-\d{2}(-\d{2})? = \d+(,\d+)?$)"));
    for (const Case& c : cases) {
        XmlDocument doc;
        doc.loadFromFile(QDir(dir).filePath(QString::fromLatin1(c.file)));
        TreeData tree;
        const auto top = tree.addNode(TreeData::NoParent, "TOP");
        // Mode from the case, filter unchecked, no filter text.
        XmlTreeConversion(doc, tree, ConversionOptions{c.mode, false, {}}).convert(doc.root(), top);
        tree.finish();
        // ASSERT ends the test on a wrong count, since the loop below indexes groups by that
        // count.
        ASSERT_EQ(tree.childCount(top), c.groups) << c.file;
        int leaves = 0;
        for (int g = 0; g < c.groups; ++g) {
            const auto group = tree.child(top, g);
            const QString groupText = QString::fromUtf8(tree.text(group));
            if (c.mode == ConversionMode::DateFirst)
                EXPECT_TRUE(dayOrPeriod.match(groupText).hasMatch())
                    << c.file << ": " << groupText.toStdString();
            else
                EXPECT_EQ(groupText.size(), 3) << c.file;
            for (int l = 0; l < tree.childCount(group); ++l, ++leaves) {
                const QString leaf = QString::fromUtf8(tree.text(tree.child(group, l)));
                const auto& pattern = c.mode == ConversionMode::DateFirst ? rate : observation;
                EXPECT_TRUE(pattern.match(leaf).hasMatch()) << c.file << ": " << leaf.toStdString();
                // Rates and observations are leaves, never parents.
                EXPECT_EQ(tree.childCount(tree.child(group, l)), 0);
            }
        }
        EXPECT_EQ(leaves, c.leaves) << c.file;
    }
}

TEST(Conversion, CurrencyNodesKnowTheirCode)
{
    // Each node as "text [code]", the code of a currency node in brackets.
    auto marked = [](const QByteArray& xml, ConversionMode mode, bool filter = false) {
        XmlDocument doc;
        doc.loadFromBytes(xml);
        ConversionOptions options;
        options.mode = mode;
        options.filterChecked = filter;
        options.filterText = QStringLiteral("USD");
        TreeData tree;
        const auto top = tree.addNode(TreeData::NoParent, "TOP");
        XmlTreeConversion(doc, tree, options).convert(doc.root(), top);
        tree.finish();
        QStringList out;
        for (TreeData::Node n = 1; n < static_cast<TreeData::Node>(tree.size()); ++n)
            out << QString::fromUtf8(tree.text(n)) + QStringLiteral(" [") +
                       QString::fromUtf8(tree.currencyCode(n)) + QLatin1Char(']');
        return out;
    };
    // Date-first: the code is the currency attribute's value as the trimmed text begins with it,
    // whatever follows or came first; a filtered-out currency leaves no code behind.
    const QByteArray days = "<r><d time='1'><x currency=' USD ' rate='1.5'/><x rate='2' currency='JPY'/>"
                            "<x currency='GBP' time='7'/><x currency='  '/></d>"
                            "<d time='2' currency='JPY'/></r>";
    // The text keeps spaces of the untrimmed value while the code is just USD; the GBP element's
    // time becomes its value; a currency of spaces gives "=" with no code; the second day's
    // currency replaces its time.
    EXPECT_EQ(marked(days, ConversionMode::DateFirst),
              lines({"1 []", "USD  = 1,5 [USD]", "JPY = [JPY]", "GBP = 7 [GBP]", "= []", "JPY = [JPY]"}));
    // The filter compares the untrimmed value: nothing passes here, and the time left on an element
    // whose currency was filtered out is no currency.
    EXPECT_EQ(marked(days, ConversionMode::DateFirst, true), lines({"1 []", "7 []", "2 []"}));
    // Currency-first: the series node is the code; observations are not currencies.
    EXPECT_EQ(marked("<m xmlns:p='u'><Series p:CURRENCY='X' CURRENCY='ZAR'><Obs TIME_PERIOD='d' "
                     "OBS_VALUE='1'/></Series></m>",
                     ConversionMode::CurrencyFirst),
              lines({"ZAR [ZAR]", "d = 1 []"}));
    // The plain mode names no currency.
    EXPECT_EQ(marked("<r><x currency='USD' rate='1'/></r>", ConversionMode::Plain),
              lines({"r () []", "x (currency=\"USD\" rate=\"1\") []"}));
}

TEST(Conversion, LongValuesConvertWhole)
{
    // Values of every length around the text's short and long ways, each on a fresh item after longer
    // ones: nothing of an earlier item may show through.
    for (const int size : {1, 16, 17, 200, 4096, 4097, 70000}) {
        const QByteArray v(size, 'v');
        // Half the ones become a period, so 16 gives eight ones, a period and seven ones, and 1
        // gives only ".".
        const QByteArray dotted = QByteArray(size, '1').replace(size / 2, 1, ".");
        const QByteArray xml = "<r><a x='" + v + "' y='" + v + "'>" + v + "</a><b>w</b>" + "<c currency='" +
                               v + "' rate='" + dotted + "'/><c currency='U' rate='2'/></r>";
        const QString s = QString::fromLatin1(v);
        const QString comma = QString::fromLatin1(QByteArray(dotted).replace('.', ','));
        EXPECT_EQ(
            convert(xml, ConversionMode::Plain),
            QStringList({"TOP", "  r ()", "    a=" + s + " (x=\"" + s + "\" y=\"" + s + "\")", "    b=w ()",
                         "    c (currency=\"" + s + "\" rate=\"" + QString::fromLatin1(dotted) + "\")",
                         "    c (currency=\"U\" rate=\"2\")"}))
            << size;
        // Date-first passes through a and b, which give no text, so only the two currencies
        // remain, each directly under TOP.
        EXPECT_EQ(convert(xml, ConversionMode::DateFirst),
                  QStringList({"TOP", "  " + s + " = " + comma, "  U = 2"}))
            << size;
    }
}
