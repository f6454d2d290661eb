/*
 * Adapts a dataset to Qt's item-model interface: each dataset signal is relayed as the matching
 * begin/end call or change signal of the model, and rows and columns are read straight from the
 * dataset's view and fields. The current row is kept in step both ways. currentRowChanged is
 * emitted only when the row differs from lastCurrentRow_, and setCurrentRow moves the dataset by
 * bookmark. Edits go through setData, which turns dataset errors into editFailed instead of
 * exceptions.
 */
#include "platform/data/dataset_model.h"

#include "platform/data/dataset_p.h"

namespace kvo::data {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), dataset_(dataset)
{
    connectDataset();
    // This seeds the last reported row, so the first scroll is reported only if the row actually
    // moved.
    lastCurrentRow_ = currentRow();
}

// One connection per dataset signal, each turned into the model's own: a long list but one flat
// mapping, read best in one place.
void DatasetModel::connectDataset()
{
    Dataset* ds = dataset_;
    if (!ds)
        return;
    // Every begin signal must be paired with its end signal, since Qt requires
    // beginResetModel/endResetModel and the other pairs to balance.
    connect(ds, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    // A dataset that goes away takes its rows with it: views must hear of it, not find them missing.
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
        lastCurrentRow_ = -1;
        emit currentRowChanged(-1);
    });
    connect(ds, &Dataset::resetDone, this, [this] {
        endResetModel();
        const int row = currentRow();
        lastCurrentRow_ = row;
        emit currentRowChanged(row);
    });
    connect(ds, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    // After rows come or go a view may have moved its current row on its own: say where the record is
    // even when its row number did not change.
    connect(ds, &Dataset::rowInserted, this, [this](int) {
        endInsertRows();
        // currentRow() never returns -2, so the next scroll always emits currentRowChanged, even
        // when the current row number stayed the same.
        lastCurrentRow_ = -2;
    });
    connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &Dataset::rowRemoved, this, [this](int) {
        endRemoveRows();
        lastCurrentRow_ = -2;
    });
    connect(ds, &Dataset::rowAboutToBeMoved, this,
            [this](int from, int to) { beginMoveRows({}, from, from, {}, to); });
    connect(ds, &Dataset::rowMoved, this, [this](int, int) {
        endMoveRows();
        lastCurrentRow_ = -2;
    });
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        const int rows = rowCount(), cols = columnCount();
        if (rows == 0 || cols == 0)
            return;
        // A negative row means every row changed, so the whole table is announced in one range.
        if (row < 0)
            emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
        else if (row < rows)
            emit dataChanged(index(row, 0), index(row, cols - 1));
    });
    connect(ds, &Dataset::scrolled, this, [this] {
        const int row = currentRow();
        if (row != lastCurrentRow_) {
            lastCurrentRow_ = row;
            emit currentRowChanged(row);
        }
    });
    connect(ds, &Dataset::fieldPropertiesChanged, this, [this](Field* f) {
        // A field of another dataset gives -1 and is ignored.
        const int col = columnOfField(f);
        if (col < 0)
            return;
        emit headerDataChanged(Qt::Horizontal, col, col);
        if (rowCount() > 0)
            emit dataChanged(index(0, col), index(rowCount() - 1, col));
    });
}

Field* DatasetModel::fieldAt(int column) const
{
    if (!dataset_ || column < 0 || column >= dataset_->fieldCount())
        return nullptr;
    return dataset_->field(column);
}

int DatasetModel::columnOfField(const Field* field) const
{
    if (!dataset_ || !field || field->dataSet() != dataset_)
        return -1;
    return field->index();
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A closed dataset, or any parent index (the model is flat), reports no rows. This makes every
    // index check below fail for a closed dataset.
    if (parent.isValid() || !dataset_ || !dataset_->active())
        return 0;
    return int(dataset_->d()->view.size());
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !dataset_ || !dataset_->active())
        return 0;
    return dataset_->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    // The row and column are checked against the live counts, so indexes left over from before a
    // change return an invalid value.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Field* f = dataset_->field(index.column());
    const int row = index.row();
    try {
        switch (role) {
        case Qt::DisplayRole: return f->displayTextAt(row);
        case Qt::EditRole: {
            // Text and lookup fields are edited as strings, and every other field as its typed
            // variant.
            if (isTextType(f->dataType()) || f->fieldKind() == fkLookup)
                return f->asStringAt(row);
            return f->asVariantAt(row);
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(f->alignment());
        case FieldRole: return QVariant::fromValue(quintptr(f));
        case NullRole: return f->isNullAt(row);
        case TextRole: return f->asStringAt(row);
        default: return {};
        }
    } catch (const DatabaseError&) {
        return {}; // a value that cannot be shown (a bad lookup, say) shows empty
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        return dataset_->field(section)->displayLabel();
    }
    if (section < 0 || section >= rowCount())
        return {};
    // Rows are numbered from 1 here, so section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Field* f = dataset_->field(index.column());
    // Only data and lookup fields that are not blobs can be edited, and only in a dataset and
    // field that are not read-only.
    if (!dataset_->readOnly() && !f->readOnly() && (f->fieldKind() == fkData || f->fieldKind() == fkLookup) &&
        !f->isBlob())
        result |= Qt::ItemIsEditable;
    return result;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    try {
        Field* f = dataset_->field(index.column());
        // The target record is made current first, since field writes go to the current record.
        setCurrentRow(index.row());
        if (dataset_->state() == dsBrowse)
            dataset_->edit();
        // Strings go through the field's text conversion, the same path a typed-in edit takes.
        if (value.typeId() == QMetaType::QString)
            f->setAsString(value.toString());
        else
            f->setAsVariant(value);
        return true;
    } catch (const DatabaseError& e) {
        emit editFailed(e.message());
        return false;
    }
}

int DatasetModel::currentRow() const
{
    if (!dataset_ || !dataset_->active())
        return -1;
    const DatasetPrivate* d = dataset_->d();
    // A cursor outside the view counts as no current row.
    return d->hasCurrent() ? d->cur : -1;
}

void DatasetModel::setCurrentRow(int row)
{
    // No move is made while the dataset is busy, which keeps views reacting to a change from
    // re-entering it.
    if (!dataset_ || !dataset_->active() || dataset_->d()->busy > 0 || row < 0 || row >= rowCount() ||
        row == currentRow())
        return;
    // By bookmark: leaving an untouched new record removes its row, which shifts the rows after it.
    const Bookmark target = dataset_->bookmarkAt(row);
    dataset_->checkBrowseMode();
    // If leaving the record removed the target itself, the bookmark is no longer valid and the
    // cursor is not moved.
    if (dataset_->bookmarkValid(target))
        dataset_->gotoBookmark(target);
}

} // namespace kvo::data
