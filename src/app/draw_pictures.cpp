// Draws the pictures the window shows at start while the program is built, and writes each one's pixels
// as they lie in memory, premultiplied ARGB row after row, to DIR/NAME.argb32 (see built_pictures.cpp).
#include "app/pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("uso: kvo-draw-pictures CARPETA\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const char* name : kvo::app::pictures::kBuiltPictures) {
        const QImage picture = kvo::app::pictures::drawBuiltPicture(QString::fromLatin1(name));
        QFile out(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".argb32")));
        const auto size = static_cast<qint64>(picture.sizeInBytes());
        if (picture.format() != QImage::Format_ARGB32_Premultiplied ||
            picture.bytesPerLine() != picture.width() * 4 || !out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(picture.constBits()), size) != size || !out.flush()) {
            std::fprintf(stderr, "kvo-draw-pictures: no se pudo escribir %s\n", name);
            return 1;
        }
    }
    return 0;
}
