// Cell hints, the address key, check boxes for 0/1 fields and the navy address columns.
#include "grid_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace kvo::grid::test {
namespace {

using GridInputTest = GridFixture;

// Asks for the hint at the centre of a cell (grid numbering), as the platform does when the mouse rests.
HintInfo hintAt(TClientDataSetGrid& g, int col, int row)
{
    // The request carries only the cursor position. CellHintShow fills in Result, HintStr and
    // HintPos, and the cases below read Result 0 as "a cell hint is shown" and 1 as "no cell
    // hint".
    HintInfo info;
    info.CursorPos = g.CellRect(col, row).center();
    g.CellHintShow(info);
    return info;
}

TEST_F(GridInputTest, HintsShowWhereTheTextMayBeCutOff)
{
    // Data columns start after the indicator column, so adding this offset turns a column position
    // into grid numbering.
    const int off = grid->ColOffset();
    // NOTAS goes to position 1 so its cell lies within the visible part once the scroll bar is
    // back at 0.
    grid->Columns().Move(columnOf(QStringLiteral("NOTAS")), 1);
    const int nombre = columnOf(QStringLiteral("NOMBRE"));
    const int notas = columnOf(QStringLiteral("NOTAS"));
    const int id = columnOf(QStringLiteral("ID"));
    grid->horizontalScrollBar()->setValue(0);
    grid->Columns()[nombre]->setWidth(200);
    grid->Columns()[notas]->setWidth(60);
    // Eight pixels cannot hold the caption set on the next line, so the ID title is cut off.
    grid->Columns()[id]->setWidth(8);
    grid->Columns()[id]->Title().setCaption(QStringLiteral("Identificador"));
    // Lets the new widths reach the layout before CellRect is asked for cell geometry.
    QApplication::processEvents();

    struct Case {
        const char* what;
        int col, row; // grid numbering
        int result;
        QString text; // expected hint text when shown
    };
    // Row 0 is the title row and rows from 1 on are records. The memo case uses row 2, where NOTAS
    // holds 200 'x' characters.
    const Case cases[] = {
        {"short text in a wide column", off + nombre, 1, 1, {}},
        {"memo wider than its column: the whole text", off + notas, 2, 0, QString(200, QLatin1Char('x'))},
        {"title narrower than its caption", off + id, 0, 0, QStringLiteral("Identificador")},
        {"title that fits", off + nombre, 0, 1, {}},
        {"indicator column", 0, 1, 1, {}},
    };
    for (const Case& c : cases) {
        const HintInfo info = hintAt(*grid, c.col, c.row);
        EXPECT_EQ(info.Result, c.result) << c.what;
        // A hint's text and position are only compared when one is expected.
        if (c.result == 0) {
            EXPECT_EQ(info.HintStr, c.text) << c.what;
            // Laid over the cell: its top-left corner, on the screen.
            EXPECT_EQ(info.HintPos, grid->mapToGlobal(grid->CellRect(c.col, c.row).topLeft())) << c.what;
        }
    }
}

TEST_F(GridInputTest, PartlyVisibleColumnsHintByAlignment)
{
    // Only the first 20 pixels of a wide column are visible: text shorter than the column but wider
    // than the visible part is hinted in any alignment; shorter text only when not left-aligned.
    const int nombre = columnOf(QStringLiteral("NOMBRE"));
    // Putting NOMBRE first means ColOffset alone gives its grid column.
    grid->Columns().Move(nombre, 0);
    TColumn* c = grid->Columns()[0];
    // A column 200 pixels wider than the viewport can never be seen whole.
    c->setWidth(grid->viewport()->width() + 200);
    QApplication::processEvents();
    // Scrolling by the viewport width plus 180 leaves only a sliver of the 200-pixel overhang on
    // screen, which the assertion below bounds at under 40 pixels.
    grid->horizontalScrollBar()->setValue(grid->viewport()->width() + 180);
    QApplication::processEvents();
    const int col = grid->ColOffset();
    HintInfo info = hintAt(*grid, col, 1);
    // CellRect gives only the visible part of the cell, which is what the hint decision is
    // measured against.
    ASSERT_LT(grid->CellRect(col, 1).width(), 40);
    EXPECT_EQ(info.Result, 0); // "carmen" is wider than the visible sliver
    EXPECT_EQ(info.HintStr, QStringLiteral("carmen"));

    // Scrolling back to 60 hides only the first 60 pixels of the column, so most of it is visible.
    grid->horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    // Now most of the column is visible, and short text fits in what is visible.
    ASSERT_GT(grid->CellRect(col, 1).width(), 100);
    ASSERT_LT(grid->CellRect(col, 1).width(), c->Width());
    // Left-aligned "carmen" fits in the visible part, so no hint. Right-aligned, its text sits in
    // the hidden part of the column, so the hint appears.
    EXPECT_EQ(hintAt(*grid, col, 1).Result, 1);
    c->setAlignment(Qt::AlignRight);
    EXPECT_EQ(hintAt(*grid, col, 1).Result, 0);
}

TEST_F(GridInputTest, HintsOffShowTheGridsOwnHintAndTheOwnerMayChangeAHint)
{
    grid->Columns().Move(columnOf(QStringLiteral("NOTAS")), 1);
    const int col = grid->ColOffset() + columnOf(QStringLiteral("NOTAS"));
    // This is the grid's own hint, the one shown when cell hints are off.
    grid->setHint(QStringLiteral("Rejilla de prueba"));
    grid->setCellHint(false);
    EXPECT_EQ(hintAt(*grid, col, 2).HintStr, QStringLiteral("Rejilla de prueba"));

    grid->setCellHint(true);
    // The start value -2 differs from both -1 and every record row, so the check below proves the
    // callback ran.
    int rowSeen = -2;
    grid->setOnCellHint([&](QObject* sender, TColumn* column, QString& text, HintInfo&) {
        EXPECT_EQ(sender, grid.get());
        EXPECT_EQ(column->FieldName(), QStringLiteral("NOTAS"));
        // During the callback HintRow gives the record row: grid row 2 minus the one title row is
        // row 1.
        rowSeen = grid->HintRow();
        // The owner may replace the text; the longer text still does not fit, so Result stays 0
        // with the new text.
        text = QStringLiteral("otro texto mucho más largo que la columna de notas");
    });
    const HintInfo info = hintAt(*grid, col, 2);
    EXPECT_EQ(rowSeen, 1);
    EXPECT_EQ(info.HintStr, QStringLiteral("otro texto mucho más largo que la columna de notas"));
    EXPECT_EQ(info.Result, 0);
    // -1 is what HintRow reads outside a hint request.
    EXPECT_EQ(grid->HintRow(), -1); // restored after the request

    // A failing owner callback means no hint, never an error.
    grid->setOnCellHint(
        [](QObject*, TColumn*, QString&, HintInfo&) { throw data::DatabaseError(QStringLiteral("x")); });
    // The throwing callback leaves Result at 1 and puts no message on the desktop.
    EXPECT_EQ(hintAt(*grid, col, 2).Result, 1);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(GridInputTest, StarOpensTheAddressOfTheSelectedCell)
{
    struct Case {
        // setRecNo counts from 1, hence the + 1 below.
        int record; // 0-based, natural order
        QString field;
        QString opened; // empty: nothing opened
    };
    const Case cases[] = {
        {0, QStringLiteral("EMAIL"), QStringLiteral("mailto:carmen@example.es")},
        {0, QStringLiteral("WEB"), QStringLiteral("http://www.example.es")},
        {1, QStringLiteral("WEB"), QStringLiteral("https://a.example")},
        {2, QStringLiteral("WEB"), QStringLiteral("mailto:bea@example.es")},
        {1, QStringLiteral("EMAIL"), QString()}, // empty value
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded URLs or messages.
        desktop.clear();
        ds.setRecNo(c.record + 1);
        grid->setSelectedIndex(columnOf(c.field));
        QTest::keyClick(grid.get(), '*');
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(desktop.openedUrls.empty());
        } else {
            ASSERT_EQ(desktop.openedUrls.size(), 1u) << c.field.toStdString();
            EXPECT_EQ(desktop.openedUrls.front().toString(), c.opened);
        }
        EXPECT_TRUE(desktop.messages.empty());
        // The '*' is taken by the address handling, so it never reaches the cell as typed text.
        EXPECT_EQ(ds.state(), data::dsBrowse); // consumed: no editing started
    }

    desktop.clear();
    // With the shell failing, each address kind reports its own message quoting the full URL
    // instead of opening it.
    desktop.shellFails = true;
    ds.setRecNo(1);
    grid->setSelectedIndex(columnOf(QStringLiteral("EMAIL")));
    QTest::keyClick(grid.get(), '*');
    EXPECT_EQ(desktop.lastMessage(),
              QStringLiteral("Error al enviar correo a: \"mailto:carmen@example.es\""));
    grid->setSelectedIndex(columnOf(QStringLiteral("WEB")));
    QTest::keyClick(grid.get(), '*');
    EXPECT_EQ(desktop.lastMessage(), QStringLiteral("Error al mostrar: \"http://www.example.es\""));
}

// Only a field named exactly EMAIL counts. "Email" differs in case, so '*' is handled as a normal
// key.
TEST(GridInputNames, StarInAColumnNamedOnlyAlikeIsAnOrdinaryKey)
{
    // The fake records any URL the grid opens; the test expects none.
    kvo::test::FakeDesktopServices desktop;
    data::Dataset ds;
    ds.addField(QStringLiteral("Email"), data::ftString, 40);
    ds.open();
    ds.appendRecord({QStringLiteral("a@b.es")});
    data::DataSource src(&ds);
    TClientDataSetGrid g;
    g.setDataSource(&src);
    g.show();
    g.setSelectedIndex(0);
    QTest::keyClick(&g, '*');
    EXPECT_TRUE(desktop.openedUrls.empty());
}

// ---- drawing ----

QImage cellImage(GridFixture& f, int position, int dataRow)
{
    // The cell is cut from a picture of the whole grid.
    const QImage img = f.shot();
    // Data positions are turned into grid numbering by adding the indicator and title offsets.
    const QRect r = f.grid->CellRect(f.grid->ColOffset() + position, f.grid->TitleOffset() + dataRow);
    // One pixel comes off each side so only the inside of the cell is compared, not its lines.
    return img.copy(r.adjusted(1, 1, -1, -1));
}

TEST_F(GridInputTest, ZeroOneFieldsAreDrawnAsCheckBoxes)
{
    const int activo = columnOf(QStringLiteral("ACTIVO"));
    // The cursor cell is drawn differently, so it is kept in ID, away from the ACTIVO cells being
    // compared.
    grid->setSelectedIndex(columnOf(QStringLiteral("ID"))); // the cursor cell is elsewhere
    ds.first();
    // Natural order: ACTIVO is 1, 0, 2, empty.
    auto cells = [&] {
        return std::array<QImage, 4>{cellImage(*this, activo, 0), cellImage(*this, activo, 1),
                                     cellImage(*this, activo, 2), cellImage(*this, activo, 3)};
    };
    auto boxes = cells();
    // Record values 1, 0, 2 and empty: only 1 is a checked box. 2 and empty are drawn like 0.
    EXPECT_NE(boxes[0], boxes[1]); // checked, unchecked
    EXPECT_EQ(boxes[1], boxes[2]); // 0 and 2 both unchecked
    EXPECT_EQ(boxes[1], boxes[3]); // empty reads as 0

    // Written in capitals it is the same constraint; without its spaces it is another one.
    ds.fieldByName(QStringLiteral("ACTIVO"))->setCustomConstraint(QStringLiteral("VALOR = 0 OR VALOR = 1"));
    grid->viewport()->update();
    EXPECT_EQ(cells()[0], boxes[0]);
    // The same constraint without spaces is not recognized, so the values are drawn as text and
    // "0" and "2" differ.
    ds.fieldByName(QStringLiteral("ACTIVO"))->setCustomConstraint(QStringLiteral("valor=0 or valor=1"));
    grid->viewport()->update();
    auto text = cells();
    EXPECT_NE(text[1], text[2]); // "0" and "2" as text
    EXPECT_NE(text[1], boxes[1]);

    ds.fieldByName(QStringLiteral("ACTIVO"))->setCustomConstraint(QStringLiteral("valor = 0 or valor = 1"));
    // With the recognized constraint back but boolean display off, the cells show text again.
    grid->setShowBoolean(false);
    text = cells();
    EXPECT_NE(text[1], text[2]);
}

TEST_F(GridInputTest, AddressColumnsAreNavy)
{
    const int email = columnOf(QStringLiteral("EMAIL"));
    const int nombre = columnOf(QStringLiteral("NOMBRE"));
    grid->setSelectedIndex(columnOf(QStringLiteral("ID")));
    // Scans every pixel for an exact match with the given colour.
    auto hasColour = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    // Navy is RGB (0, 0, 0x80). It appears in the EMAIL cell and nowhere in the NOMBRE cell.
    EXPECT_TRUE(hasColour(cellImage(*this, email, 0), QColor(0, 0, 0x80)));
    EXPECT_FALSE(hasColour(cellImage(*this, nombre, 0), QColor(0, 0, 0x80)));
}

} // namespace
} // namespace kvo::grid::test

namespace kvo::grid::test {
namespace {

TEST_F(GridInputTest, RestingTheMouseOnACutCellShowsItsHintOverTheCell)
{
    grid->Columns().Move(columnOf(QStringLiteral("NOTAS")), 1);
    // At 60 pixels the NOTAS column, now at position 1, cannot show its 200-character memo.
    grid->Columns()[1]->setWidth(60);
    QApplication::processEvents();
    // Grid row 2 is the second record, whose NOTAS holds the long memo.
    const QRect cell = grid->CellRect(grid->ColOffset() + 1, 2);
    // The event position is given relative to the viewport, as the platform delivers it, and the
    // global position from the grid's mapping.
    QHelpEvent help(QEvent::ToolTip, cell.center() - grid->viewport()->pos(),
                    grid->mapToGlobal(cell.center()));
    // The event goes to the viewport, where the platform sends it when the mouse rests.
    QApplication::sendEvent(grid->viewport(), &help);
    // The hint is a child label named "cellHint", laid over the cell's top-left corner.
    auto* hint = grid->findChild<QLabel*>(QStringLiteral("cellHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QString(200, QLatin1Char('x')));
    EXPECT_EQ(hint->pos(), grid->mapToGlobal(cell.topLeft()));

    // A cell that fits hides it again.
    const QRect fits = grid->CellRect(grid->ColOffset() + columnOf(QStringLiteral("ID")), 1);
    QHelpEvent again(QEvent::ToolTip, fits.center() - grid->viewport()->pos(),
                     grid->mapToGlobal(fits.center()));
    QApplication::sendEvent(grid->viewport(), &again);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(GridInputTest, CtrlDelDeletesTheCurrentRecordAfterConfirmation)
{
    ds.first();
    grid->setFocus();
    // No answers are queued, so the question is answered No and the record stays.
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier); // answered No
    EXPECT_EQ(desktop.questions, QStringList{QStringLiteral("¿Borrar el registro?")});
    EXPECT_EQ(ds.recordCount(), 4);
    // One Yes is queued for the next question.
    desktop.yesNoAnswers = {true};
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.recordCount(), 3);
    // After the deletion the cursor is on the record whose ID is 1.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ID"))->asInteger(), 1);

    // Without dgConfirmDelete the record goes at once and no question is asked.
    grid->setOptions(grid->Options() & ~GridOptions(dgConfirmDelete));
    desktop.clear();
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_TRUE(desktop.questions.isEmpty());

    // Data that cannot change is left alone, without a question or an error.
    ds.setReadOnly(true);
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_TRUE(desktop.messages.empty());
}

} // namespace
} // namespace kvo::grid::test

namespace kvo::grid::test {
namespace {

TEST(GridFocus, LeavingTheGridDropsANewRecordNothingWasTypedInto)
{
    kvo::test::FakeDesktopServices desktop;
    data::Dataset ds;
    ds.addField(QStringLiteral("N"), data::ftString, 10);
    ds.open();
    ds.appendRecord({QStringLiteral("a")});
    data::DataSource src(&ds);
    QWidget window;
    // Both widgets belong to one window, so focus can really move from the grid to the edit.
    auto* g = new TClientDataSetGrid(&window);
    auto* other = new QLineEdit(&window);
    // Moved down so the edit does not lie under the grid.
    other->move(0, 200);
    g->setDataSource(&src);
    window.show();
    window.activateWindow();
    // Focus changes only take effect in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    g->setFocus();
    // The appended record is left empty: nothing is typed into it.
    ds.append();
    ASSERT_EQ(ds.state(), data::dsInsert);
    other->setFocus();
    // Delivers the focus-out before the dataset is checked.
    QApplication::processEvents();
    EXPECT_EQ(ds.state(), data::dsBrowse);
    // The empty new record is cancelled, not posted, so only the first record remains.
    EXPECT_EQ(ds.recordCount(), 1);
}

} // namespace
} // namespace kvo::grid::test
