/*
 * Replaces only the tree branch indicator with dotted connector lines and a square +/- box in
 * lineColor_; every other primitive is drawn by the proxied style.
 */
#include "app/tree_lines_style.h"

#include <QPainter>
#include <QStyleOption>

namespace kvo::app {

void TreeLinesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element != PE_IndicatorBranch) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    const int midX = r.left() + r.width() / 2;
    const int midY = r.top() + r.height() / 2;
    // Saving and restoring keeps this pen and brush from leaking into the caller's later drawing.
    painter->save();
    // Dotted lines, one pixel in two, as tree views have always drawn them.
    QPen dotted(lineColor_, 1, Qt::DotLine);
    painter->setPen(dotted);
    // The item's own elbow: down from the top to the middle, then right to the edge.
    if (option->state & State_Item) {
        painter->drawLine(midX, r.top(), midX, midY);
        painter->drawLine(midX, midY, r.right(), midY);
    }
    if (option->state & State_Sibling)
        painter->drawLine(midX, r.top(), midX, r.bottom());
    if (option->state & State_Children) {
        // An 8-pixel box centred on the cell: a 20x20 cell at the origin gives mid 10, a box
        // spanning 6..13 and a minus stroke from 8 to 11.
        const QRect box(midX - 4, midY - 4, 8, 8);
        painter->setPen(QPen(lineColor_.darker(130), 1));
        painter->setBrush(option->palette.base());
        painter->drawRect(box);
        painter->setPen(QPen(option->palette.color(QPalette::Text), 1));
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        // The vertical stroke turns the minus into a plus for a closed node.
        if (!(option->state & State_Open))
            painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
}

} // namespace kvo::app
