#include "app/rates_window.h"

#include "app/csv_export.h"
#include "app/currency_names.h"
#include "app/fonts.h"
#include "app/remembered_settings.h"
#include "platform/ui/desktop_services.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

namespace kvo::app {

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The decimals a rate field shows: those of its display format ("0.0000").
int decimalsOf(const data::Field& f)
{
    const QString& format = f.displayFormat();
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : static_cast<int>(format.size() - dot - 1);
}

bool isRateField(const data::Field* f)
{
    return f && data::isFloatType(f->dataType());
}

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

TfTablaGrafico::TfTablaGrafico(std::unique_ptr<data::Dataset> rates, const retrieval::RatesPivotResult& pivot,
                               const QString& description, QWidget* parent)
    : QWidget(parent, Qt::Window), rates_(std::move(rates))
{
    setObjectName(QStringLiteral("fTablaGrafico"));
    setWindowTitle(QStringLiteral("Cambios: ") + description);
    setFont(formFont());
    resize(1000, 600);

    cdsCambios = rates_.get();
    dsCambios = named(new data::DataSource(cdsCambios, this), "dsCambios");
    dsCambios->setAutoEdit(false); // the table mirrors the document: nothing edits it

    btGuardarCSV = named(new QPushButton(QStringLiteral("Guardar &CSV..."), this), "btGuardarCSV");
    btRestablecer = named(new QPushButton(QStringLiteral("Restablecer"), this), "btRestablecer");
    btRestablecer->setToolTip(QStringLiteral("Volver a todo el gráfico tras ampliar una zona"));
    lblPunto = named(new QLabel(this), "lblPunto");
    lblPunto->setMinimumWidth(160);
    lblAviso = named(new QLabel(pivotNotice(pivot), this), "lblAviso");
    lblAviso->setStyleSheet(QStringLiteral("color: maroon"));
    lblAviso->setVisible(!lblAviso->text().isEmpty());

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
    const QString settings = columnSettingsFile(*cdsCambios);
    if (!settings.isEmpty()) {
        try {
            cdsgCambios->setConfigFile(settings);
        } catch (const std::exception& e) {
            // Unreadable preferences do not keep the table from showing; the grid leaves that file alone.
            lblAviso->setText((lblAviso->text() + QLatin1Char(' ') + QString::fromUtf8(e.what())).trimmed());
            lblAviso->setVisible(true);
        }
    }
    chCambios = named(new RatesChart(splitter_), "chCambios");
    splitter_->addWidget(cdsgCambios);
    splitter_->addWidget(buildConverter());
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({500, 500});

    auto* top = new QHBoxLayout;
    top->addWidget(btGuardarCSV);
    top->addWidget(btRestablecer);
    top->addSpacing(12);
    top->addWidget(lblPunto);
    top->addWidget(lblAviso, 1);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);

    connect(btGuardarCSV, &QPushButton::clicked, this, &TfTablaGrafico::btGuardarCSVClick);
    connect(btRestablecer, &QPushButton::clicked, chCambios, &RatesChart::resetZoom);
    connect(chCambios, &RatesChart::pointHovered, lblPunto, &QLabel::setText);

    // The chart follows the grid: the cell cursor's column and the rows picked with Ctrl or Shift.
    cdsgCambios->installEventFilter(this);
    cdsgCambios->viewport()->installEventFilter(this);
    // A currency's title names it in Spanish when the mouse rests on it (before the grid's own hint).
    cdsgCambios->horizontalHeader()->viewport()->installEventFilter(this);
    if (QItemSelectionModel* selection = cdsgCambios->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &TfTablaGrafico::updateChart,
                Qt::QueuedConnection);

    // The cursor starts on the first currency, the one the chart shows first.
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i) {
        if (isRateField(cdsgCambios->Columns()[i]->Field())) {
            cdsgCambios->setSelectedIndex(i);
            break;
        }
    }
    updateChart();
}

QWidget* TfTablaGrafico::buildConverter()
{
    QStringList currencies;
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i)
        if (const data::Field* f = cdsgCambios->Columns()[i]->Field(); isRateField(f))
            currencies << f->fieldName();
    const data::Field* current = cdsgCambios->SelectedField();
    const QString to = isRateField(current) ? current->fieldName() : currencies.value(0);

    auto* pane = new QWidget(splitter_);
    gbConvertir = new ConverterBar(dsCambios, currencies, to, pane);
    chCambios->setParent(pane);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(gbConvertir);
    column->addWidget(chCambios, 1);

    const QList<QWidget*> order = {cdsgCambios,
                                   gbConvertir->edImporte,
                                   gbConvertir->cbDe,
                                   gbConvertir->btIntercambiar,
                                   gbConvertir->cbA,
                                   gbConvertir->lbResultado,
                                   gbConvertir->btCopiarResultado};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    auto* ctrlK = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(ctrlK, &QShortcut::activated, this, [this] {
        gbConvertir->edImporte->setFocus(Qt::ShortcutFocusReason);
        gbConvertir->edImporte->selectAll();
    });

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

void TfTablaGrafico::rememberSettings() const
{
    remembered::RatesWindow values;
    values.size = size();
    values.from = gbConvertir->cbDe->currentText();
    values.to = gbConvertir->cbA->currentText();
    values.amount = gbConvertir->edImporte->text();
    remembered::writeRatesWindow(values);
}

void TfTablaGrafico::closeEvent(QCloseEvent* event)
{
    rememberSettings();
    QWidget::closeEvent(event);
}

TfTablaGrafico::~TfTablaGrafico()
{
    // The grid saves its columns while the table it shows still exists.
    delete cdsgCambios;
    cdsgCambios = nullptr;
}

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

void TfTablaGrafico::updateChart()
{
    if (!cdsgCambios || !chCambios)
        return;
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
    if (field == chartField_ && range == chartRange_ && !chCambios->currency().isEmpty())
        return;
    chartField_ = field;
    chartRange_ = range;
    drawChart();
}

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

bool TfTablaGrafico::eventFilter(QObject* watched, QEvent* event)
{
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
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        // After the grid has handled the event.
        QMetaObject::invokeMethod(this, &TfTablaGrafico::updateChart, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TfTablaGrafico::btGuardarCSVClick()
{
    const std::optional<QString> path = ui::desktop().saveFileName(QStringLiteral("Guardar CSV"), this);
    if (!path || path->isEmpty())
        return;
    // The table as it stands: the grid's shown columns, in their order, and the rows in the order shown.
    QList<data::Field*> fields;
    for (int i = 0; i < cdsgCambios->Columns().Count(); ++i) {
        const grid::TColumn* column = cdsgCambios->Columns()[i];
        if (column->Visible() && column->Field())
            fields << column->Field();
    }
    std::optional<QString> failure;
    {
        ui::BusyCursor busy;
        failure = writeFileAtomically(*path, spreadsheetCsv(*cdsCambios, fields));
    }
    if (failure)
        ui::desktop().error(QStringLiteral("No se pudo guardar el archivo \"%1\": %2").arg(*path, *failure),
                            this);
}

TfTablaGrafico* openRatesWindow(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                                const QString& description, QWidget* parent)
{
    TfTablaGrafico* window = nullptr;
    {
        ui::BusyCursor busy;
        auto rates = std::make_unique<data::Dataset>();
        rates->setObjectName(QStringLiteral("cdsCambios"));
        const retrieval::RatesPivotResult pivot = retrieval::pivotRates(tree, mode, *rates);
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
