// A lookup selector bound to a lookup field: shows the looked-up text and lists the lookup table.
#pragma once

#include "platform/data/data_source.h"
#include "platform/data/widgets/field_binding.h"

#include <QComboBox>
#include <QPointer>

class QStandardItemModel;
class QTableView;

namespace kvo::data {

// Closed, it shows the lookup field's text for the current record (empty when the key is not in the
// lookup table). Opened, it lists every record of the lookup table in the columns of its list fields
// ("CODE;DESCRIPTION"), dropDownRows() rows without scrolling. Choosing an entry writes its key into
// the record's key field when the data source lets the record change; otherwise the selector goes
// back to the record's value, so nothing changes.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    DataSource* dataSource() const { return binding_->dataSource(); }
    void setDataSource(DataSource* source) { binding_->setDataSource(source); }
    // The lookup field of the data source's dataset.
    const QString& dataField() const { return binding_->dataField(); }
    void setDataField(const QString& name) { binding_->setDataField(name); }
    // Fields of the lookup table shown in the list, separated by ";" (by default its key and result).
    const QString& listFields() const { return listFields_; }
    void setListFields(const QString& fields);
    int dropDownRows() const { return maxVisibleItems(); }
    void setDropDownRows(int rows) { setMaxVisibleItems(rows); }

    // The lookup field shown, or nullptr when it is missing or is no lookup field.
    Field* field() const;
    // The list shown when the selector opens (made on first use).
    QTableView* listView();
    // Whether choosing an entry would change the record now.
    bool canModify() const;
    // Whether no entry could ever be written: the field, its key fields or the dataset are read-only.
    // The selector then keeps its list closed and looks read-only, while it still shows its text and
    // hint and takes the focus as before.
    bool isReadOnly() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void refillList();
    void showCurrent();
    void chosen(int row);

    FieldBinding* binding_;
    QString listFields_;
    QStandardItemModel* items_;
    QTableView* list_ = nullptr;
    QList<QMetaObject::Connection> lookupConnections_;
    QPointer<Dataset> lookupDataset_;
    bool updating_ = false;
};

} // namespace kvo::data
