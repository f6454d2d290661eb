#include "grid/cell_focus.h"

#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace kvo::grid {

void drawCellFocus(QPainter& painter, const QStyleOptionViewItem& cell, const QWidget* grid)
{
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(cell);
    // Inside the grid lines, so neighbouring cells do not cover part of it.
    frame.rect = cell.rect.adjusted(1, 1, -1, -1);
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus | QStyle::State_Item;
    const QPalette::ColorGroup group =
        cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor =
        cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
    QStyle* style = grid ? grid->style() : cell.widget ? cell.widget->style() : nullptr;
    if (!style)
        return;
    painter.save();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, grid);
    painter.restore();
}

} // namespace kvo::grid
