// Construction, the table-tools menu, the column helpers and how the menu is opened.
#include "grid_fixture.h"
#include "modal_dialog.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QTimer>

namespace kvo::grid::test {
namespace {

// Separators become "-", so a whole menu layout compares as one list.
QStringList captions(const QMenu* m)
{
    QStringList out;
    for (const QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Matches the full caption, including any tab and shortcut text. Returns null when nothing
// matches.
QAction* find(QMenu* m, const QString& caption)
{
    for (QAction* a : m->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

TEST(GridConstruction, StartsWithItsDocumentedValues)
{
    TClientDataSetGrid g;
    // QChar(9) is the tab character, so copied values are separated by tabs.
    EXPECT_EQ(g.DelimClipBoard(), QChar(9));
    EXPECT_TRUE(g.TitleSort());
    EXPECT_TRUE(g.CellHint());
    EXPECT_TRUE(g.ShowBoolean());
    EXPECT_TRUE(g.CanSaveOrder());
    EXPECT_EQ(g.SavePrefColumn(), 0);
    EXPECT_EQ(g.SavePrefOrder(), 0);
    EXPECT_EQ(g.ArrowShade(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(g.ArrowHighlight(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_TRUE(g.ConfigFile().isEmpty());
    EXPECT_FALSE(g.OnCellHint());
    EXPECT_TRUE(g.Arrow().isEmpty());
    EXPECT_EQ(g.LastShiftState(), ShiftState());
    // There is no context menu; the menu opens from the corner button instead.
    EXPECT_EQ(g.contextMenuPolicy(), Qt::NoContextMenu);
    ASSERT_NE(g.DBPopUpMenu(), nullptr);
}

TEST(GridMenu, HasNineteenItemsWithTheirSubItemsAndShortcutTexts)
{
    TClientDataSetGrid g;
    QMenu* m = g.DBPopUpMenu();
    const QStringList top{
        QStringLiteral("Copiar nombre de campos \"copiables\" a portapapeles"),
        QStringLiteral("Copiar a portapapeles con nombre de campo"),
        QStringLiteral("Pegar lineas desde portapapeles por nombre de campo"),
        QStringLiteral("-"),
        QStringLiteral("Copiar a portapapeles"),
        QStringLiteral("Pegar lineas desde portapapeles"),
        QStringLiteral("-"),
        QStringLiteral("Copiar rejilla"),
        QStringLiteral("Copiar tabla"),
        QStringLiteral("-"),
        QStringLiteral("Buscar en campo seleccionado...\tCtrl+B"),
        QStringLiteral("Arrastrar valor de campo seleccionado..."),
        QStringLiteral("Borrar registros"),
        QStringLiteral("-"),
        QStringLiteral("Preferencias de Columnas"),
        QStringLiteral("Preferencias de Ordenado"),
        QStringLiteral("-"),
        QStringLiteral("Mostrar cálculos de selección"),
        QStringLiteral("Multiselección"),
    };
    EXPECT_EQ(captions(m), top);

    auto subOf = [&](const QString& caption) {
        QAction* a = find(m, caption);
        return a && a->menu() ? captions(a->menu()) : QStringList{QStringLiteral("<none>")};
    };
    const QStringList lines{QStringLiteral("Linea actual"), QStringLiteral("Lineas seleccionadas"),
                            QStringLiteral("Todas las lineas")};
    EXPECT_EQ(subOf(QStringLiteral("Copiar a portapapeles con nombre de campo")), lines);
    EXPECT_EQ(subOf(QStringLiteral("Copiar a portapapeles")), lines);
    EXPECT_EQ(subOf(QStringLiteral("Copiar rejilla")),
              (QStringList{QStringLiteral("Selección"), QStringLiteral("Todo\tCtrl+Alt+C")}));
    EXPECT_EQ(subOf(QStringLiteral("Copiar tabla")),
              (QStringList{QStringLiteral("Selección"), QStringLiteral("Todo\tCtrl+Shift+C")}));
    EXPECT_EQ(subOf(QStringLiteral("Borrar registros")),
              (QStringList{QStringLiteral("Actual\tCtrl+Del"), QStringLiteral("Seleccionados"),
                           QStringLiteral("Todos")}));
    const QStringList prefs{QStringLiteral("Guardar"), QStringLiteral("Guardar en GENERAL"),
                            QStringLiteral("Borrar"), QStringLiteral("Borrar en GENERAL")};
    EXPECT_EQ(subOf(QStringLiteral("Preferencias de Columnas")),
              QStringList{QStringLiteral("Menú de configuración\tCtrl+Alt+F")} + prefs);
    EXPECT_EQ(subOf(QStringLiteral("Preferencias de Ordenado")), prefs);

    // Shown, not dispatched: no item carries a key sequence of its own, none starts checked or disabled.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(a->isEnabled());
            EXPECT_FALSE(a->isChecked());
            if (a->menu())
                walk(a->menu());
        }
    };
    walk(m);
}

TEST(GridMenu, RadioGroupsToggleBeforeTheHandlerAndStayIndependent)
{
    TClientDataSetGrid g;
    QMenu* m = g.DBPopUpMenu();
    QMenu* cols = find(m, QStringLiteral("Preferencias de Columnas"))->menu();
    QMenu* order = find(m, QStringLiteral("Preferencias de Ordenado"))->menu();
    auto checked = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isChecked())
                out << a->text();
        return out;
    };
    // Triggering an item checks it, and triggering it again unchecks it and resets the value to 0.
    // In each group Guardar gives 1, Guardar en GENERAL gives 2 and Borrar gives -1. Checking one
    // item unchecks the others, and the two groups keep separate values.
    find(cols, QStringLiteral("Guardar"))->trigger();
    EXPECT_EQ(checked(cols), QStringList{QStringLiteral("Guardar")});
    EXPECT_EQ(g.SavePrefColumn(), 1);
    find(cols, QStringLiteral("Guardar"))->trigger();
    EXPECT_TRUE(checked(cols).isEmpty());
    EXPECT_EQ(g.SavePrefColumn(), 0);

    find(cols, QStringLiteral("Guardar"))->trigger();
    find(cols, QStringLiteral("Borrar"))->trigger();
    EXPECT_EQ(checked(cols), QStringList{QStringLiteral("Borrar")});
    EXPECT_EQ(g.SavePrefColumn(), -1);

    find(order, QStringLiteral("Guardar en GENERAL"))->trigger();
    EXPECT_EQ(checked(order), QStringList{QStringLiteral("Guardar en GENERAL")});
    EXPECT_EQ(checked(cols), QStringList{QStringLiteral("Borrar")});
    EXPECT_EQ(g.SavePrefOrder(), 2);
    EXPECT_EQ(g.SavePrefColumn(), -1);
}

TEST(GridMenu, MultiselectionFollowsTheItemNotTheStartingOptions)
{
    TClientDataSetGrid g;
    // The option is set before the item is used, yet the item starts unchecked. Its first trigger
    // checks it and keeps the flag set, and each later trigger flips both.
    g.setOptions(g.Options() | dgMultiSelect);
    QAction* multi = find(g.DBPopUpMenu(), QStringLiteral("Multiselección"));
    ASSERT_TRUE(multi);
    EXPECT_FALSE(multi->isChecked());
    multi->trigger();
    EXPECT_TRUE(multi->isChecked());
    EXPECT_TRUE(g.Options().testFlag(dgMultiSelect));
    multi->trigger();
    EXPECT_FALSE(multi->isChecked());
    EXPECT_FALSE(g.Options().testFlag(dgMultiSelect));
    multi->trigger();
    EXPECT_TRUE(g.Options().testFlag(dgMultiSelect));
}

TEST(GridConstruction, OffsetsFollowTheOptionsAtTheMomentOfTheCall)
{
    TClientDataSetGrid g;
    // ColOffset is 1 only while the indicator column is on, and TitleOffset is 1 only while titles
    // are on.
    EXPECT_EQ(g.ColOffset(), 1);
    EXPECT_EQ(g.TitleOffset(), 1);
    g.setOptions(g.Options() & ~GridOptions(dgIndicator));
    EXPECT_EQ(g.ColOffset(), 0);
    EXPECT_EQ(g.TitleOffset(), 1);
    g.setOptions(g.Options() & ~GridOptions(dgTitles));
    EXPECT_EQ(g.TitleOffset(), 0);
}

using GridColumnsTest = GridFixture;

TEST_F(GridColumnsTest, ActiveColumnsListHiddenOnesAndAvailableColumnsTheFields)
{
    ASSERT_EQ(grid->Columns().Count(), ds.fieldCount());
    grid->Columns()[columnOf(QStringLiteral("CIUDAD"))]->setVisible(false);
    NamedList<TColumn> active;
    grid->GetActiveColumns(active);
    // The list includes the hidden column. Strings hold the display label, such as Nombre for
    // NOMBRE, and Objects hold the column pointers.
    ASSERT_EQ(active.Count(), grid->Columns().Count());
    EXPECT_EQ(active.Strings.at(1), QStringLiteral("Nombre")); // the display label
    EXPECT_EQ(active.Objects.at(2), grid->Columns()[2]);
    EXPECT_EQ(active.Strings.at(2), QStringLiteral("CIUDAD"));

    ds.fieldByName(QStringLiteral("WEB"))->setVisible(false);
    NamedList<data::Field> all;
    NamedList<data::Field> visible;
    // With true only visible fields are listed, so hiding WEB leaves one fewer.
    grid->GetAvailableColumns(all, false);
    grid->GetAvailableColumns(visible, true);
    EXPECT_EQ(all.Count(), ds.fieldCount());
    EXPECT_EQ(visible.Count(), ds.fieldCount() - 1);
    for (int i = 0; i < visible.Count(); ++i) {
        EXPECT_EQ(visible.Strings.at(i), visible.Objects.at(i)->displayName());
        EXPECT_NE(visible.Objects.at(i)->fieldName(), QStringLiteral("WEB"));
    }

    TClientDataSetGrid unbound;
    // The list that held every field comes back empty from an unbound grid, so the call refills
    // its list instead of adding to it.
    unbound.GetAvailableColumns(all, false);
    EXPECT_EQ(all.Count(), 0);
}

TEST_F(GridColumnsTest, FindFieldColumnGivesTheFirstColumnOfAField)
{
    data::Field* nombre = ds.fieldByName(QStringLiteral("NOMBRE"));
    grid->Columns().Clear();
    grid->Columns().Add()->setFieldName(QStringLiteral("ID"));
    grid->Columns().Add()->setFieldName(QStringLiteral("NOMBRE"));
    grid->Columns().Add()->setFieldName(QStringLiteral("NOMBRE"));
    // NOMBRE has columns 1 and 2, and the first is returned. A field without a column, or null,
    // gives -1.
    EXPECT_EQ(grid->FindFieldColumn(nombre), 1);
    EXPECT_EQ(grid->FindFieldColumn(ds.fieldByName(QStringLiteral("WEB"))), -1);
    EXPECT_EQ(grid->FindFieldColumn(nullptr), -1);
}

TEST_F(GridColumnsTest, CornerLeftClickOpensTheMenuOnlyWithTitlesAndIndicator)
{
    // The corner button is found as the grid's direct child button.
    QWidget* corner = grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(corner);
    QTest::mouseClick(corner, Qt::RightButton, {}, corner->rect().center());
    EXPECT_FALSE(grid->DBPopUpMenu()->isVisible());
    QTest::mouseClick(corner, Qt::LeftButton, {}, corner->rect().center());
    EXPECT_TRUE(grid->DBPopUpMenu()->isVisible());
    grid->DBPopUpMenu()->hide();

    // A right click anywhere opens nothing: the grid has no context menu.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, QPoint(30, 5));
    EXPECT_FALSE(grid->DBPopUpMenu()->isVisible());

    grid->setOptions(grid->Options() & ~GridOptions(dgIndicator));
    const QPoint firstTitle = grid->CellRect(0, 0).center();
    // Without the indicator, a click on the first title does not open the menu.
    grid->MouseUp(Qt::LeftButton, {}, firstTitle.x(), firstTitle.y());
    EXPECT_FALSE(grid->DBPopUpMenu()->isVisible());
}

TEST_F(GridColumnsTest, ShortcutsNeedTheirExactModifiers)
{
    // DOBLE has no column: only the table's copy writes it.
    ds.fieldByName(QStringLiteral("DOBLE"))->setVisible(false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString expected; // operation run, "menu", or nothing
    };
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Ctrl+Alt+C copies the grid, Ctrl+Shift+C copies the table, Ctrl+B searches and Ctrl+Alt+M
    // opens the menu. Any extra or missing modifier does nothing.
    const Case cases[] = {
        {Qt::Key_C, ctrlAlt, QStringLiteral("CopyGridToClipBoard")},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("CopyDataSetToClipBoard")},
        {Qt::Key_C, ctrlAlt | Qt::ShiftModifier, QString()},
        {Qt::Key_C, Qt::ControlModifier, QString()},
        {Qt::Key_B, Qt::ControlModifier, QStringLiteral("fCDSBuscar")}, // the search dialog
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, QString()},
        {Qt::Key_B, Qt::ControlModifier | Qt::MetaModifier, QString()},
        {Qt::Key_M, ctrlAlt, QStringLiteral("menu")},
        {Qt::Key_M, Qt::ControlModifier, QString()},
        {Qt::Key_F, Qt::AltModifier, QString()},
    };
    for (const Case& c : cases) {
        // Resetting the clipboard and hiding the menu makes each case show only its own effect.
        clipboard->setText(QStringLiteral("-"));
        grid->DBPopUpMenu()->hide();
        // A dialog that comes up is named by its object name and closed.
        QString happened = kvo::test::runWithModal(
            [&] { QTest::keyRelease(grid.get(), static_cast<Qt::Key>(c.key), c.mods); });
        const QString copied = clipboard->text();
        // A changed clipboard means a copy ran. Its first line tells which one: only the table
        // copy's header ends with DOBLE.
        if (copied != QStringLiteral("-"))
            happened = copied.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral("\"DOBLE\""))
                           ? QStringLiteral("CopyDataSetToClipBoard")
                           : QStringLiteral("CopyGridToClipBoard");
        else if (grid->DBPopUpMenu()->isVisible())
            happened = QStringLiteral("menu");
        EXPECT_EQ(happened, c.expected) << "key " << c.key << " mods " << c.mods.toInt();
    }
    grid->DBPopUpMenu()->hide();

    // Ctrl+Alt+F opens the column set-up dialog.
    QString title;
    // The key release blocks in the dialog's modal loop, so a zero-delay timer reads the title and
    // closes the dialog.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });
    QTest::keyRelease(grid.get(), Qt::Key_F, ctrlAlt);
    EXPECT_EQ(title, QStringLiteral("Preferencias de Rejilla"));
}

} // namespace
} // namespace kvo::grid::test

namespace kvo::grid::test {
namespace {

TEST_F(GridColumnsTest, MultipleSelectionKeepsItsRecordsAcrossASort)
{
    grid->setOptions(grid->Options() | dgMultiSelect);
    auto clickRow = [&](int row, Qt::KeyboardModifiers mods) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, cell.center());
    };
    auto selectedIds = [&] {
        QStringList ids;
        data::Field* id = ds.fieldByName(QStringLiteral("ID"));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (grid->SelectedRows().Contains(ds.bookmarkAt(r)))
                ids << id->asStringAt(r);
        return ids;
    };
    // Rows 0 and 2 hold IDs 3 and 2. selectedIds lists IDs in dataset order.
    clickRow(0, Qt::ControlModifier);
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(selectedIds(), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    clickRow(0, Qt::ControlModifier); // toggles off
    EXPECT_EQ(selectedIds(), QStringList{QStringLiteral("2")});
    clickRow(2, {}); // a plain click clears and sets where a range starts
    EXPECT_EQ(grid->SelectedRows().Count(), 0);
    // The range runs from row 2, set by the plain click, to row 3, which selects IDs 2 and 4.
    clickRow(3, Qt::ShiftModifier); // the range from there
    EXPECT_EQ(selectedIds(), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    // The selection holds bookmarks, so the same records stay selected after sorting by ID.
    clickTitle(QStringLiteral("ID"));
    EXPECT_EQ(selectedIds(), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    // Shift with the row keys picks the rows passed over; a plain move drops them.
    clickRow(0, {});
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    // The starting row plus the two rows passed over make three.
    EXPECT_EQ(grid->SelectedRows().Count(), 3);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->SelectedRows().Count(), 0);

    // Leaving multiple selection forgets the rows.
    clickRow(1, Qt::ControlModifier);
    grid->setOptions(grid->Options() & ~GridOptions(dgMultiSelect));
    // Turning multiple selection off empties the set of selected rows.
    EXPECT_EQ(grid->SelectedRows().Count(), 0);
}

TEST_F(GridColumnsTest, SameCaptionsUnderNamedAndPositionalCopiesCallTheirOwnVariant)
{
    // Selects the record at index 2 (ID 2, bea) while the cursor stays on the first record (ID 3,
    // carmen).
    grid->SelectedRows().Add(ds.bookmarkAt(2));
    const QString named = QStringLiteral("Copiar a portapapeles con nombre de campo");
    const QString positional = QStringLiteral("Copiar a portapapeles");
    const QString header = QStringLiteral("\"ID\"\t\"NOMBRE\"\t\"CIUDAD\"\t\"ACTIVO\"\t\"EMAIL\"\t\"WEB\"");
    const QString first =
        QStringLiteral("\"3\"\t\"carmen\"\t\"SEV\"\t\"1\"\t\"carmen@example.es\"\t\"www.example.es\"");
    const QString third =
        QStringLiteral("\"2\"\t\"bea\"\t\"BCN\"\t\"2\"\t\"bea@example.es\"\t\"bea@example.es\"");
    struct Case {
        QString parent, item, firstLine;
        int lines;
    };
    // Named copies start with a header of quoted field names; positional ones start with the data.
    // The current line is carmen, the selected line is bea, and all lines means four records.
    const Case cases[] = {
        {named, QStringLiteral("Linea actual"), header, 2},
        {named, QStringLiteral("Lineas seleccionadas"), header, 2},
        {named, QStringLiteral("Todas las lineas"), header, 5},
        {positional, QStringLiteral("Linea actual"), first, 1},
        {positional, QStringLiteral("Lineas seleccionadas"), third, 1},
        {positional, QStringLiteral("Todas las lineas"), first, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent.toStdString() + " / " + c.item.toStdString());
        QAction* parent = find(grid->DBPopUpMenu(), c.parent);
        ASSERT_TRUE(parent && parent->menu());
        QAction* item = find(parent->menu(), c.item);
        ASSERT_TRUE(item);
        item->trigger();
        const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        // Every line, the last one included, ends in CRLF, so the split leaves an empty last piece
        // and the line count is the size minus one.
        EXPECT_EQ(lines.size() - 1, c.lines);
        EXPECT_EQ(lines.first(), c.firstLine);
    }
    // None of the copies shows a message.
    EXPECT_TRUE(desktop.messages.empty());
}

} // namespace
} // namespace kvo::grid::test
