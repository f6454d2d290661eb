/*
 * Draws a centred picture on a QLabel, on top of the label's own painting, and turns a left press
 * followed by a left release inside the control into one clicked signal. pictureRect picks the
 * drawing area that paintEvent uses, and `pressed_` carries the press from mousePressEvent over to
 * mouseReleaseEvent.
 */
#include "app/clickable_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace kvo::app {

void ClickableLabel::setPicture(const QImage& picture)
{
    // update() repaints the control so that the new picture appears.
    picture_ = picture;
    update();
}

QRect ClickableLabel::pictureRect() const
{
    if (picture_.isNull())
        return {};
    QSize size = picture_.size();
    // If either side is too large, both sides are scaled. For example, a 131×126 picture in a
    // 100×100 control becomes 100×96 and is placed at (0, 2).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ClickableLabel::paintEvent(QPaintEvent* event)
{
    // The base class draws the label's text and frame first, so the picture lies on top of them.
    QLabel::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), picture_);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears the flag, so a following left release does not count as
    // a click.
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a left press and release on the control, as with a button.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag is cleared before the signal is emitted, and the base class handles the release
    // first, so a slot that reacts to the click sees the label in its released state.
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace kvo::app
