#include "grid/grid_view_parts.h"

#include "grid/cell_focus.h"
#include "grid/cell_text_painting.h"
#include "platform/data/dataset_model.h"
#include "platform/data/field.h"
#include "platform/ui/readable_colour.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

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
    QIdentityProxyModel::setSourceModel(source);
    if (!source)
        return;
    // A changed value or label is passed on across the grid's columns: any of them may show the changed
    // field, some field more than once.
    disconnect(source, &QAbstractItemModel::dataChanged, this, nullptr);
    disconnect(source, &QAbstractItemModel::headerDataChanged, this, nullptr);
    connections_ << connect(source, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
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
    endResetModel();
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
    return sourceModel()->rowCount();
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
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    // Which cells take edits is the dataset model's rule; the grid only switches editing off as a whole.
    const QModelIndex source = mapToSource(index);
    Qt::ItemFlags result = source.isValid()
                               ? sourceModel()->flags(source)
                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!editable_)
        result &= ~Qt::ItemIsEditable;
    return result;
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
    // What QStyledItemDelegate::paint does, without preparing the option a second time (it would call
    // initStyleOption again on what is already prepared, for the same result).
    painter->save();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // A plain text cell is drawn here with its text laid out once; the style lays it out several times
    // to size and place it before drawing it.
    if (!paintPlainTextCell(*painter, opt, *style))
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->restore();
    painter->save();
    grid_->paintDataCell(*painter, option.rect, index.column(), index.row(), st);
    painter->restore();
    if (st.testFlag(gdFocused))
        drawCellFocus(*painter, opt);
}

} // namespace kvo::grid
