// The pieces a TDBGrid is assembled from: the table model of its columns, the title and indicator
// headers, and the delegate that draws one data cell. Internal to the grid library.
#pragma once

#include "grid/db_grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>

namespace kvo::data {
class DatasetModel;
}

namespace kvo::grid {

// Rows come from the dataset model (its current order and filter), columns from the grid's column
// collection, so a column can show any field, twice or not at all. Sorts and filters of the dataset
// arrive as one reset: it is O(1) here and lets the view re-read only what is visible.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(TDBGrid* grid);

    void setSource(data::DatasetModel* source);
    data::DatasetModel* source() const { return source_; }
    void columnsReset();
    // True while rows are being inserted, removed, moved or reset: the view then moves its current
    // index by itself, and that must not move the dataset's cursor in the middle of its own change.
    bool changing() const { return changing_ > 0; }
    // Within a burst of the grid only the first change of rows is passed on as it comes; the later
    // ones are taken in silently (the view keeps the rows it knows: stale) and told as one reset by
    // catchUp() when the burst ends.
    bool stale() const { return stale_; }
    // Rows or values changed since the burst began.
    bool changedInBurst() const { return rowsChangedInBurst_ || valuesChangedInBurst_; }
    void catchUp();
    void columnChanged(int position);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    TDBGrid* grid_;
    QPointer<data::DatasetModel> source_;
    QList<QMetaObject::Connection> connections_;
    bool absorb();
    bool resetting_ = false;
    int changing_ = 0;
    bool rowsChangedInBurst_ = false;
    bool valuesChangedInBurst_ = false;
    bool valuesPending_ = false;
    bool stale_ = false;
    bool absorbing_ = false;
    int knownRows_ = 0; // the rows the view knows while stale
};

// The title row (horizontal) or the indicator column (vertical). Each section is drawn in its standard
// look and then handed to the grid's cell drawing as a fixed cell.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(Qt::Orientation orientation, TDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TDBGrid* grid_;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(TDBGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TDBGrid* grid_;
};

} // namespace kvo::grid
