// The focus indication on the grid's current cell.
#pragma once

#include <QStyleOptionViewItem>

class QPainter;
class QWidget;

namespace kvo::grid {

// Draws the style's focus frame inside a cell. Styles that show focus frames only after keyboard
// navigation would otherwise leave a focused grid without any mark of where its cursor is.
void drawCellFocus(QPainter& painter, const QStyleOptionViewItem& cell, const QWidget* grid);

} // namespace kvo::grid
