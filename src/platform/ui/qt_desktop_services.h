// The desktop services on Qt Widgets: QMessageBox, QFileDialog, QDesktopServices.
#pragma once

#include "platform/ui/desktop_services.h"

namespace kvo::ui {

// Overrides DesktopServices' virtual calls for messages, yes-or-no questions, file names, opening
// a URL and the busy cursor; the class is final, and the calls that take a parent widget default
// it to null, so callers may pass none.
class QtDesktopServices final : public DesktopServices {
public:
    void showMessage(MessageKind kind, const QString& text, QWidget* parent = nullptr) override;
    bool askYesNo(const QString& text, QWidget* parent = nullptr) override;
    bool askYesNoDefaultNo(const QString& text, QWidget* parent = nullptr) override;
    std::optional<QString> openFileName(const QString& title, QWidget* parent = nullptr) override;
    std::optional<QString> saveFileName(const QString& title, QWidget* parent = nullptr) override;
    bool openUrl(const QUrl& url) override;
    void pushBusyCursor() override;
    void popBusyCursor() override;
};

} // namespace kvo::ui
