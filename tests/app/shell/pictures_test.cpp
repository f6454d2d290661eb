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

TEST(Pictures, WhatTheWindowShowsIsWhatTheCodeDraws)
{
    // The build draws these and the program shows them from its own file: the same pixels, not a stale
    // or blank picture nor one that lost its edges' transparency on the way.
    pictures::logo(); // makes the kept pictures known
    for (const char* name : pictures::kBuiltPictures) {
        SCOPED_TRACE(name);
        const QResource kept(QStringLiteral(":/kvo/%1.argb32").arg(QLatin1String(name)));
        ASSERT_TRUE(kept.isValid());
        EXPECT_EQ(kept.compressionAlgorithm(), QResource::NoCompression);
        EXPECT_FALSE(pictures::drawBuiltPicture(QString::fromLatin1(name)).isNull());
    }
    const auto asDrawn = [](const QIcon& icon, const QImage& drawn) {
        return icon.pixmap(drawn.size()).toImage().convertToFormat(drawn.format()) == drawn;
    };
    const QImage logo = pictures::logo();
    const QImage drawnLogo = pictures::drawLogo();
    EXPECT_EQ(logo.format(), drawnLogo.format());
    EXPECT_EQ(logo, drawnLogo);
    // Straight from the program's file, not drawn at start.
    EXPECT_EQ(logo.constBits(), QResource(QStringLiteral(":/kvo/logo.argb32")).data());
    EXPECT_TRUE(asDrawn(pictures::windowIcon(), drawnLogo));
    EXPECT_TRUE(asDrawn(pictures::windowIcon(), pictures::drawLogo(pictures::kIconSize, false)));
    for (int i = 0; i < pictures::kImageCount; ++i) {
        const auto index = static_cast<pictures::ImageIndex>(i);
        EXPECT_TRUE(asDrawn(pictures::icon(index), pictures::image(index))) << i;
    }
    EXPECT_TRUE(pictures::drawBuiltPicture(QStringLiteral("no-such-picture")).isNull());
}

} // namespace
} // namespace kvo::app
