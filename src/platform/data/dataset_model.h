// A Qt table model over a dataset: one row per presented record (current order and filter), one
// column per field; the current record is the current row both ways.
#pragma once

#include "platform/data/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kvo::data {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles beyond Qt's: FieldRole gives the column's Field* (as quintptr), NullRole whether it is null,
    // TextRole the value as text (what an edit shows and takes back).
    enum Roles { FieldRole = Qt::UserRole + 1, NullRole, TextRole };

    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataSet() const { return dataset_; }
    Field* fieldAt(int column) const;
    int columnOfField(const Field* field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: display text; EditRole: the value (invalid for null); TextAlignmentRole: the
    // field's alignment.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal: the display label; vertical: the 1-based row number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves to the row, edits (if browsing) and assigns the value as text (strings) or variant. A
    // refusal returns false and emits editFailed with the dataset's message; nothing is thrown.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int currentRow() const; // -1 when the dataset is closed or empty
    // Makes the record of `row` current (posting a modified record first). Raises DatabaseError when
    // the record being left cannot be posted; the cursor then stays.
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);
    void editFailed(const QString& message);

private:
    void connectDataset();
    QPointer<Dataset> dataset_;
    int rows_ = 0;
    int columns_ = 0;
    int lastCurrentRow_ = -1;
};

} // namespace kvo::data
