/*
 * Binds a DataSource to one dataset at a time and relays that dataset's dataChange and
 * stateChanged signals as its own, so controls follow whichever dataset is set. setDataSet drops
 * every old connection before it makes new ones, and each bind, unbind or destruction of the
 * dataset ends with stateChanged and dataChanged(nullptr).
 */
#include "platform/data/data_source.h"

namespace kvo::data {

DataSource::DataSource(QObject* parent) : QObject(parent)
{
}

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent)
{
    setDataSet(dataset);
}

void DataSource::setDataSet(Dataset* dataset)
{
    if (dataset_ == dataset)
        return;
    // Without this a rebound source would still relay signals from the dataset it held before.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataset_ = dataset;
    if (dataset_) {
        connections_ << connect(dataset_, &Dataset::dataChange, this, &DataSource::dataChanged);
        connections_ << connect(dataset_, &Dataset::stateChanged, this, &DataSource::stateChanged);
        connections_ << connect(dataset_, &QObject::destroyed, this, [this] {
            emit stateChanged();
            emit dataChanged(nullptr);
        });
    }
    emit stateChanged();
    emit dataChanged(nullptr);
}

DataSetState DataSource::state() const
{
    return dataset_ ? dataset_->state() : dsInactive;
}

bool DataSource::edit()
{
    if (!dataset_ || !dataset_->active())
        return false;
    const DataSetState s = dataset_->state();
    if (s == dsEdit || s == dsInsert)
        return true;
    // Browse state with autoEdit off: the caller is told not to change the value. With it on, an
    // exception from dataset_->edit() passes out to the caller.
    if (!autoEdit_)
        return false;
    dataset_->edit();
    return true;
}

} // namespace kvo::data
