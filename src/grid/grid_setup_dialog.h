// "Preferencias de Rejilla": the dialog in which the user picks, orders and formats a grid's columns.
#pragma once

#include <QDialog>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QLineEdit;
class QComboBox;
class QSpinBox;
class QPushButton;
class QMenu;

namespace kvo::grid {

class TDBGrid;
class TColumns;
class TColumn;

class GridSetupDialog : public QDialog {
    Q_OBJECT
public:
    // Lists the grid's columns (checked) and then the dataset's fields no column shows (unchecked).
    explicit GridSetupDialog(TDBGrid* grid, QWidget* parent = nullptr);
    ~GridSetupDialog() override;

    // List menu commands.
    void selectAll();
    void deselectAll();
    void invertSelection();
    // Copies the current item's settings, all but its title text, to every other checked item.
    void applyToAll();
    // Rebuilds the grid's column list from the checked items, in list order (what "&Aceptar" does).
    void applyToGrid();

    // Width in characters of a column font and back.
    static int charsForWidth(const TColumn& c, int pixels);
    static int widthForChars(const TColumn& c, int chars);

    // The parts, for the owner's tests and for keyboard users' scripts alike.
    QListWidget* list() const { return list_; }
    QLineEdit* titleEdit() const { return title_; }
    QComboBox* titleAlignment() const { return titleAlign_; }
    QComboBox* dataAlignment() const { return dataAlign_; }
    QSpinBox* widthChars() const { return width_; }
    QPushButton* applyAllButton() const { return applyAll_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QMenu* listMenu() const { return listMenu_; }
    TColumn* columnOf(QListWidgetItem* item) const;

private:
    void showItem(QListWidgetItem* item);
    TColumn* currentColumn() const;
    void pickColor(bool title);
    void pickFont(bool title);

    TDBGrid* grid_;
    std::unique_ptr<TColumns> work_; // editable copies; the grid's own list changes only on "&Aceptar"
    QListWidget* list_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* titleAlign_ = nullptr;
    QComboBox* dataAlign_ = nullptr;
    QSpinBox* width_ = nullptr;
    QPushButton* applyAll_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMenu* listMenu_ = nullptr;
    bool loading_ = false;
};

} // namespace kvo::grid
