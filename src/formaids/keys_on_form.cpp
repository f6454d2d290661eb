// The keyboard aid: the form's key preview through an application event filter.
#include "formaids/keys_on_form.h"

#include "formaids/form_aid_error.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <vector>

namespace kvo::formaids {

namespace {

// The class's own name, without namespace: a control matches a kind only by its exact class.
QString bareClassName(const QObject* object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

bool classIsOneOf(const QObject* object, std::initializer_list<const char*> names)
{
    const QString name = bareClassName(object);
    for (const char* candidate : names)
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Controls in which Enter has a meaning of its own (new line, editing, choosing): the aid leaves them.
bool keepsEnter(const QWidget* control)
{
    if (classIsOneOf(control,
                     {"TMemo", "TDBMemo", "TRichEdit", "TDBRichEdit", "TDBGrid", "TClientDataSetGrid",
                      "TVirtualDBTreeExS", "TVirtualDBTreeEx", "TVirtualDataTree", "TListBox", "TSynMemo",
                      "QPlainTextEdit", "QTextEdit", "QTableView", "QListWidget"}))
        return true;
    // A cell editor open in such a grid is part of it: Enter ends the edit there.
    for (const QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return keepsEnter(p);
    return false;
}

bool isWalkableGrid(const QWidget* control)
{
    return classIsOneOf(control, {"TDBGrid", "TClientDataSetGrid", "QTableView"});
}

// focusNextPrevChild is what Tab and Shift+Tab call; it is protected, so reach it through a subclass.
struct FocusMover : QWidget {
    static bool move(QWidget* form, bool next) { return (form->*(&FocusMover::focusNextPrevChild))(next); }
};

constexpr Qt::KeyboardModifiers kShiftAltCtrl = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

} // namespace

TKeysOnForm::TKeysOnForm(QObject* owner)
    : QObject(requireForm(owner, QStringLiteral("El Owner debe ser un Form"))),
      parentForm_(qobject_cast<QWidget*>(owner))
{
    // Every key of the application passes here first; eventFilter keeps only those of our form.
    qApp->installEventFilter(this);
}

TKeysOnForm::~TKeysOnForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TKeysOnForm::setCloseOnEscape(bool value)
{
    closeOnEscape_ = value;
    if (value)
        escapeButton_ = nullptr;
}

void TKeysOnForm::setEscapeButton(QAbstractButton* button)
{
    escapeButton_ = button;
    if (button)
        closeOnEscape_ = false;
}

QWidget* TKeysOnForm::FunctionKeyButton(int n) const
{
    return n >= 1 && n <= 10 ? functionKeysButton_[static_cast<std::size_t>(n)].data() : nullptr;
}

void TKeysOnForm::setFunctionKeyButton(int n, QWidget* button)
{
    if (n < 1 || n > 10)
        return;
    functionKeysButton_[static_cast<std::size_t>(n)] = button;
    if (button)
        onFunctionKeys_[static_cast<std::size_t>(n)] = nullptr;
}

const TKeyEvent& TKeysOnForm::OnFunctionKey(int n) const
{
    static const TKeyEvent none;
    return n >= 1 && n <= 10 ? onFunctionKeys_[static_cast<std::size_t>(n)] : none;
}

void TKeysOnForm::setOnFunctionKey(int n, TKeyEvent handler)
{
    if (n < 1 || n > 10)
        return;
    const bool assigned = static_cast<bool>(handler);
    onFunctionKeys_[static_cast<std::size_t>(n)] = std::move(handler);
    if (assigned)
        functionKeysButton_[static_cast<std::size_t>(n)] = nullptr;
}

bool TKeysOnForm::isFirstDelivery(QWidget* receiver, QKeyEvent* event)
{
    // A key event that a control ignores travels on to its parent, one step at a time, and the filter
    // sees it again at each step: those repeats are not new keys. (The same event object may well carry
    // the next key, so the pointer alone does not tell.)
    const bool propagated = event == lastEvent_ && event->type() == lastType_ && lastReceiver_ &&
                            receiver == lastReceiver_->parentWidget();
    lastEvent_ = event;
    lastType_ = event->type();
    lastReceiver_ = receiver;
    if (propagated)
        return false;
    // Keys go to the focused control, or to the form itself; a control that forwards a key to one of its
    // parts does not make it a second key.
    QWidget* form = parentForm_->window();
    return receiver == form || receiver == form->focusWidget();
}

bool TKeysOnForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || !parentForm_ || receiver->window() != parentForm_->window())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (!isFirstDelivery(receiver, keyEvent))
        return false;

    QPointer<TKeysOnForm> self(this);
    QWidget* form = parentForm_;
    if (event->type() == QEvent::KeyPress) {
        if (keyEvent->key() != Qt::Key_Return && keyEvent->key() != Qt::Key_Enter)
            return false;
        QChar key(13);
        ParentFormKeyPress(form, key, keyEvent->modifiers());
        return self && key.isNull();
    }
    // Holding a key down repeats releases too; only the real one counts.
    if (keyEvent->isAutoRepeat())
        return false;
    int key = keyEvent->key();
    ParentFormKeyUp(form, key, keyEvent->modifiers());
    return key == 0;
}

void TKeysOnForm::ParentFormKeyPress(QObject* /*sender*/, QChar& key, Qt::KeyboardModifiers shift)
{
    if (key != QChar(13) || !parentForm_)
        return;
    QPointer<TKeysOnForm> self(this);
    const bool shiftDown = shift.testFlag(Qt::ShiftModifier);
    if (enterAsTab_) {
        QWidget* active = parentForm_->window()->focusWidget();
        if (active && !keepsEnter(active))
            moveFocus(!shiftDown);
    }
    if (self && enterAsTabInDBGrid_) {
        try {
            walkGrid(shiftDown);
        } catch (...) {
            // A grid that refuses the move simply stays where it is.
        }
    }
}

void TKeysOnForm::walkGrid(bool backwards)
{
    if (!parentForm_)
        return;
    QWidget* active = parentForm_->window()->focusWidget(); // where Enter as Tab may just have moved
    auto* grid = qobject_cast<QTableView*>(active);
    if (!grid || !isWalkableGrid(grid) || grid->objectName() == QLatin1String("dbgInformes"))
        return;
    QAbstractItemModel* model = grid->model();
    if (!model || model->rowCount() == 0)
        return;

    // The columns the grid shows, in the order it shows them.
    std::vector<int> shown;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !grid->isColumnHidden(logical) && logical < model->columnCount())
            shown.push_back(logical);
    }
    if (shown.empty())
        return;
    const int fieldCount = static_cast<int>(shown.size());

    const QModelIndex current = grid->currentIndex();
    int row = current.isValid() ? current.row() : 0;
    int selected = 0;
    for (int i = 0; i < fieldCount; ++i)
        if (current.isValid() && shown[static_cast<std::size_t>(i)] == current.column())
            selected = i;

    if (backwards) {
        if (selected <= 0) {
            row = std::max(row - 1, 0); // the first record stays
            selected = fieldCount - 1;
        } else {
            --selected;
        }
    } else if (selected < fieldCount - 1) {
        ++selected;
    } else {
        row = std::min(row + 1, model->rowCount() - 1); // the last record stays
        selected = 0;
    }
    grid->setCurrentIndex(model->index(row, shown[static_cast<std::size_t>(selected)]));
}

void TKeysOnForm::ParentFormKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    if (!parentForm_)
        return;
    QPointer<TKeysOnForm> self(this);
    if (key == Qt::Key_Escape) {
        if (closeOnEscape_) {
            // The form's close processing may refuse; closing may also delete the form and us with it.
            parentForm_->close();
            if (!self)
                return;
        }
        if (escapeButton_)
            runClickHandler(escapeButton_);
        if (!self)
            return;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        ExecuteFunctionKey(key - Qt::Key_F1 + 1, sender, key, shift);
        if (!self)
            return;
    }
    const Qt::KeyboardModifiers held = shift & kShiftAltCtrl;
    if (priorControlOnAltLeft_ && key == Qt::Key_Left && held == Qt::AltModifier)
        moveFocus(false);
    else if (nextControlOnAltRight_ && key == Qt::Key_Right && held == Qt::AltModifier)
        moveFocus(true);
}

void TKeysOnForm::ExecuteFunctionKey(int n, QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    if (n < 1 || n > 10 || (shift & kShiftAltCtrl))
        return;
    QPointer<TKeysOnForm> self(this);
    if (TKeyEvent handler = onFunctionKeys_[static_cast<std::size_t>(n)]) {
        handler(sender, key, shift);
        if (!self)
            return;
    }
    QWidget* button = functionKeysButton_[static_cast<std::size_t>(n)];
    if (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
        runClickHandler(static_cast<QAbstractButton*>(button));
}

void TKeysOnForm::runClickHandler(QAbstractButton* button)
{
    // Only what is connected to the click runs: the button is not pressed, so a disabled or hidden button
    // still answers its key, as the key is the form's, not the button's.
    emit button->clicked(button->isChecked());
}

void TKeysOnForm::moveFocus(bool next)
{
    if (parentForm_)
        FocusMover::move(parentForm_->window(), next);
}

} // namespace kvo::formaids
