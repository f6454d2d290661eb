// Fixed-position controls that keep their distance to the parent edges they follow on a resize.
#pragma once

#include <QFlags>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace kvo::app {

enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

inline constexpr Anchors kLeftTop = Anchor::Left | Anchor::Top;
inline constexpr Anchors kTopRight = Anchor::Top | Anchor::Right;
inline constexpr Anchors kLeftTopRight = Anchor::Left | Anchor::Top | Anchor::Right;
inline constexpr Anchors kAllSides = Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom;

// The controls of one parent, placed by their designed rectangles. A control that follows both
// opposite edges stretches; one that follows only the far edge moves with it; one that follows
// neither keeps its centre at the same proportion of the parent.
class AnchorLayout {
public:
    AnchorLayout(QWidget* parent, QSize designSize) : parent_(parent), designSize_(designSize) {}

    // Places the control at its designed rectangle (for the parent's current size) and remembers it.
    void add(QWidget* control, const QRect& designGeometry, Anchors anchors);
    // The same for a control sized to its content (a label that fits its text): only its designed
    // position is kept; every placement takes the size the control asks for at that moment.
    void addAutoSized(QWidget* control, QPoint designPosition, Anchors anchors);
    // Places every control for the parent's current size.
    void apply() const;

    QSize designSize() const { return designSize_; }
    // Where a control with this design rectangle and anchors goes in a parent of the given size.
    static QRect place(const QRect& design, Anchors anchors, QSize designParent, QSize parent);

private:
    struct Item {
        QPointer<QWidget> control;
        QRect design;
        Anchors anchors;
        bool autoSized = false;
    };
    QRect placement(const Item& item) const;
    QWidget* parent_;
    QSize designSize_;
    std::vector<Item> items_;
};

} // namespace kvo::app
