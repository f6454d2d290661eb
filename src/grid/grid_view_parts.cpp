#include "grid/grid_view_parts.h"

#include "grid/cell_focus.h"
#include "platform/data/dataset_model.h"
#include "platform/data/field.h"

#include <QPainter>
#include <utility>

namespace kvo::grid {

// ---- model ----

GridModel::GridModel(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid)
{
}

void GridModel::setSource(data::DatasetModel* source)
{
    beginResetModel();
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    stale_ = false;
    if (source) {
        auto* s = source;
        // Each structural change is bracketed by `changing_`, so the view's own reaction to it (moving
        // its current index) is not taken for the user moving the cursor.
        auto begin = [this](auto&& f) {
            ++changing_;
            f();
        };
        auto end = [this](auto&& f) {
            f();
            --changing_;
        };
        connections_ << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this, begin] {
            resetting_ = true;
            begin([this] { beginResetModel(); });
        });
        connections_ << connect(s, &QAbstractItemModel::modelReset, this, [this, end] {
            if (resetting_) {
                resetting_ = false;
                stale_ = false;
                end([this] { endResetModel(); });
            }
        });
        // A re-sort keeps every row but moves them all: a reset is the cheap way to say so.
        connections_ << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, begin] {
            resetting_ = true;
            begin([this] { beginResetModel(); });
        });
        connections_ << connect(s, &QAbstractItemModel::layoutChanged, this, [this, end] {
            if (resetting_) {
                resetting_ = false;
                stale_ = false;
                end([this] { endResetModel(); });
            }
        });
        // Absorbed changes end without a word: the view never heard of their start.
        auto absorbedEnd = [this] {
            const bool absorbed = absorbing_;
            absorbing_ = false;
            return absorbed;
        };
        connections_ << connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                [this, begin](const QModelIndex&, int first, int last) {
                                    if (!absorb())
                                        begin([&] { beginInsertRows({}, first, last); });
                                });
        connections_ << connect(s, &QAbstractItemModel::rowsInserted, this, [this, end, absorbedEnd] {
            if (!absorbedEnd())
                end([this] { endInsertRows(); });
        });
        connections_ << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                [this, begin](const QModelIndex&, int first, int last) {
                                    if (!absorb())
                                        begin([&] { beginRemoveRows({}, first, last); });
                                });
        connections_ << connect(s, &QAbstractItemModel::rowsRemoved, this, [this, end, absorbedEnd] {
            if (!absorbedEnd())
                end([this] { endRemoveRows(); });
        });
        connections_ << connect(
            s, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, begin](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                if (!absorb())
                    begin([&] { beginMoveRows({}, first, last, {}, to); });
            });
        connections_ << connect(s, &QAbstractItemModel::rowsMoved, this, [this, end, absorbedEnd] {
            if (!absorbedEnd())
                end([this] { endMoveRows(); });
        });
        connections_ << connect(
            s, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
                if (stale_)
                    return; // the catch-up shows every row anew
                // Within a burst the first change is shown as it comes and the rest at the catch-up.
                if (grid_->burstOpen() && valuesChangedInBurst_) {
                    valuesPending_ = true;
                    return;
                }
                grid_->openBurst();
                valuesChangedInBurst_ = true;
                if (columnCount() > 0)
                    emit dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
            });
        connections_ << connect(s, &QAbstractItemModel::headerDataChanged, this,
                                [this] { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); });
    }
    endResetModel();
}

void GridModel::columnsReset()
{
    beginResetModel();
    stale_ = false;
    endResetModel();
}

bool GridModel::absorb()
{
    if (!grid_->burstOpen()) {
        grid_->openBurst();
    } else if (rowsChangedInBurst_) {
        if (!stale_) {
            knownRows_ = rowCount();
            stale_ = true;
        }
        absorbing_ = true;
        return true;
    }
    rowsChangedInBurst_ = true;
    return false;
}

void GridModel::catchUp()
{
    rowsChangedInBurst_ = false;
    valuesChangedInBurst_ = false;
    const bool values = std::exchange(valuesPending_, false);
    if (!stale_) {
        if (values && rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    ++changing_;
    beginResetModel();
    stale_ = false;
    endResetModel();
    --changing_;
}

void GridModel::columnChanged(int position)
{
    emit headerDataChanged(Qt::Horizontal, position, position);
    if (rowCount() > 0)
        emit dataChanged(index(0, position), index(rowCount() - 1, position));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !source_)
        return 0;
    if (stale_)
        return knownRows_;
    return source_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return grid_->Columns().Count();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= grid_->Columns().Count())
        return {};
    const TColumn* col = grid_->Columns()[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const data::Field* f = col->Field();
        if (!f || !source_)
            return {};
        try {
            return role == Qt::DisplayRole ? f->displayTextAt(index.row()) : f->asStringAt(index.row());
        } catch (const std::exception&) {
            return {}; // a value that cannot be shown is drawn empty rather than stopping the paint
        }
    }
    case Qt::FontRole: return col->Font();
    case Qt::ForegroundRole: return QBrush(grid_->DataCellTextColor(col));
    case Qt::BackgroundRole: return QBrush(col->Color());
    case Qt::TextAlignmentRole: return QVariant::fromValue(col->Alignment() | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {}; // the indicator column shows marks, not numbers
    if (section < 0 || section >= grid_->Columns().Count())
        return {};
    const TColumnTitle& t = grid_->Columns()[section]->Title();
    switch (role) {
    case Qt::DisplayRole: return t.Caption();
    case Qt::FontRole: return t.Font();
    case Qt::ForegroundRole: return QBrush(t.FontColor());
    case Qt::BackgroundRole: return QBrush(t.Color());
    case Qt::TextAlignmentRole: return QVariant::fromValue(t.Alignment() | Qt::AlignVCenter);
    default: return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_->Options().testFlag(dgEditing) && index.column() < grid_->Columns().Count()) {
        const data::Field* f = grid_->Columns()[index.column()]->Field();
        const data::Dataset* ds = grid_->DataSet();
        if (f && ds && !ds->readOnly() && !f->readOnly() && f->fieldKind() == data::fkData)
            fl |= Qt::ItemIsEditable;
    }
    return fl;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !source_ || role != Qt::EditRole || index.column() >= grid_->Columns().Count())
        return false;
    const data::Field* f = grid_->Columns()[index.column()]->Field();
    if (!f)
        return false;
    return source_->setData(source_->index(index.row(), source_->columnOfField(f)), value, role);
}

// ---- headers ----

GridHeader::GridHeader(Qt::Orientation orientation, TDBGrid* grid)
    : QHeaderView(orientation, grid), grid_(grid)
{
    setHighlightSections(false);
    setSectionsClickable(orientation == Qt::Horizontal);
    if (orientation == Qt::Vertical) {
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultAlignment(Qt::AlignCenter);
    }
}

QSize GridHeader::sizeHint() const
{
    // Room for the record mark only; the base would measure the sections of every row change.
    if (orientation() == Qt::Vertical)
        return QSize(12, defaultSectionSize());
    return QHeaderView::sizeHint();
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Each title stays inside its own section, also when the section is scrolled partly out of view.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    if (orientation() == Qt::Horizontal)
        grid_->paintFixedCell(*painter, logicalIndex + grid_->IndicatorOffset(), 0, rect, gdFixed);
    else
        grid_->paintFixedCell(*painter, 0, logicalIndex + grid_->TitleRowOffset(), rect, gdFixed);
    painter->restore();
}

// ---- delegate ----

GridDelegate::GridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid)
{
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows picked in a multiple selection look selected whatever cell holds the cursor.
    if (grid_->Options().testFlag(dgMultiSelect) && grid_->SelectedRows().Count() > 0) {
        if (data::Dataset* ds = grid_->DataSet()) {
            if (grid_->SelectedRows().Contains(ds->bookmarkAt(index.row())))
                option->state |= QStyle::State_Selected;
        }
    }
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    GridDrawState st;
    if (opt.state & QStyle::State_Selected)
        st |= gdSelected;
    if (opt.state & QStyle::State_HasFocus)
        st |= gdFocused;
    // The focus frame goes on last, over whatever the cell drawing adds.
    opt.state &= ~QStyle::State_HasFocus;
    painter->save();
    QStyledItemDelegate::paint(painter, opt, index);
    painter->restore();
    painter->save();
    grid_->paintDataCell(*painter, option.rect, index.column(), index.row(), st);
    painter->restore();
    if (st.testFlag(gdFocused))
        drawCellFocus(*painter, opt);
}

} // namespace kvo::grid
