/*
 * Paints each picture with QPainter into a transparent premultiplied ARGB square. render makes the
 * blank image, turns on antialiasing, scales the painter so the picture's grid (22 units for the
 * list images, 120 for the logo) fills the requested size, and calls one paint function. image
 * maps an ImageIndex to its paint function, drawLogo chooses the logo with or without its name,
 * and drawBuiltPicture maps the names in kBuiltPictures to those calls. Nothing is cached: every
 * call draws again.
 */
#include "app/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kvo::app::pictures {

namespace {

QImage blank(int size)
{
    // Filled with transparent because a new QImage's pixels are not initialised, and whatever is
    // not painted must stay see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A filled arrow through the points of its outline, with a darker edge.
void paintArrow(QPainter& p, std::initializer_list<QPointF> outline, const QColor& edge, const QColor& fill)
{
    QPainterPath arrow;
    arrow.addPolygon(QPolygonF(outline));
    // Closed so that the edge pen also draws the side from the last point back to the first.
    arrow.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(arrow);
}

// Every picture is drawn on a 22-unit grid (or the logo's 120) and scaled, so lines stay on pixels.
void paintExit(QPainter& p)
{
    // A door frame with an arrow leaving it.
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    p.setBrush(QColor(196, 140, 80));
    p.drawRect(QRectF(3.5, 2.5, 9, 17));
    p.setBrush(QColor(150, 95, 45));
    p.drawPolygon(QPolygonF({QPointF(3.5, 2.5), QPointF(8.5, 4.5), QPointF(8.5, 21), QPointF(3.5, 19.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 90));
    p.drawEllipse(QPointF(7.3, 11.5), 0.9, 0.9);
    // Shaft from x 10 to 15 between y 9.5 and 12.5; the head's tip is at (21, 11), level with the
    // middle of the door.
    paintArrow(p, {{10, 9.5}, {15, 9.5}, {15, 6}, {21, 11}, {15, 16}, {15, 12.5}, {10, 12.5}},
               QColor(140, 20, 20), QColor(220, 45, 40));
}

void paintGlobe(QPainter& p, const QPointF& centre, qreal radius)
{
    // The gradient's centre sits up and left by a third of the radius, with 1.4 times the radius,
    // so the light part falls up-left: for centre (9, 9) and radius 7.5 that is centre (6.5, 6.5),
    // radius 10.5.
    QRadialGradient sea(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    sea.setColorAt(0, QColor(120, 190, 250));
    sea.setColorAt(1, QColor(20, 90, 180));
    p.setPen(QPen(QColor(15, 60, 130), 1));
    p.setBrush(sea);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 245, 255, 200), 0.8));
    // A narrow ellipse of 0.45 times the width forms the meridian; the two lines below are the
    // equator and the axis.
    p.drawEllipse(centre, radius * 0.45, radius);
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
}

void paintFetch(QPainter& p)
{
    // A globe with a green arrow coming down from it: a document fetched from the internet.
    paintGlobe(p, QPointF(9, 9), 7.5);
    // The shaft runs from x 14.5 to 18.5 down to y 15, and the head's tip reaches (16.5, 21),
    // right of the globe and near the grid's bottom edge.
    paintArrow(p, {{14.5, 9}, {18.5, 9}, {18.5, 15}, {21.5, 15}, {16.5, 21}, {11.5, 15}, {14.5, 15}},
               QColor(20, 100, 20), QColor(60, 180, 60));
}

void paintSave(QPainter& p)
{
    // A diskette.
    QPainterPath body;
    body.moveTo(2.5, 2.5);
    body.lineTo(17, 2.5);
    body.lineTo(19.5, 5);
    body.lineTo(19.5, 19.5);
    body.lineTo(2.5, 19.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(QColor(50, 90, 170));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 240));
    // The light shutter at the top, then a blue slot in it, then a white label with two ruled
    // lines.
    p.drawRect(QRectF(5.5, 3, 10, 6));
    p.setBrush(QColor(50, 90, 170));
    p.drawRect(QRectF(12, 4, 2, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 12, 12, 7));
    p.setPen(QPen(QColor(150, 160, 190), 0.8));
    p.drawLine(QPointF(6.5, 14.5), QPointF(15.5, 14.5));
    p.drawLine(QPointF(6.5, 16.8), QPointF(15.5, 16.8));
}

void paintAbout(QPainter& p)
{
    // An "i" in a blue disc.
    QRadialGradient disc(QPointF(8, 8), 14);
    // The gradient is centred up-left of the disc's centre (11, 11), so the disc is lighter
    // up-left.
    disc.setColorAt(0, QColor(110, 170, 240));
    disc.setColorAt(1, QColor(17, 80, 160));
    p.setPen(QPen(QColor(10, 50, 110), 1));
    p.setBrush(disc);
    p.drawEllipse(QPointF(11, 11), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot of the "i" sits at y 6.3, and the stem runs from y 9.2 to 17.5.
    p.drawEllipse(QPointF(11, 6.3), 1.7, 1.7);
    p.drawRoundedRect(QRectF(9.4, 9.2, 3.2, 8.3), 0.8, 0.8);
}

// The product logo on a 120-unit square: a globe behind a rate curve, with the product's name.
void paintLogo(QPainter& p, bool withName)
{
    QLinearGradient back(0, 0, 0, 120);
    back.setColorAt(0, QColor(40, 120, 210));
    back.setColorAt(1, QColor(12, 60, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(4, 4, 112, 112), 22, 22);

    p.setBrush(Qt::NoBrush);
    // Translucent white (alpha 70 of 255), so the globe's lines stay faint behind the curve.
    p.setPen(QPen(QColor(255, 255, 255, 70), 3));
    p.drawEllipse(QPointF(60, 56), 40, 40);
    p.drawEllipse(QPointF(60, 56), 17, 40);
    p.drawLine(QPointF(20, 56), QPointF(100, 56));

    QPainterPath curve;
    curve.moveTo(18, 80);
    // The curve runs from low left (18, 80) through (62, 58) to high right (104, 26).
    curve.cubicTo(38, 86, 44, 48, 62, 58);
    curve.cubicTo(78, 67, 86, 30, 104, 26);
    p.setPen(QPen(QColor(255, 205, 60), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);

    if (withName) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // The name takes the bottom 32 units (y 82 to 114) of the rounded square, across the
        // curve's low start.
        p.drawText(QRectF(4, 82, 112, 32), Qt::AlignCenter, QStringLiteral("Kvo"));
    }
}

QImage render(int size, qreal grid, void (*paint)(QPainter&))
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 22 x 22 image on the 22-unit grid is drawn at scale 1; drawLogo(32, false) uses 32 / 120,
    // about 0.27, so the logo's 3-unit pen is about 0.8 pixels.
    p.scale(size / grid, size / grid);
    paint(p);
    return image;
}

} // namespace

QImage image(ImageIndex index)
{
    switch (index) {
    case Exit: return render(kImageSize, 22, paintExit);
    case Fetch: return render(kImageSize, 22, paintFetch);
    case Save: return render(kImageSize, 22, paintSave);
    case About: return render(kImageSize, 22, paintAbout);
    }
    // Reached only for a value outside the enum's four, giving a transparent image instead of no
    // image.
    return blank(kImageSize);
}

QImage drawLogo(int size, bool withName)
{
    // Two lambdas because only a lambda with no captures converts to the plain function pointer
    // render takes, so withName cannot be captured.
    if (withName)
        return render(size, 120, [](QPainter& p) { paintLogo(p, true); });
    return render(size, 120, [](QPainter& p) { paintLogo(p, false); });
}

QImage drawBuiltPicture(const QString& name)
{
    // The defaults of drawLogo: 120 pixels square, with the name.
    if (name == QLatin1String("logo"))
        return drawLogo();
    if (name == QLatin1String("window-icon"))
        return drawLogo(kIconSize, false);
    // "image-0" to "image-3" map to the ImageIndex of the same number; any other name falls
    // through to a null image.
    for (int i = 0; i < kImageCount; ++i)
        if (name == QStringLiteral("image-%1").arg(i))
            return image(static_cast<ImageIndex>(i));
    return {};
}

} // namespace kvo::app::pictures
