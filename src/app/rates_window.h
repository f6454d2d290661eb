// The rates window: a document's exchange rates as a table in the data grid, with the chart of the
// currency of the grid's selected column beside it and a spreadsheet file on request. Not modal;
// each window keeps the document it was opened with.
#pragma once

#include "app/converter_bar.h"
#include "app/rates_chart.h"
#include "app/retrieval/rates_table.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace kvo::app {

class TfTablaGrafico : public QWidget {
    Q_OBJECT
public:
    // Shows a filled rates table (see retrieval::pivotRates), which the window takes over.
    TfTablaGrafico(std::unique_ptr<data::Dataset> rates, const retrieval::RatesPivotResult& pivot,
                   const QString& description, QWidget* parent = nullptr);
    ~TfTablaGrafico() override;

    // The settings file of the grid's column preferences, in the folder "kvo" of the user's
    // configuration folder: one per set of currencies, so that documents with other currencies keep
    // their own columns. Empty when the folder cannot be made (the preferences then last one window).
    static QString columnSettingsFile(const data::Dataset& rates);

    // The currency the chart shows, and the date range of the rows selected in the grid (none when no
    // row is selected).
    data::Field* chartField() const { return chartField_; }
    std::optional<std::pair<QDate, QDate>> selectedDateRange() const;

    // Redraws the chart when the grid's selected column or selected rows changed since it was drawn.
    void updateChart();

    data::Dataset* cdsCambios = nullptr;
    data::DataSource* dsCambios = nullptr;
    grid::TClientDataSetGrid* cdsgCambios = nullptr;
    RatesChart* chCambios = nullptr;
    // The window's commands, each with its button on the tool bar.
    QToolBar* tbCambios = nullptr;
    QAction* acBuscar = nullptr;
    QAction* acCalculos = nullptr;
    QAction* acCopiarTabla = nullptr;
    QAction* acGuardarCSV = nullptr;
    QAction* acRestablecer = nullptr;
    QAbstractButton* btGuardarCSV = nullptr;
    QAbstractButton* btRestablecer = nullptr;
    QLabel* lblPunto = nullptr;
    QLabel* lblAviso = nullptr;
    ConverterBar* gbConvertir = nullptr; // above the chart; Ctrl+K goes to its amount

    // The window's size and the converter's currencies and amount, for the next rates window.
    void rememberSettings() const;

public slots:
    void btGuardarCSVClick();

    // The grid's table-tools menu at a point of the screen; false when it is already open.
    bool popupGridMenu(const QPoint& globalPos);
    // The point under the grid's current cell where the menu opens from the keyboard.
    QPoint currentCellMenuPoint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void drawChart();
    // The converter above the chart, with what the last rates window left.
    QWidget* buildConverter();
    // Every column wide enough for its widest value and its title; a rate column's widest value is
    // that of its extreme records when the pivot names them, else found by reading the column.
    void fitColumnsToValues(const std::vector<retrieval::RateExtremes>& extremes);
    // A click on the row markers picks rows like a click on a cell, and a plain one picks its row.
    void rowMarkerPressed(QMouseEvent* event);

    std::unique_ptr<data::Dataset> rates_;
    QSplitter* splitter_ = nullptr;
    data::Field* chartField_ = nullptr;
    std::optional<std::pair<QDate, QDate>> chartRange_;
};

// The rates of a converted tree in a new window (shown, deleted when closed); nullptr and a message
// when the tree holds no rates.
TfTablaGrafico* openRatesWindow(const retrieval::TreeData& tree, retrieval::ConversionMode mode,
                                const QString& description, QWidget* parent);
// The same for the table that pivotInto puts into an empty dataset (see retrieval::pivotRates).
TfTablaGrafico* openRatesWindow(const std::function<retrieval::RatesPivotResult(data::Dataset&)>& pivotInto,
                                const QString& description, QWidget* parent);

} // namespace kvo::app
