/*
 * Lets the user choose, order and style the grid's columns on a working copy that reaches the grid
 * only when Aceptar is pressed. The constructor fills the work_ collection with one checked column
 * per grid column, then one unchecked column per dataset field that no grid column shows. Each
 * list item holds the address of its working column, so the controls on the right write straight
 * into the current item's column. The loading_ flag keeps showItem from writing back the values it
 * loads. Dragging reorders only the list, and applyToGrid takes the checked items in list order;
 * Cancelar just drops the copy.
 */
#include "grid/grid_setup_dialog.h"

#include "grid/db_grid.h"
#include "grid/grid_columns.h"
#include "platform/data/field.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace kvo::grid {

namespace {

// Item data role holding the working TColumn's address as a quintptr; columnOf reads it back.
constexpr int kColumnRole = Qt::UserRole + 1;

// The index follows the item order of alignmentCombo; right wins over center when both flags are
// set, and anything else counts as left.
int alignmentIndex(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    return 0;
}

// Any index other than 1 or 2, including -1 from an empty combo, gives left.
Qt::Alignment alignmentAt(int index)
{
    switch (index) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// The item order must stay in step with alignmentIndex and alignmentAt: 0 left, 1 right, 2 center.
QComboBox* alignmentCombo(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItems({QStringLiteral("izquierda"), QStringLiteral("derecha"), QStringLiteral("centro")});
    return c;
}

// Falls back to the bare field name when the grid's dataset has no field of that name.
QString itemText(const TColumn& c)
{
    const data::Field* f = c.Field();
    return f ? f->displayName() : c.FieldName();
}

} // namespace

// Without an explicit parent the dialog is parented to the grid.
GridSetupDialog::GridSetupDialog(TDBGrid* grid, QWidget* parent)
    : QDialog(parent ? parent : grid), grid_(grid)
{
    setWindowTitle(QStringLiteral("Preferencias de Rejilla"));
    setObjectName(QStringLiteral("GridSetupDialog"));
    work_ = std::make_unique<TColumns>(grid);
    // With no QObject parent, the working collection's lifetime rests with work_ alone.
    work_->setParent(nullptr);

    list_ = new QListWidget(this);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Items can be checked and dragged; an internal move reorders list items only, never work_.
    auto addItem = [this](TColumn* c, bool checked) {
        auto* item = new QListWidgetItem(itemText(*c), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        item->setData(kColumnRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
    };
    // Add customizes work_, so it is not rebuilt from the dataset's fields while the dialog is
    // open.
    work_->BeginUpdate();
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        TColumn* c = work_->Add();
        c->Assign(*grid->Columns()[i]);
        addItem(c, true);
    }
    // Fields are matched by pointer against the grid columns' bound fields; a grid column whose
    // field is not found never matches, so such a field is listed again, unchecked.
    if (data::Dataset* ds = grid->DataSet()) {
        for (data::Field* f : ds->fields()) {
            bool shown = false;
            for (int i = 0; i < grid->Columns().Count() && !shown; ++i)
                shown = grid->Columns()[i]->Field() == f;
            if (shown)
                continue;
            TColumn* c = work_->Add();
            c->setFieldName(f->fieldName());
            addItem(c, false);
        }
    }
    work_->EndUpdate();

    listMenu_ = new QMenu(this);
    listMenu_->addAction(QStringLiteral("Seleccionar &todo"), this, &GridSetupDialog::selectAll);
    listMenu_->addAction(QStringLiteral("&Deseleccionar todo"), this, &GridSetupDialog::deselectAll);
    listMenu_->addAction(QStringLiteral("Invertir selección"), this, &GridSetupDialog::invertSelection);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { listMenu_->popup(list_->viewport()->mapToGlobal(p)); });

    // Settings of the selected item.
    title_ = new QLineEdit(this);
    titleAlign_ = alignmentCombo(this);
    dataAlign_ = alignmentCombo(this);
    auto* titleColor = new QPushButton(QStringLiteral("Color..."), this);
    auto* titleFont = new QPushButton(QStringLiteral("Fuente..."), this);
    auto* dataColor = new QPushButton(QStringLiteral("Color..."), this);
    auto* dataFont = new QPushButton(QStringLiteral("Fuente..."), this);
    width_ = new QSpinBox(this);
    // The spin box counts characters, not pixels; widthForChars converts.
    width_->setRange(1, 1000);
    applyAll_ = new QPushButton(QStringLiteral("Aplicar a Todo"), this);

    auto* titleBox = new QGroupBox(QStringLiteral("Título"), this);
    auto* tf = new QFormLayout(titleBox);
    tf->addRow(QStringLiteral("Texto:"), title_);
    tf->addRow(QStringLiteral("Alineación:"), titleAlign_);
    auto* tb = new QHBoxLayout;
    tb->addWidget(titleColor);
    tb->addWidget(titleFont);
    tf->addRow(tb);

    auto* dataBox = new QGroupBox(QStringLiteral("Datos"), this);
    auto* df = new QFormLayout(dataBox);
    df->addRow(QStringLiteral("Alineación:"), dataAlign_);
    auto* db = new QHBoxLayout;
    db->addWidget(dataColor);
    db->addWidget(dataFont);
    df->addRow(db);
    auto* wl = new QHBoxLayout;
    wl->addWidget(width_);
    wl->addWidget(new QLabel(QStringLiteral("caracteres"), this));
    df->addRow(QStringLiteral("Ancho:"), wl);

    ok_ = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancel_ = new QPushButton(QStringLiteral("&Cancelar"), this);
    ok_->setDefault(true);

    auto* right = new QVBoxLayout;
    right->addWidget(titleBox);
    right->addWidget(dataBox);
    right->addWidget(applyAll_);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { showItem(item); });
    // textEdited fires only on user typing, not on setText in showItem, so no loading_ check is
    // needed here.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (TColumn* c = currentColumn())
            c->Title().setCaption(text);
    });
    // currentIndexChanged also fires when showItem sets the index, so without the loading_ check,
    // showing a column would assign it an alignment.
    connect(titleAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (TColumn* c = currentColumn(); c && !loading_)
            c->Title().setAlignment(alignmentAt(i));
    });
    connect(dataAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (TColumn* c = currentColumn(); c && !loading_)
            c->setAlignment(alignmentAt(i));
    });
    // The pixel width uses the column's font at the time of the change, e.g. a '0' 7 px wide and
    // 10 characters give 74 px.
    connect(width_, &QSpinBox::valueChanged, this, [this](int chars) {
        if (TColumn* c = currentColumn(); c && !loading_)
            c->setWidth(widthForChars(*c, chars));
    });
    connect(titleColor, &QPushButton::clicked, this, [this] { pickColor(true); });
    connect(dataColor, &QPushButton::clicked, this, [this] { pickColor(false); });
    connect(titleFont, &QPushButton::clicked, this, [this] { pickFont(true); });
    connect(dataFont, &QPushButton::clicked, this, [this] { pickFont(false); });
    connect(applyAll_, &QPushButton::clicked, this, &GridSetupDialog::applyToAll);
    connect(ok_, &QPushButton::clicked, this, [this] {
        applyToGrid();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Selecting row 0 fires currentItemChanged, which calls showItem; an empty list disables the
    // controls directly instead.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    else
        showItem(nullptr);
    resize(560, 380);
}

GridSetupDialog::~GridSetupDialog() = default;

// The address stays valid while work_ lives, since nothing in the dialog deletes its columns.
TColumn* GridSetupDialog::columnOf(QListWidgetItem* item) const
{
    return item ? reinterpret_cast<TColumn*>(item->data(kColumnRole).value<quintptr>()) : nullptr;
}

TColumn* GridSetupDialog::currentColumn() const
{
    return columnOf(list_->currentItem());
}

// Takes away the 4 px padding and rounds to the nearest character, at least 1: with a 7 px '0', 74
// px gives (70 + 3) / 7 = 10 and 70 px gives 69 / 7 = 9.
int GridSetupDialog::charsForWidth(const TColumn& c, int pixels)
{
    const int cw = std::max(1, QFontMetrics(c.Font()).horizontalAdvance(QLatin1Char('0')));
    return std::max(1, (pixels - 4 + cw / 2) / cw);
}

int GridSetupDialog::widthForChars(const TColumn& c, int chars)
{
    const int cw = std::max(1, QFontMetrics(c.Font()).horizontalAdvance(QLatin1Char('0')));
    return chars * cw + 4;
}

// The colour and font buttons are not disabled here; their handlers return when there is no
// current column.
void GridSetupDialog::showItem(QListWidgetItem* item)
{
    const TColumn* c = columnOf(item);
    loading_ = true;
    for (QWidget* w :
         {static_cast<QWidget*>(title_), static_cast<QWidget*>(titleAlign_),
          static_cast<QWidget*>(dataAlign_), static_cast<QWidget*>(width_), static_cast<QWidget*>(applyAll_)})
        w->setEnabled(c != nullptr);
    if (c) {
        title_->setText(c->Title().Caption());
        titleAlign_->setCurrentIndex(alignmentIndex(c->Title().Alignment()));
        dataAlign_->setCurrentIndex(alignmentIndex(c->Alignment()));
        // Width() may be the derived default, so an untouched column is shown in characters too,
        // though setting the value does not assign it.
        width_->setValue(charsForWidth(*c, c->Width()));
    } else {
        title_->clear();
    }
    loading_ = false;
}

// The chooser starts from the effective colour, so an untouched column shows what the grid would
// paint; a cancelled dialog returns an invalid colour and nothing is assigned.
void GridSetupDialog::pickColor(bool title)
{
    TColumn* c = currentColumn();
    if (!c)
        return;
    const QColor chosen = QColorDialog::getColor(title ? c->Title().Color() : c->Color(), this);
    if (!chosen.isValid())
        return;
    if (title)
        c->Title().setColor(chosen);
    else
        c->setColor(chosen);
}

// When the font dialog is cancelled, ok stays false and the column keeps following its defaults.
void GridSetupDialog::pickFont(bool title)
{
    TColumn* c = currentColumn();
    if (!c)
        return;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, title ? c->Title().Font() : c->Font(), this);
    if (!ok)
        return;
    if (title)
        c->Title().setFont(chosen);
    else
        c->setFont(chosen);
}

// These act on the check boxes, which decide which columns reach the grid, not on the list's
// selection.
void GridSetupDialog::selectAll()
{
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(Qt::Checked);
}

void GridSetupDialog::deselectAll()
{
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(Qt::Unchecked);
}

void GridSetupDialog::invertSelection()
{
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Copies the current column's settings onto every other checked item, keeping each target's field,
// visibility and title text.
void GridSetupDialog::applyToAll()
{
    const TColumn* from = currentColumn();
    if (!from)
        return;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        TColumn* to = columnOf(item);
        if (!to || to == from || item->checkState() != Qt::Checked)
            continue;
        // Everything but the title text, assigned or not as it is on the chosen item.
        const auto caption = to->Title().assignedCaption();
        const QString fieldName = to->FieldName();
        const bool visible = to->Visible();
        to->Assign(*from);
        to->setFieldName(fieldName);
        to->setVisible(visible);
        // Title settings that the source leaves unassigned become defaults on the target rather
        // than keeping the target's own values.
        to->Title().RestoreDefaults();
        if (caption)
            to->Title().setCaption(*caption);
        if (from->Title().assignedAlignment())
            to->Title().setAlignment(*from->Title().assignedAlignment());
        if (from->Title().assignedColor())
            to->Title().setColor(*from->Title().assignedColor());
        if (from->Title().assignedFont())
            to->Title().setFont(*from->Title().assignedFont());
        if (from->Title().assignedFontColor())
            to->Title().setFontColor(*from->Title().assignedFontColor());
    }
}

// Unchecked items are dropped; the rest are copied in list order, so drags decide the column
// order.
void GridSetupDialog::applyToGrid()
{
    std::vector<std::unique_ptr<TColumn>> columns;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        // Built without an owner, like columns read from a settings file; the grid's Assign adopts
        // them in one change.
        auto c = std::make_unique<TColumn>(nullptr);
        c->Assign(*columnOf(item));
        columns.push_back(std::move(c));
    }
    grid_->Columns().Assign(std::move(columns));
}

} // namespace kvo::grid
