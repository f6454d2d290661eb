/*
 * Computes where each child control goes when its parent's size differs from the size the form was
 * designed at. AnchorLayout keeps every control with its design rectangle and anchors; add and
 * addAutoSized place it at once, and apply places them all again after a resize. Each placement
 * goes through the static place, which treats the two axes independently with the difference
 * between the current and the designed parent size.
 */
#include "app/anchors.h"

#include <algorithm>

namespace kvo::app {

namespace {

// One axis: start and length for a parent that grew by delta.
void placeAxis(int& start, int& length, bool nearEdge, bool farEdge, int designParent, int delta)
{
    if (nearEdge && farEdge) {
        // Stretches by the growth, clamped at zero: length 100 with delta -150 gives 0, not -50.
        length = std::max(0, length + delta);
    } else if (farEdge) {
        start += delta;
    } else if (!nearEdge && designParent > 0) {
        const int centre = start * 2 + length; // doubled, to stay in integers
        // With start 100, length 50 and a parent grown from 400 to 600, centre 250 becomes 375 and
        // start (375 - 50) / 2 = 162.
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
    control->setGeometry(placement(items_.back()));
}

void AnchorLayout::addAutoSized(QWidget* control, QPoint designPosition, Anchors anchors)
{
    // The sizeHint taken here fixes only the first placement; placement asks for it again every
    // time.
    items_.push_back({control, QRect(designPosition, control->sizeHint()), anchors, true});
    control->setGeometry(placement(items_.back()));
}

QRect AnchorLayout::placement(const Item& item) const
{
    // A control sized to its content may have changed its text since it was laid out.
    const QRect design =
        item.autoSized ? QRect(item.design.topLeft(), item.control->sizeHint()) : item.design;
    // parent_ is dereferenced on every placement, so the parent must still exist whenever controls
    // are placed.
    return place(design, item.anchors, designSize_, parent_->size());
}

void AnchorLayout::apply() const
{
    for (const Item& item : items_) {
        // QPointer turns null once a control is destroyed, and items are never removed, so
        // destroyed controls are skipped here.
        if (item.control)
            item.control->setGeometry(placement(item));
    }
}

} // namespace kvo::app
