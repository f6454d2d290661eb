// The catalog grid of the main window opens its search and calculations dialogs from its menu and keys.
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "grid/dialogs/cds_buscar.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "modal_dialog.h"
#include "platform/data/dataset.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST(CatalogGridDialogs, OpenFromTheMenuAndFromCtrlB)
{
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    grid::TClientDataSetGrid* grid = window.cdsgDatos;
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* menu = grid->DBPopUpMenu();

    // The search works on the selected column's field of the catalog.
    const auto searchesSelectedField = [grid](QWidget* modal) {
        auto* search = qobject_cast<grid_dialogs::TfCDSBuscar*>(modal);
        ASSERT_TRUE(search);
        EXPECT_EQ(search->Campo(), grid->SelectedField());
        EXPECT_EQ(search->parentWidget(), grid);
    };
    QAction* buscar = menuItem(menu, QStringLiteral("Buscar en campo seleccionado...\tCtrl+B"));
    ASSERT_TRUE(buscar);
    EXPECT_EQ(test::runWithModal([buscar] { buscar->trigger(); }, searchesSelectedField),
              QStringLiteral("fCDSBuscar"));
    EXPECT_EQ(test::runWithModal([grid] { QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier); },
                                 searchesSelectedField),
              QStringLiteral("fCDSBuscar"));

    // The catalog has no float column: the calculations show an empty table.
    QAction* calculos = menuItem(menu, QStringLiteral("Mostrar cálculos de selección"));
    ASSERT_TRUE(calculos);
    EXPECT_EQ(test::runWithModal([calculos] { calculos->trigger(); },
                                 [](QWidget* modal) {
                                     auto* calc = qobject_cast<grid_dialogs::TfCDSGridCalculos*>(modal);
                                     ASSERT_TRUE(calc);
                                     EXPECT_EQ(calc->cdsCalculos->recordCount(), 0);
                                 }),
              QStringLiteral("fCDSGridCalculos"));
    EXPECT_TRUE(desktop.messages.empty());
    // Each dialog is gone once closed.
    EXPECT_TRUE(grid->findChildren<QDialog*>().isEmpty());
}

} // namespace
} // namespace kvo::app
