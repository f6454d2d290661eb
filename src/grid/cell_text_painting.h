// Draws a plain text cell (no icon, no check box) the way the application's style draws an item view
// item, laying its text out once instead of once to size it and again to draw it.
#pragma once

#include <QStyleOptionViewItem>

class QPainter;
class QStyle;

namespace kvo::grid {

// Draws the cell's background and text as the style's CE_ItemViewItem would, pixel for pixel, and
// returns true; returns false, having drawn nothing, for anything it does not know to reproduce (a
// style other than Fusion, a style sheet, an icon, a check box, wrapped or multi-line text, right to
// left, an editing frame, a focus frame), which the caller leaves to the style.
bool paintPlainTextCell(QPainter& painter, const QStyleOptionViewItem& cell, const QStyle& style);

// Switches the direct drawing off (and on again), so that the style's drawing can be compared with it.
void setPlainTextCellsDirect(bool on);

} // namespace kvo::grid
