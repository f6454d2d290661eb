#include "grid/cell_text_painting.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace kvo::grid {

namespace {

bool direct = true;

// The style whose item drawing this unit reproduces. Its own class only: a style sheet or a proxy
// style around it draws items its own way.
bool isReproducedStyle(const QStyle& style)
{
    return qstrcmp(style.metaObject()->className(), "QFusionStyle") == 0;
}

// Lays the text out in lines of the given width, one under the other, as the style does; returns how
// many lines it made.
int layOutLines(QTextLayout& layout, int width)
{
    qreal height = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return lines;
}

} // namespace

void setPlainTextCellsDirect(bool on)
{
    direct = on;
}

bool paintPlainTextCell(QPainter& painter, const QStyleOptionViewItem& cell, const QStyle& style)
{
    if (!direct || !isReproducedStyle(style))
        return false;
    constexpr QStyleOptionViewItem::ViewItemFeatures notPlain = QStyleOptionViewItem::HasDecoration |
                                                                QStyleOptionViewItem::HasCheckIndicator |
                                                                QStyleOptionViewItem::WrapText;
    if ((cell.features & notPlain) || cell.direction != Qt::LeftToRight ||
        (cell.state & (QStyle::State_Editing | QStyle::State_HasFocus)))
        return false;
    // Text above or below the (absent) icon is placed by its height: left to the style.
    if (cell.decorationPosition != QStyleOptionViewItem::Left &&
        cell.decorationPosition != QStyleOptionViewItem::Right)
        return false;

    const QWidget* widget = cell.widget;
    const QRect& rect = cell.rect;
    const bool hasText = !cell.text.isEmpty();
    if (hasText && !(cell.features & QStyleOptionViewItem::HasDisplay))
        return false;

    // The one layout of the text. The style measures the text in a layout of unlimited width and then
    // lays it out again in the space it has; on one line both give the same glyphs and widths, so the
    // measure is taken from this layout and its width set again once the space is known.
    QTextLayout layout(cell.text, cell.font);
    QTextLine line;
    QRect textRect = rect;
    if (hasText) {
        const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(cell.direction);
        textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
        layout.setTextOption(textOption);
        if (layOutLines(layout, rect.width() - 2 * margin) != 1)
            return false;
        line = layout.lineAt(0);
        // Without the decoration shown as selected the text gets only the room it needs, aligned in
        // the cell; its width then bounds the line's.
        if (!cell.showDecorationSelected) {
            const int sizeMargin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, widget) + 1;
            const QSize needed(qCeil(line.naturalTextWidth()) + 2 * sizeMargin, qCeil(line.height()));
            textRect = QStyle::alignedRect(cell.direction, cell.displayAlignment,
                                           needed.boundedTo(rect.size()), rect);
            const int lineWidth = textRect.width() - 2 * margin;
            if (lineWidth != rect.width() - 2 * margin) {
                layOutLines(layout, lineWidth);
                line = layout.lineAt(0);
            }
        }
        textRect.adjust(margin, 0, -margin, 0);
        // The style draws a line wider than its room through the text engine's elision, which takes no
        // account of the elision marks QFontMetrics would honour.
        if (line.naturalTextWidth() > textRect.width() && cell.text.contains(QChar(0x9c)))
            return false;
    }

    painter.save();
    // The style calling this may clip, so any clip already set is respected.
    painter.setClipRegion(painter.hasClipping() ? (painter.clipRegion() & rect) : QRegion(rect));
    style.drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, &painter, widget);
    if (hasText) {
        QPalette::ColorGroup group =
            (cell.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter.setPen(cell.palette.color(
            group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));

        // The text's top comes from its height aligned in its room; across, the layout's alignment
        // places it, the elided text as much as the whole.
        const QRect layoutRect = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                                     layout.boundingRect().size().toSize(), textRect);
        const QPointF position(textRect.x(), layoutRect.top());
        // A line wholly above the room is not drawn.
        if (line.height() + layoutRect.top() > textRect.top()) {
            const QString shown = layout.text().mid(line.textStart(), line.textLength());
            if (line.naturalTextWidth() > textRect.width() || shown.size() != layout.text().size()) {
                const QString text =
                    line.naturalTextWidth() > textRect.width()
                        ? QFontMetrics(cell.font).elidedText(shown, cell.textElideMode, textRect.width())
                        : shown;
                QTextLayout shownLayout(text, cell.font);
                shownLayout.setTextOption(layout.textOption());
                layOutLines(shownLayout, textRect.width());
                shownLayout.draw(&painter, position);
            } else {
                layout.draw(&painter, position);
            }
        }
    }
    painter.restore();
    return true;
}

} // namespace kvo::grid
