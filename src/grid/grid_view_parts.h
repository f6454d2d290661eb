// The pieces a TDBGrid is assembled from: the model of its columns over the dataset model, the title
// and indicator headers, and the delegate that draws one data cell. Internal to the grid library.
#pragma once

#include "grid/db_grid.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace kvo::data {
class DatasetModel;
}

namespace kvo::grid {

// The grid's columns over the dataset model. Rows pass through unchanged (the dataset's current order
// and filter): sorts and filters arrive as one reset, O(1) here, and the view re-reads only what is
// visible. Each column shows the field its TColumn names, so a field can appear twice or not at all.
// Values come from the source model, titles from the column collection; how a data cell looks (font,
// colours, alignment) is the delegate's business.
class GridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit GridModel(const TColumns* columns, QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    data::DatasetModel* datasetModel() const;
    // The source column a grid column shows; -1 when its field is missing.
    int sourceColumn(int column) const;

    // Whether cells of writable data fields take edits.
    void setEditable(bool editable) { editable_ = editable; }
    // A cell's shown text in place of its field's display text, by the source row (the dataset's
    // order) and the grid column; none keeps the field's. For tables whose rows each need their own
    // number of decimals.
    using CellText = std::function<std::optional<QString>(int sourceRow, int column)>;
    void setCellText(CellText cellText) { cellText_ = std::move(cellText); }
    // The column collection changed: as a whole, or the look of one column.
    void columnsReset();
    void columnChanged(int position);
    // True while rows are being inserted, removed, moved or reset: the view then moves its current
    // index by itself, and that must not move the dataset's cursor in the middle of its own change.
    bool changing() const { return changing_ > 0; }
    // A burst: the changes within one turn of the event loop. Only the first change of rows and the
    // first change of values are passed on as they come; later ones are taken in silently (the view
    // keeps the rows it knows: stale) and told as one reset, or one change of every value, by catchUp()
    // when the burst ends. The first change opens a burst (burstStarted()); the view may open one
    // itself and ends it with catchUp().
    void openBurst() { burstOpen_ = true; }
    bool burstOpen() const { return burstOpen_; }
    bool stale() const { return stale_; }
    // Rows or values changed since the burst began.
    bool changedInBurst() const { return rowsChangedInBurst_ || valuesChangedInBurst_; }
    void catchUp();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void burstStarted();

private:
    const TColumns* columns_;
    CellText cellText_;
    QList<QMetaObject::Connection> connections_;
    bool editable_ = false;
    int changing_ = 0;
    bool rowsChangedInBurst_ = false;
    bool valuesChangedInBurst_ = false;
    bool valuesPending_ = false;
    bool stale_ = false;
    bool absorbing_ = false;
    int knownRows_ = 0; // the rows the view knows while stale
    bool burstOpen_ = false;

    void startBurst();
    // Whether a change of rows is taken in silently (true) or passed on.
    bool absorb();
    void becomeCurrent(); // a stale view catches up now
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

// Draws a data cell in its column's font, colours and alignment, then hands it to the grid's own cell
// drawing.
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
