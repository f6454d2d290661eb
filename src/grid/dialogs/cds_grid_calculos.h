// TfCDSGridCalculos, "Cálculos": count, sum, mean, maximum and minimum of every floating-point column of a
// grid, over its selected rows or, when none is selected, over all its records, shown in a grid of their own
// so the results can be sorted and copied with the usual table tools.
#pragma once

#include <QDialog>

class QPushButton;

namespace kvo::data {
class Dataset;
class DataSource;
} // namespace kvo::data

namespace kvo::grid {
class TClientDataSetGrid;
}

namespace kvo::grid_dialogs {

class TfCDSGridCalculos : public QDialog {
    Q_OBJECT
public:
    // Computes the results at once (FormCreate); a dataset error while walking the grid's records is
    // raised from here, with the grid's dataset and the result table live again.
    explicit TfCDSGridCalculos(grid::TClientDataSetGrid* AOwner);
    ~TfCDSGridCalculos() override;

    void FormCreate();

    grid::TClientDataSetGrid* cdsgOwner = nullptr; // the grid summarised; not owned
    grid::TClientDataSetGrid* cdsgCalculos = nullptr;
    QPushButton* btCerrar = nullptr;
    data::Dataset* cdsCalculos = nullptr;
    data::DataSource* dsCalculos = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kvo::grid_dialogs
