/*
 * Implements the scripted desktop services. Each call appends what it was asked to a public log,
 * and answers come from the front of per-kind queues, where an empty queue means cancel or No. The
 * busy cursor is counted together with its deepest nesting. clear() empties the logs but keeps the
 * scripted queues and the current busy depth.
 */
#include "fake_desktop_services.h"

namespace kvo::test {

void FakeDesktopServices::showMessage(ui::MessageKind kind, const QString& text, QWidget*)
{
    messages.push_back({kind, text});
    // The callback runs after the message is recorded, so it can find it in messages.
    if (onMessage)
        onMessage(messages.back());
}

bool FakeDesktopServices::askYesNo(const QString& text, QWidget*)
{
    questions << text;
    // With nothing scripted, every question is answered No.
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

bool FakeDesktopServices::askYesNoDefaultNo(const QString& text, QWidget* parent)
{
    // The question goes into both logs, and the answer comes from the same queue askYesNo uses.
    questionsDefaultNo << text;
    return askYesNo(text, parent);
}

std::optional<QString> FakeDesktopServices::openFileName(const QString& title, QWidget*)
{
    openDialogTitles << title;
    // The folder is recorded before the answer is taken, so it is the one the dialog would start
    // in.
    openDialogFolders << dialogFolder(FileDialog::Open);
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    // A queued std::nullopt stands for a cancel: it is used up and returned without calling
    // chosen.
    if (answer)
        chosen(FileDialog::Open, *answer);
    return answer;
}

std::optional<QString> FakeDesktopServices::saveFileName(const QString& title, QWidget*,
                                                         const ui::SaveSuggestion& suggestion)
{
    saveDialogTitles << title;
    saveSuggestions.push_back(suggestion);
    saveDialogFolders << dialogFolder(FileDialog::Save);
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    if (answer)
        chosen(FileDialog::Save, *answer);
    return answer;
}

bool FakeDesktopServices::openUrl(const QUrl& url)
{
    // The URL is recorded even when shellFails makes the call report failure.
    openedUrls.push_back(url);
    return !shellFails;
}

void FakeDesktopServices::pushBusyCursor()
{
    ++busyDepth;
    maxBusyDepth = std::max(maxBusyDepth, busyDepth);
}

void FakeDesktopServices::popBusyCursor()
{
    // The count has no floor, so an unbalanced pop shows up as a negative busyDepth.
    --busyDepth;
}

QStringList FakeDesktopServices::messageTexts() const
{
    QStringList texts;
    for (const auto& m : messages)
        texts << m.text;
    return texts;
}

void FakeDesktopServices::clear()
{
    messages.clear();
    questions.clear();
    questionsDefaultNo.clear();
    openDialogTitles.clear();
    saveDialogTitles.clear();
    saveSuggestions.clear();
    openDialogFolders.clear();
    saveDialogFolders.clear();
    openedUrls.clear();
    // The peak restarts from the current depth rather than zero, so cursors still pushed during
    // clear() remain counted.
    maxBusyDepth = busyDepth;
}

} // namespace kvo::test
