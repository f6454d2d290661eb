// The search dialog: which fields it searches, the expression it writes, and its walk from match to match.
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_buscar.h"
#include "modal_dialog.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvo::grid_dialogs {
namespace {

using data::Dataset;
using data::Field;
using test::FakeDesktopServices;

// A table with one field of each kind that matters, behind a grid.
class SearchDialogTest : public testing::Test {
protected:
    // Builds a table with a string, an integer, a float, a date and a date-time field and five
    // records, so that each field kind has matches and non-matches. In record order the IDs are 1,
    // 7, 17, 4 and 5.
    void SetUp() override
    {
        ds.addField(QStringLiteral("ID"), data::ftInteger);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 20);
        ds.addField(QStringLiteral("IMPORTE"), data::ftFloat);
        ds.addField(QStringLiteral("FECHA"), data::ftDate);
        ds.addField(QStringLiteral("MOMENTO"), data::ftDateTime);
        ds.open();
        // Every date is a day of the same month, so the cases can tell the 30th, the 31st and the
        // 1st apart by number alone.
        const auto day = [](int d) { return QDate(2024, 1, d); };
        // The values are chosen so the two date fields disagree. ID 17 has FECHA on the 31st but
        // MOMENTO just before midnight of the 30th, and ID 4 has MOMENTO at midnight of the 31st.
        // So a day search finds 7 and 17 on FECHA but 7 and 4 on MOMENTO. The IMPORTE value 2.5
        // appears at both ID 1 and ID 17.
        ds.appendRecord({1, QStringLiteral("Ana"), 2.5, day(30), QDateTime(day(30), QTime(0, 0))});
        ds.appendRecord({7, QStringLiteral("Juan"), 25.0, day(31), QDateTime(day(31), QTime(9, 15))});
        ds.appendRecord({17, QStringLiteral("Pedro"), 2.5, day(31), QDateTime(day(30), QTime(23, 59))});
        ds.appendRecord({4, QStringLiteral("ANDRÉS"), 0.25, day(1), QDateTime(day(31), QTime(0, 0))});
        // ID 5 leaves IMPORTE, FECHA and MOMENTO null, so the numeric and date searches must pass
        // over a record with no value. Its lower-case name only matches a case-blind text search.
        ds.appendRecord({5, QStringLiteral("luis"), QVariant(), QVariant(), QVariant()});
        // Tests that do not move the cursor start on ID 1, and the first search begins after the
        // current record.
        ds.first();
        grid.setDataSource(&src);
    }

    // Creates the dialog for a field of the fixture's dataset and checks that the field is
    // searchable. The returned pointer owns the dialog, which is destroyed when the pointer goes
    // out of scope.
    std::unique_ptr<TfCDSBuscar> open(const char* field)
    {
        auto dialog = TfCDSBuscar::CreateBuscar(&grid, ds.fieldByName(QLatin1String(field)));
        EXPECT_TRUE(dialog->Soportado());
        return dialog;
    }

    // Types a value as the user does (replacing what was there).
    static void type(TfCDSBuscar& d, const QString& text)
    {
        // Clearing first makes each call replace the value. The key clicks go through the editor
        // as real typing does, so the upper-casing and button updates run.
        d.eBuscar->clear();
        QTest::keyClicks(d.eBuscar, text);
    }

    static void press(QToolButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Reads the ID at the dataset cursor, which is where a search leaves its result.
    int currentId() const { return int(ds.fieldByName(QStringLiteral("ID"))->asInteger()); }

    // "caption enabled / caption enabled" of the two buttons.
    static QString buttons(const TfCDSBuscar& d)
    {
        // Formats one button as its caption plus " on" or " off". The Next button comes first, for
        // example "&Busqueda off / &Anterior off".
        const auto state = [](QToolButton* b) {
            return b->text() + (b->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        };
        return state(d.tbNext) + QStringLiteral(" / ") + state(d.tbPrior);
    }

    // Collects every message the code shows, so tests can count warnings and errors without a real
    // message box.
    FakeDesktopServices desktop;
    Dataset ds;
    // Declared after ds so that ds is already constructed when src takes its address. The grid is
    // declared last, so it is destroyed before the source it points to.
    data::DataSource src{&ds};
    grid::TClientDataSetGrid grid;
};

TEST_F(SearchDialogTest, OpensWithItsControlsAndTheSearchStillToType)
{
    const auto d = open("NOMBRE");
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Buscar ?"));
    // The dialog has a fixed size, and its child widgets are found by object name.
    EXPECT_EQ(d->size(), QSize(362, 125));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Valor:"));
    for (const char* name : {"eBuscar", "fBuscar", "tbBuscar", "tbNext", "tbPrior"})
        EXPECT_TRUE(d->findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_EQ(d->eBuscar->font().pixelSize(), 16);
    EXPECT_EQ(d->eBuscar->palette().color(QPalette::Text), QColor(Qt::blue));
    // A string field uses the text editor, so the date editor stays hidden.
    EXPECT_TRUE(d->fBuscar->isHidden());
    EXPECT_FALSE(d->tbBuscar->isEnabled());
    // With nothing typed, the search cannot run and the Next button still reads "&Busqueda". After
    // a search ran it reads "&Siguiente".
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda off / &Anterior off"));
    EXPECT_EQ(d->tbNext->size(), QSize(61, 42));

    // Its own pictures: 22 pixels, a grey form for disabled buttons, one picture per position.
    ASSERT_EQ(d->imlEnabled.size(), 3);
    // There are three enabled and three disabled images. The loop compares each disabled image
    // with its enabled one, and each enabled image with the next one; (i + 1) % 3 wraps 2 back to
    // 0, so all three pairs are compared.
    ASSERT_EQ(d->imlDisabled.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->imlEnabled[i].size(), QSize(22, 22));
        EXPECT_NE(d->imlEnabled[i].toImage(), d->imlDisabled[i].toImage());
        EXPECT_NE(d->imlEnabled[i].toImage(), d->imlEnabled[(i + 1) % 3].toImage());
    }

    // Typed text shows in capitals and makes the search available.
    QTest::keyClicks(d->eBuscar, QStringLiteral("an"));
    // Typing lower case shows upper case, which is the form the text expression compares against.
    EXPECT_EQ(d->eBuscar->text(), QStringLiteral("AN"));
    EXPECT_TRUE(d->tbBuscar->isEnabled());
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda on / &Anterior off"));
}

TEST_F(SearchDialogTest, OnlySomeFieldKindsCanBeSearched)
{
    Dataset all;
    const struct {
        data::FieldType type;
        std::optional<TTipoFiltro> kind;
    } cases[] = {
        {data::ftString, tfTexto}, {data::ftSmallint, tfEntero}, {data::ftInteger, tfEntero},
        {data::ftWord, tfEntero},  {data::ftFloat, tfDecimal},   {data::ftCurrency, tfDecimal},
        {data::ftBCD, tfDecimal},  {data::ftDate, tfFecha},      {data::ftDateTime, tfFecha},
        {data::ftWideString, {}},  {data::ftTime, {}},           {data::ftBoolean, {}},
        {data::ftLargeint, {}},    {data::ftAutoInc, {}},        {data::ftMemo, {}},
        {data::ftFMTBcd, {}},
    };
    // Names each field F plus its type number, so every name is unique because no type repeats.
    // Only the string field gets a size.
    for (const auto& c : cases)
        all.addField(QStringLiteral("F%1").arg(int(c.type)), c.type, c.type == data::ftString ? 10 : 0);
    all.open();
    // Appends one empty record so the open dataset has a row to stand on.
    all.appendRecord({});
    data::DataSource allSource(&all);
    grid.setDataSource(&allSource);

    // Each case selects column i, checks that it maps to field i, and opens the search.
    // runWithModal returns the object name of any modal that came up, or an empty string if none
    // did.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // Cleared for each case, so a message counts only for the field that raised it.
        desktop.clear();
        grid.setSelectedIndex(i);
        ASSERT_EQ(grid.SelectedField(), all.field(i));
        const QString shown = test::runWithModal([this] { grid.BuscarEnCampoSel(); });
        if (c.kind) {
            EXPECT_EQ(shown, QStringLiteral("fCDSBuscar"));
            EXPECT_TRUE(desktop.messages.empty());
            // A supported field also gets the filter kind from the table.
            EXPECT_EQ(TfCDSBuscar::CreateBuscar(&grid, all.field(i))->Tipo(), c.kind);
        } else {
            // An unsupported field gets no dialog and exactly one message.
            EXPECT_EQ(shown, QString());
            EXPECT_EQ(desktop.messageTexts(),
                      QStringList{QStringLiteral("La busqueda de este tipo de campo no esta soportada!!")});
        }
    }

    // A closed dataset: nothing at all.
    desktop.clear();
    // On a closed dataset the search neither opens nor complains.
    all.close();
    EXPECT_EQ(test::runWithModal([this] { grid.BuscarEnCampoSel(); }), QString());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SearchDialogTest, WritesTheExpressionOfEachKind)
{
    // Given the Spanish locale of the tests (decimal comma) unless a case says otherwise.
    const struct {
        const char* field;
        QString typed;
        QDate date;
        QLocale locale;
        QString expression;
    } cases[] = {
        {"NOMBRE", QStringLiteral("o'neil"), {}, QLocale(), QStringLiteral("upper(NOMBRE) like '%O''NEIL%'")},
        {"ID", QStringLiteral("7"), {}, QLocale(), QStringLiteral("ID = 7")},
        {"ID", QStringLiteral("-12"), {}, QLocale(), QStringLiteral("ID = -12")},
        {"IMPORTE", QStringLiteral("2,5"), {}, QLocale(), QStringLiteral("IMPORTE = 2,50")},
        // A typed period is the decimal comma here...
        {"IMPORTE", QStringLiteral("1234.5"), {}, QLocale(), QStringLiteral("IMPORTE = 1234,50")},
        // ...and stays a period where the period is the separator.
        {"IMPORTE", QStringLiteral("2.5"), {}, QLocale::c(), QStringLiteral("IMPORTE = 2.50")},
        // No more than two decimals are taken.
        {"IMPORTE", QStringLiteral("0,255"), {}, QLocale(), QStringLiteral("IMPORTE = 0,25")},
        {"FECHA", {}, QDate(2024, 1, 31), QLocale(), QStringLiteral("FECHA = 2024/01/31")},
        {"MOMENTO",
         {},
         QDate(2024, 1, 31),
         QLocale(),
         QStringLiteral("(MOMENTO >= 2024/01/31) and (MOMENTO < 2024/02/01)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The locale stays on the dataset after each case, so every case sets its own. The text
        // check after the loop runs under the default locale of the last case.
        ds.setLocale(c.locale);
        const auto d = open(c.field);
        // Date and date-time fields take their value from the date editor; all other kinds are
        // typed.
        if (c.date.isValid())
            d->fBuscar->setDate(c.date);
        else
            type(*d, c.typed);
        // Traced examples: "o'neil" becomes upper-case, its quote is doubled and it is wrapped in
        // % for a contains match, giving '%O''NEIL%'. "2,5" is written with two decimals as 2,50.
        // A date-time day becomes a half-open range from that day to the next.
        EXPECT_EQ(d->Expresion(), c.expression);
        // Every written expression must also be accepted by the dataset's own filter parser.
        EXPECT_NO_THROW(ds.checkFilterExpression(d->Expresion()));
    }
    // A period typed into a text search is a period.
    const auto d = open("NOMBRE");
    // The decimal-separator handling is only for the float kind, so periods in text pass through
    // unchanged.
    type(*d, QStringLiteral("s.a."));
    EXPECT_EQ(d->Expresion(), QStringLiteral("upper(NOMBRE) like '%S.A.%'"));
}

TEST_F(SearchDialogTest, EachKindFindsItsOwnMatches)
{
    // (typed value or date, the records found from the first one, in order)
    const struct {
        const char* field;
        QString typed;
        QDate date;
        QList<int> found;
    } cases[] = {
        {"ID", QStringLiteral("7"), {}, {7}},          // not 17
        {"NOMBRE", QStringLiteral("dr"), {}, {17, 4}}, // any letter case, anywhere
        {"IMPORTE", QStringLiteral("2,5"), {}, {17}},  // the first record itself is no candidate
        {"FECHA", {}, QDate(2024, 1, 31), {7, 17}},
        {"MOMENTO", {}, QDate(2024, 1, 31), {7, 4}}, // the whole day, midnight included
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Each walk restarts on ID 1, so that record is never found, even when it matches as it
        // does for IMPORTE 2,5.
        ds.first();
        const auto d = open(c.field);
        if (c.date.isValid())
            d->fBuscar->setDate(c.date);
        else
            type(*d, c.typed);
        QList<int> found;
        // The first press runs the search. Each later press moves to the next match until Next
        // turns off, and the cap of 10 stops the loop if it never does. For ID 7 the expression
        // uses equality, so 17 is not found.
        press(d->tbNext);
        while (d->tbNext->isEnabled() && found.size() < 10) {
            found << currentId();
            press(d->tbNext);
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(SearchDialogTest, WalksForwardAndBackFromTheRecordAfterTheCurrentOne)
{
    // Given "Juan" (a match) current: it is no candidate of the first search.
    ds.setRecNo(2);
    const auto d = open("NOMBRE");
    type(*d, QStringLiteral("an"));

    press(d->tbNext);
    EXPECT_EQ(currentId(), 4); // ANDRÉS
    EXPECT_EQ(buttons(*d), QStringLiteral("&Siguiente on / &Anterior off"));
    // After a search ran, the state is 1 and the Next button shows image 1. Changing the value
    // returns them to 0 and image 2.
    EXPECT_EQ(d->SearchState(), 1);
    EXPECT_EQ(d->tbNext->property("imageIndex").toInt(), 1);

    // A failed step keeps the cursor on the last match. It turns Next off and Prior on.
    press(d->tbNext); // nothing after ANDRÉS
    EXPECT_EQ(currentId(), 4);
    EXPECT_EQ(buttons(*d), QStringLiteral("&Siguiente off / &Anterior on"));

    // Prior walks back through the earlier matches, Juan and then Ana.
    press(d->tbPrior);
    EXPECT_EQ(currentId(), 7);
    press(d->tbPrior);
    EXPECT_EQ(currentId(), 1);
    EXPECT_EQ(buttons(*d), QStringLiteral("&Siguiente on / &Anterior on"));
    press(d->tbPrior); // nothing before Ana
    EXPECT_EQ(currentId(), 1);
    EXPECT_EQ(buttons(*d), QStringLiteral("&Siguiente on / &Anterior off"));

    // A new value starts a new search, from where the walk left the dataset.
    QTest::keyClick(d->eBuscar, Qt::Key_Backspace);
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda on / &Anterior off"));
    EXPECT_EQ(d->SearchState(), 0);
    EXPECT_EQ(d->tbNext->property("imageIndex").toInt(), 2);
    type(*d, QStringLiteral("lu"));
    // The new search starts from Ana, where the walk stopped, and finds luis.
    press(d->tbNext);
    EXPECT_EQ(currentId(), 5);
    // The dataset's filter text is left holding the last expression.
    EXPECT_EQ(ds.filter(), QStringLiteral("upper(NOMBRE) like '%LU%'"));
    // No filter was active, so nothing was warned.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SearchDialogTest, TheOnlyMatchStaysCurrentAndNothingFollowsIt)
{
    ds.setRecNo(3); // Pedro
    const auto d = open("NOMBRE");
    // Pedro is current and no match follows it. The cursor stays on Pedro, a second press turns
    // Next off, and Prior becomes available.
    type(*d, QStringLiteral("pedro"));
    press(d->tbNext);
    EXPECT_EQ(currentId(), 17);
    press(d->tbNext);
    EXPECT_EQ(currentId(), 17);
    EXPECT_EQ(buttons(*d), QStringLiteral("&Siguiente off / &Anterior on"));
}

TEST_F(SearchDialogTest, AnActiveFilterIsSwitchedOffWithOneWarningAndStaysOff)
{
    // "ID > 10" leaves only ID 17 visible, so the first search finds an active filter.
    ds.setFilter(QStringLiteral("ID > 10"));
    ds.setFiltered(true);
    ASSERT_EQ(ds.recordCount(), 1);
    {
        const auto d = open("NOMBRE");
        type(*d, QStringLiteral("a"));
        // The first search warns once and switches filtering off, so all five records show again.
        press(d->tbNext);
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Warning);
        EXPECT_EQ(desktop.messages[0].text,
                  QStringLiteral("Filtro desactivado!!\nEsta acción desactiva el filtro actual!!"));
        EXPECT_FALSE(ds.filtered());
        EXPECT_EQ(ds.recordCount(), 5);
        // Later steps and a search on a new value do not warn again, because filtering is already
        // off.
        press(d->tbNext);
        type(*d, QStringLiteral("u"));
        press(d->tbNext);
        EXPECT_EQ(desktop.messages.size(), 1u);
    }
    // After the dialog: the last expression is kept as the filter text, with filtering off.
    EXPECT_FALSE(ds.filtered());
    // The filter text is still the last expression, but it is not applied.
    EXPECT_EQ(ds.filter(), QStringLiteral("upper(NOMBRE) like '%U%'"));
}

TEST_F(SearchDialogTest, AnExpressionTheDatasetCannotReadChangesNothing)
{
    // A field name with a space is written as it is, so the expression is malformed.
    Dataset spaced;
    // The name is written into the expression as it stands, so the dataset cannot parse the
    // expression.
    spaced.addField(QStringLiteral("MI NOMBRE"), data::ftString, 10);
    spaced.open();
    spaced.appendRecord({QStringLiteral("a")});
    spaced.appendRecord({QStringLiteral("a")});
    spaced.setFilter(QStringLiteral("upper([MI NOMBRE]) = 'A'"));
    spaced.setFiltered(true);
    spaced.first();

    // Created directly, because open() looks fields up in the fixture's dataset.
    const auto d = TfCDSBuscar::CreateBuscar(&grid, spaced.fieldByName(QStringLiteral("MI NOMBRE")));
    type(*d, QStringLiteral("a"));
    press(d->tbNext);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Error en la expresión de filtro")))
        << desktop.messages[0].text.toStdString();
    // On an unreadable expression the dialog shows one error and returns to its not-yet-searched
    // state. The dataset keeps its filter, its filtering and its record.
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda on / &Anterior off"));
    EXPECT_EQ(d->SearchState(), 0);
    EXPECT_TRUE(spaced.filtered());
    EXPECT_EQ(spaced.filter(), QStringLiteral("upper([MI NOMBRE]) = 'A'"));
    EXPECT_EQ(spaced.recNo(), 1);
}

TEST_F(SearchDialogTest, DateFieldsGetTheDateEditorReadyToSearch)
{
    // Record 2 is Juan, whose FECHA is the 31st.
    ds.setRecNo(2);
    const auto d = open("FECHA");
    EXPECT_TRUE(d->eBuscar->isHidden());
    EXPECT_FALSE(d->fBuscar->isHidden());
    EXPECT_EQ(d->fBuscar->font().pixelSize(), 16);
    EXPECT_EQ(d->fBuscar->geometry(), QRect(54, 8, 150, 30));
    // It starts on the current record's date, searchable at once.
    EXPECT_EQ(d->fBuscar->date(), QDate(2024, 1, 31));
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda on / &Anterior off"));
    press(d->tbNext);
    // The next record after Juan with the same date is ID 17.
    EXPECT_EQ(currentId(), 17);
    // Changing the date counts as a new value and drops the running search.
    d->fBuscar->setDate(QDate(2024, 1, 1));
    EXPECT_EQ(buttons(*d), QStringLiteral("&Busqueda on / &Anterior off"));
}

TEST_F(SearchDialogTest, EscapeClosesTheDialog)
{
    // The second callback runs while the modal is up, so Escape reaches the dialog's focused
    // widget.
    const QString shown = test::runWithModal([this] { grid.BuscarEnCampoSel(); },
                                             [](QWidget* modal) {
                                                 QTest::keyClick(modal->focusWidget(), Qt::Key_Escape);
                                                 EXPECT_FALSE(modal->isVisible());
                                             });
    EXPECT_EQ(shown, QStringLiteral("fCDSBuscar"));
}

} // namespace
} // namespace kvo::grid_dialogs
