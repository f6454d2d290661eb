// The link between a dataset and the controls that show it: notifications and the automatic-edit flag.
#pragma once

#include "platform/data/dataset.h"

#include <QObject>
#include <QPointer>

namespace kvo::data {

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataSet() const { return dataset_; }
    void setDataSet(Dataset* dataset); // sends dataChanged(nullptr)

    // When on (the default), a control that starts changing a value puts the dataset into edit state.
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool v) { autoEdit_ = v; }

    DataSetState state() const; // dsInactive without an open dataset
    // For controls about to change a value: true when the dataset is (or, with autoEdit, was just
    // put) in edit or insert state. Raises the dataset's error when it refuses (read-only).
    bool edit();

signals:
    // The current record's data changed: `field` is the field whose value changed, or nullptr when the
    // whole record may differ (open, scroll, refresh, posted or cancelled changes, controls enabled).
    void dataChanged(kvo::data::Field* field);
    void stateChanged();

private:
    QPointer<Dataset> dataset_;
    bool autoEdit_ = true;
    QList<QMetaObject::Connection> connections_;
};

} // namespace kvo::data
