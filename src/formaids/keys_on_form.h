// The keyboard aid of a form: Enter as Tab, Enter through a grid, Escape, F1 to F10, Alt+arrows.
#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QKeyEvent;

namespace kvo::formaids {

// A function key's event: Sender (the form), the Qt key code (the handler may set it to 0 to keep the
// key from the focused control) and the held modifiers.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// A component owned by a form that sees the form's keys before the focused control does (an
// application-wide event filter restricted to the form's window), moves the focus as Tab does and
// dispatches Escape and the function keys.
//
// Controls that keep Enter for themselves, by exact class (the class's own Q_OBJECT name, compared
// without case and without namespace; a subclass with a name of its own moves on): QPlainTextEdit
// (memos), QTextEdit (rich edits), QTableView, TDBGrid and TClientDataSetGrid (grids, with any cell
// editor open in them), QListWidget (list boxes), and classes named TMemo, TDBMemo, TRichEdit,
// TDBRichEdit, TListBox, TSynMemo, TVirtualDBTreeEx, TVirtualDBTreeExS or TVirtualDataTree. Grids that
// Enter walks: QTableView, TDBGrid and TClientDataSetGrid, by exact class.
class TKeysOnForm : public QObject {
    Q_OBJECT
public:
    // `owner` must be a form (a top-level widget); otherwise throws FormAidError("El Owner debe ser un
    // Form").
    explicit TKeysOnForm(QObject* owner);
    ~TKeysOnForm() override;

    QWidget* ParentForm() const { return parentForm_; }
    void setParentForm(QWidget* form) { parentForm_ = form; }

    bool CloseOnEscape() const { return closeOnEscape_; }
    void setCloseOnEscape(bool value);
    QAbstractButton* EscapeButton() const { return escapeButton_; }
    void setEscapeButton(QAbstractButton* button);
    bool EnterAsTab() const { return enterAsTab_; }
    void setEnterAsTab(bool value) { enterAsTab_ = value; }
    bool EnterAsTabInDBGrid() const { return enterAsTabInDBGrid_; }
    void setEnterAsTabInDBGrid(bool value) { enterAsTabInDBGrid_ = value; }
    bool PriorControlOnALTLeft() const { return priorControlOnAltLeft_; }
    void setPriorControlOnALTLeft(bool value) { priorControlOnAltLeft_ = value; }
    bool NextControlOnALTRight() const { return nextControlOnAltRight_; }
    void setNextControlOnALTRight(bool value) { nextControlOnAltRight_ = value; }

    // F1Button ... F10Button and OnF1 ... OnF10 by number (1 to 10; other numbers are ignored).
    // Setting one clears the other of the same number, so each key has a button or an event.
    QWidget* FunctionKeyButton(int n) const;
    void setFunctionKeyButton(int n, QWidget* button);
    const TKeyEvent& OnFunctionKey(int n) const;
    void setOnFunctionKey(int n, TKeyEvent handler);

    // The form's key handlers, also callable directly. `shift` is the modifier state of the key event.
    void ParentFormKeyPress(QObject* sender, QChar& key, Qt::KeyboardModifiers shift);
    void ParentFormKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void ExecuteFunctionKey(int n, QObject* sender, int& key, Qt::KeyboardModifiers shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the focus like Tab (next) or Shift+Tab (previous) on the form.
    void moveFocus(bool next);
    void walkGrid(bool backwards);
    void runClickHandler(QAbstractButton* button);
    bool isFirstDelivery(QWidget* receiver, QKeyEvent* event);

    QPointer<QWidget> parentForm_;
    bool closeOnEscape_ = false;
    QPointer<QAbstractButton> escapeButton_;
    bool enterAsTab_ = false;
    bool enterAsTabInDBGrid_ = false;
    std::array<QPointer<QWidget>, 11> functionKeysButton_{}; // 1 to 10 used
    std::array<TKeyEvent, 11> onFunctionKeys_{};             // 1 to 10 used
    bool priorControlOnAltLeft_ = false;
    bool nextControlOnAltRight_ = false;

    // The last key event seen, to tell a key from its trip up the parent chain.
    QEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    QPointer<QWidget> lastReceiver_;
};

} // namespace kvo::formaids
