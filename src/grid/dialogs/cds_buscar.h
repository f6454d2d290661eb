// TfCDSBuscar, "Buscar ?": searches one field of a grid's dataset for a value and moves the current
// record from match to match, forwards and backwards, without hiding the records that do not match.
#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;

namespace kvo::data {
class Field;
}

namespace kvo::grid_dialogs {

// How the searched value is entered and written into the filter expression.
enum TTipoFiltro { tfTexto, tfEntero, tfDecimal, tfFecha };

// The value kind for a field's data type; none when the field cannot be searched.
std::optional<TTipoFiltro> tipoFiltroDe(const data::Field& field);

class TfCDSBuscar : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog for `field`, a field of the dataset to search, owned by `owner` (the grid).
    // For a field that cannot be searched it tells the user so and the dialog is not to be shown:
    // Soportado() is then false and the caller only destroys it.
    static std::unique_ptr<TfCDSBuscar> CreateBuscar(QWidget* owner, data::Field* field);
    ~TfCDSBuscar() override;

    bool Soportado() const { return kind_.has_value(); }
    data::Field* Campo() const { return field_; }
    std::optional<TTipoFiltro> Tipo() const { return kind_; }
    // The filter expression for the value entered now.
    QString Expresion() const;
    // The value entered now as the user sees it (the date editor's date for dates).
    QString SearchedText() const;
    // 0 while a new search is due, 1 while one is under way (the tool bar's tag).
    int SearchState() const { return tbBuscarTag_; }

    // Event handlers.
    void fBuscarChange();
    void tbFirstClick(QObject* sender);
    void FormKeyUp(int Key, Qt::KeyboardModifiers Shift);

    QLabel* Label1 = nullptr;
    QLineEdit* eBuscar = nullptr;
    QDateEdit* fBuscar = nullptr;
    QToolBar* tbBuscar = nullptr;
    QToolButton* tbNext = nullptr;
    QToolButton* tbPrior = nullptr;
    QList<QPixmap> imlEnabled;
    QList<QPixmap> imlDisabled;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    TfCDSBuscar(QWidget* owner, data::Field* field);
    // A typed period becomes the decimal comma where the comma is the decimal separator; true when the
    // key was handled here.
    bool eBuscarKeyPress(const QString& text);
    void setButtonImage(QToolButton* button, int image);
    void runSearchStep(QObject* sender);

    data::Field* field_ = nullptr;
    std::optional<TTipoFiltro> kind_;
    int tbBuscarTag_ = 0;
};

} // namespace kvo::grid_dialogs
