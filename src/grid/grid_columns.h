// The grid's own column collection: which field each column shows and how (title, width, colours, fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kvo::data {
class Field;
}

namespace kvo::grid {

class TDBGrid;
class TColumns;
class TColumn;

// A column's title. Every setting that is not assigned follows the field or the grid, so a later change
// of the field's label or of the grid's title font shows at once; only assigned values are saved.
class TColumnTitle {
public:
    explicit TColumnTitle(TColumn* column) : column_(column) {}

    QString Caption() const; // assigned caption, else the field's display name, else the field name
    void setCaption(const QString& v);
    Qt::Alignment Alignment() const; // assigned, else left
    void setAlignment(Qt::Alignment v);
    QColor Color() const; // background of the title cell; assigned, else the button face colour
    void setColor(const QColor& v);
    QFont Font() const; // assigned, else the grid's title font
    void setFont(const QFont& v);
    QColor FontColor() const; // assigned, else the grid's title text colour
    void setFontColor(const QColor& v);

    const std::optional<QString>& assignedCaption() const { return caption_; }
    const std::optional<Qt::Alignment>& assignedAlignment() const { return alignment_; }
    const std::optional<QColor>& assignedColor() const { return color_; }
    const std::optional<QFont>& assignedFont() const { return font_; }
    const std::optional<QColor>& assignedFontColor() const { return fontColor_; }
    void RestoreDefaults();

private:
    friend class TColumn;
    TColumn* column_;
    std::optional<QString> caption_;
    std::optional<Qt::Alignment> alignment_;
    std::optional<QColor> color_;
    std::optional<QFont> font_;
    std::optional<QColor> fontColor_;
};

class TColumn {
public:
    explicit TColumn(TColumns* owner);
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TColumns* Collection() const { return owner_; }
    TDBGrid* Grid() const;
    int Index() const; // position in the collection

    // The column is bound by field name; Field() finds it in the grid's dataset (nullptr when the grid
    // has no dataset or the dataset has no such field).
    const QString& FieldName() const { return fieldName_; }
    void setFieldName(const QString& v);
    data::Field* Field() const;
    void setField(data::Field* f);

    TColumnTitle& Title() { return title_; }
    const TColumnTitle& Title() const { return title_; }

    Qt::Alignment Alignment() const; // assigned, else the field's, else left
    void setAlignment(Qt::Alignment v);
    QColor Color() const; // cell background; assigned, else the grid's colour
    void setColor(const QColor& v);
    QFont Font() const; // assigned, else the grid's font
    void setFont(const QFont& v);
    QColor FontColor() const; // assigned, else the grid's text colour
    void setFontColor(const QColor& v);
    int Width() const; // pixels; assigned, else worked out from the field's size and the font
    void setWidth(int v);
    int DefaultWidth() const;
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Expanded() const { return expanded_; }
    void setExpanded(bool v);

    const std::optional<Qt::Alignment>& assignedAlignment() const { return alignment_; }
    const std::optional<QColor>& assignedColor() const { return color_; }
    const std::optional<QFont>& assignedFont() const { return font_; }
    const std::optional<QColor>& assignedFontColor() const { return fontColor_; }
    const std::optional<int>& assignedWidth() const { return width_; }

    // Forgets every assigned setting: the column then follows its field and the grid again.
    void RestoreDefaults();
    // Copies every setting, field and title included.
    void Assign(const TColumn& other);

    void changed(); // tells the grid that something it shows changed

private:
    friend class TColumnTitle;
    friend class TColumns;
    TColumns* owner_;
    QString fieldName_;
    TColumnTitle title_;
    std::optional<Qt::Alignment> alignment_;
    std::optional<QColor> color_;
    std::optional<QFont> font_;
    std::optional<QColor> fontColor_;
    std::optional<int> width_;
    bool visible_ = true;
    bool expanded_ = false;
};

// The collection. In its default state it mirrors the dataset's visible fields and is rebuilt whenever
// the dataset's fields or the data source change; once code or the user adds a column it is customized
// and kept as it is.
class TColumns : public QObject {
    Q_OBJECT
public:
    enum State { csDefault, csCustomized };

    explicit TColumns(TDBGrid* grid);
    ~TColumns() override;

    TDBGrid* Grid() const { return grid_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TColumn* operator[](int i) const { return items_.at(static_cast<size_t>(i)).get(); }
    TColumn* Items(int i) const { return (*this)[i]; }

    TColumn* Add(); // customizes the collection
    void Clear();   // customizes the collection (an empty customized list shows no columns)
    void Delete(int i);
    void Move(int from, int to);
    // Replaces the whole list (used by the setup dialog and by reading a settings file), one change.
    void Assign(std::vector<std::unique_ptr<TColumn>> columns);
    std::unique_ptr<TColumn> CreateColumn() { return std::make_unique<TColumn>(this); }

    State state() const { return state_; }
    void setState(State s); // csDefault rebuilds from the dataset's fields
    void RebuildDefault();  // default state only: one column per visible field
    void RestoreDefaults(); // every column's assigned settings forgotten; the columns stay

    // Batches changes: one notification when the outermost update ends.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

signals:
    void columnsChanged();            // structure: added, removed, moved, field rebound
    void columnChanged(int position); // one column's look or width

private:
    friend class TColumn;
    void notifyStructure();
    void notifyColumn(int position);
    TDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
    State state_ = csDefault;
    int updating_ = 0;
    bool pendingStructure_ = false;
};

} // namespace kvo::grid
