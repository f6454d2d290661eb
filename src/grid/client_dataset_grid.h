// TClientDataSetGrid: the program's data grid with its table tools (copying, pasting, deleting, searching,
// statistics), title-click sorting with key indicators, check boxes for 0/1 fields, cell hints, address
// opening, and column and sort preferences.
#pragma once

#include "grid/db_grid.h"
#include "platform/data/dataset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QMenu;
class QAction;

namespace kvo::grid {

class TClientDataSetGrid;

// The hint of a cell may be changed by the grid's owner: Sender is the grid, Column the column under the
// mouse (the row is in the grid's HintRow() while the callback runs).
using TGetCellHint =
    std::function<void(QObject* Sender, TColumn* Column, QString& HintStr, HintInfo& HintInfo)>;

// A list of names, each with the object it names (a column or a field).
template <class T> struct NamedList {
    QStringList Strings;
    QList<T*> Objects;
    void Clear()
    {
        Strings.clear();
        Objects.clear();
    }
    void AddObject(const QString& s, T* o)
    {
        Strings.append(s);
        Objects.append(o);
    }
    int Count() const { return static_cast<int>(Strings.size()); }
};

// What GetIndexInfo finds out about an index of a grid's dataset.
struct IndexInfo {
    data::Dataset* DataSet = nullptr;       // the dataset behind the data source, if any
    std::optional<data::IndexDef> IndexDef; // the definition of that name, if any
    QString Fields;                         // key fields, "A;B"
    QString DescFields;                     // descending key fields
};

IndexInfo GetIndexInfo(const data::DataSource* dataSource, const QString& indexName);
// Re-sorts the grid's dataset by the clicked column (added to the current keys with addToSort).
void SortByColumn(TClientDataSetGrid& grid, TColumn* column, bool addToSort, const QString& indexName);

class TClientDataSetGrid : public TDBGrid {
    Q_OBJECT
public:
    explicit TClientDataSetGrid(QWidget* owner = nullptr);
    ~TClientDataSetGrid() override;

    // --- properties ---
    const TGetCellHint& OnCellHint() const { return onCellHint_; }
    void setOnCellHint(TGetCellHint h) { onCellHint_ = std::move(h); }
    QChar DelimClipBoard() const { return delimClipBoard_; }
    void setDelimClipBoard(QChar c) { delimClipBoard_ = c; }
    bool CellHint() const { return cellHint_; }
    void setCellHint(bool v) { cellHint_ = v; }
    bool ShowBoolean() const { return showBoolean_; }
    void setShowBoolean(bool v);
    // Kept for the host application; nothing in the grid reads it.
    bool CanSaveOrder() const { return canSaveOrder_; }
    void setCanSaveOrder(bool v) { canSaveOrder_ = v; }
    // Preference requests for the host: 0 none, 1 "Guardar", 2 "Guardar en GENERAL", -1 "Borrar",
    // -2 "Borrar en GENERAL"; a host sets SavePrefColumn to -13 to lock the column preferences.
    qint8 SavePrefColumn() const { return savePrefColumn_; }
    void setSavePrefColumn(qint8 v) { savePrefColumn_ = v; }
    qint8 SavePrefOrder() const { return savePrefOrder_; }
    void setSavePrefOrder(qint8 v);
    const QString& ConfigFile() const { return configFile_; }
    void setConfigFile(const QString& fileName); // also reads the file when it exists
    QColor ArrowShade() const { return arrowShade_; }
    void setArrowShade(const QColor& c);
    QColor ArrowHighlight() const { return arrowHighlight_; }
    void setArrowHighlight(const QColor& c);
    bool TitleSort() const { return titleSort_; }
    void setTitleSort(bool v);
    QMenu* DBPopUpMenu() const { return menu_; }
    void setDBPopUpMenu(QMenu* m) { menu_ = m; }
    quint8 TitleOffset() const { return Options().testFlag(dgTitles) ? 1 : 0; }
    int ColOffset() const { return Options().testFlag(dgIndicator) ? 1 : 0; }
    // The index indicators, one per grid column number: 0 none, +n n-th key ascending, -n descending.
    const QList<int>& Arrow() const { return arrow_; }
    // Modifier keys and buttons at the last mouse press on the grid.
    ShiftState LastShiftState() const { return lastShiftState_; }
    // The dataset row a cell hint is being worked out for (-1 outside OnCellHint).
    int HintRow() const { return ActiveRecordRow(); }

    // --- columns ---
    void GetAvailableColumns(NamedList<data::Field>& ColumnList, bool VisibleOnly) const;
    void GetActiveColumns(NamedList<TColumn>& ColumnList) const;
    int FindFieldColumn(const data::Field* Value) const;

    // --- settings and preferences ---
    void SaveSettings(const QString& FileName = {});
    void LoadSettings(const QString& FileName = {});
    void Preferencias();
    void PrefColumnasClick(QAction* Sender);
    void PrefOrdenadoClick(QAction* Sender);
    void MultiseleccionClick(QAction* Sender);

    // --- index indicators ---
    void SetIndexIndicators(const QString& AIndexName);
    void ClearIndexIndicators();
    void CargarArrow(const QString& tindice);

    // --- table tools (clipboard, rows, deletion, dialogs) ---
    void CopyGridToClipBoard();
    void CopyGridSelToClipBoard();
    void CopyDataSetToClipBoard();
    void CopyDataSetSelToClipBoard();
    void SalvarGrid() { CopyGridToClipBoard(); }
    void SalvarDataSet() { CopyDataSetToClipBoard(); }
    void SalvarGridSel() { CopyGridSelToClipBoard(); }
    void SalvarDataSetSel() { CopyDataSetSelToClipBoard(); }
    void CopiarLineaDuplicar();
    void CopiarLineaNameDuplicar();
    void CopiarLineasSelDuplicar();
    void CopiarLineasSelNameDuplicar();
    void CopiarLineasDuplicar();
    void CopiarLineasNameDuplicar();
    void PegarLineasDuplicar();
    void CopiarNombresCampos();
    void PegarLineasPorNombreCampo();
    void BorrarRegistro();
    void BorrarRegistros();
    void BorrarRegistrosSel();
    void ArrastrarValorCampoSel();
    // These two open the search and the calculations dialogs (grid/dialogs/grid_dialog_entries.cpp).
    void BuscarEnCampoSel();
    void Calculos();

    // --- input and drawing (public so hosts and tests can drive them like the platform does) ---
    void KeyUp(int& Key, ShiftState Shift) override;
    void MouseUp(Qt::MouseButton Button, ShiftState Shift, int X, int Y) override;
    void KeyPress(QChar& Key) override;
    void MouseDown(Qt::MouseButton Button, ShiftState Shift, int X, int Y) override;
    void TitleClick(TColumn* Column) override;
    void CellHintShow(HintInfo& info) override;

    QColor DataCellTextColor(const TColumn* column) const override;

    // Runs a menu item's operation; an error reaches the user as one error box.
    void runMenuCommand(const std::function<void()>& command);

protected:
    void DrawCell(QPainter& p, int aCol, int aRow, const QRect& rect, GridDrawState state) override;
    void DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                        GridDrawState state) override;

private:
    void buildMenu();
    void popupMenuAtCursor();
    void setIndicatorsFromKeys(const QStringList& keys, const QString& descText, bool allDescending,
                               data::Dataset& ds);
    bool isBooleanField(const data::Field* f) const;
    void openAddress();
    void repaintFixed();
    void setPrefValue(QAction* Sender, qint8& target);

    QChar delimClipBoard_ = QChar(9);
    QList<int> arrow_;
    QColor arrowHighlight_;
    QColor arrowShade_;
    bool titleSort_ = true;
    QString configFile_;
    bool configUnreadable_ = false; // the file named by ConfigFile failed to load
    ShiftState lastShiftState_;
    QMenu* menu_ = nullptr;
    bool cellHint_ = true;
    bool showBoolean_ = true;
    bool canSaveOrder_ = true;
    qint8 savePrefColumn_ = 0;
    qint8 savePrefOrder_ = 0;
    TGetCellHint onCellHint_;
};

// The sky blue of the index arrows and of the corner mark's disc (red A6, green CA, blue F0).
inline QColor skyBlue()
{
    return QColor(0xA6, 0xCA, 0xF0);
}

// The geometry of the drawn marks, shared by the drawing and its tests. Rectangles are taken as
// (left, top, right, bottom) with right and bottom just outside the cell.
struct ArrowGeometry {
    QPoint start, apex, baseEnd, number;
};
ArrowGeometry arrowGeometry(const QRect& cell, bool descending);
// The three corners of the corner cell's menu mark.
std::array<QPoint, 3> cornerTriangle(const QRect& cell);

} // namespace kvo::grid
