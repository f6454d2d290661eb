// Arrows and a magnifying glass, drawn with antialiasing so they stay crisp at 22 pixels; the disabled
// forms use the same shapes in greys so a disabled button still shows what it would do.
#include "grid/dialogs/search_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace kvo::grid_dialogs {

namespace {

constexpr int kSize = 22;

struct Palette {
    QColor fill, outline, glass, lens;
};

Palette paletteFor(bool enabled)
{
    if (enabled)
        return {QColor(0x2E, 0x8B, 0x3A), QColor(0x1B, 0x55, 0x23), QColor(0x6B, 0x4A, 0x2B),
                QColor(0xBF, 0xE0, 0xFF)};
    return {QColor(0xB4, 0xB4, 0xB4), QColor(0x8C, 0x8C, 0x8C), QColor(0x96, 0x96, 0x96),
            QColor(0xE6, 0xE6, 0xE6)};
}

// A block arrow pointing right, mirrored for the left one.
QPixmap arrow(bool pointsRight, const Palette& c)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (!pointsRight) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    QPainterPath path;
    path.moveTo(3, 8);
    path.lineTo(11, 8);
    path.lineTo(11, 3);
    path.lineTo(19.5, 11);
    path.lineTo(11, 19);
    path.lineTo(11, 14);
    path.lineTo(3, 14);
    path.closeSubpath();
    p.setPen(QPen(c.outline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.fill);
    p.drawPath(path);
    return pm;
}

QPixmap magnifier(const Palette& c)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The handle first, so the rim covers its end.
    p.setPen(QPen(c.glass, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13.5, 13.5), QPointF(19.5, 19.5));
    p.setPen(QPen(c.outline, 2.0));
    p.setBrush(c.lens);
    p.drawEllipse(QPointF(9, 9), 6.2, 6.2);
    // A small highlight on the lens.
    p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5.5, 5.5, 7, 7), 100 * 16, 70 * 16);
    return pm;
}

} // namespace

QList<QPixmap> searchPictures(bool enabled)
{
    const Palette c = paletteFor(enabled);
    return {arrow(false, c), arrow(true, c), magnifier(c)};
}

} // namespace kvo::grid_dialogs
