/*
 * Paints a push button itself: the style draws only the bevel and focus, then the picture goes at
 * the left margin and the caption beside it, both shifted while the button is pressed. iconRect
 * and captionRect give the unshifted places for the current size. paintEvent centres picture and
 * caption as one group when the caption fits on one line, and otherwise lets the caption wrap in
 * the room captionRect leaves.
 */
#include "app/image_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kvo::app {

namespace {
constexpr int kMargin = 4;
constexpr int kSpacing = 3;
} // namespace

ImageButton::ImageButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

QRect ImageButton::iconRect() const
{
    const QSize size = iconSize();
    // The picture sits kMargin pixels from the left and is centred vertically: a 22-pixel icon in
    // a 30-pixel-high button has its top at (30 - 22) / 2 = 4.
    return {kMargin, (height() - size.height()) / 2, size.width(), size.height()};
}

QRect ImageButton::captionRect() const
{
    const QRect picture = iconRect();
    // right() is left + width - 1, so with a 22-pixel icon the caption starts at 4 + 22 - 1 + 1 +
    // 3 = 29; without an icon it starts at the margin.
    const int left = icon().isNull() ? kMargin : picture.right() + 1 + kSpacing;
    return {left, 2, width() - left - kMargin, height() - 4};
}

void ImageButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button's face and focus; the picture and caption are placed here.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const bool sunken = isDown() || isChecked();
    const QPoint shift = sunken
                             ? QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                                      style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this))
                             : QPoint();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QRect picture = iconRect();
    QRect caption = captionRect();
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // A caption that fits on one line goes right beside the picture, the two centred together;
    // a longer one wraps in the room beside the picture.
    const QRect oneLine = fontMetrics().boundingRect(caption, flags, text());
    if (oneLine.width() <= caption.width()) {
        const int group = (icon().isNull() ? 0 : picture.width() + kSpacing) + oneLine.width();
        // For an 87-pixel button, a 22-pixel icon and a 40-pixel caption the group is 22 + 3 + 40
        // = 65 wide, starts at 11, and the caption starts at 11 + 65 - 40 = 36.
        const int left = (width() - group) / 2;
        if (!icon().isNull())
            picture.moveLeft(left);
        caption.setLeft(left + group - oneLine.width());
        caption.setWidth(oneLine.width());
    } else {
        flags |= Qt::TextWordWrap;
    }
    if (!icon().isNull())
        painter.drawPixmap(picture.translated(shift), icon().pixmap(iconSize(), devicePixelRatio(), mode));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(caption.translated(shift), flags, text());
}

} // namespace kvo::app
