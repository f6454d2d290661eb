// Rates keep their decimals in the grid's dialogs: the search writes them into its expression and
// tells when nothing matches; the calculations show each field's results with its decimals.
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_buscar.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvo::grid_dialogs {
namespace {

// Three float fields shown with 4, 6 and 2 decimals (the last with thousands grouping), under the
// Spanish locale's decimal comma.
class DecimalsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ds.setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        ds.addField(QStringLiteral("USD"), data::ftFloat)->setDisplayFormat(QStringLiteral("0.0000"));
        ds.addField(QStringLiteral("BTC"), data::ftFloat)->setDisplayFormat(QStringLiteral("0.000000"));
        ds.addField(QStringLiteral("IMPORTE"), data::ftFloat)->setDisplayFormat(QStringLiteral("#,0.00"));
        ds.open();
        // USD sums to 1.0976 + 1.1012 + 1.1051 = 3.3039 (mean 1.1013), BTC to 0.001368 (mean
        // 0.000456), IMPORTE to 1245.25 (mean 415.0833…, shown as 415,08).
        ds.appendRecord({1.0976, 0.000123, 1234.5});
        ds.appendRecord({1.1012, 0.000456, 10.25});
        ds.appendRecord({1.1051, 0.000789, 0.5});
        ds.first();
        grid.setDataSource(&src);
    }

    test::FakeDesktopServices desktop;
    data::Dataset ds;
    data::DataSource src{&ds};
    grid::TClientDataSetGrid grid;
};

TEST_F(DecimalsTest, SearchAndCalculationsKeepTheDecimalsTheFieldShows)
{
    // The calculations are built once; each case only reads its field's row from them.
    grid_dialogs::TfCDSGridCalculos calc(&grid);
    const struct {
        const char* field;
        const char* typed;      // as the user types it ('.' is the comma here)
        const char* expression; // what the search writes
        const char* mean;       // the calculations' mean, as the grid shows it
        const char* sum;
    } cases[] = {
        {"USD", "1,0976", "USD = 1,0976", "1,1013", "3,3039"},
        {"USD", "1.0976", "USD = 1,0976", "1,1013", "3,3039"},
        {"USD", "1,09765", "USD = 1,0976", "1,1013", "3,3039"}, // a fifth decimal is not taken
        {"BTC", "0,000456", "BTC = 0,000456", "0,000456", "0,001368"},
        {"IMPORTE", "10,25", "IMPORTE = 10,25", "415,08", "1.245,25"},
        {"IMPORTE", "10,257", "IMPORTE = 10,25", "415,08", "1.245,25"},
    };
    const data::Dataset& results = *calc.cdsCalculos;
    QAbstractItemModel* shown = calc.cdsgCalculos->model();
    // Finds a result column by field name, or -1 when the grid has no such column.
    auto columnOf = [&](const char* name) {
        for (int i = 0; i < calc.cdsgCalculos->Columns().Count(); ++i)
            if (calc.cdsgCalculos->Columns()[i]->FieldName() == QLatin1String(name))
                return i;
        return -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // A new search dialog for each case, bound to the field being searched.
        auto dialog = TfCDSBuscar::CreateBuscar(&grid, ds.fieldByName(QLatin1String(c.field)));
        ASSERT_TRUE(dialog->Soportado());
        // The cases show extra decimals being cut, not rounded: 10,257 gives 10,25, not 10,26.
        QTest::keyClicks(dialog->eBuscar, QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog->Expresion(), QString::fromUtf8(c.expression));

        // The result row is looked up by NOMBRE, so the test does not depend on the order of the
        // rows.
        int row = -1;
        for (int r = 0; r < results.recordCount(); ++r)
            if (results.fieldByName(QStringLiteral("NOMBRE"))->asStringAt(r) == QLatin1String(c.field))
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(shown->index(row, columnOf("MEDIA")).data().toString(), QString::fromUtf8(c.mean));
        EXPECT_EQ(shown->index(row, columnOf("SUMA")).data().toString(), QString::fromUtf8(c.sum));
    }
    // The results' fields show the most decimals any row needs.
    EXPECT_EQ(results.fieldByName(QStringLiteral("MEDIA"))->displayFormat(), QStringLiteral("#,0.000000"));
}

TEST_F(DecimalsTest, AmountsAloneKeepTwoDecimals)
{
    // With USD at one decimal and BTC without a format, no field needs more than two, so every
    // result field falls back to two decimals and USD's sum 3.3039 shows as 3,30.
    ds.fieldByName(QStringLiteral("USD"))->setDisplayFormat(QStringLiteral("0.0"));
    ds.fieldByName(QStringLiteral("BTC"))->setDisplayFormat(QString());
    grid_dialogs::TfCDSGridCalculos calc(&grid);
    for (const char* name : {"SUMA", "MEDIA", "MAXIMO", "MINIMO"})
        EXPECT_EQ(calc.cdsCalculos->fieldByName(QLatin1String(name))->displayFormat(),
                  QStringLiteral("#,0.00"));
    calc.cdsCalculos->first();
    EXPECT_EQ(calc.cdsCalculos->fieldByName(QStringLiteral("SUMA"))->displayText(), QStringLiteral("3,30"));
}

TEST_F(DecimalsTest, ASearchThatFindsNothingSaysSoOverTheDialog)
{
    const struct {
        const char* field;
        const char* typed;
        const char* message; // empty: found
    } cases[] = {
        {"USD", "1,0976", ""},
        {"USD", "1,1051", ""},
        {"USD", "1,0977", "No se ha encontrado \"1,0977\""},
        {"IMPORTE", "7", "No se ha encontrado \"7\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts with no messages and on the first record, so a message and the recNo
        // check belong to that case alone.
        desktop.clear();
        ds.first();
        auto dialog = TfCDSBuscar::CreateBuscar(&grid, ds.fieldByName(QLatin1String(c.field)));
        QTest::keyClicks(dialog->eBuscar, QString::fromUtf8(c.typed));
        // Pressing Next runs the search; 1,0976 matches record 1 and 1,1051 record 3, while 1,0977
        // and 7 match nothing.
        QTest::mouseClick(dialog->tbNext, Qt::LeftButton);
        if (*c.message == 0) {
            EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
            continue;
        }
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(dialog->tbNext->text(), QStringLiteral("&Siguiente"));
        EXPECT_EQ(ds.recNo(), 1); // the record stays where it was
    }
}

} // namespace
} // namespace kvo::grid_dialogs
