#include "app/fonts.h"

#include <QStringList>

namespace kvo::app {

QFont formFont(int pixelSize)
{
    // The window was laid out for a narrow sans; the first of these that the system has keeps the
    // captions inside their controls (the platform's default sans is the last resort).
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                 QStringLiteral("Tahoma"), QStringLiteral("Arial"),
                                 QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                 QStringLiteral("Helvetica"), font.defaultFamily()});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace kvo::app
