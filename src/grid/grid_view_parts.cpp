#include "grid/grid_view_parts.h"

#include "grid/cell_focus.h"
#include "platform/data/dataset_model.h"
#include "platform/data/field.h"
#include "platform/ui/readable_colour.h"

#include <QPainter>
#include <utility>

namespace kvo::grid {

// ---- model ----

GridModel::GridModel(const TColumns* columns, QObject* parent)
    : QIdentityProxyModel(parent), columns_(columns)
{
}

data::DatasetModel* GridModel::datasetModel() const
{
    return qobject_cast<data::DatasetModel*>(sourceModel());
}

void GridModel::setSourceModel(QAbstractItemModel* source)
{
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    changing_ = 0;
    stale_ = false;
    absorbing_ = false;
    rowsChangedInBurst_ = valuesChangedInBurst_ = valuesPending_ = false;
    // Each structural change is bracketed by `changing_`, so the view's own reaction to it (moving its
    // current index) is not taken for the user moving the cursor: counted in before the proxy passes
    // the change on, counted out after. A reset or a new layout shows every row as it is, so a view
    // that lags behind is brought up to date before.
    if (source) {
        connections_ << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            ++changing_;
            stale_ = false;
        });
        connections_ << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                [this] { becomeCurrent(); });
    }
    QIdentityProxyModel::setSourceModel(source);
    if (!source)
        return;
    connections_ << connect(source, &QAbstractItemModel::modelReset, this, [this] { --changing_; });
    // Rows are passed on by hand: within a burst only the first change of rows reaches the view, the
    // later ones are taken in silently and the view keeps the rows it knows until catchUp().
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
                        &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved})
        disconnect(source, signal, this, nullptr);
    disconnect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, nullptr);
    disconnect(source, &QAbstractItemModel::rowsMoved, this, nullptr);
    // An absorbed change ends without a word: the view never heard of its start.
    const auto end = [this](auto&& f) {
        if (std::exchange(absorbing_, false))
            return;
        f();
        --changing_;
    };
    connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid() || absorb())
                                    return;
                                ++changing_;
                                beginInsertRows({}, first, last);
                            });
    connections_ << connect(source, &QAbstractItemModel::rowsInserted, this,
                            [this, end](const QModelIndex& parent) {
                                if (!parent.isValid())
                                    end([&] { endInsertRows(); });
                            });
    connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid() || absorb())
                                    return;
                                ++changing_;
                                beginRemoveRows({}, first, last);
                            });
    connections_ << connect(source, &QAbstractItemModel::rowsRemoved, this,
                            [this, end](const QModelIndex& parent) {
                                if (!parent.isValid())
                                    end([&] { endRemoveRows(); });
                            });
    connections_ << connect(
        source, &QAbstractItemModel::rowsAboutToBeMoved, this,
        [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
            if (from.isValid() || to.isValid() || absorb())
                return;
            ++changing_;
            beginMoveRows({}, first, last, {}, row);
        });
    connections_ << connect(source, &QAbstractItemModel::rowsMoved, this,
                            [this, end](const QModelIndex& from, int, int, const QModelIndex& to) {
                                if (!from.isValid() && !to.isValid())
                                    end([&] { endMoveRows(); });
                            });
    // Changed values and titles are passed on in grid columns: any of them may show the changed field.
    disconnect(source, &QAbstractItemModel::dataChanged, this, nullptr);
    disconnect(source, &QAbstractItemModel::headerDataChanged, this, nullptr);
    connections_ << connect(source, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                if (stale_)
                                    return; // the catch-up shows every row anew
                                // Within a burst the first change is shown as it comes and the rest
                                // at the catch-up.
                                if (burstOpen_ && valuesChangedInBurst_) {
                                    valuesPending_ = true;
                                    return;
                                }
                                startBurst();
                                valuesChangedInBurst_ = true;
                                if (columnCount() > 0 && tl.isValid() && br.isValid())
                                    emit dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1),
                                                     roles);
                            });
    connections_ << connect(source, &QAbstractItemModel::headerDataChanged, this, [this] {
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    });
}

int GridModel::sourceColumn(int column) const
{
    const data::DatasetModel* source = datasetModel();
    if (!source || column < 0 || column >= columns_->Count())
        return -1;
    return source->columnOfField((*columns_)[column]->Field());
}

void GridModel::columnsReset()
{
    beginResetModel();
    stale_ = false;
    endResetModel();
}

void GridModel::startBurst()
{
    if (burstOpen_)
        return;
    burstOpen_ = true;
    emit burstStarted();
}

bool GridModel::absorb()
{
    if (!burstOpen_) {
        startBurst();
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
    burstOpen_ = false;
    rowsChangedInBurst_ = false;
    valuesChangedInBurst_ = false;
    const bool values = std::exchange(valuesPending_, false);
    if (!stale_) {
        if (values && rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    becomeCurrent();
}

void GridModel::becomeCurrent()
{
    if (!stale_)
        return;
    ++changing_;
    beginResetModel();
    stale_ = false;
    endResetModel();
    --changing_;
}

void GridModel::columnChanged(int position)
{
    if (position < 0 || position >= columnCount())
        return;
    emit headerDataChanged(Qt::Horizontal, position, position);
    if (rowCount() > 0)
        emit dataChanged(index(0, position), index(rowCount() - 1, position));
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GridModel::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex GridModel::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

QModelIndex GridModel::buddy(const QModelIndex& index) const
{
    return index; // a field shown twice is edited in the cell that was asked for
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return stale_ ? knownRows_ : sourceModel()->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_->Count();
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex GridModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || !sourceModel())
        return {};
    const int column = sourceColumn(proxyIndex.column());
    return column < 0 ? QModelIndex() : sourceModel()->index(proxyIndex.row(), column);
}

QModelIndex GridModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    for (int c = 0; c < columnCount(); ++c)
        if (sourceColumn(c) == sourceIndex.column())
            return index(sourceIndex.row(), c);
    return {};
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::TextAlignmentRole: return {}; // each column's own look, drawn by the delegate
    case Qt::EditRole: role = data::DatasetModel::TextRole; break; // cells are edited as text
    default: break;
    }
    const QModelIndex source = mapToSource(index);
    if (role == Qt::DisplayRole && cellText_ && source.isValid())
        if (std::optional<QString> text = cellText_(source.row(), index.column()))
            return *text;
    return source.isValid() ? sourceModel()->data(source, role) : QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {}; // the indicator column shows marks, not numbers
    if (section < 0 || section >= columnCount())
        return {};
    const TColumnTitle& t = (*columns_)[section]->Title();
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
    if (!index.isValid() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_) {
        const data::Field* f = (*columns_)[index.column()]->Field();
        if (f && !f->dataSet()->readOnly() && !f->readOnly() && f->fieldKind() == data::fkData)
            fl |= Qt::ItemIsEditable;
    }
    return fl;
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
    if (index.column() >= 0 && index.column() < grid_->Columns().Count()) {
        const TColumn* col = grid_->Columns()[index.column()];
        option->font = col->Font().resolve(option->font);
        option->fontMetrics = QFontMetrics(option->font);
        // A column's fixed text colour stays readable on a dark palette's cells.
        option->palette.setBrush(QPalette::Text,
                                 QBrush(ui::readableOn(grid_->DataCellTextColor(col), col->Color())));
        option->backgroundBrush = QBrush(col->Color());
        option->displayAlignment = col->Alignment() | Qt::AlignVCenter;
    }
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
