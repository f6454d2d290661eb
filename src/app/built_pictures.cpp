// The pictures the window shows at start, as the build drew them: their pixels are kept in the program
// uncompressed, premultiplied ARGB row after row, and shown straight from its file (decoding a PNG took
// about as long as drawing).
#include "app/pictures.h"

#include <QResource>

// Outside any namespace, as Qt's resource macro requires. The resource is linked in from a static
// library, so it is registered by hand.
static void registerBuiltPictures()
{
    Q_INIT_RESOURCE(kvo_pictures);
}

namespace kvo::app::pictures {

namespace {

// The picture the build kept under `name`, `size` pixels square; drawn now only if it is missing.
QImage built(const QString& name, int size)
{
    static const bool registered = (registerBuiltPictures(), true);
    (void)registered;
    const QResource kept(QStringLiteral(":/kvo/%1.argb32").arg(name));
    const qsizetype bytesPerLine = qsizetype{size} * 4;
    if (kept.compressionAlgorithm() != QResource::NoCompression || kept.size() != bytesPerLine * size)
        return drawBuiltPicture(name);
    return QImage(kept.data(), size, size, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QIcon icon(ImageIndex index)
{
    return QIcon(QPixmap::fromImage(built(QStringLiteral("image-%1").arg(index), kImageSize)));
}

QImage logo()
{
    // The about page and the window icon both show it.
    static const QImage kept = built(QStringLiteral("logo"), kLogoSize);
    return kept;
}

QIcon windowIcon()
{
    // At 32 pixels the name would be unreadable; the curve and globe carry the picture.
    QIcon icon(QPixmap::fromImage(built(QStringLiteral("window-icon"), kIconSize)));
    icon.addPixmap(QPixmap::fromImage(logo()));
    return icon;
}

} // namespace kvo::app::pictures
