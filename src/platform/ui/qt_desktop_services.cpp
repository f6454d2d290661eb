/*
 * Implements the desktop services on Qt Widgets: message boxes captioned with the application
 * title, file dialogs that start in the folder last chosen for their kind, the desktop's opener
 * for addresses and files, and the application-wide override cursor. A box or dialog given no
 * parent attaches to the active window.
 */
#include "platform/ui/qt_desktop_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace kvo::ui {

namespace {

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Plain: return QMessageBox::NoIcon;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    // Reached only if kind holds a value outside the enumerators, so the function returns on every
    // path.
    return QMessageBox::NoIcon;
}

QWidget* ownerOr(QWidget* parent)
{
    // With no parent and no active window, the dialog is given null and has no owner.
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

void QtDesktopServices::showMessage(MessageKind kind, const QString& text, QWidget* parent)
{
    QMessageBox box(iconFor(kind), applicationTitle(), text, QMessageBox::Ok, ownerOr(parent));
    box.exec();
}

bool QtDesktopServices::askYesNo(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    ownerOr(parent));
    return box.exec() == QMessageBox::Yes;
}

bool QtDesktopServices::askYesNoDefaultNo(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    ownerOr(parent));
    // Enter picks No and Escape also answers No, so only choosing Yes itself accepts.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDesktopServices::openFileName(const QString& title, QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(ownerOr(parent), title, dialogFolder(FileDialog::Open));
    // Qt returns an empty path on cancel. It is reported as nothing and leaves the remembered
    // folder unchanged.
    if (path.isEmpty())
        return std::nullopt;
    chosen(FileDialog::Open, path);
    return path;
}

std::optional<QString> QtDesktopServices::saveFileName(const QString& title, QWidget* parent)
{
    // QFileDialog asks before overwriting by default; "No" returns to the dialog.
    const QString path = QFileDialog::getSaveFileName(ownerOr(parent), title, dialogFolder(FileDialog::Save));
    if (path.isEmpty())
        return std::nullopt;
    chosen(FileDialog::Save, path);
    return path;
}

bool QtDesktopServices::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void QtDesktopServices::pushBusyCursor()
{
    // Qt stacks override cursors, so each push needs one popBusyCursor; BusyCursor pairs them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtDesktopServices::popBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace kvo::ui
