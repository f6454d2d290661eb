// A recording stand-in for the desktop services: tests script the answers and read what was shown.
#pragma once

#include "platform/ui/desktop_services.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace kvo::test {

struct ShownMessage {
    ui::MessageKind kind;
    QString text;
};

class FakeDesktopServices final : public ui::DesktopServices {
public:
    FakeDesktopServices() : scope_(*this) {}

    void showMessage(ui::MessageKind kind, const QString& text, QWidget* parent = nullptr) override;
    bool askYesNo(const QString& text, QWidget* parent = nullptr) override;
    bool askYesNoDefaultNo(const QString& text, QWidget* parent = nullptr) override;
    std::optional<QString> openFileName(const QString& title, QWidget* parent = nullptr) override;
    std::optional<QString> saveFileName(const QString& title, QWidget* parent = nullptr,
                                        const ui::SaveSuggestion& suggestion = {}) override;
    bool openUrl(const QUrl& url) override;
    void pushBusyCursor() override;
    void popBusyCursor() override;

    // Scripted answers, taken in order; an empty queue means "cancel" / "No".
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<bool> yesNoAnswers;
    bool shellFails = false;

    // What happened.
    std::vector<ShownMessage> messages;
    QStringList questions;
    // Of those, the ones asked with No as the default answer.
    QStringList questionsDefaultNo;
    QStringList openDialogTitles;
    QStringList saveDialogTitles;
    std::vector<ui::SaveSuggestion> saveSuggestions; // what each save dialog proposed
    // The folder each dialog started in (dialogFolder() when it was asked).
    QStringList openDialogFolders;
    QStringList saveDialogFolders;
    std::vector<QUrl> openedUrls;
    int busyDepth = 0;
    int maxBusyDepth = 0;
    // Called while a message box would be shown (for checking state at that moment).
    std::function<void(const ShownMessage&)> onMessage;

    QStringList messageTexts() const;
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
    void clear();

private:
    ui::ScopedDesktopServices scope_;
};

} // namespace kvo::test
