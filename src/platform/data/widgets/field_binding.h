// Ties a data-aware widget to one field of a data source's current record, so the widget itself carries
// no binding code: which data source and field, and the notifications to follow.
#pragma once

#include "platform/data/data_source.h"

#include <QObject>
#include <QPointer>

namespace kvo::data {

class FieldBinding : public QObject {
    Q_OBJECT
public:
    explicit FieldBinding(QObject* parent = nullptr);

    DataSource* dataSource() const { return dataSource_; }
    void setDataSource(DataSource* source);
    const QString& dataField() const { return fieldName_; }
    void setDataField(const QString& name);
    // The field named, or nullptr when the data source, its dataset or the field is missing.
    Field* field() const;
    // Whether the current record may change now: its dataset is open and writable, and it is being
    // edited or inserted, or it is browsing a record with automatic edit on (a change then starts the
    // edit).
    bool recordCanChange() const;

signals:
    // Another data source or field, or the data source went away: everything shown is to be read again.
    void rebound();
    // The data source's notifications, passed on.
    void dataChanged(kvo::data::Field* field);
    void stateChanged();

private:
    void rebind();

    QPointer<DataSource> dataSource_;
    QString fieldName_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace kvo::data
