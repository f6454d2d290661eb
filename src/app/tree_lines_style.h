// Draws the document tree's connecting lines and +/- boxes, whatever the platform's style draws.
#pragma once

#include <QColor>
#include <QProxyStyle>

namespace kvo::app {

class TreeLinesStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TreeLinesStyle(const QColor& lineColor) : lineColor_(lineColor) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    QColor lineColor_;
};

} // namespace kvo::app
