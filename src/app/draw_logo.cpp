// Draws the product logo while the program is built and writes its pixels to a file as they lie in
// memory, premultiplied ARGB, row after row (see logo.cpp).
#include "app/pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("uso: kvo-draw-logo FICHERO\n", stderr);
        return 2;
    }
    const QImage logo = kvo::app::pictures::drawLogo();
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (logo.format() != QImage::Format_ARGB32_Premultiplied || logo.bytesPerLine() != logo.width() * 4 ||
        !out.open(QIODevice::WriteOnly))
        return 1;
    const auto size = static_cast<qint64>(logo.sizeInBytes());
    return out.write(reinterpret_cast<const char*>(logo.constBits()), size) == size && out.flush() ? 0 : 1;
}
