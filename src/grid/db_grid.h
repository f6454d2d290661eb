// The data-aware grid that every table of the program is shown in: a QTableView over a dataset with its
// own column collection, a title row (the horizontal header), an indicator column (the vertical header)
// and a top-left corner cell, numbered like a classic grid so that drawing and hit tests speak one
// language: grid column 0 is the indicator column when it is shown, grid row 0 the title row.
#pragma once

#include "grid/grid_columns.h"
#include "platform/data/dataset.h"

#include <QFlags>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <functional>
#include <optional>

#include "platform/data/data_source.h"
#include "platform/data/dataset_model.h"

namespace kvo::grid {

class GridModel;
class GridHeader;
class GridBurst;

enum GridOption : unsigned {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
Q_DECLARE_FLAGS(GridOptions, GridOption)

// Modifier keys and mouse buttons held at an input event.
enum ShiftFlag : unsigned {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssMeta = 0x8,
    ssLeft = 0x10,
    ssRight = 0x20,
    ssMiddle = 0x40,
    ssDouble = 0x80,
};
Q_DECLARE_FLAGS(ShiftState, ShiftFlag)
ShiftState shiftStateOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);

// A cell in grid numbering; (-1, -1) outside every cell.
struct GridCoord {
    int X = -1; // grid column
    int Y = -1; // grid row
    friend bool operator==(const GridCoord&, const GridCoord&) = default;
};

enum GridDrawFlag : unsigned { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(GridDrawState, GridDrawFlag)

// A hint request for a point of the grid (in the grid widget's coordinates); Result 0 shows HintStr at
// HintPos (screen), valid while the mouse stays inside CursorRect.
struct HintInfo {
    QString HintStr;
    QPoint HintPos;
    QRect CursorRect;
    QPoint CursorPos;
    int Result = 0;
};

// The rows picked in a multiple-selection grid, kept as bookmarks so a re-sort or a filter keeps them.
class TBookmarkList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const data::Bookmark& Items(int i) const { return items_.at(i); }
    bool Contains(const data::Bookmark& b) const { return items_.contains(b); }
    void Add(const data::Bookmark& b);
    void Remove(const data::Bookmark& b);
    void Clear() { items_.clear(); }
    const QList<data::Bookmark>& List() const { return items_; }

private:
    QList<data::Bookmark> items_;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    data::DataSource* DataSource() const { return dataSource_; }
    void setDataSource(data::DataSource* ds);
    data::Dataset* DataSet() const; // nullptr without a data source or dataset
    bool DataLinkActive() const;    // a dataset is bound and open

    GridOptions Options() const { return options_; }
    void setOptions(GridOptions o);

    TColumns& Columns() { return *columns_; }
    const TColumns& Columns() const { return *columns_; }

    QFont TitleFont() const { return titleFont_; }
    void setTitleFont(const QFont& f);
    QColor Color() const; // background of data cells
    void setColor(const QColor& c);
    QColor FixedColor() const; // background of the title and indicator cells
    QColor FontColor() const;  // text of data cells
    void setFontColor(const QColor& c);
    QColor TitleFontColor() const;
    void setTitleFontColor(const QColor& c);
    QString Hint() const { return toolTip(); }
    void setHint(const QString& h) { setToolTip(h); }

    // The column that holds the cell cursor (position in the collection; -1 when none), its field.
    int SelectedIndex() const;
    void setSelectedIndex(int position);
    TColumn* SelectedColumn() const;
    data::Field* SelectedField() const;
    TBookmarkList& SelectedRows() { return selectedRows_; }
    const TBookmarkList& SelectedRows() const { return selectedRows_; }

    // Geometry in grid numbering, points and rectangles in this widget's coordinates.
    GridCoord MouseCoord(int x, int y) const;
    QRect CellRect(int col, int row) const; // empty when the cell is not shown
    int IndicatorOffset() const { return options_.testFlag(dgIndicator) ? 1 : 0; }
    int TitleRowOffset() const { return options_.testFlag(dgTitles) ? 1 : 0; }
    // The dataset row shown on a grid row, or -1.
    int DataRowOfGridRow(int gridRow) const;
    void setGridColumnWidth(int gridCol, int width);
    int GridColumnWidth(int gridCol) const;

    // Raised after a title click; the derived grid decides what a click does before it.
    std::function<void(TColumn*)> OnTitleClick;
    // Runs after every data cell's own drawing, as the owner's chance to draw over it.
    std::function<void(QPainter&, const QRect&, int, TColumn*, GridDrawState)> OnDrawColumnCell;

signals:
    void titleClicked(int position);

protected:
    // Grid-wide drawing of a fixed cell (title, indicator, corner), after its standard look.
    virtual void DrawCell(QPainter& p, int aCol, int aRow, const QRect& rect, GridDrawState state);
    // After the standard drawing of one data cell; dataCol is the column position.
    virtual void DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                                GridDrawState state);
    virtual void TitleClick(TColumn* column);
    // Fills a hint request for a point of the grid; the standard one shows the grid's own hint.
    virtual void CellHintShow(HintInfo& info);
    virtual void KeyPress(QChar& key);
    virtual void KeyUp(int& key, ShiftState shift);
    virtual void MouseDown(Qt::MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, ShiftState shift, int x, int y);
    // The text colour of a column's data cells.
    virtual QColor DataCellTextColor(const TColumn* column) const { return column->FontColor(); }

    // The dataset row whose values a cell drawing or a hint is about (-1 outside those calls).
    int ActiveRecordRow() const { return activeRecordRow_; }
    void setActiveRecordRow(int row) { activeRecordRow_ = row; }

    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Runs a command from an event handler: a dataset error or any other error reaches the user as one
    // error box, never the event loop.
    template <class F> void guarded(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    static void showError(const std::exception& e);

private:
    // The painting helpers of the header, the corner and the cell delegate.
    friend class GridHeader;
    friend class GridDelegate;
    void paintFixedCell(QPainter& p, int col, int row, const QRect& rect, GridDrawState state);
    void paintDataCell(QPainter& p, const QRect& rect, int dataCol, int dataRow, GridDrawState state);

    void bindDataset();
    void deleteCurrentRecord();
    void applyColumns();
    bool defaultColumnsStale() const;
    void applyColumnWidth(int position);
    void applyOptions();
    void syncCurrentFromDataset();
    // Asks for the hint of a point (in this widget's coordinates) and shows it, or hides the last one.
    void hintAt(const QPoint& pos);
    void followDataset();
    void updateIndicators();
    void showHint(const HintInfo& info);
    void hideHint();
    void handleMultiSelectClick(const QModelIndex& index, Qt::KeyboardModifiers mods);
    QWidget* cornerButton() const;

    QPointer<data::DataSource> dataSource_;
    QPointer<data::Dataset> boundDataset_;
    data::DatasetModel* sourceModel_ = nullptr;
    GridModel* model_ = nullptr;
    GridBurst* burst_ = nullptr;
    TColumns* columns_ = nullptr;
    GridHeader* titles_ = nullptr;
    GridHeader* indicators_ = nullptr;
    GridOptions options_;
    QFont titleFont_;
    std::optional<QColor> color_;
    std::optional<QColor> fontColor_;
    std::optional<QColor> titleFontColor_;
    TBookmarkList selectedRows_;
    int activeRecordRow_ = -1;
    int anchorRow_ = -1;
    bool syncing_ = false;
    bool applyingWidths_ = false;
    QList<QMetaObject::Connection> datasetConnections_;
    QLabel* hintWindow_ = nullptr;
    QRect hintRect_;
};

} // namespace kvo::grid

Q_DECLARE_OPERATORS_FOR_FLAGS(kvo::grid::GridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvo::grid::ShiftState)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvo::grid::GridDrawState)
