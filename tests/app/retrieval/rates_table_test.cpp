// The rates table taken from the converted tree: real published documents in both modes, and the odd
// trees a document can give.
#include "app/retrieval/rates_table.h"

#include "retrieval_form.h"
#include "shared_data.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kvo::retrieval;
using kvo::data::Dataset;
using kvo::data::Field;
using kvo::xml::XmlDocument;

namespace {

// The tree the fetch command builds for a document in a mode, without the currency filter.
TreeData convertedTree(const QByteArray& xml, ConversionMode mode)
{
    XmlDocument doc;
    doc.loadFromBytes(xml);
    ConversionOptions options;
    options.mode = mode;
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "TOP");
    XmlTreeConversion(doc, tree, options).convert(doc.root(), top);
    tree.finish();
    return tree;
}

QByteArray ecbFile(const char* name)
{
    QFile f(kvo::test::ecbDataDir() + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList fieldNames(const Dataset& ds)
{
    QStringList names;
    for (const Field* f : ds.fields())
        names << f->fieldName();
    return names;
}

QDate dateAt(const Dataset& ds, int row)
{
    return ds.fieldByName(kRatesDateField)->asVariantAt(row).toDate();
}

QVariant rateAt(const Dataset& ds, const char* code, int row)
{
    return ds.fieldByName(QString::fromLatin1(code))->asVariantAt(row);
}

// A tree written by hand: (depth, text) per node, in document order, under a top node.
TreeData handTree(std::initializer_list<std::pair<int, const char*>> nodes)
{
    TreeData tree;
    std::vector<TreeData::Node> path{tree.addNode(TreeData::NoParent, "TOP")};
    for (const auto& [depth, text] : nodes) {
        path.resize(static_cast<std::size_t>(depth));
        path.push_back(tree.addNode(path.back(), text));
    }
    tree.finish();
    return tree;
}

} // namespace

TEST(RatesPivot, DateFirstHistoryDocument)
{
    if (kvo::test::ecbDataDir().isEmpty())
        GTEST_SKIP() << "no shared ECB documents";
    Dataset ds;
    const RatesPivotResult r =
        pivotRates(convertedTree(ecbFile("hist90d-2025-04.xml"), ConversionMode::DateFirst),
                   ConversionMode::DateFirst, ds);
    EXPECT_EQ(r.rows, 65);
    EXPECT_EQ(r.currencies, 30);
    EXPECT_EQ(r.skippedNodes, 0);
    EXPECT_EQ(r.unreadableRates, 0);
    ASSERT_EQ(ds.recordCount(), 65);
    EXPECT_TRUE(ds.active());
    EXPECT_TRUE(ds.readOnly());
    // The date first, then the currencies in the order the document names them.
    EXPECT_EQ(fieldNames(ds).mid(0, 7), (QStringList{"FECHA", "USD", "JPY", "BGN", "CZK", "DKK", "GBP"}));
    EXPECT_EQ(ds.fieldByName("FECHA")->dataType(), kvo::data::ftDate);
    EXPECT_EQ(ds.fieldByName("USD")->dataType(), kvo::data::ftFloat);
    // Newest first, as the document has it.
    EXPECT_EQ(dateAt(ds, 0), QDate(2025, 4, 4));
    EXPECT_EQ(dateAt(ds, 64), QDate(2025, 1, 6));
    EXPECT_DOUBLE_EQ(rateAt(ds, "USD", 0).toDouble(), 1.1057);
    EXPECT_DOUBLE_EQ(rateAt(ds, "JPY", 64).toDouble(), 163.25);
    // At least four decimals; more where the document writes more.
    EXPECT_EQ(ds.fieldByName("JPY")->displayFormat(), QStringLiteral("0.0000"));
    EXPECT_EQ(ds.fieldByName("GBP")->displayFormat(), QStringLiteral("0.00000"));
}

TEST(RatesPivot, CurrencyFirstDocumentWithCurrenciesOfDifferentSpans)
{
    if (kvo::test::ecbDataDir().isEmpty())
        GTEST_SKIP() << "no shared ECB documents";
    Dataset ds;
    const RatesPivotResult r =
        pivotRates(convertedTree(ecbFile("sdmx-5ccy-2008-08-12.xml"), ConversionMode::CurrencyFirst),
                   ConversionMode::CurrencyFirst, ds);
    EXPECT_EQ(fieldNames(ds), (QStringList{"FECHA", "AUD", "GBP", "JPY", "RUB", "USD"}));
    EXPECT_EQ(r.rows, 2461); // every date of any currency, once
    EXPECT_EQ(r.skippedNodes, 0);
    ASSERT_EQ(ds.recordCount(), 2461);
    EXPECT_EQ(dateAt(ds, 0), QDate(2008, 8, 12));
    EXPECT_EQ(dateAt(ds, 2460), QDate(1999, 1, 4));
    // USD ends in February 2008: null on the newest date. RUB starts in April 2005: null on the oldest.
    EXPECT_FALSE(rateAt(ds, "USD", 0).isValid());
    EXPECT_DOUBLE_EQ(rateAt(ds, "RUB", 0).toDouble(), 36.154);
    EXPECT_FALSE(rateAt(ds, "RUB", 2460).isValid());
    EXPECT_TRUE(rateAt(ds, "USD", 2460).isValid());
    EXPECT_EQ(ds.fieldByName("GBP")->displayFormat(), QStringLiteral("0.00000"));

    // Monthly figures: each month on its first day.
    Dataset monthly;
    pivotRates(convertedTree(ecbFile("sdmx-aud-monthly-2009.xml"), ConversionMode::CurrencyFirst),
               ConversionMode::CurrencyFirst, monthly);
    ASSERT_EQ(monthly.recordCount(), 126);
    EXPECT_EQ(dateAt(monthly, 125), QDate(1999, 1, 1));
    EXPECT_DOUBLE_EQ(rateAt(monthly, "AUD", 125).toDouble(), 1.8387);
}

TEST(RatesPivot, MissingRateIsNullAndLaterCurrencyGetsItsColumn)
{
    // JPY is missing on the second day; CHF is first named on the second day.
    const QByteArray xml =
        "<r><Cube>"
        "<Cube time='2013-07-19'><Cube currency='USD' rate='1.3129'/><Cube currency='JPY' "
        "rate='131.78'/></Cube>"
        "<Cube time='2013-07-18'><Cube currency='USD' rate='1.3106'/><Cube currency='CHF' rate='1.2'/></Cube>"
        "</Cube></r>";
    Dataset ds;
    pivotRates(convertedTree(xml, ConversionMode::DateFirst), ConversionMode::DateFirst, ds);
    EXPECT_EQ(fieldNames(ds), (QStringList{"FECHA", "USD", "JPY", "CHF"}));
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_FALSE(rateAt(ds, "JPY", 1).isValid());
    EXPECT_FALSE(rateAt(ds, "CHF", 0).isValid());
    EXPECT_DOUBLE_EQ(rateAt(ds, "CHF", 1).toDouble(), 1.2);
}

// A long, wide table whose currencies join one after another and skip days: the gathered columns move
// and spread out several times as rows and currencies are added. Every cell is checked in both modes.
TEST(RatesPivot, LongWideTableKeepsEveryCell)
{
    constexpr int kDays = 2100, kCodes = 70;
    const QDate first(2000, 1, 3);
    auto code = [](int c) { return QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0')).toStdString(); };
    // Currency c is first named on day 30 * c and, but for the first, missing on every day where
    // (day + c) % 11 == 0.
    auto present = [](int day, int c) { return day >= 30 * c && (c == 0 || (day + c) % 11 != 0); };
    auto rateText = [](int day, int c) { return std::to_string(day) + "," + std::to_string(1000 + c); };
    auto rateValue = [](int day, int c) { return (day * 10000 + 1000 + c) / 10000.0; };

    TreeData dateFirst;
    const auto top = dateFirst.addNode(TreeData::NoParent, "TOP");
    for (int day = 0; day < kDays; ++day) {
        const auto dateNode = dateFirst.addNode(top, first.addDays(day).toString(Qt::ISODate).toStdString());
        for (int c = 0; c < kCodes; ++c)
            if (present(day, c))
                dateFirst.addNode(dateNode, code(c) + " = " + rateText(day, c));
    }
    dateFirst.finish();
    TreeData currencyFirst;
    const auto top2 = currencyFirst.addNode(TreeData::NoParent, "TOP");
    for (int c = 0; c < kCodes; ++c) {
        const auto codeNode = currencyFirst.addNode(top2, code(c));
        for (int day = 0; day < kDays; ++day)
            if (present(day, c))
                currencyFirst.addNode(codeNode, first.addDays(day).toString(Qt::ISODate).toStdString() +
                                                    " = " + rateText(day, c));
    }
    currencyFirst.finish();

    for (const auto& [tree, mode] : {std::pair{&dateFirst, ConversionMode::DateFirst},
                                     std::pair{&currencyFirst, ConversionMode::CurrencyFirst}}) {
        SCOPED_TRACE(mode == ConversionMode::DateFirst ? "date first" : "currency first");
        Dataset ds;
        const RatesPivotResult r = pivotRates(*tree, mode, ds);
        ASSERT_EQ(r.rows, kDays);
        ASSERT_EQ(r.currencies, kCodes);
        EXPECT_EQ(r.skippedNodes, 0);
        for (int row = 0; row < kDays; ++row) {
            // Date-first rows keep the tree's order; currency-first rows are newest first.
            const int day = mode == ConversionMode::DateFirst ? row : kDays - 1 - row;
            ASSERT_EQ(dateAt(ds, row), first.addDays(day));
            for (int c = 0; c < kCodes; ++c) {
                const QVariant v = rateAt(ds, code(c).c_str(), row);
                if (present(day, c))
                    ASSERT_EQ(v.toDouble(), rateValue(day, c)) << day << " " << c;
                else
                    ASSERT_FALSE(v.isValid()) << day << " " << c;
            }
        }
    }
}

TEST(RatesPivot, OddTreesKeepWhatReadsAndCountTheRest)
{
    // Date-first: a rate without value, a rate that is no number, a node without a code, a day whose
    // text is no date (its rates go with it), a code that differs from another only in case.
    const TreeData dmc = handTree({{1, "2013-07-19"},
                                   {2, "USD ="},
                                   {2, "JPY = 1,234,5"},
                                   {2, "= 1,5"},
                                   {2, "GBP = 0,85"},
                                   {1, "2013-07-192013-07-20"},
                                   {2, "USD = 9"},
                                   {1, "2013-07-18"},
                                   {2, "USD = 1,31"},
                                   {2, "usd = 7"}});
    Dataset ds;
    const RatesPivotResult r = pivotRates(dmc, ConversionMode::DateFirst, ds);
    EXPECT_EQ(fieldNames(ds), (QStringList{"FECHA", "USD", "JPY", "GBP"}));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.unreadableRates, 1);
    EXPECT_EQ(r.skippedNodes, 4); // "= 1,5", the day that is no date and its rate, "usd = 7"
    EXPECT_FALSE(rateAt(ds, "USD", 0).isValid());
    EXPECT_FALSE(rateAt(ds, "JPY", 0).isValid());
    EXPECT_DOUBLE_EQ(rateAt(ds, "GBP", 0).toDouble(), 0.85);
    EXPECT_DOUBLE_EQ(rateAt(ds, "USD", 1).toDouble(), 1.31);

    // Currency-first: an observation without value keeps its date; one outside any series is skipped.
    const TreeData mdc =
        handTree({{1, "USD"}, {2, "1999-01-05"}, {2, "1999-01-04 = 1,1789"}, {1, "1999-01-06 = 1,2"}});
    Dataset ds2;
    const RatesPivotResult r2 = pivotRates(mdc, ConversionMode::CurrencyFirst, ds2);
    EXPECT_EQ(r2.rows, 2);
    EXPECT_EQ(r2.skippedNodes, 1);
    EXPECT_EQ(dateAt(ds2, 0), QDate(1999, 1, 5));
    EXPECT_FALSE(rateAt(ds2, "USD", 0).isValid());
    EXPECT_DOUBLE_EQ(rateAt(ds2, "USD", 1).toDouble(), 1.1789);

    // The plain mode gives no table.
    Dataset plain;
    EXPECT_EQ(pivotRates(dmc, ConversionMode::Plain, plain).rows, 0);
    EXPECT_EQ(plain.fieldCount(), 0);
}

TEST(RatesPivot, DatesAndCodesTheTableReads)
{
    const struct {
        const char* text;
        QDate date;
    } dates[] = {
        {"2013-07-19", QDate(2013, 7, 19)},
        {"1999-01", QDate(1999, 1, 1)},
        // The data portal's periods, each dated by its first day.
        {"2024-Q1", QDate(2024, 1, 1)},
        {"2024-Q4", QDate(2024, 10, 1)},
        {"2024-S1", QDate(2024, 1, 1)},
        {"2024-S2", QDate(2024, 7, 1)},
        {"2024", QDate(2024, 1, 1)},
        {"2024-Q0", {}},
        {"2024-Q5", {}},
        {"2024-S3", {}},
        {"2024-q1", {}},
        {"2024-13", {}},
        {"2024-W01", {}},
        {"202", {}},
        {"20245", {}},
        {"2013-02-30", {}},
        {"2013-7-19", {}},
        {"2013-07-19 ", {}},
        {"٢٠١٣-07-19", {}},
    };
    for (const auto& c : dates)
        EXPECT_EQ(rateDate(QString::fromUtf8(c.text)).value_or(QDate()), c.date) << c.text;
    for (const char* code : {"USD", "X_1"})
        EXPECT_TRUE(isCurrencyCode(QString::fromLatin1(code))) << code;
    for (const char* code : {"", "1AB", "US D", "A;B", "ÑAN", "FECHA;X"})
        EXPECT_FALSE(isCurrencyCode(QString::fromUtf8(code))) << code;
}

TEST(RatesPivot, FilteredTreeIsConvertedAgainWithoutTheFilter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daily.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kvo::test::dailyXml);
    }
    kvo::test::RetrievalForm form;
    form.row.RUTA_ARCHIVO = QStringLiteral("http://127.0.0.1:1/x.xml");
    form.row.DATO_NET = QStringLiteral("Cambio del euro");
    form.ckbALocal->setChecked(true);
    form.ckbFMoneda->setChecked(true); // the tree shows USD only
    form.desktop.openAnswers = {path};
    form.controller->btProcesarXMLClick();
    ASSERT_FALSE(form.lines().join('\n').contains("JPY"));

    const ShownDocument& shown = form.controller->shownDocument();
    EXPECT_EQ(shown.options.mode, ConversionMode::DateFirst);
    EXPECT_TRUE(shown.hasContent);
    EXPECT_EQ(shown.description, path);
    TreeData scratch;
    Dataset ds;
    pivotRates(form.controller->unfilteredTree(scratch), shown.options.mode, ds);
    EXPECT_EQ(fieldNames(ds), (QStringList{"FECHA", "USD", "JPY"}));
    // The table the window opens with reads every currency straight from the document.
    Dataset direct;
    const RatesPivotResult r = form.controller->pivotUnfilteredRates(direct);
    EXPECT_EQ(fieldNames(direct), (QStringList{"FECHA", "USD", "JPY"}));
    EXPECT_EQ(r.rows, direct.recordCount());
    EXPECT_GT(r.rows, 0);
}

// The whole table as text: fields with their formats, every cell, the counts and the extremes' rows.
QStringList tableText(const Dataset& ds, const RatesPivotResult& r)
{
    QStringList lines{QStringLiteral("rows %1 currencies %2 skipped %3 unreadable %4")
                          .arg(r.rows)
                          .arg(r.currencies)
                          .arg(r.skippedNodes)
                          .arg(r.unreadableRates)};
    for (const Field* f : ds.fields())
        lines << f->fieldName() + QLatin1Char(' ') + f->displayFormat();
    for (int row = 0; row < ds.recordCount(); ++row) {
        QStringList cells;
        for (const Field* f : ds.fields()) {
            const QVariant v = f->asVariantAt(row);
            cells << (!v.isValid()                      ? QStringLiteral("null")
                      : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                        : v.toString());
        }
        lines << cells.join(QLatin1Char(';'));
    }
    for (const RateExtremes& e : r.extremes)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(e.field->fieldName())
                     .arg(ds.rowOfBookmark(e.largest))
                     .arg(ds.rowOfBookmark(e.smallest));
    return lines;
}

TEST(RatesPivot, DocumentReadStraightGivesTheTableOfItsUnfilteredTree)
{
    // Every odd item the conversion meets: attributes in another order or with more beside them,
    // blanks around codes and dates, a wrapper that gives no node, a rate under a rate or under no
    // date, a date that is no date, nested dates, codes differing only in case, rates that are no
    // plain number.
    const QByteArray odd =
        "<r><Cube>"
        "<Cube time='2020-01-02'>"
        "<Cube currency='USD' rate='1.1'/><Cube rate='2.5' currency='JPY'/>"
        "<Cube currency=' GBP ' rate='0.85'/><Cube currency='SEK ' rate='10.5'/><Cube currency=' NZD' "
        "rate='1.7'/><Cube currency='usd' "
        "rate='1.2'/>"
        "<Cube currency='CHF' rate='abc'/><Cube currency='NOK' rate=''/><Cube currency='ISK' rate=' 140 '/>"
        "<Cube currency='HRK' rate='1e3'/><Cube currency='DKK' rate='7.45' extra='x'/>"
        "<Cube currency='AUD' rate='1.6' time='2020-01-03'/><Cube time='2020-01-03' currency='CAD' "
        "rate='1.5'/>"
        "<W><Cube currency='PLN' rate='4.30000'/></W>"
        "<Cube currency='CZK' rate='25'><Cube currency='HUF' rate='300'/></Cube>"
        "<Cube currency='1AB' rate='1'/><Cube currency='X=Y' rate='1'/><Cube currency='' rate='3'/>"
        "</Cube>"
        "<Cube currency='USD' rate='9'/>"
        "<Cube time='2020-01-01'><Cube currency='USD' rate='-1,05'/><Cube currency='JPY' rate='120'/></Cube>"
        "<Cube time=' 2019-12-31 '><Cube time='2019-12-30'><Cube currency='USD' rate='1.0'/></Cube>"
        "<Cube currency='USD' rate='1.01'/></Cube>"
        "<Cube time='bad'><Cube currency='USD' rate='1.3'/></Cube>"
        "</Cube></r>";
    std::vector<std::pair<const char*, QByteArray>> documents{{"odd", odd}};
    if (!kvo::test::ecbDataDir().isEmpty())
        for (const char* name : {"hist90d-2025-04.xml", "hist-partial-2020.xml", "hist90d-2014-06-tabs.xml",
                                 "daily-2010-04-20.xml", "sdmx-5ccy-2008-08-12.xml"})
            documents.emplace_back(name, ecbFile(name));
    for (const auto& [name, xml] : documents) {
        XmlDocument doc;
        doc.loadFromBytes(xml);
        Dataset fromTree, fromDocument;
        const RatesPivotResult treeResult =
            pivotRates(convertedTree(xml, ConversionMode::DateFirst), ConversionMode::DateFirst, fromTree);
        const RatesPivotResult documentResult = pivotDateFirstRates(doc, fromDocument);
        EXPECT_EQ(tableText(fromDocument, documentResult), tableText(fromTree, treeResult)) << name;
    }
    // The odd document's table is itself as read from its tree.
    XmlDocument doc;
    doc.loadFromBytes(odd);
    Dataset ds;
    const RatesPivotResult r = pivotDateFirstRates(doc, ds);
    // Codes with blanks or other signs name no column; the nested date and the trimmed one are rows.
    EXPECT_EQ(fieldNames(ds), (QStringList{"FECHA", "USD", "JPY", "NZD", "CHF", "NOK", "ISK", "HRK", "DKK",
                                           "AUD", "CAD", "PLN", "CZK"}));
    EXPECT_EQ(r.rows, 4);
    EXPECT_DOUBLE_EQ(rateAt(ds, "PLN", 0).toDouble(), 4.3);
    EXPECT_EQ(ds.fieldByName("PLN")->displayFormat(), QStringLiteral("0.00000"));
    EXPECT_DOUBLE_EQ(rateAt(ds, "USD", 1).toDouble(), -1.05);
}

TEST(RatesPivot, RatesReadAsTheFullNumberReadingReadsThem)
{
    // Short plain numbers take a quick road; they must give the very double a full reading gives,
    // and every other shape the same answer as before (a number, or an unreadable rate).
    const struct {
        const char* text;
        bool readable;
    } rates[] = {
        {"1,2345", true},
        {"0.1", true},
        {"-3,5", true},
        {"163,25", true},
        {"123456789012345", true},
        {"1234567890,12345", true},
        {"0,30000000000000004", true}, // more digits than the quick road takes
        {"9007199254740993", true},
        {"0,000000000000001", true},
        {"1e3", true},
        {"1.", true},
        {".5", true},
        {"00,5", true},
        {"-", false},
        {"+1", false},
        {"1,2,3", false},
        {"1 ,5", false},
    };
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "TOP");
    QDate day(2020, 1, 1);
    for (const auto& r : rates) {
        const auto date = tree.addNode(top, day.toString(Qt::ISODate).toStdString());
        tree.addNode(date, std::string("XYZ = ") + r.text);
        day = day.addDays(1);
    }
    tree.finish();
    Dataset ds;
    const RatesPivotResult result = pivotRates(tree, ConversionMode::DateFirst, ds);
    ASSERT_EQ(ds.recordCount(), static_cast<int>(std::size(rates)));
    int unreadable = 0;
    for (int row = 0; row < ds.recordCount(); ++row) {
        const auto& r = rates[row];
        const QVariant v = rateAt(ds, "XYZ", row);
        ASSERT_EQ(v.isValid(), r.readable) << r.text;
        if (!r.readable) {
            ++unreadable;
            continue;
        }
        bool ok = false;
        const double expected = QByteArray(r.text).replace(',', '.').toDouble(&ok);
        ASSERT_TRUE(ok) << r.text;
        EXPECT_EQ(v.toDouble(), expected) << r.text;
    }
    EXPECT_EQ(result.unreadableRates, unreadable);
    // The most decimals written (capped at ten) decide the column's format.
    EXPECT_EQ(ds.fieldByName("XYZ")->displayFormat(), QStringLiteral("0.0000000000"));
}

TEST(RatesPivot, ExtremesNameTheRecordsOfEachCurrencysLargestAndSmallestRate)
{
    const TreeData dmc = handTree({{1, "2013-07-19"},
                                   {2, "USD = 1,3"},
                                   {2, "JPY ="},
                                   {2, "GBP = -0,5"},
                                   {1, "2013-07-18"},
                                   {2, "USD = 1,1"},
                                   {2, "GBP = 0,85"},
                                   {1, "2013-07-17"},
                                   {2, "USD = 1,4"},
                                   {2, "GBP = 0,85"}});
    Dataset ds;
    const RatesPivotResult r = pivotRates(dmc, ConversionMode::DateFirst, ds);
    // JPY has no rate: nothing to name.
    ASSERT_EQ(r.extremes.size(), 2u);
    EXPECT_EQ(r.extremes[0].field, ds.fieldByName("USD"));
    EXPECT_EQ(ds.rowOfBookmark(r.extremes[0].largest), 2);
    EXPECT_EQ(ds.rowOfBookmark(r.extremes[0].smallest), 1);
    EXPECT_EQ(r.extremes[1].field, ds.fieldByName("GBP"));
    EXPECT_EQ(ds.rowOfBookmark(r.extremes[1].largest), 1); // the first of equal rates
    EXPECT_EQ(ds.rowOfBookmark(r.extremes[1].smallest), 0);
    // Filling the table leaves its fields as any other table's: only the table is read-only.
    for (const Field* f : ds.fields())
        EXPECT_FALSE(f->readOnly()) << f->fieldName().toStdString();
}
