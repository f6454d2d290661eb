/*
 * Shows a dataset in a table view and keeps the view and the dataset's cursor in step. bindDataset
 * wraps the data source's dataset in a DatasetModel, which GridModel shows through the columns of
 * TColumns; column widths and hidden flags are pushed into the title header, and a user's drag on
 * a title is written back to the column. Moves of the dataset cursor set the view's current cell,
 * and moves of the current cell set the cursor; syncing_ stops each direction from echoing the
 * other. A burst, opened at the first change and closed by a queued call, batches cursor follows,
 * indicator repaints and the model's catch-up into one pass of the event loop. Key, mouse, header
 * and corner events reach overridable hooks (KeyPress, KeyUp, MouseDown, MouseUp, DrawCell,
 * DrawColumnCell, CellHintShow), each run inside guarded.
 */
#include "grid/db_grid.h"

#include "grid/grid_view_parts.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset_model.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolTip>

namespace kvo::grid {

namespace {

// A colour of the grid: the one assigned to it, else the palette's colour for that role.
QColor assignedOrPalette(const std::optional<QColor>& assigned, const QWidget& grid, QPalette::ColorRole role)
{
    return assigned ? *assigned : grid.palette().color(role);
}

// Assigns one of the grid's colours and repaints the part that shows it.
void assignColor(std::optional<QColor>& slot, const QColor& color, QWidget* shownIn)
{
    slot = color;
    shownIn->update();
}

} // namespace

// Sets one flag for each modifier key and mouse button held; other buttons add nothing. For
// example, Ctrl and Shift held with the left button down give ssShift | ssCtrl | ssLeft.
ShiftState shiftStateOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons)
{
    ShiftState s;
    if (keys & Qt::ShiftModifier)
        s |= ssShift;
    if (keys & Qt::AltModifier)
        s |= ssAlt;
    if (keys & Qt::ControlModifier)
        s |= ssCtrl;
    if (keys & Qt::MetaModifier)
        s |= ssMeta;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Null bookmarks and bookmarks already present are ignored, so a bookmark added only through here
// appears at most once.
void TBookmarkList::Add(const data::Bookmark& b)
{
    if (!b.isNull() && !items_.contains(b))
        items_.append(b);
}

void TBookmarkList::Remove(const data::Bookmark& b)
{
    items_.removeAll(b);
}

// The columns come first because the model is built over them, and both exist before the view
// takes the model.
TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent)
{
    columns_ = new TColumns(this);
    model_ = new GridModel(columns_, this);
    titles_ = new GridHeader(Qt::Horizontal, this);
    indicators_ = new GridHeader(Qt::Vertical, this);
    setHorizontalHeader(titles_);
    setVerticalHeader(indicators_);
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    // A press on a title or on the indicator column must not select a whole column or row: titles sort,
    // and the indicator column only shows where the cursor is.
    disconnect(titles_, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(titles_, SIGNAL(sectionEntered(int)), this, nullptr);
    disconnect(indicators_, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(indicators_, SIGNAL(sectionEntered(int)), this, nullptr);

    // The title font starts as the grid's own font until setTitleFont assigns another.
    titleFont_ = font();
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Indicator rows are the font height plus 4 pixels: a font 14 pixels high gives rows of 18.
    // changeEvent repeats this when the font changes.
    indicators_->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    indicators_->setMinimumSectionSize(QFontMetrics(font()).height() + 4);
    titles_->setMinimumSectionSize(1);
    // The filters send mouse, tooltip and leave events from both headers, and the corner's paint,
    // to eventFilter.
    titles_->viewport()->installEventFilter(this);
    indicators_->viewport()->installEventFilter(this);
    if (QWidget* corner = cornerButton())
        corner->installEventFilter(this);

    // A change to the set of columns re-applies them all; a change to one column refreshes only
    // that column and its width.
    connect(columns_, &TColumns::columnsChanged, this, &TDBGrid::applyColumns);
    connect(columns_, &TColumns::columnChanged, this, [this](int position) {
        model_->columnChanged(position);
        applyColumnWidth(position);
    });
    // A title dragged by the user writes its new width back to its column. applyingWidths_ drops
    // the resizes that the grid itself makes from column widths. It is held during setWidth so
    // that any resize this sets off does not come back here.
    connect(titles_, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (applyingWidths_ || logical < 0 || logical >= columns_->Count())
            return;
        applyingWidths_ = true;
        (*columns_)[logical]->setWidth(newSize);
        applyingWidths_ = false;
    });
    // A section's logical index is its column position; a section with no column is ignored.
    connect(titles_, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < 0 || logical >= columns_->Count())
            return;
        guarded([&] { TitleClick((*columns_)[logical]); });
    });
    // A model reset loses the current cell, so it is put back on the dataset's cursor row.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { syncCurrentFromDataset(); });
    connect(model_, &GridModel::burstStarted, this, &TDBGrid::openBurst);

    // Multiple selection and row selection start off; editing, titles, the indicator column and
    // confirmation of deletes start on.
    options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
               dgConfirmDelete | dgCancelOnExit;
    applyOptions();
}

// The dataset connections are dropped here, while the grid is still whole, so a signal sent during
// the rest of its destruction runs none of their handlers.
TDBGrid::~TDBGrid()
{
    for (const auto& c : datasetConnections_)
        disconnect(c);
}

// The corner button is taken to be the view's direct child button; it is null when none exists.
QWidget* TDBGrid::cornerButton() const
{
    return findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void TDBGrid::setDataSource(data::DataSource* ds)
{
    // Drops every connection from the old source to this grid, so its signals no longer reach the
    // grid.
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = ds;
    if (ds) {
        // A change with no field and a dataset other than the bound one means the source now holds
        // another dataset, which needs a new model.
        connect(ds, &data::DataSource::dataChanged, this, [this](data::Field* f) {
            if (!f && DataSet() != boundDataset_)
                bindDataset();
            updateIndicators();
        });
        connect(ds, &data::DataSource::stateChanged, this, [this] { updateIndicators(); });
        connect(ds, &QObject::destroyed, this, [this] { bindDataset(); });
    }
    bindDataset();
}

data::Dataset* TDBGrid::DataSet() const
{
    return dataSource_ ? dataSource_->dataSet() : nullptr;
}

bool TDBGrid::DataLinkActive() const
{
    const data::Dataset* ds = DataSet();
    return ds && ds->active();
}

// The new DatasetModel is given to GridModel before the old one is deleted, so GridModel never
// points to a deleted model. Picked rows are cleared because their bookmarks belong to the old
// dataset. The connections are kept so the next bind or the destructor can drop them.
void TDBGrid::bindDataset()
{
    for (const auto& c : datasetConnections_)
        disconnect(c);
    datasetConnections_.clear();
    data::Dataset* ds = DataSet();
    boundDataset_ = ds;
    data::DatasetModel* old = sourceModel_;
    sourceModel_ = ds ? new data::DatasetModel(ds, this) : nullptr;
    model_->setSourceModel(sourceModel_);
    delete old;
    selectedRows_.Clear();
    if (ds) {
        datasetConnections_ << connect(sourceModel_, &data::DatasetModel::currentRowChanged, this,
                                       [this] { followDataset(); });
        datasetConnections_ << connect(sourceModel_, &data::DatasetModel::editFailed, this,
                                       [](const QString& m) { ui::desktop().error(m); });
        datasetConnections_ << connect(ds, &data::Dataset::activeChanged, this, [this] {
            // A grid with default columns rebuilds them from the fields; a grid with assigned
            // columns only re-applies them.
            if (columns_->state() == TColumns::csDefault)
                columns_->RebuildDefault();
            else
                applyColumns();
        });
        datasetConnections_ << connect(ds, &data::Dataset::fieldPropertiesChanged, this, [this] {
            // A field hidden or shown changes the columns of a default grid; anything else only how
            // titles and cells look.
            if (columns_->state() == TColumns::csDefault && defaultColumnsStale())
                columns_->RebuildDefault();
            else
                applyColumns();
        });
    }
    // At bind time the same choice applies: default columns follow the new dataset's fields.
    if (columns_->state() == TColumns::csDefault)
        columns_->RebuildDefault();
    else
        applyColumns();
}

// Compares the names of the visible fields, in order, with the columns' field names; any change in
// count, order or name makes them stale. Fields A, B (hidden), C shown as columns A, B, C give [A,
// C] against [A, B, C]: stale. With no dataset, any column makes them stale.
bool TDBGrid::defaultColumnsStale() const
{
    const data::Dataset* ds = DataSet();
    QStringList visible;
    if (ds)
        for (const data::Field* f : ds->fields())
            if (f->visible())
                visible << f->fieldName();
    QStringList shown;
    for (int i = 0; i < columns_->Count(); ++i)
        shown << (*columns_)[i]->FieldName();
    return visible != shown;
}

void TDBGrid::applyColumns()
{
    // The model is reset first so the header has one section per column before the sections are
    // sized.
    model_->columnsReset();
    // Held during the loop so that the sectionResized handler does not write each width back to
    // its column.
    applyingWidths_ = true;
    for (int i = 0; i < columns_->Count(); ++i) {
        const TColumn* c = (*columns_)[i];
        titles_->resizeSection(i, c->Width());
        setColumnHidden(i, !c->Visible());
    }
    applyingWidths_ = false;
    // The reset dropped the current cell, so it is put back on the dataset's row.
    syncCurrentFromDataset();
}

void TDBGrid::applyColumnWidth(int position)
{
    // The header may not yet have a section for a new column, so its count is checked too.
    if (position < 0 || position >= columns_->Count() || position >= titles_->count())
        return;
    const TColumn* c = (*columns_)[position];
    // The flag is saved and restored because this can run while a caller already holds it.
    const bool was = applyingWidths_;
    applyingWidths_ = true;
    if (titles_->sectionSize(position) != c->Width() && c->Visible())
        titles_->resizeSection(position, c->Width());
    setColumnHidden(position, !c->Visible());
    // Checked again after setColumnHidden because showing a hidden section gives it back the size
    // it had when it was hidden.
    if (c->Visible() && titles_->sectionSize(position) != c->Width())
        titles_->resizeSection(position, c->Width());
    applyingWidths_ = was;
}

void TDBGrid::setOptions(GridOptions o)
{
    if (o == options_)
        return;
    options_ = o;
    applyOptions();
}

void TDBGrid::applyOptions()
{
    titles_->setVisible(options_.testFlag(dgTitles));
    indicators_->setVisible(options_.testFlag(dgIndicator));
    titles_->setSectionResizeMode(options_.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                    : QHeaderView::Fixed);
    // The view draws all grid lines or none, so either option turns them on.
    setShowGrid(options_.testFlag(dgColLines) || options_.testFlag(dgRowLines));
    setSelectionBehavior(options_.testFlag(dgRowSelect) ? SelectRows : SelectItems);
    setTabKeyNavigation(options_.testFlag(dgTabs));
    // dgEditing governs both whether the model accepts edits and which user actions open an
    // editor.
    model_->setEditable(options_.testFlag(dgEditing));
    setEditTriggers(options_.testFlag(dgEditing)
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    // Picked rows only mean something in multiple selection, so they are dropped when it is turned
    // off.
    if (!options_.testFlag(dgMultiSelect))
        selectedRows_.Clear();
    viewport()->update();
    if (QWidget* corner = cornerButton())
        corner->update();
}

void TDBGrid::setTitleFont(const QFont& f)
{
    titleFont_ = f;
    titles_->setFont(f);
    model_->columnsReset();
    applyColumns();
}

QColor TDBGrid::Color() const
{
    return assignedOrPalette(color_, *this, QPalette::Base);
}

void TDBGrid::setColor(const QColor& c)
{
    assignColor(color_, c, viewport());
}

// Unlike the other colours, this one cannot be assigned; it is always the palette's button colour.
QColor TDBGrid::FixedColor() const
{
    return palette().color(QPalette::Button);
}

QColor TDBGrid::FontColor() const
{
    return assignedOrPalette(fontColor_, *this, QPalette::Text);
}

void TDBGrid::setFontColor(const QColor& c)
{
    assignColor(fontColor_, c, viewport());
}

QColor TDBGrid::TitleFontColor() const
{
    return assignedOrPalette(titleFontColor_, *this, QPalette::ButtonText);
}

void TDBGrid::setTitleFontColor(const QColor& c)
{
    assignColor(titleFontColor_, c, titles_->viewport());
}

// Returns the current cell's column; with no current cell, the first visible column; -1 when no
// column is visible. With column 0 hidden, column 1 shown and no current cell, the result is 1.
int TDBGrid::SelectedIndex() const
{
    const QModelIndex i = currentIndex();
    if (i.isValid())
        return i.column();
    for (int c = 0; c < columns_->Count(); ++c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

void TDBGrid::setSelectedIndex(int position)
{
    if (position < 0 || position >= columns_->Count())
        return;
    flushBurst(); // the row comes from the view's current cell
    const int row =
        currentIndex().isValid() ? currentIndex().row() : (sourceModel_ ? sourceModel_->currentRow() : -1);
    if (row >= 0)
        setCurrentIndex(model_->index(row, position));
}

TColumn* TDBGrid::SelectedColumn() const
{
    const int i = SelectedIndex();
    return i >= 0 && i < columns_->Count() ? (*columns_)[i] : nullptr;
}

data::Field* TDBGrid::SelectedField() const
{
    const TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

// Grid rows count the title row. With a title row offset of 1, grid row 3 is data row 2. Rows
// before the data and rows past the model's end give -1.
int TDBGrid::DataRowOfGridRow(int gridRow) const
{
    const int r = gridRow - TitleRowOffset();
    return r >= 0 && r < model_->rowCount() ? r : -1;
}

// Takes a point in the grid widget's coordinates and returns grid coordinates, shifted by
// IndicatorOffset and TitleRowOffset so that the fixed cells come before the data cells. The
// corner counts only while it is visible and has a size. A point over no cell gives the default
// coordinate.
GridCoord TDBGrid::MouseCoord(int x, int y) const
{
    const QPoint p(x, y);
    if (QWidget* corner = cornerButton(); corner && corner->isVisible() && corner->geometry().contains(p) &&
                                          corner->width() > 0 && corner->height() > 0)
        return {0, 0};
    if (titles_->isVisible() && titles_->geometry().contains(p)) {
        const int section = titles_->logicalIndexAt(p.x() - titles_->x());
        return section < 0 ? GridCoord{} : GridCoord{section + IndicatorOffset(), 0};
    }
    if (indicators_->isVisible() && indicators_->geometry().contains(p)) {
        const int row = indicators_->logicalIndexAt(p.y() - indicators_->y());
        return row < 0 ? GridCoord{} : GridCoord{0, row + TitleRowOffset()};
    }
    if (viewport()->geometry().contains(p)) {
        const QPoint v = p - viewport()->pos();
        const int col = columnAt(v.x());
        const int row = rowAt(v.y());
        if (col < 0 || row < 0)
            return {};
        return {col + IndicatorOffset(), row + TitleRowOffset()};
    }
    return {};
}

// Turns grid coordinates into a rectangle in the grid widget's coordinates. The rectangle is
// clipped to the part the cell lies in, so a cell partly scrolled out is cut at that part's edge.
// An indicator cell is as wide as the indicator header, and a title cell as high as the title
// header. Hidden or out-of-range cells give an empty rectangle.
QRect TDBGrid::CellRect(int col, int row) const
{
    const int dataCol = col - IndicatorOffset();
    const int dataRow = row - TitleRowOffset();
    QRect r;
    QRect area;
    if (dataCol < 0 && dataRow < 0) {
        QWidget* corner = cornerButton();
        return corner ? corner->geometry() : QRect();
    }
    const int x = dataCol >= 0 ? columnViewportPosition(dataCol) : 0;
    const int w = dataCol >= 0 ? columnWidth(dataCol) : indicators_->width();
    const int y = dataRow >= 0 ? rowViewportPosition(dataRow) : 0;
    const int h = dataRow >= 0 ? rowHeight(dataRow) : titles_->height();
    if ((dataCol >= 0 && (dataCol >= columns_->Count() || isColumnHidden(dataCol))) ||
        (dataRow >= 0 && dataRow >= model_->rowCount()))
        return {};
    if (dataRow < 0) { // title cell
        area = titles_->geometry();
        r = QRect(titles_->x() + x, titles_->y(), w, h);
    } else if (dataCol < 0) { // indicator cell
        area = indicators_->geometry();
        r = QRect(indicators_->x(), indicators_->y() + y, w, h);
    } else {
        area = viewport()->geometry();
        r = QRect(viewport()->x() + x, viewport()->y() + y, w, h);
    }
    return r.intersected(area);
}

void TDBGrid::setGridColumnWidth(int gridCol, int width)
{
    const int pos = gridCol - IndicatorOffset();
    if (pos >= 0 && pos < columns_->Count())
        (*columns_)[pos]->setWidth(width);
}

int TDBGrid::GridColumnWidth(int gridCol) const
{
    const int pos = gridCol - IndicatorOffset();
    if (pos >= 0 && pos < columns_->Count())
        return (*columns_)[pos]->Width();
    // Any column before the data is the indicator column, whose width is the indicator header's; a
    // column past the last gives 0.
    return pos < 0 ? indicators_->width() : 0;
}

// Only one burst is open at a time. Its close is queued, so it runs once control returns to the
// event loop, after every change made on the current path.
void TDBGrid::openBurst()
{
    if (burstOpen_)
        return;
    burstOpen_ = true;
    model_->openBurst();
    QMetaObject::invokeMethod(this, &TDBGrid::closeBurst, Qt::QueuedConnection);
}

// Closes an open burst at once, so the model has caught up before a caller reads the view.
void TDBGrid::flushBurst()
{
    if (burstOpen_)
        closeBurst();
}

void TDBGrid::updateIndicators()
{
    // Once per burst is enough: the record mark is drawn where the cursor is when the grid paints.
    if (burstOpen_ && indicatorsUpdated_)
        return;
    // Opening the burst ensures that indicatorsUpdated_ is reset when the burst closes.
    openBurst();
    indicatorsUpdated_ = true;
    indicators_->viewport()->update();
}

void TDBGrid::closeBurst()
{
    // The flags are reset before catchUp, so anything catchUp sets off starts a new burst and is
    // not swallowed by this one.
    burstOpen_ = false;
    followedInBurst_ = false;
    indicatorsUpdated_ = false;
    model_->catchUp();
    // A follow held back during the burst runs after the catch-up, when the view's rows match the
    // dataset.
    if (followPending_) {
        followPending_ = false;
        syncCurrentFromDataset();
    }
}

void TDBGrid::followDataset()
{
    // Plain moves are followed at once. Once records change within a burst (a paste, a fill-down, a
    // deletion walk), a move after the first only says where to go when the burst ends: following
    // each would scroll and lay out the view once per record.
    if (burstOpen_ && (followPending_ || (followedInBurst_ && model_->changedInBurst()))) {
        followPending_ = true;
        return;
    }
    openBurst();
    followedInBurst_ = true;
    syncCurrentFromDataset();
}

void TDBGrid::syncCurrentFromDataset()
{
    // syncing_ stops currentChanged, reached through setCurrentIndex below, from writing the row
    // back to the dataset.
    if (syncing_ || !sourceModel_)
        return;
    if (model_->stale()) {
        followPending_ = true; // the rows the view knows are not the dataset's yet
        return;
    }
    const int row = sourceModel_->currentRow();
    if (row < 0 || model_->columnCount() == 0)
        return;
    // The column is kept where the user left it; otherwise the first visible column; otherwise 0.
    int col = currentIndex().isValid() ? currentIndex().column() : SelectedIndex();
    if (col < 0)
        col = 0;
    syncing_ = true;
    const QModelIndex target = model_->index(row, col);
    if (currentIndex() != target) {
        // ClearAndSelect makes the selection follow the current cell and not keep the old one.
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
    indicators_->viewport()->update();
}

// A current cell moved by the user moves the dataset cursor to its row. It does nothing while the
// grid itself is setting the cell, so a cursor move and the cell it sets never loop.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !sourceModel_ || !current.isValid())
        return;
    if (model_->changing()) {
        // Rows are coming or going: the dataset says where its cursor ends once it is done.
        QMetaObject::invokeMethod(
            this, [this] { syncCurrentFromDataset(); }, Qt::QueuedConnection);
        return;
    }
    if (current.row() != sourceModel_->currentRow()) {
        syncing_ = true;
        try {
            sourceModel_->setCurrentRow(current.row());
        } catch (const std::exception& e) {
            // The flag is cleared before leaving so that later moves of the user still reach the
            // dataset.
            syncing_ = false;
            // The record being left could not be posted: the cursor stays on it.
            QTimer::singleShot(0, this, [this] { syncCurrentFromDataset(); });
            showError(e);
            return;
        }
        syncing_ = false;
    }
    indicators_->viewport()->update();
}

void TDBGrid::showError(const std::exception& e)
{
    // A database error shows its own message; any other exception shows what() read as UTF-8.
    if (const auto* de = dynamic_cast<const data::DatabaseError*>(&e))
        ui::desktop().error(de->message());
    else
        ui::desktop().error(QString::fromUtf8(e.what()));
}

// ---- drawing ----

void TDBGrid::paintFixedCell(QPainter& p, int col, int row, const QRect& rect, GridDrawState state)
{
    // The record mark of the indicator column: where the cursor is, and in which state.
    if (col == 0 && IndicatorOffset() == 1 && row >= TitleRowOffset() && sourceModel_) {
        // In the edit state the mark is an I-shape, in the insert state an asterisk, and otherwise
        // a filled triangle; with no dataset, the state counts as inactive and the triangle is
        // drawn.
        const int dataRow = row - TitleRowOffset();
        if (dataRow == sourceModel_->currentRow()) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            const data::DataSetState st = DataSet() ? DataSet()->state() : data::dsInactive;
            p.setPen(palette().color(QPalette::ButtonText));
            const QPoint c = rect.center();
            if (st == data::dsEdit) {
                p.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
                p.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
                p.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
            } else if (st == data::dsInsert) {
                p.drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
            } else {
                p.setBrush(palette().color(QPalette::ButtonText));
                const QPoint pts[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
                p.drawPolygon(pts, 3);
            }
            p.restore();
        }
    }
    // The DrawCell hook always runs after the mark, so an override draws over it.
    DrawCell(p, col, row, rect, state);
}

void TDBGrid::paintDataCell(QPainter& p, const QRect& rect, int dataCol, int dataRow, GridDrawState state)
{
    if (dataCol < 0 || dataCol >= columns_->Count())
        return;
    TColumn* column = (*columns_)[dataCol];
    // While the hooks run, activeRecordRow_ names the row being painted. It is restored after
    // them, even when a hook throws, because the catch below ends the throw.
    const int previous = activeRecordRow_;
    activeRecordRow_ = dataRow;
    try {
        DrawColumnCell(p, rect, dataCol, column, state);
        if (OnDrawColumnCell)
            OnDrawColumnCell(p, rect, dataCol, column, state);
    } catch (const std::exception&) {
        // A value that cannot be read leaves the cell as the standard drawing left it.
    }
    activeRecordRow_ = previous;
}

// Does nothing here; a subclass can override it to draw over a fixed cell.
void TDBGrid::DrawCell(QPainter&, int, int, const QRect&, GridDrawState)
{
}

// Does nothing here; a subclass can override it to draw over a data cell.
void TDBGrid::DrawColumnCell(QPainter&, const QRect&, int, TColumn*, GridDrawState)
{
}

// Runs the handler first, then reports the column's Index in the signal; a null column only
// reaches the handler.
void TDBGrid::TitleClick(TColumn* column)
{
    if (OnTitleClick)
        OnTitleClick(column);
    if (column)
        emit titleClicked(column->Index());
}

// ---- hints ----

void TDBGrid::CellHintShow(HintInfo& info)
{
    // Result 0 asks for the hint to be shown and any other value for none; an empty hint text
    // gives 1. The hint sits 20 pixels below the cursor in screen coordinates, and the whole grid
    // is the area it stays for.
    info.HintStr = Hint();
    info.HintPos = mapToGlobal(info.CursorPos) + QPoint(0, 20);
    info.CursorRect = rect();
    info.Result = info.HintStr.isEmpty() ? 1 : 0;
}

void TDBGrid::showHint(const HintInfo& info)
{
    // The label is built once as a tooltip window. Every 150 ms its timer hides it once the cursor
    // leaves hintRect_, which is in the grid's coordinates; the timer belongs to the label and
    // goes with it.
    if (!hintWindow_) {
        hintWindow_ = new QLabel(this, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        hintWindow_->setObjectName(QStringLiteral("cellHint"));
        hintWindow_->setForegroundRole(QPalette::ToolTipText);
        hintWindow_->setBackgroundRole(QPalette::ToolTipBase);
        hintWindow_->setPalette(QToolTip::palette());
        hintWindow_->setAutoFillBackground(true);
        hintWindow_->setFrameShape(QFrame::Box);
        hintWindow_->setMargin(1);
        auto* timer = new QTimer(hintWindow_);
        timer->setInterval(150);
        connect(timer, &QTimer::timeout, this, [this] {
            if (hintWindow_ && hintWindow_->isVisible() && !hintRect_.contains(mapFromGlobal(QCursor::pos())))
                hideHint();
        });
        timer->start();
    }
    hintWindow_->setFont(font());
    hintWindow_->setText(info.HintStr);
    hintWindow_->adjustSize();
    hintWindow_->move(info.HintPos);
    hintRect_ = info.CursorRect;
    hintWindow_->show();
    hintWindow_->raise();
}

void TDBGrid::hintAt(const QPoint& pos)
{
    HintInfo info;
    info.CursorPos = pos;
    bool ok = true;
    try {
        CellHintShow(info);
    } catch (const std::exception&) {
        ok = false;
    }
    // A CellHintShow that throws, answers a nonzero Result or leaves the text empty hides any hint
    // shown.
    if (ok && info.Result == 0 && !info.HintStr.isEmpty())
        showHint(info);
    else
        hideHint();
}

void TDBGrid::hideHint()
{
    if (hintWindow_)
        hintWindow_->hide();
}

// ---- input ----

void TDBGrid::KeyPress(QChar&)
{
}

void TDBGrid::KeyUp(int&, ShiftState)
{
}

void TDBGrid::MouseDown(Qt::MouseButton, ShiftState, int, int)
{
}

void TDBGrid::MouseUp(Qt::MouseButton, ShiftState, int, int)
{
}

void TDBGrid::keyPressEvent(QKeyEvent* e)
{
    hideHint();
    const QString text = e->text();
    // A single printable character goes to the KeyPress hook first; the hook consumes it by
    // setting it to null, and the view then never sees the key.
    if (text.size() == 1 && text.at(0).isPrint()) {
        QChar key = text.at(0);
        bool consumed = false;
        guarded([&] {
            KeyPress(key);
            consumed = key.isNull();
        });
        if (consumed) {
            e->accept();
            return;
        }
    }
    // Ctrl+Del is taken whether or not it comes from the keypad, and no other modifier may be
    // held.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        e->accept();
        guarded([this] { deleteCurrentRecord(); });
        return;
    }
    const bool rowMove = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                         e->key() == Qt::Key_PageDown;
    if (!options_.testFlag(dgMultiSelect) || !rowMove) {
        QTableView::keyPressEvent(e);
        return;
    }
    // In a multiple selection, Shift with the row keys picks every row the cursor passes over; moving
    // without Shift drops the picked rows.
    const int from = currentIndex().row();
    QTableView::keyPressEvent(e);
    // Example: from row 3, Shift+Down lands on row 4 and picks rows 3 and 4. The anchor moves to
    // the new row either way, for a later Shift click.
    const int to = currentIndex().row();
    data::Dataset* ds = DataSet();
    if (!ds || from < 0 || to < 0)
        return;
    if (e->modifiers() & Qt::ShiftModifier) {
        for (int r = std::min(from, to); r <= std::max(from, to); ++r)
            selectedRows_.Add(ds->bookmarkAt(r));
        anchorRow_ = to;
    } else {
        selectedRows_.Clear();
        anchorRow_ = to;
    }
    viewport()->update();
}

void TDBGrid::deleteCurrentRecord()
{
    // The grid's own Ctrl+Del: only where the data can change, and after a yes when asked for.
    data::Dataset* ds = DataSet();
    if (!ds || !ds->active() || ds->readOnly() || ds->isEmpty())
        return;
    if (options_.testFlag(dgConfirmDelete) &&
        !ui::desktop().askYesNo(QStringLiteral("¿Borrar el registro?"), this))
        return;
    ds->deleteRecord();
}

void TDBGrid::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    // Moving to another control of the same window (not the grid's own cell editor) drops a new
    // record nothing was typed into. A message box, a popup or another window taking the focus
    // leaves it alone: a paste that reports one bad item goes on filling the same record.
    if (!options_.testFlag(dgCancelOnExit) || e->reason() == Qt::ActiveWindowFocusReason ||
        e->reason() == Qt::PopupFocusReason)
        return;
    QWidget* now = QApplication::focusWidget();
    // No focus widget, the focus staying inside the grid (its cell editor), or focus in another
    // window leaves the record alone.
    if (!now || isAncestorOf(now) || now->window() != window())
        return;
    data::Dataset* ds = DataSet();
    // Only an inserted record with nothing changed in it is cancelled.
    if (ds && ds->state() == data::dsInsert && !ds->modified())
        guarded([ds] { ds->cancel(); });
}

void TDBGrid::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat releases are skipped, so KeyUp runs once per real release. Mouse buttons come
    // from the application because key events carry none.
    if (!e->isAutoRepeat()) {
        int key = e->key();
        const ShiftState shift = shiftStateOf(e->modifiers(), QGuiApplication::mouseButtons());
        guarded([&] { KeyUp(key, shift); });
    }
    QTableView::keyReleaseEvent(e);
}

// Ctrl toggles the clicked row and moves the anchor there. Shift replaces the picks with the rows
// from the anchor to the click, keeping the anchor: with the anchor at 2, a Shift click on 5 picks
// rows 2 to 5, and a later Shift click on 0 picks rows 0 to 2. A plain click, or Shift with no
// usable anchor, clears the picks and sets the anchor.
void TDBGrid::handleMultiSelectClick(const QModelIndex& index, Qt::KeyboardModifiers mods)
{
    data::Dataset* ds = DataSet();
    if (!ds || !index.isValid())
        return;
    const int row = index.row();
    if (mods & Qt::ControlModifier) {
        const data::Bookmark b = ds->bookmarkAt(row);
        if (selectedRows_.Contains(b))
            selectedRows_.Remove(b);
        else
            selectedRows_.Add(b);
        anchorRow_ = row;
    } else if ((mods & Qt::ShiftModifier) && anchorRow_ >= 0 && anchorRow_ < model_->rowCount()) {
        selectedRows_.Clear();
        for (int r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r)
            selectedRows_.Add(ds->bookmarkAt(r));
    } else {
        selectedRows_.Clear();
        anchorRow_ = row;
    }
    viewport()->update();
}

void TDBGrid::mousePressEvent(QMouseEvent* e)
{
    hideHint();
    // The picks are taken before the base class moves the current cell, so they use the row
    // clicked and not the one left.
    if (options_.testFlag(dgMultiSelect) && e->button() == Qt::LeftButton)
        handleMultiSelectClick(indexAt(e->position().toPoint()), e->modifiers());
    QTableView::mousePressEvent(e);
    // Hook coordinates are in the grid widget, as MouseCoord expects, not in the viewport.
    const QPoint p = viewport()->mapTo(this, e->position().toPoint());
    const ShiftState shift = shiftStateOf(e->modifiers(), e->buttons());
    guarded([&] { MouseDown(e->button(), shift, p.x(), p.y()); });
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    const QPoint p = viewport()->mapTo(this, e->position().toPoint());
    const ShiftState shift = shiftStateOf(e->modifiers(), e->buttons());
    guarded([&] { MouseUp(e->button(), shift, p.x(), p.y()); });
}

bool TDBGrid::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // Returning true shows the grid's own hint in place of Qt's tooltip.
        hintAt(viewport()->mapTo(this, static_cast<QHelpEvent*>(e)->pos()));
        return true;
    }
    if (e->type() == QEvent::Leave)
        hideHint();
    return QTableView::viewportEvent(e);
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* corner = cornerButton();
    const bool isHeader = watched == titles_->viewport() || watched == indicators_->viewport();
    const bool isCorner = corner && watched == corner;
    if (!isHeader && !isCorner)
        return QTableView::eventFilter(watched, e);
    auto* w = static_cast<QWidget*>(watched);
    switch (e->type()) {
    case QEvent::Paint:
        if (isCorner) {
            QPainter p(corner);
            QStyleOptionHeader opt;
            opt.initFrom(corner);
            // The corner is painted as a single raised header section, then given to
            // paintFixedCell as cell (0, 0).
            opt.state = QStyle::State_None | QStyle::State_Raised | QStyle::State_Horizontal;
            if (isEnabled())
                opt.state |= QStyle::State_Enabled;
            opt.rect = corner->rect();
            opt.position = QStyleOptionHeader::OnlyOneSection;
            p.save();
            style()->drawControl(QStyle::CE_Header, &opt, &p, corner);
            p.restore();
            paintFixedCell(p, 0, 0, corner->rect(), gdFixed);
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        hideHint();
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = w->mapTo(this, me->position().toPoint());
        const ShiftState shift = shiftStateOf(me->modifiers(), me->buttons());
        // Header presses reach the hook and then go on to the header, so a title still reports its
        // click; presses on the corner stop here.
        guarded([&] { MouseDown(me->button(), shift, p.x(), p.y()); });
        if (isCorner)
            return true; // the corner does not select the whole table
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = w->mapTo(this, me->position().toPoint());
        const ShiftState shift = shiftStateOf(me->modifiers(), me->buttons());
        guarded([&] { MouseUp(me->button(), shift, p.x(), p.y()); });
        if (isCorner)
            return true;
        break; // the header itself then reports a title click
    }
    case QEvent::ToolTip: hintAt(w->mapTo(this, static_cast<QHelpEvent*>(e)->pos())); return true;
    case QEvent::Leave: hideHint(); break;
    default: break;
    }
    return QTableView::eventFilter(watched, e);
}

void TDBGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // As in the constructor, indicator rows follow the new font's height.
        indicators_->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
        indicators_->setMinimumSectionSize(QFontMetrics(font()).height() + 4);
        applyColumns(); // default widths follow the font
    }
}

} // namespace kvo::grid
