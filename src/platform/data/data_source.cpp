#include "platform/data/data_source.h"

namespace kvo::data {

DataSource::DataSource(QObject* parent) : QObject(parent)
{
}

DataSource::DataSource(Dataset* dataSet, QObject* parent) : QObject(parent)
{
    setDataSet(dataSet);
}

void DataSource::setDataSet(Dataset* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    if (dataSet_) {
        connections_ << connect(dataSet_, &Dataset::dataChange, this, &DataSource::dataChanged);
        connections_ << connect(dataSet_, &Dataset::stateChanged, this, &DataSource::stateChanged);
        connections_ << connect(dataSet_, &QObject::destroyed, this, [this] {
            emit stateChanged();
            emit dataChanged(nullptr);
        });
    }
    emit stateChanged();
    emit dataChanged(nullptr);
}

DataSetState DataSource::state() const
{
    return dataSet_ ? dataSet_->state() : dsInactive;
}

bool DataSource::edit()
{
    if (!dataSet_ || !dataSet_->active())
        return false;
    const DataSetState s = dataSet_->state();
    if (s == dsEdit || s == dsInsert)
        return true;
    if (!autoEdit_)
        return false;
    dataSet_->edit();
    return true;
}

} // namespace kvo::data
