/*
 * Shows a pivoted table of currency rates in a window: a grid on the left, and on the right a
 * converter bar above a chart of one currency. The constructor builds the grid, names its commands
 * on a tool bar and then calls buildConverter, which moves the chart under the converter and
 * restores remembered values. The chart follows the grid through eventFilter and the selection
 * model, both of which queue updateChart so that it reads the grid after the grid has handled the
 * event. updateChart picks a currency and a date range and redraws only when either has changed.
 * openRatesWindow fills the dataset through a pivot and opens the window only when the pivot gave
 * both rows and currencies.
 */
#include "app/rates_window.h"

#include "app/csv_export.h"
#include "app/currency_names.h"
#include "app/fonts.h"
#include "app/remembered_settings.h"
#include "grid/dialogs/field_decimals.h"
#include "platform/memory/heap_reuse.h"
#include "platform/ui/desktop_services.h"
#include "platform/ui/readable_colour.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kvo::app {

namespace {

// The fresh heap the window takes as it is built and first painted, its image included (measured on the
// full history: some 2.2 MB).
constexpr std::size_t kReadiedHeap = std::size_t{5} << 19;

// Returns the same pointer it was given, so a widget can be created and named in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The decimals a rate field shows: those of its display format ("0.0000").
int decimalsOf(const data::Field& f)
{
    // When fieldDecimals has no count for the field's format, the rate is told with 0 decimals.
    return grid_dialogs::fieldDecimals(f).value_or(0);
}

// A null field, or any field whose data type is not a float type, is not a rate: it is left out of
// the chart, the converter and the currency hints.
bool isRateField(const data::Field* f)
{
    return f && data::isFloatType(f->dataType());
}

// Scans every row for the latest non-null date. A default QDate is invalid and compares below any
// valid date, so the first known date replaces it. The result names that date in ISO
// year-month-day form; when there is no date field, the dataset is inactive or no row has a date,
// the name is plain "cambios.csv".
QString suggestedCsvName(const data::Dataset& rates)
{
    QDate latest;
    if (const data::Field* date = rates.findField(retrieval::kRatesDateField); date && rates.active())
        for (int row = 0; row < rates.recordCount(); ++row)
            if (!date->isNullAt(row))
                latest = std::max(latest, date->asVariantAt(row).toDate());
    return latest.isValid() ? QStringLiteral("cambios-%1.csv").arg(latest.toString(Qt::ISODate))
                            : QStringLiteral("cambios.csv");
}

// Both counts at zero give an empty string, and the constructor then hides lblAviso.
QString pivotNotice(const retrieval::RatesPivotResult& pivot)
{
    QStringList parts;
    if (pivot.skippedNodes > 0)
        parts << QStringLiteral(
                     "%1 nodos del árbol no caben en la tabla (no son fechas ni cambios de una moneda).")
                     .arg(pivot.skippedNodes);
    if (pivot.unreadableRates > 0)
        parts << QStringLiteral("%1 cambios no son números y quedan vacíos.").arg(pivot.unreadableRates);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Order matters here: the chart must exist before buildConverter, which reparents it. The grid
// also needs its data source and configuration before fitColumnsToValues measures it.
TfTablaGrafico::TfTablaGrafico(std::unique_ptr<data::Dataset> rates, const retrieval::RatesPivotResult& pivot,
                               const QString& description, QWidget* parent)
    : QWidget(parent, Qt::Window), rates_(std::move(rates))
{
    // The window's widgets and its image take a few megabytes of fresh heap: readied in one go.
    memory::readyHeap(kReadiedHeap);
    setObjectName(QStringLiteral("fTablaGrafico"));
    setWindowTitle(QStringLiteral("Cambios: ") + description);
    setFont(formFont());
    resize(1000, 600);

    // A non-owning alias of the dataset owned by rates_, which lives as long as the window.
    cdsCambios = rates_.get();
    dsCambios = named(new data::DataSource(cdsCambios, this), "dsCambios");
    dsCambios->setAutoEdit(false); // the table mirrors the document: nothing edits it

    lblPunto = named(new QLabel(this), "lblPunto");
    lblPunto->setMinimumWidth(160);
    // The pivot's notice is shown in dark red. The label is visible only when the notice has text.
    lblAviso = named(new QLabel(pivotNotice(pivot), this), "lblAviso");
    ui::setFixedTextColour(lblAviso, QPalette::WindowText, QColor(128, 0, 0), false);
    lblAviso->setVisible(!lblAviso->text().isEmpty());

    // The grid is added first and the converter pane second, so stretch index 0 is the table and
    // index 1 is the converter with the chart.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    cdsgCambios = named(new grid::TClientDataSetGrid(splitter_), "cdsgCambios");
    cdsgCambios->setTitleFont(formFont());
    cdsgCambios->setTitleFontColor(cdsgCambios->palette().color(QPalette::WindowText));
    cdsgCambios->setOptions(grid::dgTitles | grid::dgIndicator | grid::dgColumnResize | grid::dgColLines |
                            grid::dgRowLines | grid::dgMultiSelect | grid::dgAlwaysShowSelection |
                            grid::dgConfirmDelete);
    cdsgCambios->setArrowShade(grid::skyBlue());
    cdsgCambios->setArrowHighlight(grid::skyBlue());
    cdsgCambios->setDataSource(dsCambios);
    // An empty name, when there is no configuration folder, means no saved column layout is
    // loaded.
    const QString settings = columnSettingsFile(*cdsCambios);
    if (!settings.isEmpty()) {
        try {
            // setConfigFile may throw. The message is then added to any pivot notice, and the
            // label is shown even when the pivot had nothing to report.
            cdsgCambios->setConfigFile(settings);
        } catch (const std::exception& e) {
            // Unreadable preferences do not keep the table from showing; the grid leaves that file alone.
            lblAviso->setText((lblAviso->text() + QLatin1Char(' ') + QString::fromUtf8(e.what())).trimmed());
            lblAviso->setVisible(true);
        }
    }
    // Runs after the saved layout is applied, and widens columns only. A saved width narrower than
    // the values is widened; a wider one is kept.
    fitColumnsToValues(pivot.extremes);
    // The splitter is only a first parent: buildConverter moves the chart into the converter pane.
    chCambios = named(new RatesChart(splitter_), "chCambios");
    splitter_->addWidget(cdsgCambios);
    splitter_->addWidget(buildConverter());
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    // Two equal halves of 500 pixels each to start, which buildConverter's remembered size can
    // later enlarge.
    splitter_->setSizes({500, 500});

    // The tool bar names what the table and the chart can do; the grid's own commands run as they do
    // from its menu and its keys.
    tbCambios = named(new QToolBar(this), "tbCambios");
    tbCambios->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a named action and names its button after it, with "ac" replaced by "bt". For example,
    // "acGuardarCSV" gets the button "btGuardarCSV".
    auto command = [this](const char* name, const QString& text, const QString& hint) {
        QAction* action = named(tbCambios->addAction(text), name);
        action->setToolTip(hint);
        if (QWidget* button = tbCambios->widgetForAction(action)) {
            button->setObjectName(QString::fromLatin1(name).replace(0, 2, QStringLiteral("bt")));
            button->setFocusPolicy(Qt::NoFocus); // the grid keeps the keyboard
        }
        return action;
    };
    grid::TClientDataSetGrid* g = cdsgCambios;
    acBuscar = command("acBuscar", QStringLiteral("Buscar"),
                       QStringLiteral("Buscar un valor en la columna seleccionada (Ctrl+B)"));
    connect(acBuscar, &QAction::triggered, g, &grid::TClientDataSetGrid::BuscarEnCampoSel);
    acCalculos = command("acCalculos", QStringLiteral("Cálculos"),
                         QStringLiteral("Cantidad, suma, media, máximo y mínimo de cada moneda en las filas "
                                        "seleccionadas, o en todas"));
    connect(acCalculos, &QAction::triggered, g, &grid::TClientDataSetGrid::Calculos);
    acCopiarTabla = command("acCopiarTabla", QStringLiteral("Copiar tabla"),
                            QStringLiteral("Copiar la tabla entera al portapapeles (Ctrl+Shift+C)"));
    connect(acCopiarTabla, &QAction::triggered, g, &grid::TClientDataSetGrid::CopyDataSetToClipBoard);
    acGuardarCSV = command("acGuardarCSV", QStringLiteral("Guardar CSV"),
                           QStringLiteral("Guardar la tabla como archivo CSV para una hoja de cálculo"));
    connect(acGuardarCSV, &QAction::triggered, this, &TfTablaGrafico::btGuardarCSVClick);
    acRestablecer = command("acRestablecer", QStringLiteral("Restablecer"),
                            QStringLiteral("Volver a todo el gráfico tras ampliar una zona"));
    connect(acRestablecer, &QAction::triggered, chCambios, &RatesChart::resetZoom);
    // These are null if the tool bar's widget for the action is not a button.
    btGuardarCSV = qobject_cast<QAbstractButton*>(tbCambios->widgetForAction(acGuardarCSV));
    btRestablecer = qobject_cast<QAbstractButton*>(tbCambios->widgetForAction(acRestablecer));

    auto* top = new QHBoxLayout;
    top->addWidget(tbCambios);
    top->addSpacing(12);
    top->addWidget(lblPunto);
    top->addWidget(lblAviso, 1);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);

    // The label under the tool bar shows the hovered date and rate, and is cleared when the mouse
    // leaves the line.
    connect(chCambios, &RatesChart::pointHovered, lblPunto, &QLabel::setText);

    // The chart follows the grid: the cell cursor's column and the rows picked with Ctrl or Shift.
    cdsgCambios->installEventFilter(this);
    // Mouse events on a scroll area arrive at its viewport, not at the grid itself, so both are
    // watched.
    cdsgCambios->viewport()->installEventFilter(this);
    // A currency's title names it in Spanish when the mouse rests on it (before the grid's own hint).
    cdsgCambios->horizontalHeader()->viewport()->installEventFilter(this);
    // The row markers pick rows.
    cdsgCambios->verticalHeader()->viewport()->installEventFilter(this);
    // Rows are picked with Ctrl and Shift from the start: the grid's menu shows it so.
    if (QMenu* menu = cdsgCambios->DBPopUpMenu())
        for (QAction* a : menu->actions())
            if (a->isCheckable() && a->text() == QStringLiteral("Multiselección"))
                a->setChecked(true);
    // Queued, so that updateChart reads the grid's selected field and rows after the move has
    // finished.
    if (QItemSelectionModel* selection = cdsgCambios->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &TfTablaGrafico::updateChart,
                Qt::QueuedConnection);

    // The cursor starts on the first currency, the one the chart shows first.
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i) {
        // Only the first float column is picked. If none exists, the cursor stays where it is and
        // updateChart clears the chart.
        if (isRateField(cdsgCambios->Columns()[i]->Field())) {
            cdsgCambios->setSelectedIndex(i);
            break;
        }
    }
    // Draws the first chart. Later calls return early unless the currency or the date range
    // changes.
    updateChart();
}

// Currencies are listed in the grid's column order. The target is the selected column when it is a
// rate, else the first currency, or an empty string when there is none.
QWidget* TfTablaGrafico::buildConverter()
{
    QStringList currencies;
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i)
        if (const data::Field* f = cdsgCambios->Columns()[i]->Field(); isRateField(f))
            currencies << f->fieldName();
    const data::Field* current = cdsgCambios->SelectedField();
    const QString to = isRateField(current) ? current->fieldName() : currencies.value(0);

    // The chart is placed under the converter bar and takes all the extra height (stretch 1).
    auto* pane = new QWidget(splitter_);
    gbConvertir = new ConverterBar(dsCambios, currencies, to, pane);
    chCambios->setParent(pane);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(gbConvertir);
    column->addWidget(chCambios, 1);

    // Each widget is chained to the next, so Tab moves from the grid through the converter's
    // fields in this order.
    const QList<QWidget*> order = {cdsgCambios,
                                   gbConvertir->edImporte,
                                   gbConvertir->cbDe,
                                   gbConvertir->btIntercambiar,
                                   gbConvertir->cbA,
                                   gbConvertir->lbResultado,
                                   gbConvertir->btCopiarResultado};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Ctrl+K jumps to the amount and selects it, so typing replaces the old amount.
    auto* ctrlK = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(ctrlK, &QShortcut::activated, this, [this] {
        gbConvertir->edImporte->setFocus(Qt::ShortcutFocusReason);
        gbConvertir->edImporte->selectAll();
    });

    // Each remembered value is applied only when present. The size is never smaller than the
    // minimum hint, and it overrides the constructor's 1000×600 because this runs later.
    const remembered::RatesWindow last = remembered::readRatesWindow();
    if (last.size)
        resize(last.size->expandedTo(minimumSizeHint()));
    if (last.amount)
        gbConvertir->edImporte->setText(*last.amount);
    if (last.from)
        ConverterBar::select(gbConvertir->cbDe, *last.from);
    if (last.to)
        ConverterBar::select(gbConvertir->cbA, *last.to);
    return pane;
}

// Writes the window size and the converter's amount and both currencies, which buildConverter
// reads back the next time.
void TfTablaGrafico::rememberSettings() const
{
    remembered::RatesWindow values;
    values.size = size();
    values.from = gbConvertir->cbDe->currentText();
    values.to = gbConvertir->cbA->currentText();
    values.amount = gbConvertir->edImporte->text();
    remembered::writeRatesWindow(values);
}

// Settings are saved on every close. With WA_DeleteOnClose, set by openRatesWindow, the window is
// then destroyed.
void TfTablaGrafico::closeEvent(QCloseEvent* event)
{
    rememberSettings();
    QWidget::closeEvent(event);
}

TfTablaGrafico::~TfTablaGrafico()
{
    // The grid saves its columns while the table it shows still exists. The pointer is cleared first:
    // the grid's parts report to this window's event filter while they are destroyed, and a grid half
    // way through its destructor must not be asked for its viewport or headers.
    delete std::exchange(cdsgCambios, nullptr);
}

// The file name depends only on the field names in order. The same currency columns reuse one
// file, and a different set gets its own. The names are joined with ';' and hashed with SHA-1, and
// the first 12 hex digits name the file "tabla-cambios-<12 hex>.columnas".
QString TfTablaGrafico::columnSettingsFile(const data::Dataset& rates)
{
    const QString folder = remembered::configFolder();
    if (folder.isEmpty())
        return {};
    QStringList names;
    for (const data::Field* f : rates.fields())
        names << f->fieldName();
    const QByteArray digest =
        QCryptographicHash::hash(names.join(QLatin1Char(';')).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(
        QStringLiteral("tabla-cambios-%1.columnas").arg(QString::fromLatin1(digest.left(12))));
}

// Returns nullopt when there is no date field, when no rows are picked, or when every picked row
// has no row or no date. Otherwise it returns the earliest and latest picked date. Rows dated the
// 5th, the 2nd and the 9th give the 2nd to the 9th, and rateSegments then keeps every row between
// them, picked or not.
std::optional<std::pair<QDate, QDate>> TfTablaGrafico::selectedDateRange() const
{
    const data::Field* date = cdsCambios->findField(retrieval::kRatesDateField);
    const grid::TBookmarkList& selected = cdsgCambios->SelectedRows();
    if (!date || selected.Count() == 0)
        return std::nullopt;
    std::optional<std::pair<QDate, QDate>> range;
    for (const data::Bookmark& b : selected.List()) {
        const int row = cdsCambios->rowOfBookmark(b);
        if (row < 0 || date->isNullAt(row))
            continue;
        const QDate d = date->asVariantAt(row).toDate();
        if (!range)
            range = std::make_pair(d, d);
        else
            range = std::make_pair(std::min(range->first, d), std::max(range->second, d));
    }
    return range;
}

// Called queued, so it may run while the window is being destroyed; a cleared grid pointer stops
// it.
void TfTablaGrafico::updateChart()
{
    if (!cdsgCambios || !chCambios)
        return;
    // The currency is chosen in order: the selected rate column, then the one already shown, then
    // the first float field of the dataset.
    data::Field* field = cdsgCambios->SelectedField();
    if (!isRateField(field))
        field = chartField_; // on the date column the chart keeps its currency
    if (!field)
        for (data::Field* f : cdsCambios->fields())
            if (isRateField(f)) {
                field = f;
                break;
            }
    const auto range = selectedDateRange();
    // An empty chart currency forces a redraw even when nothing else changed, so the first call
    // always draws.
    if (field == chartField_ && range == chartRange_ && !chCambios->currency().isEmpty())
        return;
    chartField_ = field;
    chartRange_ = range;
    drawChart();
}

// Without a currency or a date column the chart is emptied, with no currency name and the minimum
// rate decimals.
void TfTablaGrafico::drawChart()
{
    const data::Field* date = cdsCambios->findField(retrieval::kRatesDateField);
    if (!chartField_ || !date) {
        chCambios->showRates(QString(), {}, retrieval::kMinRateDecimals);
        return;
    }
    chCambios->showRates(chartField_->fieldName(),
                         rateSegments(*cdsCambios, *date, *chartField_, chartRange_),
                         decimalsOf(*chartField_));
}

// Returning true ends an event here and keeps it from the grid. Every other event goes on to the
// grid.
bool TfTablaGrafico::eventFilter(QObject* watched, QEvent* event)
{
    // A rate column's header hint names the currency. Other columns fall through to the grid's own
    // hint.
    if (event->type() == QEvent::ToolTip && cdsgCambios &&
        watched == cdsgCambios->horizontalHeader()->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int position = cdsgCambios->horizontalHeader()->logicalIndexAt(help->pos());
        if (position >= 0 && position < cdsgCambios->Columns().Count()) {
            if (const data::Field* f = cdsgCambios->Columns()[position]->Field(); isRateField(f)) {
                QToolTip::showText(help->globalPos(), currencyHint(f->fieldName()),
                                   cdsgCambios->horizontalHeader()->viewport());
                return true;
            }
        }
    }
    if (cdsgCambios && (watched == cdsgCambios || watched == cdsgCambios->viewport())) {
        // The table-tools menu opens like any context menu: right button, Menu key, Shift+F10.
        if (event->type() == QEvent::ContextMenu) {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            // A mouse request opens the menu at the pointer. A keyboard request opens it under the
            // current cell.
            popupGridMenu(menuEvent->reason() == QContextMenuEvent::Mouse ? menuEvent->globalPos()
                                                                          : currentCellMenuPoint());
            return true;
        }
        // A right-button release also opens the menu. If a ContextMenu event arrives for the same
        // click, popupGridMenu sees the menu already visible and skips it.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            popupGridMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad flag is removed, so keys from the keypad count as unmodified.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                popupGridMenu(currentCellMenuPoint());
                return true;
            }
            if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
                close(); // the grid edits nothing here, so Escape has nothing to cancel in it
                return true;
            }
        }
    }
    // The press is consumed, so the header's own row selection does not run; rowMarkerPressed
    // picks rows through the grid instead.
    if (cdsgCambios && watched == cdsgCambios->verticalHeader()->viewport() &&
        event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        rowMarkerPressed(static_cast<QMouseEvent*>(event));
        return true;
    }
    // Any mouse or key release on a watched widget, the headers included, may have changed the
    // cell or the picked rows. The chart is checked once the event loop returns.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        // After the grid has handled the event.
        QMetaObject::invokeMethod(this, &TfTablaGrafico::updateChart, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Returns false when there is no grid or menu, or when the menu is already open.
bool TfTablaGrafico::popupGridMenu(const QPoint& globalPos)
{
    QMenu* menu = cdsgCambios ? cdsgCambios->DBPopUpMenu() : nullptr;
    // The Menu key gives both a key press and a context-menu event: one menu.
    if (!menu || menu->isVisible())
        return false;
    menu->popup(globalPos);
    return true;
}

// The point is a quarter of a cell's width in from its bottom-left corner. A cell at x 100, y 40,
// 80 wide and 20 high gives (100,59) + (20,0) = (120,59) in the viewport. With no current cell it
// is the viewport's top-left.
QPoint TfTablaGrafico::currentCellMenuPoint() const
{
    const QRect cell = cdsgCambios->visualRect(cdsgCambios->currentIndex());
    const QPoint inViewport = cell.isValid() ? cell.bottomLeft() + QPoint(cell.width() / 4, 0) : QPoint(0, 0);
    return cdsgCambios->viewport()->mapToGlobal(inViewport);
}

// Reached when the focus is outside the grid, for example in the converter, since the event filter
// handles Escape in the grid itself.
void TfTablaGrafico::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window (a search or a menu open over it closes first, by its own Escape).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// With no current cell the column is -1, and std::max turns it into column 0.
void TfTablaGrafico::rowMarkerPressed(QMouseEvent* event)
{
    const int row = cdsgCambios->verticalHeader()->logicalIndexAt(event->position().toPoint());
    if (row < 0)
        return;
    // The click goes to the row's cell in the current column, so the grid's own rules pick the rows
    // and keep the point Shift counts from; a plain click on a marker then picks its row.
    const int column = std::max(0, cdsgCambios->currentIndex().column());
    const QRect cell = cdsgCambios->visualRect(cdsgCambios->model()->index(row, column));
    if (!cell.isValid())
        return;
    const QPointF at = cell.center();
    // The synthetic press and release carry the marker click's modifiers, so Ctrl adds a row and
    // Shift extends a run.
    const QPointF global = cdsgCambios->viewport()->mapToGlobal(cell.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      event->modifiers());
    QCoreApplication::sendEvent(cdsgCambios->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        event->modifiers());
    QCoreApplication::sendEvent(cdsgCambios->viewport(), &release);
    // Without Ctrl or Shift, the clicked row is added to the picked rows, so the chart narrows to
    // that row's date.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        cdsgCambios->SelectedRows().Add(cdsCambios->bookmarkAt(row));
        cdsgCambios->viewport()->update();
    }
    // Called directly because the press never reaches the grid through its own release path.
    updateChart();
}

// Widths only grow. Each column gets the wider of its value text and its title, plus padding. With
// a focus-frame margin of 2, padding = 2 × (2 + 1) + 4 = 10 pixels.
void TfTablaGrafico::fitColumnsToValues(const std::vector<retrieval::RateExtremes>& extremes)
{
    const int rows = cdsCambios->active() ? cdsCambios->recordCount() : 0;
    const int padding =
        2 * (cdsgCambios->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cdsgCambios) + 1) + 4;
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i) {
        grid::TColumn* column = cdsgCambios->Columns()[i];
        const data::Field* f = column->Field();
        // An empty dataset measures nothing and leaves every width as it is.
        if (!f || rows == 0)
            continue;
        // The widest text of a rate is that of its largest or its smallest value (same decimals);
        // other columns are measured on their first row (dates all have one length).
        int widest = 0, narrowest = 0;
        if (isRateField(f)) {
            const auto known = std::find_if(extremes.begin(), extremes.end(),
                                            [f](const retrieval::RateExtremes& e) { return e.field == f; });
            if (known != extremes.end()) {
                // A bookmark that maps to no row (negative) falls back to row 0.
                widest = std::max(0, cdsCambios->rowOfBookmark(known->largest));
                narrowest = std::max(0, cdsCambios->rowOfBookmark(known->smallest));
            } else {
                // Without extremes from the pivot, a scan starting from row 0 finds the largest
                // and smallest non-null values. A null row 0 is replaced by the first known value.
                for (int row = 1; row < rows; ++row) {
                    if (f->isNullAt(row))
                        continue;
                    if (f->isNullAt(widest) || f->asFloatAt(row) > f->asFloatAt(widest))
                        widest = row;
                    if (f->isNullAt(narrowest) || f->asFloatAt(row) < f->asFloatAt(narrowest))
                        narrowest = row;
                }
            }
        }
        const QFontMetrics metrics(column->Font());
        int needed = std::max(metrics.horizontalAdvance(f->displayTextAt(widest)),
                              metrics.horizontalAdvance(f->displayTextAt(narrowest))) +
                     padding;
        needed = std::max(needed,
                          QFontMetrics(column->Title().Font()).horizontalAdvance(column->Title().Caption()) +
                              padding);
        if (column->Width() < needed)
            column->setWidth(needed);
    }
}

// The saved file always ends in an extension, since ".csv" is added when none was typed. A
// cancelled or empty choice writes nothing.
void TfTablaGrafico::btGuardarCSVClick()
{
    std::optional<QString> path = ui::desktop().saveFileName(
        QStringLiteral("Guardar CSV"), this,
        {suggestedCsvName(*cdsCambios), QStringLiteral("Archivos CSV (*.csv)"), QStringLiteral("csv")});
    if (!path || path->isEmpty())
        return;
    // A name typed without an extension would not open in the spreadsheet by a double click.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += QStringLiteral(".csv");
    // The table as it stands: the grid's shown columns, in their order, and the rows in the order shown.
    QList<data::Field*> fields;
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i) {
        const grid::TColumn* column = cdsgCambios->Columns()[i];
        if (column->Visible() && column->Field())
            fields << column->Field();
    }
    // The busy cursor ends with its block, before any error message is shown.
    std::optional<QString> failure;
    {
        ui::BusyCursor busy;
        failure = writeFileAtomically(*path, spreadsheetCsv(*cdsCambios, fields));
    }
    if (failure)
        ui::desktop().error(QStringLiteral("No se pudo guardar el archivo \"%1\": %2").arg(*path, *failure),
                            this);
}

// The lambda captures the tree by reference. That holds because the other overload calls it before
// returning.
TfTablaGrafico* openRatesWindow(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                                const QString& description, QWidget* parent)
{
    return openRatesWindow([&](data::Dataset& rates) { return retrieval::pivotRates(tree, mode, rates); },
                           description, parent);
}

// Returns the opened window, or null when the pivot produced no rows or no currencies; the dataset
// is then freed and the user is told. The window deletes itself on close, so the returned pointer
// must not be kept past that.
TfTablaGrafico* openRatesWindow(const std::function<retrieval::RatesPivotResult(data::Dataset&)>& pivotInto,
                                const QString& description, QWidget* parent)
{
    TfTablaGrafico* window = nullptr;
    {
        ui::BusyCursor busy;
        auto rates = std::make_unique<data::Dataset>();
        rates->setObjectName(QStringLiteral("cdsCambios"));
        const retrieval::RatesPivotResult pivot = pivotInto(*rates);
        if (pivot.rows > 0 && pivot.currencies > 0) {
            window = new TfTablaGrafico(std::move(rates), pivot, description, parent);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        }
    }
    if (!window)
        ui::desktop().message(QStringLiteral("El documento no tiene cambios que mostrar en una tabla."),
                              parent);
    return window;
}

} // namespace kvo::app
