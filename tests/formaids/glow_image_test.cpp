// The glow picture: blur kernel, blur edges and symmetry, ring geometry, glyph mask, alpha merge.
#include "formaids/form_aid_error.h"
#include "formaids/glow_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace kvo::formaids;

namespace {

// Masks and blurred greys in these tests carry equal channels, so the red channel stands for the
// grey level.
int grey(const QImage& image, int x, int y)
{
    return qRed(image.pixel(x, y));
}

// One row of a 24-bit mask as a string: '#' for white, '.' for black, '?' for anything else.
std::string rowOf(const QImage& image, int y)
{
    std::string s;
    for (int x = 0; x < image.width(); ++x) {
        const int g = grey(image, x, y);
        // Any partial value shows as '?', so an expected row made only of '#' and '.' also asserts
        // that the mask has hard edges there.
        s += g == 255 ? '#' : (g == 0 ? '.' : '?');
    }
    return s;
}

// Starting from blackImage24 gives the 24-bit format that the blur and the merge accept; the fill
// then sets every pixel.
QImage filled24(int w, int h, QColor colour)
{
    QImage image = blackImage24(w, h);
    image.fill(colour);
    return image;
}

} // namespace

// The expected radii come from this table, for example 2 for sigma 1 and 27 for sigma 9. The
// weights must be exactly equal at ±n, must fall strictly from the centre outwards, and must sum
// to 1 within 1e-6.
TEST(BlurKernel, RadiusGrowsWithSigmaAndWeightsSumToOne)
{
    struct Case {
        double sigma;
        int radius;
    };
    for (const Case c : {Case{1, 2}, Case{3, 8}, Case{9, 27}}) {
        TBlurKernel kernel;
        BuildBlurKernel(kernel, c.sigma, 255, 1);
        EXPECT_EQ(kernel.Radius, c.radius) << "sigma " << c.sigma;
        double sum = 0;
        for (int n = -kernel.Radius; n <= kernel.Radius; ++n) {
            sum += kernel.weight(n);
            EXPECT_EQ(kernel.weight(n), kernel.weight(-n));
            if (n > 0) {
                EXPECT_LT(kernel.weight(n), kernel.weight(n - 1));
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << "sigma " << c.sigma;
    }
}

// A sigma below 1 still reaches at least one neighbour, with the centre weighted more.
TEST(BlurKernel, SmallOrMeaninglessSigmaKeepsAtLeastOneNeighbour)
{
    TBlurKernel kernel;
    BuildBlurKernel(kernel, 0.5, 255, 1);
    EXPECT_GE(kernel.Radius, 1);
    EXPECT_GT(kernel.weight(0), kernel.weight(1));

    // Sigma 0 would divide by zero: the kernel leaves the picture as it is.
    for (double sigma : {0.0, -2.0, std::nan("")}) {
        BuildBlurKernel(kernel, sigma, 255, 1);
        EXPECT_EQ(kernel.Radius, 1);
        EXPECT_EQ(kernel.weight(0), 1.0f);
        EXPECT_EQ(kernel.weight(1), 0.0f);
    }
    // A single coloured pixel blurred with sigma 0 must come back unchanged, so the identity
    // kernel holds for BlurBitmap as well as for the kernel itself.
    QImage image = blackImage24(5, 1);
    image.setPixel(2, 0, qRgb(200, 100, 50));
    const QImage before = image;
    BlurBitmap(image, 0);
    EXPECT_EQ(image, before);
}

TEST(BlurKernel, ClampToByteTruncatesAndLimits)
{
    // ClampToByte truncates toward zero rather than rounding (254.999 gives 254), saturates above
    // 255 and maps negatives and NaN to 0; ClampToRange takes the low bound, then the high bound,
    // then the value.
    EXPECT_EQ(ClampToByte(254.999), 254);
    EXPECT_EQ(ClampToByte(12.9), 12);
    EXPECT_EQ(ClampToByte(255.0), 255);
    EXPECT_EQ(ClampToByte(1e9), 255);
    EXPECT_EQ(ClampToByte(-0.5), 0);
    EXPECT_EQ(ClampToByte(std::nan("")), 0);
    EXPECT_EQ(ClampToRange(0, 9, -3), 0);
    EXPECT_EQ(ClampToRange(0, 9, 12), 9);
    EXPECT_EQ(ClampToRange(0, 9, 4), 4);
}

TEST(BlurLine, MatchesThePlainWeightedSumWithEdgeRepetition)
{
    // The plain way: for each pixel, double sums over n = -radius..radius of weight(n) * line[i - n] with
    // the index held inside the line, truncated to bytes.
    auto reference = [](std::vector<Pixel24> line, const TBlurKernel& kernel) {
        // n is the last index, the same value the test passes to BlurLine as length - 1.
        const int n = static_cast<int>(line.size()) - 1;
        std::vector<Pixel24> out(line.size());
        for (int i = 0; i <= n; ++i) {
            double sums[3] = {0, 0, 0};
            for (int k = -kernel.Radius; k <= kernel.Radius; ++k) {
                // Clamping i - k into 0..n repeats the edge pixels for taps that fall outside the
                // line.
                const Pixel24& p = line[static_cast<std::size_t>(std::clamp(i - k, 0, n))];
                for (int c = 0; c < 3; ++c)
                    sums[c] += static_cast<double>(kernel.weight(k)) * p.c[c];
            }
            for (int c = 0; c < 3; ++c)
                out[static_cast<std::size_t>(i)].c[c] = ClampToByte(sums[c]);
        }
        return out;
    };
    // A fixed seed makes the random lines the same on every run.
    std::srand(7);
    for (double sigma : {1.0, 3.0, 9.0}) {
        TBlurKernel kernel;
        BuildBlurKernel(kernel, sigma, 255, 1);
        // Length 1 makes every tap clamp onto the single pixel; length 123 is longer than the
        // widest kernel here, which has 2 × 27 + 1 = 55 taps.
        for (int length : {1, 4, 30, 123}) {
            for (bool grey : {false, true}) {
                std::vector<Pixel24> line(static_cast<std::size_t>(length));
                for (Pixel24& p : line) {
                    p.c[0] = static_cast<std::uint8_t>(std::rand() % 256);
                    p.c[1] = grey ? p.c[0] : static_cast<std::uint8_t>(std::rand() % 256);
                    p.c[2] = grey ? p.c[0] : static_cast<std::uint8_t>(std::rand() % 256);
                }
                const std::vector<Pixel24> expected = reference(line, kernel);
                std::vector<Pixel24> temp(line.size());
                // BlurLine takes the last index rather than the length, plus a scratch buffer as
                // long as the line, and writes its result back into the line.
                BlurLine(line.data(), length - 1, kernel, temp.data());
                // The comparison is exact: after truncation, BlurLine must produce the same bytes
                // as the double sums.
                EXPECT_TRUE(line == expected)
                    << "sigma " << sigma << " length " << length << " grey " << grey;
            }
        }
    }
}

// Truncation may leave a uniform level one step lower, for example 128 becoming 127, while 0
// cannot drop. Every pixel must equal the corner pixel, so the border behaves like the interior.
TEST(BlurBitmap, UniformPicturesStayUniformAtMostOneLevelDarker)
{
    for (int level : {0, 128, 255}) {
        QImage image = filled24(23, 17, QColor(level, level, level));
        BlurBitmap(image, 3);
        const int after = grey(image, 0, 0);
        EXPECT_LE(after, level);
        EXPECT_GE(after, level == 0 ? 0 : level - 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), qRgb(after, after, after)) << level << " at " << x << "," << y;
    }
}

TEST(BlurBitmap, SingleWhitePixelSpreadsSymmetricallyWithinEightPixels)
{
    // The picture is 41 by 41 with its centre at 20, so 2c - x mirrors a column about the centre.
    const int c = 20;
    QImage image = blackImage24(2 * c + 1, 2 * c + 1);
    image.setPixel(c, c, qRgb(255, 255, 255));
    BlurBitmap(image, 3);

    EXPECT_GT(grey(image, c, c), 0);
    EXPECT_LT(grey(image, c, c), 255);
    EXPECT_GT(grey(image, c + 3, c), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int g = grey(image, x, y);
            // Sigma 3 has radius 8 (see the kernel test), so nothing may reach more than 8 pixels
            // from the centre in either direction.
            if (std::abs(x - c) > 8 || std::abs(y - c) > 8) {
                ASSERT_EQ(g, 0) << x << "," << y;
            }
            // These three checks are the left-right mirror, the top-bottom mirror and the
            // transpose, so rows and columns must be blurred alike.
            ASSERT_EQ(g, grey(image, 2 * c - x, y)) << x << "," << y;
            ASSERT_EQ(g, grey(image, x, 2 * c - y)) << x << "," << y;
            ASSERT_EQ(g, grey(image, y, x)) << x << "," << y;
        }
    }
}

TEST(BlurBitmap, EdgePixelsRepeatBeyondTheBorder)
{
    // White left half, black right half: the first column only sees white around it (the edge repeats),
    // so it stays white but for truncation; zero padding would darken it to about half.
    QImage image = blackImage24(40, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    BlurBitmap(image, 3);
    for (int y = 0; y < 6; ++y) {
        EXPECT_GE(grey(image, 0, y), 254);
        EXPECT_EQ(grey(image, 39, y), 0);
        // Column 19 is the last white column and column 20 the first black one; after the blur the
        // white side must still be brighter.
        EXPECT_GT(grey(image, 19, y), grey(image, 20, y));
        EXPECT_EQ(grey(image, 10, y), grey(image, 10, 0)); // vertical edges repeat too
    }
}

TEST(BlurBitmap, RefusesOtherPixelFormatsAndLeavesThemAlone)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(255, 0, 0));
    image.setPixel(4, 4, qRgb(0, 0, 255));
    // The copy is compared afterwards to show that the refused call changed no pixel.
    const QImage before = image.copy();
    try {
        BlurBitmap(image, 3);
        FAIL() << "no error";
    } catch (const FormAidError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Blur only works for 24-bit bitmaps"));
    }
    EXPECT_EQ(image, before);

    // Windows' own byte order (blue first) is a 24-bit picture as well, and blurs to the same colours.
    QImage rgb = blackImage24(9, 7);
    rgb.setPixel(4, 3, qRgb(250, 120, 30));
    QImage bgr = rgb.convertToFormat(QImage::Format_BGR888);
    BlurBitmap(rgb, 2);
    EXPECT_NO_THROW(BlurBitmap(bgr, 2));
    // Converting the BGR result back to kImage24 must give exactly the RGB result.
    EXPECT_EQ(bgr.convertToFormat(kImage24), rgb);
    // The neighbour turning non-black shows that the blur really spread, so the equality above is
    // not trivial.
    EXPECT_NE(rgb.pixel(5, 3), qRgb(0, 0, 0));
}

TEST(GlowMask, HardEdgedRingLiesTwoPixelsInsideAndSparesTheGlyphColumns)
{
    struct Case {
        TGlyphPosition position;
        int glyphSpace;
        int pen;
        std::string middleRow;
    };
    // On a 30-wide mask the ring starts at column 2. A glyph space of 6 moves the right edge in to
    // columns 18–21 after the control, or the left edge to columns 8–11 before it. A pen of 1
    // leaves single columns, and a pen of 0 makes row 10 white from column 2 to 27.
    const Case cases[] = {
        {gpAfterControl, 0, 4, "..####..................####.."},
        {gpAfterControl, 6, 4, "..####............####........"},
        {gpBeforeControl, 6, 4, "........####............####.."},
        {gpAfterControl, 0, 1, "..#........................#.."},
        {gpAfterControl, 0, 0, "..##########################.."},
    };
    for (const Case& c : cases) {
        QImage mask;
        DrawGlowMask(mask, 30, 20, c.glyphSpace, c.position, c.pen, 0, 0);
        ASSERT_TRUE(is24Bit(mask));
        ASSERT_EQ(mask.size(), QSize(30, 20));
        EXPECT_EQ(rowOf(mask, 10), c.middleRow) << "pen " << c.pen << " glyph " << c.glyphSpace;
        // Rows 0, 1, 18 and 19 stay black: the two-pixel margin above and below.
        EXPECT_EQ(rowOf(mask, 0), std::string(30, '.'));
        EXPECT_EQ(rowOf(mask, 1), std::string(30, '.'));
        EXPECT_EQ(rowOf(mask, 18), std::string(30, '.'));
        EXPECT_EQ(rowOf(mask, 19), std::string(30, '.'));
    }

    // Top edge of the 4-pixel ring: rows 2 to 5 white across (the thick pen rounds the outer corners
    // even without rounding), row 6 open again.
    QImage ring;
    DrawGlowMask(ring, 30, 20, 0, gpAfterControl, 4, 0, 0);
    for (int y = 2; y <= 5; ++y)
        EXPECT_EQ(rowOf(ring, y).substr(4, 22), std::string(22, '#')) << y;
    EXPECT_EQ(rowOf(ring, 4), ".." + std::string(26, '#') + "..");
    EXPECT_EQ(rowOf(ring, 6), rowOf(ring, 10));
}

TEST(GlowMask, RoundedCornersAndBlurSoftenTheRing)
{
    QImage mask;
    // Its arguments are a rounding of 12 and no blur. The corner point (2,2) falls outside the
    // rounded outline, while the midpoints of the top and left edges stay white.
    DrawGlowMask(mask, 40, 30, 0, gpAfterControl, 4, 12, 0);
    EXPECT_EQ(grey(mask, 2, 2), 0);    // the corner is cut off
    EXPECT_EQ(grey(mask, 20, 2), 255); // the straight edges are not
    EXPECT_EQ(grey(mask, 2, 15), 255);

    QImage blurred;
    // The same ring with blur 3 leaks to column 0, outside the ring's start at column 2, and to
    // column 8, inside the hole that starts at column 6, yet column 20 stays black.
    DrawGlowMask(blurred, 40, 30, 0, gpAfterControl, 4, 12, 3);
    EXPECT_GT(grey(blurred, 0, 15), 0); // the glow spreads outside the ring
    EXPECT_GT(grey(blurred, 8, 15), 0); // and into the hole
    EXPECT_LT(grey(blurred, 3, 15), 255);
    EXPECT_EQ(grey(blurred, 20, 15), 0); // but not far into it
}

TEST(GlyphMask, BottomLeftColourAndBlackAreBackground)
{
    const QRgb magenta = qRgb(255, 0, 255);
    QImage glyph(4, 2, QImage::Format_RGB32);
    // The bottom-left pixel (0,1) is magenta, so magenta is the background. The near misses
    // (1,1,1) and (255,0,254) count as glyph, which shows that both background tests need an exact
    // match.
    const QRgb pixels[2][4] = {{qRgb(255, 0, 0), magenta, qRgb(0, 0, 0), qRgb(1, 1, 1)},
                               {magenta, qRgb(255, 255, 255), qRgb(255, 0, 254), magenta}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            glyph.setPixel(x, y, pixels[y][x]);

    QImage mask;
    MakeGlyphMask(glyph, mask);
    ASSERT_TRUE(is24Bit(mask));
    EXPECT_EQ(rowOf(mask, 0), "#..#");
    EXPECT_EQ(rowOf(mask, 1), ".##.");

    // Drawn onto a colour picture, the background colour leaves the picture's own pixels.
    QImage colour = filled24(6, 4, QColor(0, 255, 0));
    // The offset (1,1) puts glyph pixel (x, y) on picture pixel (x + 1, y + 1); magenta pixels are
    // skipped, and black ones are copied.
    DrawGlyphTransparent(colour, glyph, QPoint(1, 1));
    EXPECT_EQ(colour.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(colour.pixel(2, 1), qRgb(0, 255, 0));
    EXPECT_EQ(colour.pixel(3, 1), qRgb(0, 0, 0)); // black is drawn; the mask hides it later
    EXPECT_EQ(colour.pixel(3, 2), qRgb(255, 0, 254));
    EXPECT_EQ(colour.pixel(0, 0), qRgb(0, 255, 0));
}

TEST(AlphaMask, MergeMaskPremultipliesTheColourByTheMask)
{
    struct Case {
        int mask;
        QRgb colour;
        QRgb expected; // premultiplied a, r, g, b
    };
    // Alpha equals the mask level, and each colour channel becomes colour × mask / 255 rounded to
    // the nearest integer. For example, 3 × 128 / 255 = 1.506 gives 2 and 200 × 51 / 255 = 40
    // gives 40.
    const Case cases[] = {
        {255, qRgb(10, 200, 77), qRgba(10, 200, 77, 255)},
        {128, qRgb(255, 255, 255), qRgba(128, 128, 128, 128)},
        {128, qRgb(1, 2, 3), qRgba(1, 1, 2, 128)}, // 0.502, 1.004, 1.506
        {0, qRgb(255, 90, 3), qRgba(0, 0, 0, 0)},
        {51, qRgb(5, 200, 255), qRgba(1, 40, 51, 51)},
    };
    for (const Case& c : cases) {
        TAlphaMask alpha;
        alpha.MergeMask(filled24(3, 2, QColor(c.mask, c.mask, c.mask)), filled24(3, 2, QColor(c.colour)),
                        Qt::red);
        ASSERT_EQ(alpha.size(), QSize(3, 2));
        ASSERT_EQ(alpha.format(), kImage32);
        EXPECT_EQ(alpha.pixel(2, 1), c.expected) << "mask " << c.mask;
        // In memory: blue, green, red, alpha.
        const uchar* p = alpha.constScanLine(0);
        EXPECT_EQ(p[0], qBlue(c.expected));
        EXPECT_EQ(p[2], qRed(c.expected));
        EXPECT_EQ(p[3], qAlpha(c.expected));
    }
}

TEST(AlphaMask, MergeMaskIgnoresANonTwentyFourBitColourPicture)
{
    TAlphaMask alpha;
    alpha.MergeMask(filled24(2, 2, Qt::white), filled24(2, 2, Qt::blue));
    // The result of a valid merge is kept so the test can show that the RGB32 colour picture below
    // leaves it untouched.
    const QImage before = alpha;
    QImage wrong(5, 5, QImage::Format_RGB32);
    wrong.fill(Qt::red);
    alpha.MergeMask(filled24(5, 5, Qt::white), wrong);
    EXPECT_EQ(static_cast<const QImage&>(alpha), before);

    // A mask smaller than the picture leaves the uncovered part transparent instead of reading past it.
    alpha.MergeMask(filled24(1, 1, Qt::white), filled24(2, 2, Qt::blue));
    EXPECT_EQ(alpha.pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(alpha.pixel(1, 1), qRgba(0, 0, 0, 0));
}

TEST(AlphaMask, AssignCopiesOpacityAndPixels)
{
    TAlphaMask source;
    // The opacity is set after the merge, so Assign must carry it over separately from the pixels.
    source.MergeMask(filled24(4, 3, QColor(200, 200, 200)), filled24(4, 3, QColor(0, 255, 0)));
    source.setOpacity(77);

    TAlphaMask same;
    same.MergeMask(filled24(4, 3, Qt::black), filled24(4, 3, Qt::black));
    same.Assign(source);
    EXPECT_EQ(same.Opacity(), 77);
    EXPECT_EQ(static_cast<const QImage&>(same), static_cast<const QImage&>(source));

    // A default-constructed mask takes on the source's size and pixels through Assign.
    TAlphaMask smaller;
    smaller.Assign(source);
    EXPECT_EQ(smaller.size(), source.size());
    EXPECT_EQ(smaller.pixel(3, 2), source.pixel(3, 2));

    TAlphaMask picture;
    picture.setOpacity(9);
    // Assigning a plain 24-bit picture converts it to kImage32 as fully opaque and keeps the
    // target's own opacity of 9.
    picture.Assign(filled24(2, 2, Qt::red));
    EXPECT_EQ(picture.format(), kImage32);
    EXPECT_EQ(picture.pixel(1, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(picture.Opacity(), 9);
}
