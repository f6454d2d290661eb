// Preference choices and their locks, the column settings file and the set-up dialog.
#include "grid_fixture.h"

#include "grid/grid_settings.h"
#include "grid/grid_setup_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/stat.h>

namespace kvo::grid::test {
namespace {

// Looks in the grid's pop-up menu for the submenu whose caption is `group` and returns its item
// with `caption`. Returns nullptr when either is missing, which the callers dereference without a
// check.
QAction* prefItem(TClientDataSetGrid& g, const QString& group, const QString& caption)
{
    for (QAction* a : g.DBPopUpMenu()->actions())
        if (a->text() == group && a->menu())
            for (QAction* s : a->menu()->actions())
                if (s->text() == caption)
                    return s;
    return nullptr;
}

// Gives the captions of the checked items in the named submenu, in menu order.
QStringList checkedIn(TClientDataSetGrid& g, const QString& group)
{
    QStringList out;
    for (QAction* a : g.DBPopUpMenu()->actions())
        if (a->text() == group && a->menu())
            for (QAction* s : a->menu()->actions())
                if (s->isChecked())
                    out << s->text();
    return out;
}

TEST(GridPreferences, ChoicesSetTheirValues)
{
    kvo::test::FakeDesktopServices desktop;
    TClientDataSetGrid g;
    const QString cols = QStringLiteral("Preferencias de Columnas");
    const QString order = QStringLiteral("Preferencias de Ordenado");
    struct Case {
        QString caption;
        qint8 value;
    };
    // The same four captions exist in both submenus and map to the same values: 1 and 2 save, -1
    // and -2 delete, the larger magnitude for GENERAL.
    const Case cases[] = {{QStringLiteral("Guardar"), 1},
                          {QStringLiteral("Guardar en GENERAL"), 2},
                          {QStringLiteral("Borrar"), -1},
                          {QStringLiteral("Borrar en GENERAL"), -2}};
    for (const Case& c : cases) {
        prefItem(g, cols, c.caption)->trigger();
        EXPECT_EQ(g.SavePrefColumn(), c.value);
        prefItem(g, order, c.caption)->trigger();
        EXPECT_EQ(g.SavePrefOrder(), c.value);
    }
    // "Borrar en GENERAL" is still checked from the last case, so clicking it again unchecks it
    // and sets the value back to 0.
    prefItem(g, cols, QStringLiteral("Borrar en GENERAL"))->trigger(); // the checked one again
    EXPECT_EQ(g.SavePrefColumn(), 0);
    EXPECT_TRUE(checkedIn(g, cols).isEmpty());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(GridPreferences, LockedGroupsRefuseEveryClickWithTheirMessage)
{
    kvo::test::FakeDesktopServices desktop;
    TClientDataSetGrid g;
    const QString cols = QStringLiteral("Preferencias de Columnas");
    const QString order = QStringLiteral("Preferencias de Ordenado");
    const QStringList captions{QStringLiteral("Guardar"), QStringLiteral("Guardar en GENERAL"),
                               QStringLiteral("Borrar"), QStringLiteral("Borrar en GENERAL")};

    // -13 is a value that locks the column preferences: every click in that group is refused.
    g.setSavePrefColumn(-13);
    for (const QString& c : captions) {
        desktop.clear();
        prefItem(g, cols, c)->trigger();
        EXPECT_EQ(
            desktop.messageTexts(),
            QStringList{QStringLiteral("Modificación de preferencias de columnas en rejilla bloqueada!!")});
        // The refusal is a plain message, and the clicked item is left unchecked.
        EXPECT_EQ(desktop.messages.front().kind, ui::MessageKind::Plain);
        EXPECT_TRUE(checkedIn(g, cols).isEmpty());
        // The locked value survives every click.
        EXPECT_EQ(g.SavePrefColumn(), -13);
    }
    // The lock of columns is not a lock of sorting.
    desktop.clear();
    // The order group still takes clicks under the column lock and sets its value.
    prefItem(g, order, QStringLiteral("Guardar"))->trigger();
    EXPECT_EQ(g.SavePrefOrder(), 1);
    EXPECT_TRUE(desktop.messages.empty());

    // Sort preferences are locked while title sorting is off; a checked item clicked then ends unchecked.
    g.setTitleSort(false);
    for (const QString& c : captions) {
        desktop.clear();
        prefItem(g, order, c)->trigger();
        EXPECT_EQ(
            desktop.messageTexts(),
            QStringList{QStringLiteral("Modificación de preferencias de ordenado en rejilla bloqueada!!")});
        // Even "Guardar", checked by the click above, ends up unchecked after a refused click.
        EXPECT_TRUE(checkedIn(g, order).isEmpty());
        EXPECT_EQ(g.SavePrefOrder(), 1);
    }
}

using GridSettingsTest = GridFixture;

TEST_F(GridSettingsTest, SettingsRoundTripEveryColumnSetting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("columnas.json"));
    TColumns& cols = grid->Columns();
    // Three columns replace the fixture's set. The first sets every setting, the second is hidden,
    // the third sets nothing.
    cols.Clear();
    TColumn* a = cols.Add();
    a->setFieldName(QStringLiteral("NOMBRE"));
    a->setWidth(123);
    a->setAlignment(Qt::AlignHCenter);
    a->setColor(QColor(10, 20, 30));
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(13);
    f.setBold(true);
    f.setItalic(true);
    a->setFont(f);
    a->setFontColor(QColor(200, 0, 0));
    a->Title().setCaption(QStringLiteral("Nombre \"completo\""));
    a->Title().setAlignment(Qt::AlignRight);
    a->Title().setColor(QColor(1, 2, 3));
    a->Title().setFont(f);
    a->Title().setFontColor(QColor(0, 0, 200));
    TColumn* b = cols.Add();
    b->setFieldName(QStringLiteral("ID"));
    b->setVisible(false);
    TColumn* c = cols.Add();
    // CIUDAD assigns nothing, so it takes every value from its field and the grid.
    c->setFieldName(QStringLiteral("CIUDAD")); // everything from the field and the grid
    // The JSON form of the columns is the reference for the whole round trip.
    const QByteArray before = columnsToJson(cols);

    grid->SaveSettings(file);
    // The columns are replaced by a different set, so loading must rebuild all three, not just
    // edit them in place.
    cols.Clear();
    cols.Add()->setFieldName(QStringLiteral("WEB"));
    grid->LoadSettings(file);

    ASSERT_EQ(cols.Count(), 3);
    EXPECT_EQ(columnsToJson(cols), before);
    a = cols[0];
    EXPECT_EQ(a->FieldName(), QStringLiteral("NOMBRE"));
    EXPECT_EQ(a->Width(), 123);
    EXPECT_EQ(a->Alignment(), Qt::AlignHCenter);
    EXPECT_EQ(a->Color(), QColor(10, 20, 30));
    EXPECT_EQ(a->Font(), f);
    EXPECT_EQ(a->FontColor(), QColor(200, 0, 0));
    EXPECT_EQ(a->Title().Caption(), QStringLiteral("Nombre \"completo\""));
    EXPECT_EQ(a->Title().Alignment(), Qt::AlignRight);
    EXPECT_EQ(a->Title().Color(), QColor(1, 2, 3));
    EXPECT_EQ(a->Title().Font(), f);
    EXPECT_EQ(a->Title().FontColor(), QColor(0, 0, 200));
    EXPECT_FALSE(cols[1]->Visible());
    // Visible false on the column also hides the matching view column.
    EXPECT_TRUE(grid->isColumnHidden(1));
    // What the column takes over is not written, so it still follows the field.
    EXPECT_FALSE(cols[2]->assignedWidth().has_value());
    EXPECT_FALSE(cols[2]->Title().assignedCaption().has_value());
    // The loaded width also reaches the header section.
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 123);
}

TEST_F(GridSettingsTest, AFileThatIsNotAColumnListIsAnErrorAndChangesNothing)
{
    QTemporaryDir dir;
    const QByteArray before = columnsToJson(grid->Columns());
    const QByteArray bad[] = {
        "no es json",
        "{\"format\":\"otra cosa\",\"columns\":[]}",
        "{\"format\":\"kvo-grid-columns\",\"columns\":[{\"fieldName\":\"ID\",\"width\":\"ancho\"}]}",
        "{\"format\":\"kvo-grid-columns\",\"columns\":[{\"fieldName\":\"ID\"},{\"visible\":true}]}",
        "{\"format\":\"kvo-grid-columns\",\"columns\":[{\"fieldName\":\"ID\",\"alignment\":\"arriba\"}]}",
        // Of the wrong shape: a list where the file has an object, columns that are not objects.
        "[{\"fieldName\":\"ID\"}]",
        "{\"format\":\"kvo-grid-columns\",\"columns\":[[\"ID\"]]}",
        // Nested far deeper than any settings file.
        "{\"format\":\"kvo-grid-columns\",\"columns\":[{\"fieldName\":\"ID\",\"title\":" +
            QByteArray(5000, '[') + QByteArray(5000, ']') + "}]}",
        // Not UTF-8.
        "{\"format\":\"kvo-grid-columns\",\"columns\":[{\"fieldName\":\"NOMBRE\",\"title\":{\"caption\":"
        "\"Se\xF1or\"}}]}",
    };
    // Files are named malo0, malo1 and so on in array order, so malo0.json holds "no es json" and
    // is used again at the end.
    int n = 0;
    for (const QByteArray& text : bad) {
        const QString file = dir.filePath(QStringLiteral("malo%1.json").arg(n++));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        try {
            grid->LoadSettings(file);
            // Reached only if LoadSettings returned without throwing.
            ADD_FAILURE() << "accepted: " << text.constData();
        } catch (const GridSettingsError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("El archivo \"%1\" no contiene una configuración de columnas válida")
                          .arg(file));
        }
        // Every refused file leaves the columns exactly as they were.
        EXPECT_EQ(columnsToJson(grid->Columns()), before);
    }
    // A huge file is refused by its size, before it is read.
    {
        const QString file = dir.filePath(QStringLiteral("enorme.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{\"format\":\"kvo-grid-columns\",\"columns\":[");
        const QByteArray column = "{\"fieldName\":\"ID\"},";
        // Each entry is 19 bytes, so 5 << 20 = 5242880 bytes makes 275941 copies, about 5 MiB in
        // all, over the 4 MB limit in the expected message.
        for (int i = 0; i < (5 << 20) / column.size(); ++i)
            out.write(column);
        out.write("{\"fieldName\":\"ID\"}]}");
        out.close();
        try {
            grid->LoadSettings(file);
            ADD_FAILURE() << "a huge file was read";
        } catch (const GridSettingsError& e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral("El archivo de columnas \"%1\" es demasiado grande (más de 4 MB)").arg(file));
        }
        EXPECT_EQ(columnsToJson(grid->Columns()), before);
    }
    // What is no regular file is refused like a bad file, at once: a named pipe with no writer would
    // block the opening for ever, a device would never end.
    {
        const QString pipe = dir.filePath(QStringLiteral("tuberia.json"));
        // The FIFO is made with no writer, so a plain open for reading would wait.
        ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A FIFO, a character device and a directory: none is a regular file, and each gets the
        // invalid-file message.
        for (const QString& file : {pipe, QStringLiteral("/dev/zero"), dir.path()}) {
            SCOPED_TRACE(file.toStdString());
            try {
                grid->LoadSettings(file);
                ADD_FAILURE() << "accepted";
            } catch (const GridSettingsError& e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("El archivo \"%1\" no contiene una configuración de columnas válida")
                              .arg(file));
            }
            EXPECT_EQ(columnsToJson(grid->Columns()), before);
        }
        // Setting the FIFO as the config file throws too, on a fresh grid.
        EXPECT_THROW(TClientDataSetGrid().setConfigFile(pipe), GridSettingsError);
    }
    // Through the property the same error reaches the caller, and the grid stays as it was; the file is
    // not written over when the grid goes, so whatever it held is not lost.
    const QString malo = dir.filePath(QStringLiteral("malo0.json"));
    EXPECT_THROW(grid->setConfigFile(malo), GridSettingsError);
    // The name is kept even though reading failed.
    EXPECT_EQ(grid->ConfigFile(), malo);
    EXPECT_EQ(columnsToJson(grid->Columns()), before);
    // Destroying the grid must not write over the bad file: it still holds the first bad text.
    grid.reset();
    QFile kept(malo);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad[0]);
    kept.close();

    // Once the file is mended and read again, it is the grid's file as usual: what the user changes
    // afterwards is saved when the grid goes.
    auto again = std::make_unique<TClientDataSetGrid>();
    again->setDataSource(&src);
    // This grid also fails to read malo0.json, yet the name is kept as its config file.
    EXPECT_THROW(again->setConfigFile(malo), GridSettingsError);
    {
        QFile mended(malo);
        ASSERT_TRUE(mended.open(QIODevice::WriteOnly));
        // The file is rewritten with this grid's own columns in the settings format, so it is now
        // valid.
        mended.write(columnsToJson(again->Columns()));
    }
    // An empty name reads the grid's config file; after this successful read the grid writes the
    // file when it goes.
    again->LoadSettings({});
    again->Columns()[0]->setWidth(91);
    // Destroying the grid writes width 91 to the mended file.
    again.reset();
    TClientDataSetGrid reader;
    reader.setDataSource(&src);
    reader.setConfigFile(malo);
    EXPECT_EQ(reader.Columns()[0]->Width(), 91);
    // Clearing the name leaves no config file for this grid when it goes.
    reader.setConfigFile(QString());
}

TEST_F(GridSettingsTest, ConfigFileReadsWhenItExistsAndIsWrittenWhenTheGridGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rejilla.json"));
    const int before = grid->Columns().Count();
    // Resizing a header section sets the column width, here 77.
    grid->horizontalHeader()->resizeSection(0, 77); // as the user drags a title border
    // A name that does not exist yet is kept, but nothing is read or created.
    grid->setConfigFile(file);                      // does not exist: only the name changes
    EXPECT_EQ(grid->ConfigFile(), file);
    EXPECT_EQ(grid->Columns().Count(), before);
    EXPECT_EQ(grid->Columns()[0]->Width(), 77);
    EXPECT_FALSE(QFile::exists(file));
    grid->Columns().Delete(1);
    // Destroying the grid writes its current columns, one fewer after the delete and with width
    // 77, to the file.
    grid.reset();
    ASSERT_TRUE(QFile::exists(file));

    TClientDataSetGrid again;
    again.setDataSource(&src);
    again.setConfigFile(file);
    // Reading the file brings back both the column count and the width.
    EXPECT_EQ(again.Columns().Count(), before - 1);
    EXPECT_EQ(again.Columns()[0]->Width(), 77);

    // A name that does not exist puts every column back to its defaults; the columns stay.
    again.LoadSettings(dir.filePath(QStringLiteral("no-existe.json")));
    EXPECT_EQ(again.Columns().Count(), before - 1);
    EXPECT_FALSE(again.Columns()[0]->assignedWidth().has_value());
    // Clearing the name leaves no config file for this grid when it goes.
    again.setConfigFile(QString());
}

// ---- the set-up dialog ----

// Runs Preferencias and hands the open dialog to `work` (which closes it).
void withDialog(TClientDataSetGrid& g, const std::function<void(GridSetupDialog&)>& work)
{
    // Preferencias runs the dialog modally, so the timer's callback fires inside that dialog's
    // event loop.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        // A failed assertion here only leaves the callback, and `ran` stays false for the check
        // below.
        auto* d = qobject_cast<GridSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        ran = true;
        work(*d);
        // Rejects the dialog if `work` left it open, so Preferencias returns.
        if (d->isVisible())
            d->reject();
    });
    g.Preferencias();
    EXPECT_TRUE(ran);
}

QStringList listed(const GridSetupDialog& d)
{
    QStringList out;
    for (int i = 0; i < d.list()->count(); ++i)
        out << d.list()->item(i)->text() + (d.list()->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return out;
}

TEST_F(GridSettingsTest, SetupDialogRebuildsTheColumnsOnAcceptAndNothingOnCancel)
{
    grid->Columns().Clear();
    grid->Columns().Add()->setFieldName(QStringLiteral("NOMBRE"));
    grid->Columns().Add()->setFieldName(QStringLiteral("ID"));
    const QByteArray before = columnsToJson(grid->Columns());

    withDialog(*grid, [](GridSetupDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Preferencias de Rejilla"));
        // The grid's columns come first and checked, shown by their captions ("Nombre" is NOMBRE's
        // display label), then the other fields unchecked.
        EXPECT_EQ(listed(d).mid(0, 4), (QStringList{QStringLiteral("Nombre+"), QStringLiteral("ID+"),
                                                    QStringLiteral("CIUDAD-"), QStringLiteral("ACTIVO-")}));
        // An unchecked item followed by Cancel must leave the columns as they were.
        d.list()->item(0)->setCheckState(Qt::Unchecked);
        d.cancelButton()->click();
    });
    EXPECT_EQ(columnsToJson(grid->Columns()), before);

    withDialog(*grid, [](GridSetupDialog& d) {
        QStringList menu;
        for (QAction* a : d.listMenu()->actions())
            menu << a->text();
        EXPECT_EQ(menu,
                  (QStringList{QStringLiteral("Seleccionar &todo"), QStringLiteral("&Deseleccionar todo"),
                               QStringLiteral("Invertir selección")}));
        // The combo order is left, right, centre, so index 2 below means centred and index 1 means
        // right.
        EXPECT_EQ(
            (QStringList{d.titleAlignment()->itemText(0), d.titleAlignment()->itemText(1),
                         d.titleAlignment()->itemText(2)}),
            (QStringList{QStringLiteral("izquierda"), QStringLiteral("derecha"), QStringLiteral("centro")}));
        // Invert then deselect leaves every item unchecked, so only the two items checked next
        // become columns.
        d.invertSelection(); // NOMBRE and ID off, every other field on
        d.deselectAll();
        d.list()->item(2)->setCheckState(Qt::Checked); // CIUDAD
        d.list()->item(1)->setCheckState(Qt::Checked); // ID
        // Drag CIUDAD to the top.
        QListWidgetItem* ciudad = d.list()->takeItem(2);
        d.list()->insertItem(0, ciudad);
        // The editors below act on the current item, CIUDAD.
        d.list()->setCurrentItem(ciudad);
        d.titleEdit()->clear();
        QTest::keyClicks(d.titleEdit(), QStringLiteral("Ciudad"));
        d.dataAlignment()->setCurrentIndex(2);
        d.titleAlignment()->setCurrentIndex(1);
        // 12 characters become a pixel width through widthForChars, checked below.
        d.widthChars()->setValue(12);
        d.applyToAll(); // ID gets everything but the title text
        d.okButton()->click();
    });
    TColumns& cols = grid->Columns();
    // Only checked items become columns, in list order: CIUDAD first, then ID.
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols[0]->FieldName(), QStringLiteral("CIUDAD"));
    EXPECT_EQ(cols[0]->Title().Caption(), QStringLiteral("Ciudad"));
    EXPECT_EQ(cols[0]->Alignment(), Qt::AlignHCenter);
    EXPECT_EQ(cols[0]->Title().Alignment(), Qt::AlignRight);
    EXPECT_EQ(cols[0]->Width(), GridSetupDialog::widthForChars(*cols[0], 12));
    EXPECT_EQ(cols[1]->FieldName(), QStringLiteral("ID"));
    // applyToAll copied alignment and width to ID, but not the title text, so ID keeps its own
    // caption.
    EXPECT_EQ(cols[1]->Title().Caption(), QStringLiteral("ID"));
    EXPECT_EQ(cols[1]->Alignment(), Qt::AlignHCenter);
    EXPECT_EQ(cols[1]->Width(), cols[0]->Width());
    // The view's model follows the rebuilt columns.
    EXPECT_EQ(grid->model()->columnCount(), 2);
}

TEST(GridSetupDialogOpening, NeedsADataset)
{
    // The grid has no data source, so there is no dataset to set up.
    TClientDataSetGrid g;
    bool opened = false;
    // The timer only notes whether a modal dialog is open when it fires.
    QTimer::singleShot(0, [&] { opened = QApplication::activeModalWidget() != nullptr; });
    g.Preferencias();
    // Runs the timer here, since Preferencias returned without running a dialog loop.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace kvo::grid::test
