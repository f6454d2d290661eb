// Row copy and paste through the clipboard: copiable fields, positional and named row text, pasting
// back (round trips, spreadsheet cells, thousands separators, bad columns and short lines).
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::grid::test {
namespace {

// Reads the clipboard as plain text, which is the form every copy assertion compares against.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Gives a paste command its input; the short-line cases pass an empty QString here to paste empty
// text.
void setClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// A grid over its own dataset, shown offscreen.
struct GridOn {
    // Declared before the grid, so it is constructed first and destroyed after the grid that
    // points at it.
    data::DataSource src;
    TClientDataSetGrid grid;
    // Binds the source to the caller's dataset without taking ownership, so the dataset must
    // outlive this object.
    explicit GridOn(data::Dataset& ds) : src(&ds)
    {
        // Sizing and showing the grid gives it real geometry, which lets the tests wait for it to
        // be exposed and check rows and focus.
        grid.resize(600, 200);
        grid.setDataSource(&src);
        grid.show();
    }
};

// Only NOMBRE, LARGA, N, F and C are copiable: ID carries the key flag, RO is read-only, ETIQ has a
// tag, NOTA is a memo and CALC is calculated. Numbers are read the Spanish way (1.234,5).
struct RowsTest : ::testing::Test {
    // Records each message shown, with its text and kind, and the deepest busy nesting; the tests
    // read these instead of real dialogs.
    kvo::test::FakeDesktopServices desktop;
    data::Dataset ds;
    // Held by pointer so it can be built in SetUp, after the dataset has its fields, records and
    // current record. Because it is declared after ds, it is destroyed before ds.
    std::unique_ptr<GridOn> view;
    TClientDataSetGrid* grid = nullptr;

    void SetUp() override
    {
        // With the Spanish locale the comma is the decimal separator and the dot groups thousands,
        // so 1.5 shows as "1,5" and "1.234" reads as 1234.
        ds.setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        ds.addField(QStringLiteral("ID"), data::ftInteger)->setProviderFlags(data::pfInKey);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 30);
        ds.addField(QStringLiteral("RO"), data::ftString, 5)->setReadOnly(true);
        ds.addField(QStringLiteral("ETIQ"), data::ftString, 5)->setTag(1);
        ds.addField(QStringLiteral("NOTA"), data::ftMemo);
        ds.addField(QStringLiteral("LARGA"), data::ftWideMemo);
        ds.addField(QStringLiteral("N"), data::ftInteger);
        ds.addField(QStringLiteral("F"), data::ftFloat);
        ds.addField(QStringLiteral("C"), data::ftCurrency);
        // CALC is recomputed from N on every calculation, so a value pasted into it is refused
        // rather than stored.
        ds.addCalculatedField(QStringLiteral("CALC"), data::ftInteger);
        ds.setOnCalcFields([](data::Dataset& d) {
            d.fieldByName(QStringLiteral("CALC"))
                ->setAsInteger(d.fieldByName(QStringLiteral("N"))->asInteger());
        });
        ds.open();
        // Record 1 fills every stored field in declaration order: ID 1, NOMBRE, RO, ETIQ, NOTA,
        // LARGA with an embedded line break, N 7, F 1.5 and C 2.25. Record 2 gives only ID 2 and
        // NOMBRE and leaves the rest null.
        ds.appendRecord({1, QStringLiteral("Łódź"), QStringLiteral("r"), QStringLiteral("t"),
                         QStringLiteral("m"), QStringLiteral("dos\nlíneas"), 7, 1.5, 2.25});
        ds.appendRecord({2, QStringLiteral("日本 €")});
        // Makes record 1 current before the grid binds, so every test starts on the first row.
        ds.first();
        view = std::make_unique<GridOn>(ds);
        grid = &view->grid;
        // An ASSERT in SetUp ends the test early if the window is never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    }

    // Joins the display strings of the record at the 1-based recNo with '|'. The default list
    // covers every stored field but not CALC. For example, row(3, {"NOMBRE", "N"}) reads record
    // index 2 and gives "Ñandú|3".
    QString row(int recNo,
                const QStringList& fields = {"ID", "NOMBRE", "RO", "ETIQ", "NOTA", "LARGA", "N", "F", "C"})
    {
        QStringList values;
        for (const QString& f : fields)
            values << ds.fieldByName(f)->asStringAt(recNo - 1);
        return values.join(QLatin1Char('|'));
    }

    // Runs a parameterless grid member through the grid's runMenuCommand; the tests then check the
    // messages and busy depth it leaves.
    void run(void (TClientDataSetGrid::*op)())
    {
        TClientDataSetGrid* g = grid;
        g->runMenuCommand([g, op] { (g->*op)(); });
    }
};

TEST_F(RowsTest, PositionalCopyAndPasteDuplicateTheCopiableFields)
{
    // The header holds only the copiable names, each one quoted, separated by tabs and ended by
    // CRLF.
    run(&TClientDataSetGrid::CopiarNombresCampos);
    EXPECT_EQ(clipboardText(), QStringLiteral("\"NOMBRE\"\t\"LARGA\"\t\"N\"\t\"F\"\t\"C\"\r\n"));

    // Record 2 is current, yet the multi-line copy still yields both records in dataset order and
    // leaves record 2 current afterwards.
    ds.setRecNo(2);
    run(&TClientDataSetGrid::CopiarLineasDuplicar);
    // Empty values are still quoted, and the line break inside LARGA stays raw inside its quotes
    // instead of ending the line.
    EXPECT_EQ(clipboardText(), QStringLiteral("\"Łódź\"\t\"dos\nlíneas\"\t\"7\"\t\"1,5\"\t\"2,25\"\r\n"
                                              "\"日本 €\"\t\"\"\t\"\"\t\"\"\t\"\"\r\n"));
    EXPECT_EQ(ds.recNo(), 2);
    // A depth of 1 means the copy entered the busy state once and did not nest it.
    EXPECT_EQ(desktop.maxBusyDepth, 1);

    // Each pasted line becomes a new record; only copiable fields receive values, so ID, RO, ETIQ
    // and NOTA stay empty.
    run(&TClientDataSetGrid::PegarLineasDuplicar);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // The last new record waits in insert state; the one before it is posted.
    EXPECT_EQ(ds.state(), data::dsInsert);
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 4);
    // Processing events lets the grid follow the dataset to its new current record; zero-based row
    // 3 is record 4.
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(row(3), QStringLiteral("|Łódź||||dos\nlíneas|7|1,5|2,25"));
    EXPECT_EQ(row(4), QStringLiteral("|日本 €|||||||"));

    // The current line alone, and without a header.
    ds.post();
    ds.setRecNo(1);
    // This copy covers the current record alone; unlike the named single-line copy, it emits no
    // header line.
    run(&TClientDataSetGrid::CopiarLineaDuplicar);
    EXPECT_EQ(clipboardText(), QStringLiteral("\"Łódź\"\t\"dos\nlíneas\"\t\"7\"\t\"1,5\"\t\"2,25\"\r\n"));
}

TEST_F(RowsTest, NamedCopyPastesIntoAnotherTableByName)
{
    ds.setRecNo(2);
    // The named single-line copy puts the header of names before the current record's values.
    run(&TClientDataSetGrid::CopiarLineaNameDuplicar);
    EXPECT_EQ(clipboardText(), QStringLiteral("\"NOMBRE\"\t\"LARGA\"\t\"N\"\t\"F\"\t\"C\"\r\n"
                                              "\"日本 €\"\t\"\"\t\"\"\t\"\"\t\"\"\r\n"));
    // Multi-select has to be on for SelectedRows to apply. Record 2 is added before record 1, and
    // the copy follows that order rather than the dataset's.
    grid->setOptions(grid->Options() | dgMultiSelect);
    grid->SelectedRows().Add(ds.bookmarkAt(1));
    grid->SelectedRows().Add(ds.bookmarkAt(0));
    run(&TClientDataSetGrid::CopiarLineasSelNameDuplicar);
    EXPECT_EQ(clipboardText(), QStringLiteral("\"NOMBRE\"\t\"LARGA\"\t\"N\"\t\"F\"\t\"C\"\r\n"
                                              "\"日本 €\"\t\"\"\t\"\"\t\"\"\t\"\"\r\n"
                                              "\"Łódź\"\t\"dos\nlíneas\"\t\"7\"\t\"1,5\"\t\"2,25\"\r\n"));
    // Copying the selected rows walks the records but still leaves record 2 current.
    EXPECT_EQ(ds.recNo(), 2);

    // Other fields in another order, names in other letter case, a key-flagged field filled too.
    data::Dataset other;
    // The same locale lets "2,25" read back as the same currency value.
    other.setLocale(ds.locale());
    // Names are matched regardless of letter case and position. NOMBRE fills "nombre" despite its
    // key flag, and N and F have no counterpart, so they are dropped without a message.
    other.addField(QStringLiteral("c"), data::ftCurrency);
    other.addField(QStringLiteral("Larga"), data::ftWideMemo);
    other.addField(QStringLiteral("nombre"), data::ftString, 30)->setProviderFlags(data::pfInKey);
    other.open();
    GridOn second(other);
    second.grid.runMenuCommand([&] { second.grid.PegarLineasPorNombreCampo(); });
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // One record is counted while the dataset is still inserting, so the first pasted line is
    // posted and the second is the pending insert.
    EXPECT_EQ(other.recordCount(), 1);
    EXPECT_EQ(other.state(), data::dsInsert);
    EXPECT_EQ(other.fieldByName(QStringLiteral("nombre"))->asString(), QStringLiteral("Łódź"));
    EXPECT_EQ(other.fieldByName(QStringLiteral("Larga"))->asString(), QStringLiteral("dos\nlíneas"));
    EXPECT_EQ(other.fieldByName(QStringLiteral("c"))->asString(), QStringLiteral("2,25"));
    // The posted record holds record 2's name because the selection listed record 2 first.
    other.first();
    EXPECT_EQ(other.fieldByName(QStringLiteral("nombre"))->asString(), QStringLiteral("日本 €"));
}

TEST_F(RowsTest, PastesTextInOtherEncodingsAndWithAWideDelimiter)
{
    // A text in UTF-16 with its byte order mark, as some programs put it on the clipboard.
    QString utf16Text = QStringLiteral("\"Ñandú\"\t\"\"\t\"3\"\t\"\"\t\"\"\r\n");
    // The FF FE mark is followed by the string's UTF-16 code units written as raw bytes, two per
    // character.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    // QClipboard::setMimeData takes ownership of the mime object, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), utf16);
    QGuiApplication::clipboard()->setMimeData(mime);
    run(&TClientDataSetGrid::PegarLineasDuplicar);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // "3" is the third copiable item, so the positional paste puts it into N.
    EXPECT_EQ(row(3, {"NOMBRE", "N"}), QStringLiteral("Ñandú|3"));
    // Cancelling drops the pending insert, which is why the later paste in this test lands at
    // record 3 again.
    ds.cancel();

    // A delimiter outside ASCII: a copy and its paste keep the items apart.
    grid->setDelimClipBoard(QChar(0x00A6)); // ¦
    ds.first();
    run(&TClientDataSetGrid::CopiarLineaDuplicar);
    EXPECT_EQ(clipboardText(), QStringLiteral("\"Łódź\"¦\"dos\nlíneas\"¦\"7\"¦\"1,5\"¦\"2,25\"\r\n"));
    // The paste splits on the same wide delimiter, so the whole line, including its line break,
    // comes back field by field.
    run(&TClientDataSetGrid::PegarLineasDuplicar);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(row(3), QStringLiteral("|Łódź||||dos\nlíneas|7|1,5|2,25"));
}

TEST_F(RowsTest, SpreadsheetCellsAndThousandsSeparatorsPasteIntoTheirFields)
{
    // Unquoted cells with blanks inside and empty cells, as a spreadsheet copies them.
    setClipboard(QStringLiteral("Ana María\t\t12\t3,5\t\r\n\t dos  espacios\t\t\t1\n"));
    run(&TClientDataSetGrid::PegarLineasDuplicar);
    EXPECT_EQ(row(3), QStringLiteral("|Ana María|||||12|3,5|"));
    EXPECT_EQ(row(4), QStringLiteral("||||| dos  espacios|||1"));
    // Only the pending insert is cancelled; the first pasted line stays posted as record 3, so the
    // next paste lands at record 4.
    ds.cancel();

    // Numbers grouped in threes paste as the fields read them; a separator out of its groups is no
    // number, refused with the paste's message for that field rather than read as another value.
    setClipboard(QStringLiteral("x\t\t1.234\t12.345.678,5\t1.234"));
    run(&TClientDataSetGrid::PegarLineasDuplicar);
    EXPECT_EQ(row(4, {"N", "F", "C"}), QStringLiteral("1234|12345678,5|1234"));
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    ds.cancel();
    setClipboard(
        QStringLiteral("\"N\"\t\"F\"\t\"C\"\t\"NOMBRE\"\r\n\"12.34\"\t\"1.5\"\t\"12.34\"\t\"z\"\r\n"));
    run(&TClientDataSetGrid::PegarLineasPorNombreCampo);
    ASSERT_EQ(desktop.messages.size(), 3u);
    // Each pair is a field name and the text its message must quote, given in header order.
    const char* const refused[][2] = {{"N", "12.34"}, {"F", "1.5"}, {"C", "12.34"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const QString text = desktop.messages[i].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error al cargar campo \"%1\"!!\nError: ")
                                        .arg(QLatin1String(refused[i][0]))) &&
                    text.contains(QLatin1String(refused[i][1])))
            << text.toStdString();
    }
    EXPECT_EQ(row(4, {"NOMBRE", "N", "F", "C"}), QStringLiteral("z|||"));
}

TEST_F(RowsTest, NamedPasteSkipsUnknownAndReadOnlyColumnsAndReportsBadValues)
{
    // " nombre " matches NOMBRE despite its blanks and letter case. NOEXISTE and the read-only RO
    // are skipped without a message. CALC reports only the non-empty "9". The extra unquoted item
    // past the last header name is ignored.
    setClipboard(QStringLiteral("\" nombre \"\t\"NOEXISTE\"\t\"RO\"\t\"N\"\t\"F\"\t\"CALC\"\r\n"
                                "\"Ana\"\t\"x\"\t\"y\"\t\"abc\"\t\"2,5\"\t\"\"\r\n"
                                "\"Bea\"\t\"\"\t\"\"\t\"5\"\t\"\"\t\"9\"\textra\r\n"));
    // While a message is up the grid already shows every record pasted so far.
    std::vector<int> rowsShown;
    // Runs while each message is up and records how many rows the grid's vertical header shows at
    // that moment.
    desktop.onMessage = [&](const kvo::test::ShownMessage&) {
        rowsShown.push_back(grid->verticalHeader()->count());
    };
    run(&TClientDataSetGrid::PegarLineasPorNombreCampo);
    // The count is 3 at N's failure on the Ana line (two records plus Ana) and 4 at CALC's failure
    // on the Bea line.
    EXPECT_EQ(rowsShown, (std::vector<int>{3, 4}));
    // One message per failing item, and the other items of the same line still assigned.
    ASSERT_EQ(desktop.messages.size(), 2u);
    // Field errors come as Information, whereas the refusals in RefusalsComeInTheirOrder come as
    // Error.
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Information);
    EXPECT_TRUE(
        desktop.messages[0].text.startsWith(QStringLiteral("Error al cargar campo \"N\"!!\nError: ")));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("abc")));
    EXPECT_TRUE(
        desktop.messages[1].text.startsWith(QStringLiteral("Error al cargar campo \"CALC\"!!\nError: ")));
    // RO stays empty although it was given "y", and N is empty after "abc" was refused while F on
    // the same line still got 2,5.
    EXPECT_EQ(row(3, {"NOMBRE", "RO", "N", "F"}), QStringLiteral("Ana|||2,5"));
    EXPECT_EQ(row(4, {"NOMBRE", "RO", "N", "F"}), QStringLiteral("Bea||5|"));
    EXPECT_EQ(ds.state(), data::dsInsert);
}

TEST_F(RowsTest, AnErrorBoxTakingTheFocusLeavesTheRestOfTheLinePasting)
{
    // The grid must be active and focused first, or the test could not see the focus move away.
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid));
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    // Each message comes up as a window of its own that takes the focus, as a message box does.
    int focusTaken = 0;
    desktop.onMessage = [&](const kvo::test::ShownMessage&) {
        QLineEdit box;
        box.show();
        box.activateWindow();
        if (QTest::qWaitForWindowActive(&box)) {
            box.setFocus();
            QApplication::processEvents();
            // Counts the message only when the box actually holds the focus and the grid has lost
            // it.
            focusTaken += box.hasFocus() && !grid->hasFocus();
        }
    };
    // Unquoted names and values: N refuses "abc", and Ana must still reach NOMBRE after the focus
    // has moved.
    setClipboard(QStringLiteral("N\tNOMBRE\r\nabc\tAna\r\n"));
    run(&TClientDataSetGrid::PegarLineasPorNombreCampo);
    EXPECT_EQ(focusTaken, 1);
    ASSERT_EQ(desktop.messages.size(), 1u) << desktop.messageTexts().join(u'/').toStdString();
    EXPECT_TRUE(
        desktop.messages[0].text.startsWith(QStringLiteral("Error al cargar campo \"N\"!!\nError: ")));
    ASSERT_EQ(ds.state(), data::dsInsert);
    // Posting the pending insert makes it count, which gives three records.
    ds.post();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(row(3, {"NOMBRE", "N"}), QStringLiteral("Ana|"));
}

TEST_F(RowsTest, ShortLinesEndThePasteWithTheListIndexError)
{
    struct Case {
        const char* name;
        void (TClientDataSetGrid::*op)();
        QString text;
        QString message;
        int records; // presented records afterwards, the one being inserted not counted
        // NOMBRE|LARGA|N of the record left being inserted; it is empty when no insert is expected
        // to remain.
        QString inserted;
    };
    // Positional: the second line has two items, so asking for item 2 fails. Line one is posted
    // and "b|x" is left inserting. Named: the third line has one item under two names, so index 1
    // fails. Empty text fails at index 0 and inserts nothing. A header pasted positionally puts
    // names into NOMBRE and LARGA until N refuses "N".
    const Case cases[] = {
        {"positional", &TClientDataSetGrid::PegarLineasDuplicar,
         QStringLiteral("\"a\"\t\"\"\t\"1\"\t\"\"\t\"\"\r\n\"b\"\t\"x\"\r\n"),
         QStringLiteral("List index out of bounds (2)"), 3, QStringLiteral("b|x|")},
        {"named", &TClientDataSetGrid::PegarLineasPorNombreCampo,
         QStringLiteral("\"NOMBRE\"\t\"N\"\r\n\"a\"\t\"1\"\r\n\"b\"\r\n"),
         QStringLiteral("List index out of bounds (1)"), 3, QStringLiteral("b||")},
        {"named, empty text", &TClientDataSetGrid::PegarLineasPorNombreCampo, QString(),
         QStringLiteral("List index out of bounds (0)"), 2, QString()},
        // A header pasted as data: names go into the fields until one is no number.
        {"positional, a header line", &TClientDataSetGrid::PegarLineasDuplicar,
         QStringLiteral("\"NOMBRE\"\t\"LARGA\"\t\"N\"\t\"F\"\t\"C\"\r\n"), QString(), 2,
         QStringLiteral("NOMBRE|LARGA|")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clear();
        setClipboard(c.text);
        run(c.op);
        // Exactly one message in every case: the error ends the paste.
        ASSERT_EQ(desktop.messages.size(), 1u);
        // An empty expected message means the test only checks that the message names field N.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(desktop.lastMessage(), c.message);
        } else {
            EXPECT_TRUE(desktop.lastMessage().contains(QStringLiteral("\"N\"")))
                << desktop.lastMessage().toStdString();
        }
        EXPECT_EQ(ds.recordCount(), c.records);
        // The dataset is in insert state exactly when a record was left half pasted.
        EXPECT_EQ(ds.state(), c.inserted.isEmpty() ? data::dsBrowse : data::dsInsert);
        if (!c.inserted.isEmpty()) {
            EXPECT_EQ(row(ds.recNo(), {"NOMBRE", "LARGA", "N"}), c.inserted);
        }
        // Cancels, then deletes back to the two fixture records, so each case starts from the same
        // data.
        ds.cancel();
        while (ds.recordCount() > 2) {
            ds.last();
            ds.deleteRecord();
        }
    }
}

TEST_F(RowsTest, RefusalsComeInTheirOrder)
{
    // Nothing selected is said before anything else, even without a dataset.
    run(&TClientDataSetGrid::CopiarLineasSelDuplicar);
    run(&TClientDataSetGrid::CopiarLineasSelNameDuplicar);
    EXPECT_EQ(desktop.messageTexts(), QStringList(2, QStringLiteral("No hay registros seleccionados!!")));
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Information);

    // The cases build on one another and never undo an arrange. Read-only remains when closed, and
    // both remain when the dataset is removed. The messages therefore show the check order: no
    // dataset, then inactive, then read-only, then no text.
    QGuiApplication::clipboard()->clear();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"no text", [] {}, QStringLiteral("No hay texto en el PortaPapeles")},
        {"read-only", [this] { ds.setReadOnly(true); }, QStringLiteral("Dataset de solo lectura")},
        {"closed", [this] { ds.close(); }, QStringLiteral("Dataset no activo")},
        {"no dataset", [this] { view->src.setDataSet(nullptr); }, QStringLiteral("Dataset no especificado")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        desktop.clear();
        run(&TClientDataSetGrid::PegarLineasDuplicar);
        run(&TClientDataSetGrid::PegarLineasPorNombreCampo);
        EXPECT_EQ(desktop.messageTexts(), QStringList(2, c.message));
        // Every paste refusal here comes as Error, unlike the Information used for field errors.
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    }
    desktop.clear();
    // Even with no dataset, the missing selection is still the only thing reported.
    run(&TClientDataSetGrid::CopiarLineasSelDuplicar);
    EXPECT_EQ(desktop.messageTexts(), QStringList{QStringLiteral("No hay registros seleccionados!!")});
}

} // namespace
} // namespace kvo::grid::test
