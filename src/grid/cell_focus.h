// The focus indication on the grid's current cell.
#pragma once

#include <QStyleOptionViewItem>

class QPainter;
class QWidget;

namespace kvo::grid {

// Draws the classic focus frame inside a cell: a dotted rectangle in the colour of the cell's text
// (of selected text on a selected cell), so it shows on any background. The styles' own frames are
// drawn only after keyboard navigation, or so faintly that a selected cell hides them.
void drawCellFocus(QPainter& painter, const QStyleOptionViewItem& cell);

} // namespace kvo::grid
