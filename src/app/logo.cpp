// The logo as the program shows it: drawn when the program is built, its pixels read at start.
#include "app/pictures.h"

#include <QResource>

// Outside any namespace, as Qt's resource macro requires. The resource is linked in from a static
// library, so it is registered by hand.
static void registerBuiltPictures()
{
    Q_INIT_RESOURCE(kvo_pictures);
}

namespace kvo::app::pictures {

QImage logo()
{
    // The about page and the window icon both show it. Drawn by the build (src/app/CMakeLists.txt), so
    // that the start neither lays out its name nor loads the name's font; drawn here only if the
    // built picture is missing.
    // Its pixels are kept as they are drawn, uncompressed, and shown from the program's own file:
    // decoding a PNG took about as long as drawing.
    static const QImage drawn = [] {
        registerBuiltPictures();
        const QResource built(QStringLiteral(":/kvo/logo.argb32"));
        constexpr qsizetype bytesPerLine = qsizetype{kLogoSize} * 4;
        if (built.compressionAlgorithm() != QResource::NoCompression ||
            built.size() != bytesPerLine * kLogoSize)
            return drawLogo();
        return QImage(built.data(), kLogoSize, kLogoSize, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    }();
    return drawn;
}

QIcon windowIcon()
{
    // At 32 pixels the name would be unreadable; the curve and globe carry the picture.
    QIcon icon(QPixmap::fromImage(drawLogo(kIconSize, false)));
    icon.addPixmap(QPixmap::fromImage(logo()));
    return icon;
}

} // namespace kvo::app::pictures
