/*
 * Holds a data source and a field name, and on each change of either drops its old signal
 * connections, makes new ones to the current source and emits rebound so the widget reads
 * everything again. field() looks the field up by name on every call, through the source's present
 * dataset. recordCanChange() builds on field() and the dataset's state to say whether an edit may
 * begin now.
 */
#include "platform/data/widgets/field_binding.h"

namespace kvo::data {

FieldBinding::FieldBinding(QObject* parent) : QObject(parent)
{
}

void FieldBinding::setDataSource(DataSource* source)
{
    dataSource_ = source;
    rebind();
}

void FieldBinding::setDataField(const QString& name)
{
    fieldName_ = name;
    rebind();
}

Field* FieldBinding::field() const
{
    if (!dataSource_ || !dataSource_->dataSet() || fieldName_.isEmpty())
        return nullptr;
    return dataSource_->dataSet()->findField(fieldName_);
}

bool FieldBinding::recordCanChange() const
{
    const Field* f = field();
    if (!f)
        return false;
    const Dataset* ds = f->dataSet();
    if (!ds->active() || ds->readOnly())
        return false;
    const DataSetState state = ds->state();
    if (state == dsEdit || state == dsInsert)
        return true;
    // In browse state a change is allowed only with autoEdit on and at least one record present,
    // since an empty dataset has no current record to edit.
    return state == dsBrowse && dataSource_->autoEdit() && !ds->isEmpty();
}

void FieldBinding::rebind()
{
    // Old connections go first, so that a previous source's notifications stop and a repeated call
    // never doubles them.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    if (dataSource_) {
        connections_ << connect(dataSource_, &DataSource::dataChanged, this, &FieldBinding::dataChanged);
        connections_ << connect(dataSource_, &DataSource::stateChanged, this, &FieldBinding::stateChanged);
        // The widget rereads once its source is destroyed; the QPointer member then no longer
        // yields the deleted source.
        connections_ << connect(dataSource_, &QObject::destroyed, this, &FieldBinding::rebound);
    }
    emit rebound();
}

} // namespace kvo::data
