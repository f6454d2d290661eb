// The program's own pictures: sizes, transparency, and that each one is a distinct drawing.
#include "app/pictures.h"

#include <QResource>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// Counts transparent and opaque pixels.
std::pair<int, int> coverage(const QImage& image)
{
    int clear = 0, solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            clear += alpha == 0;
            solid += alpha == 255;
        }
    }
    return {clear, solid};
}

TEST(Pictures, HaveTheirSizesAnAlphaChannelAndDifferentDrawings)
{
    QList<QImage> images;
    for (int i = 0; i < pictures::kImageCount; ++i)
        images << pictures::image(static_cast<pictures::ImageIndex>(i));
    images << pictures::logo();
    for (int i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage& image = images[i];
        EXPECT_EQ(image.size(), i < pictures::kImageCount ? QSize(22, 22) : QSize(120, 120));
        EXPECT_TRUE(image.hasAlphaChannel());
        const auto [clear, solid] = coverage(image);
        EXPECT_GT(clear, 0);                                  // a shape, not a filled square
        EXPECT_GT(solid, image.width() * image.height() / 5); // and something to see
        for (int j = 0; j < i; ++j)
            EXPECT_NE(image, images[j]);
    }
    EXPECT_TRUE(pictures::windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST(Pictures, TheLogoShownIsTheOneTheCodeDraws)
{
    // The build draws the logo and the program reads it back: the same pixels, not a stale or
    // blank picture nor one that lost its edges' transparency on the way.
    const QImage shown = pictures::logo();
    const QImage drawn = pictures::drawLogo();
    ASSERT_EQ(shown.size(), drawn.size());
    EXPECT_EQ(shown.format(), drawn.format());
    EXPECT_EQ(shown, drawn);
    // Shown straight from the pixels the build wrote into the program, not drawn at start.
    const QResource built(QStringLiteral(":/kvo/logo.argb32"));
    ASSERT_TRUE(built.isValid());
    EXPECT_EQ(built.compressionAlgorithm(), QResource::NoCompression);
    EXPECT_EQ(shown.constBits(), built.data());
    const QIcon icon = pictures::windowIcon();
    EXPECT_EQ(icon.pixmap(QSize(120, 120)).toImage().convertToFormat(drawn.format()), drawn);
}

} // namespace
} // namespace kvo::app
