// The calculations dialog: which columns it sums up, over which rows, and how it shows the results.
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "modal_dialog.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::grid_dialogs {
namespace {

using data::Dataset;
using test::FakeDesktopServices;

// A, B and the calculated D are floats (B negative, with a null); N is an integer and C a currency.
class CalculationsDialogTest : public testing::Test {
protected:
    // Four records with A = 1234.5, 10, -4.5 and 0.25; the callback makes D ten times A, so D is
    // never given in appendRecord and its results are those of A times ten (sum 12402.5 for A's
    // 1240.25).
    void SetUp() override
    {
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 10);
        ds.addField(QStringLiteral("A"), data::ftFloat)->setDisplayLabel(QStringLiteral("Importe A"));
        ds.addField(QStringLiteral("B"), data::ftFloat);
        ds.addField(QStringLiteral("N"), data::ftInteger);
        ds.addField(QStringLiteral("C"), data::ftCurrency);
        ds.addCalculatedField(QStringLiteral("D"), data::ftFloat);
        ds.setOnCalcFields([](Dataset& d) {
            d.fieldByName(QStringLiteral("D"))
                ->setAsFloat(10 * d.fieldByName(QStringLiteral("A"))->asFloat());
        });
        ds.open();
        // Values follow the order the fields were added (NOMBRE, A, B, N, C); the calculated D
        // takes no slot.
        ds.appendRecord({QStringLiteral("uno"), 1234.5, -5.0, 1, 1.0});
        ds.appendRecord({QStringLiteral("dos"), 10.0, -2.0, 2, 2.0});
        // B of this record stays null; the tests expect it counted as 0, which is why B's maximum
        // over all four records is 0 and its mean is -14 / 4 = -3.5.
        ds.appendRecord({QStringLiteral("tres"), -4.5, QVariant(), 3, 3.0});
        ds.appendRecord({QStringLiteral("cuatro"), 0.25, -7.0, 4, 4.0});
        // Every test starts on the first record, so a later recNo shows where the dialog left the
        // cursor.
        ds.first();
        grid.setDataSource(&src);
    }

    // The result rows as "NOMBRE|ETIQUETA|CANTIDAD|SUMA|MEDIA|MAXIMO|MINIMO" (numbers as plain text).
    static QStringList results(TfCDSGridCalculos& d)
    {
        QStringList rows;
        // Reads the dialog's own result dataset, one row per summed column, with its fields joined
        // in the order the dataset declares them.
        Dataset& r = *d.cdsCalculos;
        for (r.first(); !r.eof(); r.next()) {
            QStringList values;
            for (data::Field* f : r.fields())
                values << f->asString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Adds each record's bookmark to the grid's selection in the order given, then goes back to
    // the first record so the dialog, not the helper, decides where the cursor ends.
    void select(QList<int> recNos)
    {
        for (int recNo : recNos) {
            ds.setRecNo(recNo);
            grid.SelectedRows().Add(ds.bookmark());
        }
        ds.first();
    }

    FakeDesktopServices desktop;
    Dataset ds;
    data::DataSource src{&ds};
    grid::TClientDataSetGrid grid;
};

// Over all four records, A sums to 1234.5 + 10 - 4.5 + 0.25 = 1240.25 with mean 1240.25 / 4 =
// 310.0625.
TEST_F(CalculationsDialogTest, SumsUpEveryFloatColumnOverAllRecords)
{
    TfCDSGridCalculos d(&grid);
    EXPECT_EQ(d.cdsgOwner, &grid);
    // Integer and currency columns give no row; a null counts, as 0.
    EXPECT_EQ(results(d), QStringList({
                              "A|Importe A|4|1240,25|310,0625|1234,5|-4,5",
                              "B|B|4|-14|-3,5|0|-7",
                              "D|D|4|12402,5|3100,625|12345|-45",
                          }));
    // The walk ends on the last record.
    EXPECT_EQ(ds.recNo(), 4);
    // The walk over the records must leave the dataset's controls enabled again.
    EXPECT_FALSE(ds.controlsDisabled());

    // A filter limits the records summed up.
    ds.setFilter(QStringLiteral("N >= 3"));
    ds.setFiltered(true);
    TfCDSGridCalculos filtered(&grid);
    EXPECT_EQ(results(filtered).first(), QStringLiteral("A|Importe A|2|-4,25|-2,125|0,25|-4,5"));
}

TEST_F(CalculationsDialogTest, SumsUpOnlyTheSelectedRowsInTheirOrder)
{
    // Records 4, 1 and 2 give A = 0.25 + 1234.5 + 10 = 1244.75 over 3 rows (mean 414.91…), and B =
    // -7, -5, -2.
    select({4, 1, 2});
    TfCDSGridCalculos d(&grid);
    // Negative values only: the largest negative is the maximum.
    EXPECT_EQ(results(d), QStringList({
                              "A|Importe A|3|1244,75|414,916666666667|1234,5|0,25",
                              "B|B|3|-14|-4,66666666666667|-2|-7",
                              "D|D|3|12447,5|4149,16666666667|12345|2,5",
                          }));
    // The last row of the selection is current.
    EXPECT_EQ(ds.recNo(), 2);
}

TEST_F(CalculationsDialogTest, AnEmptyTableGivesZerosAndNoMean)
{
    // With no records CANTIDAD and SUMA are 0 and MEDIA is left null, which asString shows as an
    // empty item.
    ds.emptyDataSet();
    TfCDSGridCalculos d(&grid);
    EXPECT_EQ(results(d), QStringList({"A|Importe A|0|0||0|0", "B|B|0|0||0|0", "D|D|0|0||0|0"}));
    EXPECT_TRUE(d.cdsCalculos->fieldByName(QStringLiteral("MEDIA"))->isNull());
}

TEST_F(CalculationsDialogTest, OneRowPerColumnThatShowsAFloat)
{
    // With columns set on the grid the rows follow them, repeats included: N (integer) and NOMBRE
    // (string) give none, so A appears twice.
    grid.Columns().Clear();
    for (const char* name : {"A", "N", "A", "NOMBRE"})
        grid.Columns().Add()->setFieldName(QLatin1String(name));
    grid.Columns().Add(); // a column without a field is passed over
    TfCDSGridCalculos d(&grid);
    EXPECT_EQ(results(d), QStringList({"A|Importe A|4|1240,25|310,0625|1234,5|-4,5",
                                       "A|Importe A|4|1240,25|310,0625|1234,5|-4,5"}));
}

TEST_F(CalculationsDialogTest, ShowsItsResultsInItsOwnGrid)
{
    // Selecting only record 1 makes row 0 (A) sum 1234.5 and row 1 (B) have maximum -5, the values
    // checked against the shown model below.
    select({1});
    TfCDSGridCalculos d(&grid);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Cálculos"));
    EXPECT_EQ(d.size(), QSize(697, 429));
    EXPECT_EQ(d.btCerrar->text(), QStringLiteral("&Cerrar"));
    EXPECT_TRUE(d.btCerrar->isDefault());
    EXPECT_EQ(d.cdsgCalculos->ArrowShade(), grid::skyBlue());
    EXPECT_EQ(d.cdsgCalculos->ArrowHighlight(), grid::skyBlue());
    EXPECT_EQ(d.cdsgCalculos->DataSource(), d.dsCalculos);

    // Expected columns of the result grid, in order; only the two name columns are bold and
    // coloured.
    const struct {
        const char* field;
        const char* title;
        int width;
        bool highlighted;
    } columns[] = {
        {"ETIQUETA", "Etiqueta campo", 100, true},
        {"NOMBRE", "Nombre campo", 200, true},
        {"CANTIDAD", "Cantidad", 50, false},
        {"SUMA", "Suma", 70, false},
        {"MEDIA", "Media", 70, false},
        {"MAXIMO", "Máximo", 70, false},
        {"MINIMO", "Mínimo", 70, false},
    };
    const grid::TColumns& shown = d.cdsgCalculos->Columns();
    ASSERT_EQ(shown.Count(), int(std::size(columns)));
    for (int i = 0; i < shown.Count(); ++i) {
        SCOPED_TRACE(columns[i].field);
        const grid::TColumn* c = shown[i];
        EXPECT_EQ(c->FieldName(), QLatin1String(columns[i].field));
        EXPECT_EQ(c->Title().Caption(), QString::fromUtf8(columns[i].title));
        EXPECT_EQ(c->Width(), columns[i].width);
        EXPECT_EQ(c->Font().bold(), columns[i].highlighted);
        EXPECT_EQ(c->Title().Font().bold(), columns[i].highlighted);
        if (columns[i].highlighted) {
            EXPECT_EQ(c->FontColor(), QColor(200, 221, 253));
        }
    }
    // Amounts with thousands grouping and two decimals, in the user's locale (decimal comma here).
    const QAbstractItemModel* m = d.cdsgCalculos->model();
    // Model column 3 is SUMA, 2 is CANTIDAD and 5 is MAXIMO, following the column table above.
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("1.234,50"));
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(m->index(1, 5).data().toString(), QStringLiteral("-5,00"));
}

// The grid's Calculos opens the dialog modally; both Return and Escape are expected to close it as
// Accepted and destroy it.
TEST_F(CalculationsDialogTest, TheGridOpensItAndEnterOrEscapeClosesIt)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        int result = -1;
        QPointer<QWidget> dialog;
        const QString shown = test::runWithModal([this] { grid.Calculos(); },
                                                 [&](QWidget* modal) {
                                                     dialog = modal;
                                                     QTest::keyClick(modal->focusWidget(), key);
                                                     result = static_cast<QDialog*>(modal)->result();
                                                     EXPECT_FALSE(modal->isVisible());
                                                 });
        EXPECT_EQ(shown, QStringLiteral("fCDSGridCalculos"));
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(dialog.isNull()) << "destroyed after closing";
        // The dialog's walk leaves the cursor on the last record; going back to the first resets
        // it for the next key.
        EXPECT_EQ(ds.recNo(), 4);
        ds.first();
    }
}

TEST_F(CalculationsDialogTest, ASelectedRowThatIsGoneEndsWithTheDatasetsMessage)
{
    // Record 3 is selected and then deleted, so its bookmark no longer points to a record when
    // Calculos walks the selection.
    select({1, 3});
    ds.setRecNo(3);
    ds.deleteRecord();
    const QString shown = test::runWithModal([this] { grid.Calculos(); });
    // No dialog opens; the walk stops with one error message and the controls enabled again.
    EXPECT_EQ(shown, QString());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("El registro marcado ya no existe"));
    EXPECT_FALSE(ds.controlsDisabled());
}

} // namespace
} // namespace kvo::grid_dialogs
