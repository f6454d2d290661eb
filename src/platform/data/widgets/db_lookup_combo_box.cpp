#include "platform/data/widgets/db_lookup_combo_box.h"

#include "platform/data/field_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableView>
#include <QWheelEvent>

namespace kvo::data {

namespace {

// The key values of a record of the lookup table, in the lookup key's field order.
QStringList keyValues(const QList<Field*>& fields, int row)
{
    QStringList values;
    for (const Field* f : fields)
        values << f->asStringAt(row);
    return values;
}

// The list drops down below the selector, dropDownRows() rows high, whatever the platform's style does
// with combo boxes (some lay the list over the box and ignore the row count).
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent), binding_(new FieldBinding(this)), items_(new QStandardItemModel(this))
{
    // The model first: taking the style builds the combo box's list, which then starts on the right
    // model instead of having its own replaced at once.
    setModel(items_);
    auto* dropDown = new DropDownStyle;
    dropDown->setParent(this);
    setStyle(dropDown);
    setMaxVisibleItems(15);
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::chosen);
    connect(binding_, &FieldBinding::rebound, this, &DBLookupComboBox::refillList);
    connect(binding_, &FieldBinding::dataChanged, this, [this](Field*) {
        // The data source may have been given another dataset (it says so with this notification).
        const Field* f = field();
        if ((f ? f->lookupDataSet() : nullptr) != lookupDataset_)
            refillList();
        else
            showCurrent();
    });
}

QTableView* DBLookupComboBox::listView()
{
    // Made when first needed: a form with several selectors starts without building their lists.
    if (!list_) {
        list_ = new QTableView(this);
        list_->horizontalHeader()->hide();
        list_->verticalHeader()->hide();
        list_->setShowGrid(false);
        list_->setSelectionBehavior(QAbstractItemView::SelectRows);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setWordWrap(false);
        list_->verticalHeader()->setMinimumSectionSize(1);
        setView(list_);
        list_->resizeColumnsToContents();
    }
    return list_;
}

void DBLookupComboBox::setListFields(const QString& fields)
{
    listFields_ = fields;
    refillList();
}

Field* DBLookupComboBox::field() const
{
    Field* f = binding_->field();
    return f && f->isLookup() && f->lookupDataSet() ? f : nullptr;
}

bool DBLookupComboBox::canModify() const
{
    return !isReadOnly() && binding_->recordCanChange();
}

bool DBLookupComboBox::isReadOnly() const
{
    const Field* f = field();
    if (!f || f->readOnly())
        return true;
    const Dataset* ds = f->dataSet();
    if (ds->readOnly())
        return true;
    // Choosing an entry writes the record's key fields.
    for (const Field* key : ds->fieldsByNames(f->keyFields())) {
        if (key->readOnly())
            return true;
    }
    return false;
}

void DBLookupComboBox::refillList()
{
    const QScopedValueRollback<bool> guard(updating_, true);
    Field* f = field();
    Dataset* lookup = f ? f->lookupDataSet() : nullptr;
    if (lookup != lookupDataset_) {
        for (const auto& c : lookupConnections_)
            disconnect(c);
        lookupConnections_.clear();
        lookupDataset_ = lookup;
        if (lookup) {
            // The list follows changes of the lookup table (they are rare and the table small).
            for (auto signal : {&Dataset::resetDone, &Dataset::activeChanged})
                lookupConnections_ << connect(lookup, signal, this, &DBLookupComboBox::refillList);
            for (auto signal : {&Dataset::rowInserted, &Dataset::rowRemoved, &Dataset::rowChanged})
                lookupConnections_ << connect(lookup, signal, this, &DBLookupComboBox::refillList);
        }
    }
    items_->clear();
    if (!lookup || !lookup->active()) {
        setCurrentIndex(-1);
        return;
    }
    QList<Field*> columns;
    if (!listFields_.isEmpty()) {
        for (const QString& name : splitFieldNames(listFields_)) {
            if (Field* c = lookup->findField(name))
                columns << c;
        }
    }
    Field* result = lookup->findField(f->lookupResultField());
    if (columns.isEmpty()) {
        columns = lookup->fieldsByNames(f->lookupKeyFields());
        if (result)
            columns << result;
    }
    if (columns.isEmpty()) {
        setCurrentIndex(-1);
        return;
    }
    // The closed selector shows the looked-up text: the result field's column, or the first one.
    const int shown = std::max(0, static_cast<int>(columns.indexOf(result)));
    const QList<Field*> keys = lookup->fieldsByNames(f->lookupKeyFields());
    const int rows = lookup->recordCount();
    items_->setColumnCount(static_cast<int>(columns.size()));
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> cells;
        for (const Field* c : columns) {
            auto* cell = new QStandardItem(c->displayTextAt(row));
            cell->setEditable(false);
            cells << cell;
        }
        cells.front()->setData(keyValues(keys, row), Qt::UserRole);
        items_->appendRow(cells);
    }
    setModelColumn(shown);
    if (list_)
        list_->resizeColumnsToContents();
    showCurrent();
}

void DBLookupComboBox::showCurrent()
{
    const QScopedValueRollback<bool> guard(updating_, true);
    const Field* f = field();
    int found = -1;
    if (f && f->dataSet()->active() && !f->dataSet()->isEmpty()) {
        QStringList key;
        for (const Field* k : f->dataSet()->fieldsByNames(f->keyFields()))
            key << k->asString();
        for (int row = 0; row < items_->rowCount(); ++row) {
            if (items_->item(row, 0)->data(Qt::UserRole).toStringList() == key) {
                found = row;
                break;
            }
        }
    }
    setCurrentIndex(found);
}

void DBLookupComboBox::chosen(int row)
{
    if (updating_)
        return;
    Field* f = field();
    if (!f || row < 0 || row >= items_->rowCount() || !canModify()) {
        showCurrent();
        return;
    }
    const QStringList values = items_->item(row, 0)->data(Qt::UserRole).toStringList();
    try {
        if (dataSource()->edit()) {
            const QList<Field*> keys = f->dataSet()->fieldsByNames(f->keyFields());
            for (int i = 0; i < keys.size() && i < values.size(); ++i)
                keys[i]->setAsString(values[i]);
        }
    } catch (...) {
        showCurrent();
        throw;
    }
    showCurrent();
}

void DBLookupComboBox::paintEvent(QPaintEvent* event)
{
    if (!isReadOnly()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame and the drop-down arrow as the style draws them disabled, on the window's colour like
    // a read-only edit; the text stays in the colour of enabled text, readable.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.state &=
        ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    option.activeSubControls = QStyle::SC_None;
    option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.palette.setBrush(QPalette::Disabled, QPalette::Base, palette().brush(QPalette::Window));
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QStyleOptionComboBox label = option;
    label.state |= QStyle::State_Enabled;
    label.palette = palette();
    painter.drawControl(QStyle::CE_ComboBoxLabel, label);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // Keys would open the list or step through entries that cannot be chosen.
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent* event)
{
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DBLookupComboBox::showPopup()
{
    if (isReadOnly())
        return;
    QTableView* list = listView();
    // Every column readable and, up to dropDownRows(), every row without scrolling; rows as high as
    // the text, as in the selector itself.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 3);
    list->resizeColumnsToContents();
    int width = 0;
    for (int c = 0; c < items_->columnCount(); ++c)
        width += list->columnWidth(c);
    width += 2 * list->frameWidth();
    if (items_->rowCount() > maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(std::max(width, this->width()));
    if (items_->columnCount() > 0)
        list->horizontalHeader()->setStretchLastSection(true);
    QComboBox::showPopup();
}

} // namespace kvo::data
