#include "app/anchors.h"

#include <algorithm>

namespace kvo::app {

namespace {

// One axis: start and length for a parent that grew by delta.
void placeAxis(int& start, int& length, bool nearEdge, bool farEdge, int designParent, int delta)
{
    if (nearEdge && farEdge) {
        length = std::max(0, length + delta);
    } else if (farEdge) {
        start += delta;
    } else if (!nearEdge && designParent > 0) {
        const int centre = start * 2 + length; // doubled, to stay in integers
        const int newCentre = centre * (designParent + delta) / designParent;
        start = (newCentre - length) / 2;
    }
}

} // namespace

QRect AnchorLayout::place(const QRect& design, Anchors anchors, QSize designParent, QSize parent)
{
    int x = design.x(), width = design.width();
    int y = design.y(), height = design.height();
    placeAxis(x, width, anchors.testFlag(Anchor::Left), anchors.testFlag(Anchor::Right), designParent.width(),
              parent.width() - designParent.width());
    placeAxis(y, height, anchors.testFlag(Anchor::Top), anchors.testFlag(Anchor::Bottom),
              designParent.height(), parent.height() - designParent.height());
    return {x, y, width, height};
}

void AnchorLayout::add(QWidget* control, const QRect& designGeometry, Anchors anchors)
{
    items_.push_back({control, designGeometry, anchors});
    control->setGeometry(place(designGeometry, anchors, designSize_, parent_->size()));
}

void AnchorLayout::apply() const
{
    const QSize size = parent_->size();
    for (const Item& item : items_) {
        if (item.control)
            item.control->setGeometry(place(item.design, item.anchors, designSize_, size));
    }
}

} // namespace kvo::app
