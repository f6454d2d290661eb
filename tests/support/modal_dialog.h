// Drives code that may open a modal dialog: the dialog is handed over while it runs, then closed.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kvo::test {

// Runs `open`. If it shows a modal dialog, `whileOpen` gets that dialog while it runs and the dialog is
// closed afterwards (unless `whileOpen` closed it). Returns the dialog's object name, or an empty text
// when no modal dialog came up.
inline QString runWithModal(const std::function<void()>& open,
                            const std::function<void(QWidget*)>& whileOpen = {})
{
    QString seen;
    bool fired = false;
    QTimer::singleShot(0, qApp, [&] {
        fired = true;
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = modal->objectName();
        if (whileOpen)
            whileOpen(modal);
        if (modal && modal->isVisible())
            modal->close();
    });
    open();
    // Without a dialog the timer has not run yet: let it, so it cannot meet the next dialog.
    while (!fired)
        QApplication::processEvents();
    return seen;
}

} // namespace kvo::test
