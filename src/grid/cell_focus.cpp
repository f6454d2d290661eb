/*
 * Draws the dotted focus rectangle of a grid cell; the pen colour comes from the cell's palette,
 * chosen by its enabled, active and selected state.
 */
#include "grid/cell_focus.h"

#include <QPainter>
#include <QPen>
#include <QStyle>

namespace kvo::grid {

void drawCellFocus(QPainter& painter, const QStyleOptionViewItem& cell)
{
    QPalette::ColorGroup group = QPalette::Disabled;
    if (cell.state & QStyle::State_Enabled)
        group = cell.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const bool selected = cell.state & QStyle::State_Selected;
    // Saving and restoring keeps the pen, brush and antialiasing changes out of the cell drawing
    // that follows.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 gives a cosmetic pen, one device pixel wide at any scale.
    QPen dotted(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text), 0,
                Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    // Inside the grid lines, so neighbouring cells do not cover part of it.
    painter.drawRect(cell.rect.adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace kvo::grid
