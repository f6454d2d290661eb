/*
 * Column and title look settings that keep only what was assigned and fall back to the grid's
 * settings or fixed values, plus the column collection that reports changes to its grid. Each
 * setter stores its value and calls changed, which finds the column's position and reports it
 * through notifyColumn. Adding, deleting, moving or assigning columns reports a structure change
 * instead. Between BeginUpdate and EndUpdate each notice is held and becomes one columnsChanged at
 * the outermost EndUpdate. In csDefault state the list is rebuilt from the dataset's visible
 * fields; any edit of the list sets csCustomized.
 */
#include "grid/grid_columns.h"

#include "grid/db_grid.h"
#include "platform/data/field.h"

#include <QFontMetrics>
#include <algorithm>
#include <functional>

namespace kvo::grid {

namespace {

// Characters a field needs on screen when nothing else is known about its values.
int displayWidthChars(const data::Field& f)
{
    using namespace kvo::data;
    switch (f.dataType()) {
    case ftString:
    // A string field's width is its size: size 30 gives 30 characters, and size 0 gives 20.
    case ftWideString: return f.size() > 0 ? f.size() : 20;
    case ftSmallint: return 6;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate:
    case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
    }
}

// A look setting of a title or column: the value assigned to it, else the grid's, else a fixed one for a
// column that belongs to no grid.
template <class T, class GridValue>
T assignedOr(const std::optional<T>& assigned, const TDBGrid* grid, GridValue fromGrid, const T& fallback)
{
    if (assigned)
        return *assigned;
    // std::invoke lets fromGrid be a member-function pointer such as &TDBGrid::FixedColor, called
    // on the grid.
    return grid ? T(std::invoke(fromGrid, grid)) : fallback;
}

} // namespace

// ---- title ----

QString TColumnTitle::Caption() const
{
    if (caption_)
        return *caption_;
    // Caption order: the assigned caption, then the field's display name, then the bare field name
    // when no field is found.
    if (const data::Field* f = column_->Field())
        return f->displayName();
    return column_->FieldName();
}

void TColumnTitle::setCaption(const QString& v)
{
    caption_ = v;
    column_->changed();
}

Qt::Alignment TColumnTitle::Alignment() const
{
    return alignment_.value_or(Qt::AlignLeft);
}

void TColumnTitle::setAlignment(Qt::Alignment v)
{
    // Only the horizontal bits are kept; a vertical alignment passed in is dropped.
    alignment_ = v & Qt::AlignHorizontal_Mask;
    column_->changed();
}

QColor TColumnTitle::Color() const
{
    return assignedOr(color_, column_->Grid(), &TDBGrid::FixedColor, QColor(Qt::lightGray));
}

void TColumnTitle::setColor(const QColor& v)
{
    color_ = v;
    column_->changed();
}

QFont TColumnTitle::Font() const
{
    return assignedOr(font_, column_->Grid(), &TDBGrid::TitleFont, QFont());
}

void TColumnTitle::setFont(const QFont& v)
{
    font_ = v;
    column_->changed();
}

QColor TColumnTitle::FontColor() const
{
    return assignedOr(fontColor_, column_->Grid(), &TDBGrid::TitleFontColor, QColor(Qt::black));
}

void TColumnTitle::setFontColor(const QColor& v)
{
    fontColor_ = v;
    column_->changed();
}

void TColumnTitle::RestoreDefaults()
{
    // Unlike the setters, this sends no notice; TColumn::RestoreDefaults, which calls it, sends
    // one.
    caption_.reset();
    alignment_.reset();
    color_.reset();
    font_.reset();
    fontColor_.reset();
}

// ---- column ----

TColumn::TColumn(TColumns* owner) : owner_(owner), title_(this)
{
}

TDBGrid* TColumn::Grid() const
{
    return owner_ ? owner_->Grid() : nullptr;
}

int TColumn::Index() const
{
    if (!owner_)
        return -1;
    // A linear search of the owner; -1 for a column no longer held by it.
    for (int i = 0; i < owner_->Count(); ++i)
        if ((*owner_)[i] == this)
            return i;
    return -1;
}

void TColumn::setFieldName(const QString& v)
{
    fieldName_ = v;
    if (owner_)
        owner_->notifyStructure();
}

data::Field* TColumn::Field() const
{
    const TDBGrid* g = Grid();
    data::Dataset* ds = g ? g->DataSet() : nullptr;
    if (!ds || fieldName_.isEmpty())
        return nullptr;
    // The field is looked up by name on every call, so a column holds no field pointer that could
    // outlive the dataset's fields.
    return ds->findField(fieldName_);
}

void TColumn::setField(data::Field* f)
{
    setFieldName(f ? f->fieldName() : QString());
}

Qt::Alignment TColumn::Alignment() const
{
    if (alignment_)
        return *alignment_;
    if (const data::Field* f = Field())
        return f->alignment() & Qt::AlignHorizontal_Mask ? f->alignment() & Qt::AlignHorizontal_Mask
                                                         : Qt::AlignLeft;
    return Qt::AlignLeft;
}

void TColumn::setAlignment(Qt::Alignment v)
{
    alignment_ = v & Qt::AlignHorizontal_Mask;
    changed();
}

QColor TColumn::Color() const
{
    return assignedOr(color_, Grid(), &TDBGrid::Color, QColor(Qt::white));
}

void TColumn::setColor(const QColor& v)
{
    color_ = v;
    changed();
}

QFont TColumn::Font() const
{
    return assignedOr(font_, Grid(), &QWidget::font, QFont());
}

void TColumn::setFont(const QFont& v)
{
    font_ = v;
    changed();
}

QColor TColumn::FontColor() const
{
    return assignedOr(fontColor_, Grid(), &TDBGrid::FontColor, QColor(Qt::black));
}

void TColumn::setFontColor(const QColor& v)
{
    fontColor_ = v;
    changed();
}

int TColumn::DefaultWidth() const
{
    const data::Field* f = Field();
    if (!f)
        return 64;
    const QFontMetrics fm(Font());
    // Example: a 10-character field with "0" 7 pixels wide gives 10 × 7 + 4 = 74 pixels; a wider
    // title caption wins when titles are shown.
    int w = displayWidthChars(*f) * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    const TDBGrid* g = Grid();
    if (g && g->Options().testFlag(dgTitles))
        w = std::max(w, QFontMetrics(title_.Font()).horizontalAdvance(title_.Caption()) + 4);
    return w;
}

int TColumn::Width() const
{
    // An unassigned width follows DefaultWidth, so it changes with the font, the field and the
    // caption.
    return width_ ? *width_ : DefaultWidth();
}

void TColumn::setWidth(int v)
{
    // Negative widths become 0. Setting the width already assigned sends nothing, but assigning
    // the default value explicitly fixes the width from then on.
    v = std::max(0, v);
    if (width_ && *width_ == v)
        return;
    width_ = v;
    changed();
}

void TColumn::setVisible(bool v)
{
    if (visible_ == v)
        return;
    visible_ = v;
    changed();
}

void TColumn::setExpanded(bool v)
{
    // Sends no notice, unlike the other setters.
    expanded_ = v;
}

void TColumn::RestoreDefaults()
{
    title_.RestoreDefaults();
    alignment_.reset();
    color_.reset();
    font_.reset();
    fontColor_.reset();
    width_.reset();
    // The field name, visibility and expanded state are kept; only the look settings and width go
    // back to following their defaults.
    changed();
}

void TColumn::Assign(const TColumn& o)
{
    // Copies every setting but the owner, and reports a structure change, since the field name may
    // differ.
    fieldName_ = o.fieldName_;
    title_.caption_ = o.title_.caption_;
    title_.alignment_ = o.title_.alignment_;
    title_.color_ = o.title_.color_;
    title_.font_ = o.title_.font_;
    title_.fontColor_ = o.title_.fontColor_;
    alignment_ = o.alignment_;
    color_ = o.color_;
    font_ = o.font_;
    fontColor_ = o.fontColor_;
    width_ = o.width_;
    visible_ = o.visible_;
    expanded_ = o.expanded_;
    if (owner_)
        owner_->notifyStructure();
}

void TColumn::changed()
{
    if (owner_) {
        const int i = Index();
        if (i >= 0)
            owner_->notifyColumn(i);
    }
}

// ---- collection ----

TColumns::TColumns(TDBGrid* grid) : QObject(grid), grid_(grid)
{
}

TColumns::~TColumns() = default;

TColumn* TColumns::Add()
{
    // Every edit of the list marks it customized, so a later RebuildDefault leaves it alone.
    state_ = csCustomized;
    items_.push_back(std::make_unique<TColumn>(this));
    notifyStructure();
    return items_.back().get();
}

void TColumns::Clear()
{
    state_ = csCustomized;
    items_.clear();
    notifyStructure();
}

void TColumns::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    state_ = csCustomized;
    items_.erase(items_.begin() + i);
    notifyStructure();
}

void TColumns::Move(int from, int to)
{
    // The item is removed before being inserted, so `to` is its final position: moving 0 to 2 in
    // A,B,C gives B,C,A.
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    state_ = csCustomized;
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    notifyStructure();
}

void TColumns::Assign(std::vector<std::unique_ptr<TColumn>> columns)
{
    // The given columns are copied into new ones owned here; the vector passed in, with its
    // columns, is destroyed on return.
    state_ = csCustomized;
    BeginUpdate();
    items_.clear();
    // Set by hand so one columnsChanged is emitted even when the new list is empty.
    pendingStructure_ = true;
    for (auto& c : columns) {
        auto own = std::make_unique<TColumn>(this);
        own->Assign(*c); // re-parented copy: the new column belongs to this collection
        items_.push_back(std::move(own));
    }
    EndUpdate();
}

void TColumns::setState(State s)
{
    state_ = s;
    // Switching to csDefault discards the current columns and rebuilds them at once.
    if (s == csDefault)
        RebuildDefault();
}

void TColumns::RebuildDefault()
{
    if (state_ != csDefault)
        return;
    items_.clear();
    if (data::Dataset* ds = grid_ ? grid_->DataSet() : nullptr) {
        for (data::Field* f : ds->fields()) {
            if (!f->visible())
                continue;
            auto c = std::make_unique<TColumn>(this);
            c->fieldName_ = f->fieldName();
            items_.push_back(std::move(c));
        }
    }
    notifyStructure();
}

void TColumns::RestoreDefaults()
{
    BeginUpdate();
    for (auto& c : items_)
        c->RestoreDefaults();
    pendingStructure_ = true;
    EndUpdate();
}

void TColumns::EndUpdate()
{
    // Only the outermost EndUpdate emits, and only if something was held; an EndUpdate with no
    // update open is ignored.
    if (updating_ > 0 && --updating_ == 0 && pendingStructure_) {
        pendingStructure_ = false;
        emit columnsChanged();
    }
}

void TColumns::notifyStructure()
{
    if (updating_ > 0) {
        pendingStructure_ = true;
        return;
    }
    emit columnsChanged();
}

void TColumns::notifyColumn(int position)
{
    if (updating_ > 0) {
        // During an update a single column's change is held as a whole structure change, so one
        // columnsChanged covers it.
        pendingStructure_ = true;
        return;
    }
    emit columnChanged(position);
}

} // namespace kvo::grid
