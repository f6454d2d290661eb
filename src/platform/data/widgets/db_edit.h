// A line edit bound to one field of a data source's current record.
#pragma once

#include "platform/data/data_source.h"
#include "platform/data/widgets/char_case.h"
#include "platform/data/widgets/field_binding.h"

#include <QLineEdit>

namespace kvo::data {

// Shows the field's text of the current record at once whenever the record or the value changes.
// Typing changes the field only when the data source lets it: the dataset is being edited, or it is
// browsing with automatic edit on (typing then puts it into edit state). Otherwise the edit is
// read-only: the caret moves and text can be selected and copied, but nothing changes.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    DataSource* dataSource() const { return binding_->dataSource(); }
    void setDataSource(DataSource* source) { binding_->setDataSource(source); }
    const QString& dataField() const { return binding_->dataField(); }
    void setDataField(const QString& name) { binding_->setDataField(name); }
    // The field shown, or nullptr when the data source, its dataset or the field is missing.
    Field* field() const { return binding_->field(); }

    CharCase charCase() const { return charCase_; }
    void setCharCase(CharCase charCase);

    // Whether typing would change the field now.
    bool canModify() const;

signals:
    // A key was released on the edit (not sent for auto-repeat).
    void keyUp(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void dataChanged(Field* changed);
    void updateReadOnly();
    void textWasEdited(const QString& text);

    FieldBinding* binding_;
    CharCase charCase_ = CharCase::Normal;
    CharCaseValidator* validator_ = nullptr;
    bool writing_ = false;
};

} // namespace kvo::data
