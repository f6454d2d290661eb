// The main window's remembered settings: restored when it is built, remembered when it closes.
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/remembered_settings.h"
#include "platform/ui/desktop_services.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace kvo::app {

namespace {

using FileDialog = ui::DesktopServices::FileDialog;

// Enough of the window's top (where its caption is) lies on a screen that still exists to take hold of
// it there.
bool reachable(const QRect& geometry)
{
    const QRect top(geometry.topLeft(), QSize(geometry.width(), 40));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(top);
        if (visible.width() >= 100 && visible.height() >= 20)
            return true;
    }
    return false;
}

} // namespace

void TfConsultaNet::restoreWindowSettings(const remembered::MainWindow& last)
{
    if (last.geometry) {
        QRect geometry = *last.geometry;
        geometry.setSize(geometry.size().expandedTo(minimumSize()));
        if (reachable(geometry)) {
            setGeometry(geometry);
        } else {
            // The screen it was on is gone: its size, centred as at a first start.
            resize(geometry.size());
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        }
    }
    if (last.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (last.page)
        pcConsulta->setCurrentWidget(*last.page == remembered::Page::Consult ? TabSheet1 : TabSheet2);
    if (!last.openFolder.isEmpty())
        ui::desktop().setDialogFolder(FileDialog::Open, last.openFolder);
    if (!last.saveFolder.isEmpty())
        ui::desktop().setDialogFolder(FileDialog::Save, last.saveFolder);
}

void TfConsultaNet::restoreConsultPageSettings(const remembered::MainWindow& last)
{
    if (last.catalogRow) {
        // A code no longer in the catalog leaves the first row current.
        const data::Field* code = cdsDatos->findField(QStringLiteral("ID_DATO_NET"));
        for (int row = 0; code && row < cdsDatos->recordCount(); ++row)
            if (code->asStringAt(row) == *last.catalogRow) {
                cdsDatos->setRecNo(row + 1);
                break;
            }
    }
    if (last.currencyFilter)
        ckbFMoneda->setChecked(*last.currencyFilter);
    if (last.currency)
        eMoneda->setText(*last.currency);
}

void TfConsultaNet::rememberSettings() const
{
    remembered::MainWindow values;
    values.maximized = isMaximized();
    const bool normal = !(isMaximized() || isMinimized() || isFullScreen());
    values.geometry = normal || !normalGeometry().isValid() ? geometry() : normalGeometry();
    values.page =
        pcConsulta->currentWidget() == TabSheet1 ? remembered::Page::Consult : remembered::Page::About;
    values.catalogRow = currentCatalogRow().ID_DATO_NET;
    values.currencyFilter = ckbFMoneda->isChecked();
    values.currency = eMoneda->text();
    values.openFolder = ui::desktop().dialogFolder(FileDialog::Open);
    values.saveFolder = ui::desktop().dialogFolder(FileDialog::Save);
    remembered::writeMainWindow(values);
}

void TfConsultaNet::closeEvent(QCloseEvent* event)
{
    // Closed before its consult page was built: the page takes the remembered values first, so they
    // are written back as they were.
    completeWindow();
    rememberSettings();
    // The rates windows' class lives in a module that may not have been loaded: found by its name.
    for (QWidget* rates : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (rates->isWindow() && rates->inherits("kvo::app::TfTablaGrafico") && rates->isVisible())
            rates->close();
    QWidget::closeEvent(event);
}

} // namespace kvo::app
