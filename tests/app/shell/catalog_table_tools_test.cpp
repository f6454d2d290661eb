// The catalog grid's table-tools menu on the main window: a read-only table whose data source does not
// edit on its own. Copies work; pastes, deletions and fill-down say why they do not.
#include "app/consulta_net.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// Walks every leaf item of the grid's pop-up menu, triggers it and writes down what it visibly did
// as one "; "-joined line, then compares that line with the item's entry in expected. Items
// without an entry are still triggered and checked against the catalog-state expectations at the
// end of each turn. After the walk, every key in expected must have been visited, so a renamed or
// removed item fails the test.
TEST(CatalogTableTools, EveryMenuItemDoesWhatAReadOnlyTableAllows)
{
    // Unset so the window's catalog is not built from a data-server value left in the test
    // environment.
    qunsetenv(settings::kDataServerVariable);
    // Shown messages collect in desktop.messages; the loop clears them before each item and reads
    // them after it.
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Its column and order preference values and its multi-select option are compared before and
    // after each item.
    grid::TClientDataSetGrid* grid = window.cdsgDatos;
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The seven own fields of the sources table, quoted and tab-separated as the field-name copies
    // put them on the clipboard; first is the current row in the plain copies, without names.
    const QString names =
        QStringLiteral("\"ID_DATO_NET\"\t\"DATO_NET\"\t\"ID_TIPO_DATO_NET\"\t\"ID_FORMATO_ARCHIVO\"\t"
                       "\"RUTA_ARCHIVO\"\t\"ID_PROCESADO_DATO_NET\"\t\"ORGANISMO\"");
    const QString first =
        QStringLiteral("\"ECB_EC90\"\t\"Cambio del euro 90 últimos días, ECB\"\t\"CM\"\t\"xml\"\t"
                       "\"http://www.ecb.europa.eu/stats/eurofxref/"
                       "eurofxref-hist-90d.xml\"\t\"DMC\"\t\"Banco Central Europeo\"");
    // The grid shows its columns in a different order from the table and mixes the lookup columns
    // in, so grid copies and table copies have different header lines.
    const QString gridHeader = QStringLiteral(
        "\"DATO_NET\"\t\"RUTA_ARCHIVO\"\t\"ID_DATO_NET\"\t\"ID_TIPO_DATO_NET\"\t\"L_TIPO_DATO_NET\"\t"
        "\"ORGANISMO\"\t\"ID_FORMATO_ARCHIVO\"\t\"L_FORMATO\"\t\"ID_PROCESADO_DATO_NET\"\t\"L_PROCESADO_DATO_"
        "NET\"");
    const QString tableHeader = names + QStringLiteral("\t\"L_FORMATO\"\t\"L_TIPO_DATO_NET\"\t"
                                                       "\"L_PROCESADO_DATO_NET\"\t\"L_PROCESADO_TEXTO_RTV\"");
    const QString readOnlyTable = QStringLiteral("información: Datos de solo lectura!!");
    const QString noSelection = QStringLiteral("información: No hay registros seleccionados!!");
    const QString pasteRefused = QStringLiteral("error: Dataset de solo lectura");
    // Builds the same summary the loop derives from the clipboard, so expected entries can be
    // written as, for example, copied(5, names) for a header line plus the catalog's four rows.
    auto copied = [](int lines, const QString& firstLine) {
        return QStringLiteral("portapapeles: %1 líneas, %2").arg(lines).arg(firstLine);
    };

    // What each item did: the clipboard's new text (its line count and first line), the messages
    // shown, a dialog opened, a preference value or an option set.
    const std::map<QString, QString> expected = {
        {QStringLiteral("Copiar nombre de campos \"copiables\" a portapapeles"), copied(1, names)},
        {QStringLiteral("Copiar a portapapeles con nombre de campo/Linea actual"), copied(2, names)},
        {QStringLiteral("Copiar a portapapeles con nombre de campo/Lineas seleccionadas"), noSelection},
        {QStringLiteral("Copiar a portapapeles con nombre de campo/Todas las lineas"), copied(5, names)},
        {QStringLiteral("Pegar lineas desde portapapeles por nombre de campo"), pasteRefused},
        {QStringLiteral("Copiar a portapapeles/Linea actual"), copied(1, first)},
        {QStringLiteral("Copiar a portapapeles/Lineas seleccionadas"), noSelection},
        {QStringLiteral("Copiar a portapapeles/Todas las lineas"), copied(4, first)},
        {QStringLiteral("Pegar lineas desde portapapeles"), pasteRefused},
        {QStringLiteral("Copiar rejilla/Selección"), copied(1, gridHeader)},
        {QStringLiteral("Copiar rejilla/Todo\tCtrl+Alt+C"), copied(5, gridHeader)},
        {QStringLiteral("Copiar tabla/Selección"), copied(1, tableHeader)},
        {QStringLiteral("Copiar tabla/Todo\tCtrl+Shift+C"), copied(5, tableHeader)},
        {QStringLiteral("Arrastrar valor de campo seleccionado..."),
         QStringLiteral("información: Dataset de solo lectura")},
        {QStringLiteral("Borrar registros/Actual\tCtrl+Del"), readOnlyTable},
        {QStringLiteral("Borrar registros/Seleccionados"), readOnlyTable},
        {QStringLiteral("Borrar registros/Todos"), readOnlyTable},
        {QStringLiteral("Preferencias de Columnas/Menú de configuración\tCtrl+Alt+F"),
         QStringLiteral("diálogo: Preferencias de Rejilla")},
        {QStringLiteral("Preferencias de Columnas/Guardar"), QStringLiteral("columnas 1")},
        {QStringLiteral("Preferencias de Columnas/Guardar en GENERAL"), QStringLiteral("columnas 2")},
        {QStringLiteral("Preferencias de Columnas/Borrar"), QStringLiteral("columnas -1")},
        {QStringLiteral("Preferencias de Columnas/Borrar en GENERAL"), QStringLiteral("columnas -2")},
        {QStringLiteral("Preferencias de Ordenado/Guardar"), QStringLiteral("ordenado 1")},
        {QStringLiteral("Preferencias de Ordenado/Guardar en GENERAL"), QStringLiteral("ordenado 2")},
        {QStringLiteral("Preferencias de Ordenado/Borrar"), QStringLiteral("ordenado -1")},
        {QStringLiteral("Preferencias de Ordenado/Borrar en GENERAL"), QStringLiteral("ordenado -2")},
        {QStringLiteral("Multiselección"), QStringLiteral("multiselección")},
        {QStringLiteral("Buscar en campo seleccionado...\tCtrl+B"), QStringLiteral("diálogo: Buscar ?")},
        {QStringLiteral("Mostrar cálculos de selección"), QStringLiteral("diálogo: Cálculos")},
    };

    QStringList visited;
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString name = path.isEmpty() ? a->text() : path + QLatin1Char('/') + a->text();
            if (a->menu()) {
                walk(a->menu(), name);
                continue;
            }
            SCOPED_TRACE(name.toStdString());
            // A marker text, so any change afterwards shows that the item copied something.
            clipboard->setText(QStringLiteral("-"));
            desktop.clear();
            // Snapshots, so only the values an item changes are reported.
            const qint8 columns = grid->SavePrefColumn(), order = grid->SavePrefOrder();
            const bool multi = grid->Options().testFlag(grid::dgMultiSelect);
            QString dialog;
            // A zero-delay timer fires on the next turn of the event loop, which a modal dialog's
            // own loop also runs. It records the dialog's title and closes it so trigger() can
            // return. With no dialog, it fires in processEvents below and finds nothing.
            QTimer::singleShot(0, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    dialog = w->windowTitle();
                    w->close();
                }
            });
            a->trigger();
            // Runs the pending timer and queued work before anything is read.
            QApplication::processEvents();

            QStringList did;
            if (clipboard->text() != QStringLiteral("-")) {
                // The copied text ends with a line break, so splitting on CRLF leaves one empty
                // piece at the end. A header plus four rows splits into six pieces and is counted
                // as 5.
                const QStringList lines = clipboard->text().split(QStringLiteral("\r\n"));
                did << copied(int(lines.size()) - 1, lines.first());
            }
            // Error messages read "error: " and every other kind reads "información: ", as the
            // expected strings do.
            for (const test::ShownMessage& m : desktop.messages)
                did << (m.kind == ui::MessageKind::Error ? QStringLiteral("error: ")
                                                         : QStringLiteral("información: ")) +
                           m.text;
            if (!dialog.isEmpty())
                did << QStringLiteral("diálogo: ") + dialog;
            if (grid->SavePrefColumn() != columns)
                did << QStringLiteral("columnas %1").arg(grid->SavePrefColumn());
            if (grid->SavePrefOrder() != order)
                did << QStringLiteral("ordenado %1").arg(grid->SavePrefOrder());
            if (grid->Options().testFlag(grid::dgMultiSelect) != multi)
                did << QStringLiteral("multiselección");
            if (const auto it = expected.find(name); it != expected.end()) {
                EXPECT_EQ(did.join(QStringLiteral("; ")).toStdString(), it->second.toStdString());
            }
            visited << name;

            // Whatever an item did, the catalog keeps its four rows, its current row and browse state.
            EXPECT_EQ(window.cdsDatos->recordCount(), 4);
            // The first row stays current.
            EXPECT_EQ(window.cdsDatos->recNo(), 1);
            EXPECT_EQ(window.cdsDatos->state(), data::dsBrowse);
        }
    };
    // An empty path names top-level items by their text alone.
    walk(grid->DBPopUpMenu(), QString());
    for (const auto& [name, outcome] : expected)
        EXPECT_TRUE(visited.contains(name)) << name.toStdString();
}

} // namespace
} // namespace kvo::app
