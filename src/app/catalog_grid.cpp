#include "app/catalog_grid.h"

#include "app/fonts.h"
#include "platform/data/dataset_model.h"
#include "platform/ui/desktop_services.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>

namespace kvo::app {

namespace {

// Draws one column in its own font and colour.
class ColumnFontDelegate : public QStyledItemDelegate {
public:
    ColumnFontDelegate(const QFont& font, const QColor& color, QObject* parent)
        : QStyledItemDelegate(parent), font_(font), color_(color)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = font_;
        option->palette.setColor(QPalette::Text, color_);
    }

private:
    QFont font_;
    QColor color_;
};

// Keeps the view's current row and the dataset's current record the same, both ways.
void followCurrentRecord(QTableView* view, data::DatasetModel* model)
{
    auto syncing = std::make_shared<bool>(false);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [model, syncing](const QModelIndex& current) {
                         if (*syncing || !current.isValid() || current.row() == model->currentRow())
                             return;
                         const QScopedValueRollback<bool> guard(*syncing, true);
                         model->setCurrentRow(current.row());
                     });
    auto showCurrent = [view = QPointer<QTableView>(view), model, syncing](int row) {
        if (*syncing || !view || row < 0)
            return;
        const QScopedValueRollback<bool> guard(*syncing, true);
        const QModelIndex current = view->currentIndex();
        const int column = current.isValid() ? current.column() : view->horizontalHeader()->logicalIndex(0);
        view->setCurrentIndex(model->index(row, column));
    };
    QObject::connect(model, &data::DatasetModel::currentRowChanged, view, showCurrent);
    QObject::connect(model, &QAbstractItemModel::modelReset, view,
                     [model, showCurrent] { showCurrent(model->currentRow()); });
    showCurrent(model->currentRow());
}

} // namespace

std::vector<CatalogColumn> catalogColumns()
{
    return {
        {QStringLiteral("DATO_NET"), 350},         {QStringLiteral("RUTA_ARCHIVO"), 0, true},
        {QStringLiteral("ID_DATO_NET")},           {QStringLiteral("ID_TIPO_DATO_NET")},
        {QStringLiteral("L_TIPO_DATO_NET")},       {QStringLiteral("ORGANISMO")},
        {QStringLiteral("ID_FORMATO_ARCHIVO")},    {QStringLiteral("L_FORMATO")},
        {QStringLiteral("ID_PROCESADO_DATO_NET")}, {QStringLiteral("L_PROCESADO_DATO_NET"), 300},
    };
}

QFont catalogGridFont()
{
    return formFont();
}

QFont catalogAddressFont()
{
    return catalogGridFont();
}

int defaultColumnWidth(const QFont& columnFont, int fieldSize, const QFont& titleFont, const QString& title,
                       bool titlesShown)
{
    constexpr int overhang = 0;
    const int zero = QFontMetrics(columnFont).horizontalAdvance(QLatin1Char('0'));
    int width = fieldSize * (zero - overhang) + overhang + 4;
    if (titlesShown)
        width = std::max(width, QFontMetrics(titleFont).horizontalAdvance(title) + 4);
    return width;
}

QTableView* createCatalogGrid(data::DataSource* source, QWidget* parent)
{
    auto* view = new QTableView(parent);
    auto* model = new data::DatasetModel(source->dataSet(), view);
    view->setModel(model);
    view->setFont(catalogGridFont());
    view->setTabKeyNavigation(false);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    QHeaderView* titles = view->horizontalHeader();
    titles->setFont(catalogGridFont());
    titles->setSectionsMovable(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    QHeaderView* indicator = view->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(QFontMetrics(catalogGridFont()).height() + 4);
    indicator->setFont(catalogGridFont());

    // Columns in display order; the fields without a column are hidden.
    const std::vector<CatalogColumn> columns = catalogColumns();
    std::vector<bool> shown(static_cast<size_t>(model->columnCount()), false);
    for (int position = 0; position < static_cast<int>(columns.size()); ++position) {
        const CatalogColumn& column = columns[static_cast<size_t>(position)];
        data::Field* field = source->dataSet()->fieldByName(column.field);
        const int logical = model->columnOfField(field);
        shown[static_cast<size_t>(logical)] = true;
        titles->moveSection(titles->visualIndex(logical), position);
        const QFont font = column.addressFont ? catalogAddressFont() : catalogGridFont();
        if (column.addressFont)
            view->setItemDelegateForColumn(logical, new ColumnFontDelegate(font, kAddressColor, view));
        view->setColumnWidth(logical, column.width > 0
                                          ? column.width
                                          : defaultColumnWidth(font, field->size(), titles->font(),
                                                               field->displayLabel(), true));
    }
    for (int logical = 0; logical < model->columnCount(); ++logical)
        view->setColumnHidden(logical, !shown[static_cast<size_t>(logical)]);
    followCurrentRecord(view, model);
    // A value the table refuses (a read-only table, a text too long) is reported, never lost silently.
    QObject::connect(model, &data::DatasetModel::editFailed, view,
                     [view](const QString& message) { ui::desktop().error(message, view); });
    return view;
}

} // namespace kvo::app
