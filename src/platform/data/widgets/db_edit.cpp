#include "platform/data/widgets/db_edit.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

namespace kvo::data {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), binding_(new FieldBinding(this))
{
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::textWasEdited);
    connect(binding_, &FieldBinding::rebound, this, [this] { dataChanged(nullptr); });
    connect(binding_, &FieldBinding::dataChanged, this, &DBEdit::dataChanged);
    connect(binding_, &FieldBinding::stateChanged, this, &DBEdit::updateReadOnly);
}

void DBEdit::setCharCase(CharCase charCase)
{
    charCase_ = charCase;
    setValidator(nullptr);
    delete validator_;
    validator_ = nullptr;
    if (charCase != CharCase::Normal) {
        validator_ = new CharCaseValidator(charCase, this);
        setValidator(validator_);
    }
    dataChanged(nullptr);
}

bool DBEdit::canModify() const
{
    const Field* f = field();
    if (!f || f->readOnly() || f->isLookup() || f->isCalculated())
        return false;
    return binding_->recordCanChange();
}

void DBEdit::dataChanged(Field* changed)
{
    Field* f = field();
    updateReadOnly();
    if (writing_ || (changed && changed != f))
        return;
    QString text;
    if (f && f->dataSet()->active() && (!f->dataSet()->isEmpty() || f->dataSet()->state() == dsInsert))
        text = applyCharCase(f->asString(), charCase_);
    if (text != this->text()) {
        setText(text);
        setCursorPosition(0);
    }
}

void DBEdit::updateReadOnly()
{
    setReadOnly(!canModify());
}

void DBEdit::textWasEdited(const QString& text)
{
    Field* f = field();
    if (!f || !canModify())
        return;
    try {
        const QScopedValueRollback<bool> guard(writing_, true);
        // Puts a browsing dataset into edit state (automatic edit). A refusal (a text too long for the
        // field, a dataset that cannot change) raises the dataset's error for the program's general
        // handler to show; the edit first goes back to the field's value, so it never shows a text
        // that is not in the record.
        if (dataSource()->edit())
            f->setAsString(text);
    } catch (...) {
        dataChanged(nullptr);
        throw;
    }
    dataChanged(nullptr);
}

void DBEdit::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyUp(event->key(), event->modifiers());
}

} // namespace kvo::data
