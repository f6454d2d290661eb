// What the program asks of the desktop: message boxes, file dialogs, the shell, the busy cursor.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace kvo::ui {

enum class MessageKind { Plain, Information, Warning, Error };

// What a save dialog proposes: a file name (empty: none), the filter of the files it lists (empty:
// all files) and the extension added to a name typed without one (empty: none).
struct SaveSuggestion {
    QString fileName;
    QString filter;
    QString defaultSuffix;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // A modal box with one OK button, captioned with the application title.
    virtual void showMessage(MessageKind kind, const QString& text, QWidget* parent = nullptr) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text, QWidget* parent = nullptr) = 0;
    // The same question with No as the default button, so that Enter declines: for a choice the user
    // makes on purpose. Services without buttons of their own may take it as any question.
    virtual bool askYesNoDefaultNo(const QString& text, QWidget* parent = nullptr)
    {
        return askYesNo(text, parent);
    }
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> openFileName(const QString& title, QWidget* parent = nullptr) = 0;
    // Asks before overwriting an existing file; declining keeps the dialog open.
    virtual std::optional<QString> saveFileName(const QString& title, QWidget* parent = nullptr,
                                                const SaveSuggestion& suggestion = {}) = 0;
    // Opens an address or file with the user's default program; false when the desktop refuses.
    virtual bool openUrl(const QUrl& url) = 0;
    // Hourglass for the whole application; calls nest.
    virtual void pushBusyCursor() = 0;
    virtual void popBusyCursor() = 0;

    void message(const QString& text, QWidget* parent = nullptr)
    {
        showMessage(MessageKind::Plain, text, parent);
    }
    void information(const QString& text, QWidget* parent = nullptr)
    {
        showMessage(MessageKind::Information, text, parent);
    }
    void warning(const QString& text, QWidget* parent = nullptr)
    {
        showMessage(MessageKind::Warning, text, parent);
    }
    void error(const QString& text, QWidget* parent = nullptr)
    {
        showMessage(MessageKind::Error, text, parent);
    }

    // The folder each kind of file dialog starts in: that of the file last chosen in it (empty until
    // then: the dialog's own choice). Implementations start their dialogs there and report the choice
    // with chosen().
    enum class FileDialog { Open, Save };
    QString dialogFolder(FileDialog dialog) const { return folders_[static_cast<int>(dialog)]; }
    void setDialogFolder(FileDialog dialog, const QString& folder)
    {
        folders_[static_cast<int>(dialog)] = folder;
    }

protected:
    void chosen(FileDialog dialog, const QString& path);

private:
    QString folders_[2];
};

// The services in use. The Qt implementation unless a test installed another one.
DesktopServices& desktop();

// Installs other services for as long as it lives (tests use a recording fake).
class ScopedDesktopServices {
public:
    explicit ScopedDesktopServices(DesktopServices& services);
    ~ScopedDesktopServices();
    ScopedDesktopServices(const ScopedDesktopServices&) = delete;
    ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

private:
    DesktopServices* previous_;
};

// The hourglass for one scope, restored on every way out.
class BusyCursor {
public:
    BusyCursor() { desktop().pushBusyCursor(); }
    ~BusyCursor() { desktop().popBusyCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The caption of every message box.
QString applicationTitle();

} // namespace kvo::ui
