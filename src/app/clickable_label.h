// A label or picture that reports a click, as the about page's links need.
#pragma once

#include <QImage>
#include <QLabel>

namespace kvo::app {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // A picture drawn centred, scaled down proportionally when the control is smaller than it and
    // never scaled up.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // Where the picture is drawn for the control's current size.
    QRect pictureRect() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool pressed_ = false;
};

} // namespace kvo::app
