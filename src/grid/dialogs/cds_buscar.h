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
    // Builds the dialog for `acampo`, a field of the dataset to search, owned by AOwner (the grid).
    // For a field that cannot be searched it tells the user so and the dialog is not to be shown:
    // Soportado() is then false and the caller only destroys it.
    static std::unique_ptr<TfCDSBuscar> CreateBuscar(QWidget* AOwner, data::Field* acampo);
    ~TfCDSBuscar() override;

    bool Soportado() const { return tipo.has_value(); }
    data::Field* Campo() const { return campo; }
    std::optional<TTipoFiltro> Tipo() const { return tipo; }
    // The filter expression for the value entered now.
    QString Expresion() const;
    // 0 while a new search is due, 1 while one is under way (the tool bar's tag).
    int SearchState() const { return tbBuscarTag; }

    // Event handlers.
    void fBuscarChange();
    void tbFirstClick(QObject* Sender);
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
    TfCDSBuscar(QWidget* AOwner, data::Field* acampo);
    // A typed period becomes the decimal comma where the comma is the decimal separator; true when the
    // key was handled here.
    bool eBuscarKeyPress(const QString& text);
    void setButtonImage(QToolButton* button, int image);
    void runSearchStep(QObject* Sender);

    data::Field* campo = nullptr;
    std::optional<TTipoFiltro> tipo;
    int tbBuscarTag = 0;
};

} // namespace kvo::grid_dialogs
