// Pixel work behind the focus highlight: ring mask, glyph mask, separable Gaussian blur, alpha merge.
#include "formaids/glow_image.h"

#include "formaids/form_aid_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kvo::formaids {

namespace {

// Byte offsets of red, green and blue inside a 24-bit pixel of the given format.
struct Layout24 {
    int r, g, b;
};

Layout24 layoutOf(const QImage& image)
{
    if (image.format() == QImage::Format_BGR888)
        return {2, 1, 0};
    return {0, 1, 2};
}

QRgb pixel24(const QImage& image, int x, int y)
{
    const Layout24 l = layoutOf(image);
    const uchar* p = image.constScanLine(y) + 3 * x;
    return qRgb(p[l.r], p[l.g], p[l.b]);
}

void setPixel24(QImage& image, int x, int y, QRgb rgb)
{
    const Layout24 l = layoutOf(image);
    uchar* p = image.scanLine(y) + 3 * x;
    p[l.r] = static_cast<uchar>(qRed(rgb));
    p[l.g] = static_cast<uchar>(qGreen(rgb));
    p[l.b] = static_cast<uchar>(qBlue(rgb));
}

// Whether the pixel centre (x, y) lies inside the rectangle [left, right) x [top, bottom) with corners
// rounded to the given radius.
bool insideRounded(double x, double y, double left, double top, double right, double bottom, double radius)
{
    if (x < left || x >= right || y < top || y >= bottom)
        return false;
    radius = std::min({radius, (right - left) / 2, (bottom - top) / 2});
    if (radius <= 0)
        return true;
    const double cx = x < left + radius ? left + radius : (x > right - radius ? right - radius : x);
    const double cy = y < top + radius ? top + radius : (y > bottom - radius ? bottom - radius : y);
    const double dx = x - cx;
    const double dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// The glyph's own transparency: the colour of its bottom-left pixel is background, as are pixels
// without any coverage.
class GlyphKey {
public:
    explicit GlyphKey(const QImage& glyph) : glyph_(glyph.convertToFormat(QImage::Format_ARGB32))
    {
        key_ = glyph_.isNull() ? 0 : (glyph_.pixel(0, glyph_.height() - 1) & 0xFFFFFFu);
    }
    const QImage& image() const { return glyph_; }
    bool transparent(QRgb p) const { return qAlpha(p) == 0 || (p & 0xFFFFFFu) == key_; }

private:
    QImage glyph_;
    QRgb key_ = 0;
};

} // namespace

bool is24Bit(const QImage& image)
{
    return !image.isNull() &&
           (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_BGR888);
}

QImage blackImage24(int width, int height)
{
    QImage image(std::max(width, 0), std::max(height, 0), kImage24);
    if (!image.isNull())
        image.fill(Qt::black);
    return image;
}

void BuildBlurKernel(TBlurKernel& kernel, double sigma, int maxData, int granularity)
{
    kernel.Weights.fill(0.0f);
    // Sigma 0 (or a nonsense value) would divide by zero and fill the picture with garbage: no blur instead.
    if (!(sigma > 0) || !std::isfinite(sigma)) {
        kernel.Radius = 1;
        kernel.weight(0) = 1.0f;
        return;
    }
    for (int j = -100; j <= 100; ++j) {
        const double t = j / sigma;
        kernel.weight(j) = static_cast<float>(std::exp(-t * t / 2));
    }
    double sum = 0;
    for (int j = -100; j <= 100; ++j)
        sum += kernel.weight(j);
    for (int j = -100; j <= 100; ++j)
        kernel.weight(j) = static_cast<float>(kernel.weight(j) / sum);

    // Drop the tails that together are worth less than half a grey level.
    const double delta = static_cast<double>(granularity) / (2.0 * maxData);
    int r = 100;
    double tails = 0;
    while (tails < delta && r > 1) {
        tails += 2.0 * kernel.weight(r);
        --r;
    }
    kernel.Radius = static_cast<std::uint8_t>(r);

    double kept = 0;
    for (int j = -r; j <= r; ++j)
        kept += kernel.weight(j);
    for (int j = -r; j <= r; ++j)
        kernel.weight(j) = static_cast<float>(kernel.weight(j) / kept);
}

int ClampToRange(int low, int high, int x)
{
    if (x > high)
        return high;
    if (x < low)
        return low;
    return x;
}

std::uint8_t ClampToByte(double x)
{
    if (x >= 255)
        return 255;
    if (x >= 0)
        return static_cast<std::uint8_t>(x); // truncation, not rounding
    return 0;                                // negative, or not a number
}

void BlurLine(Pixel24* line, int n, const TBlurKernel& kernel, Pixel24* temp)
{
    if (n < 0)
        return;
    const int radius = kernel.Radius;
    const auto count = static_cast<std::size_t>(n + 1);
    const auto padded = count + 2 * static_cast<std::size_t>(radius);
    // Each channel as doubles with `radius` copies of the edge pixel on either side, so the sums need no
    // edge test. The sum of output i still takes its terms in the order n = -radius .. radius (the loop
    // over n is the outer one), so the result is the same as summing pixel by pixel, only vectorisable.
    thread_local std::vector<double> source;
    thread_local std::vector<double> sums;
    source.resize(3 * padded);
    sums.resize(3 * count);
    // Grey lines (every mask here) have three equal channels and therefore three equal sums.
    bool grey = true;
    for (std::size_t i = 0; i < count && grey; ++i)
        grey = line[i].c[0] == line[i].c[1] && line[i].c[1] == line[i].c[2];
    const int channels = grey ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
        double* src = source.data() + static_cast<std::size_t>(c) * padded;
        for (std::size_t j = 0; j < padded; ++j)
            src[j] = line[ClampToRange(0, n, static_cast<int>(j) - radius)].c[c];
        double* acc = sums.data() + static_cast<std::size_t>(c) * count;
        std::fill(acc, acc + count, 0.0);
        for (int k = -radius; k <= radius; ++k) {
            const double w = kernel.weight(k);
            // line[i - k] is src[i - k + radius]
            const double* __restrict from = src + (radius - k);
            double* __restrict to = acc;
            for (std::size_t i = 0; i < count; ++i)
                to[i] += w * from[i];
        }
    }
    const double* s0 = sums.data();
    const double* s1 = grey ? s0 : s0 + count;
    const double* s2 = grey ? s0 : s1 + count;
    for (std::size_t i = 0; i < count; ++i)
        temp[i] = Pixel24{{ClampToByte(s0[i]), ClampToByte(s1[i]), ClampToByte(s2[i])}};
    std::memcpy(line, temp, sizeof(Pixel24) * count);
}

void BlurBitmap(QImage& bitmap, double sigma)
{
    if (!is24Bit(bitmap))
        throw FormAidError(QStringLiteral("Blur only works for 24-bit bitmaps"));
    TBlurKernel kernel;
    BuildBlurKernel(kernel, sigma, 255, 1);

    const int width = bitmap.width();
    const int height = bitmap.height();
    std::vector<Pixel24*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<Pixel24*>(bitmap.scanLine(y));
    std::vector<Pixel24> column(static_cast<std::size_t>(height));
    std::vector<Pixel24> temp(static_cast<std::size_t>(std::max(width, height)), Pixel24{{0, 0, 0}});

    for (int y = 0; y < height; ++y)
        BlurLine(rows[static_cast<std::size_t>(y)], width - 1, kernel, temp.data());

    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            column[static_cast<std::size_t>(y)] = rows[static_cast<std::size_t>(y)][x];
        BlurLine(column.data(), height - 1, kernel, temp.data());
        for (int y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)][x] = column[static_cast<std::size_t>(y)];
    }
}

void DrawGlowMask(QImage& bitmap, int w, int h, int g, TGlyphPosition glyphPosition, int penWidth,
                  int diameter, double blur)
{
    bitmap = blackImage24(w, h);
    if (bitmap.isNull())
        return;

    // The pen is centred on the outline and its width counts inwards from the outer edge, which always
    // lies 2 pixels inside the image (and inside the glyph's columns).
    const double left = 2 + (glyphPosition == gpBeforeControl ? g : 0);
    const double right = w - 2 - (glyphPosition == gpAfterControl ? g : 0);
    const double top = 2;
    const double bottom = h - 2;
    const double pen = std::max(penWidth, 0);
    const double outerRadius = diameter / 2.0 + pen / 2;
    const double innerRadius = std::max(0.0, diameter / 2.0 - pen / 2);

    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            if (!insideRounded(cx, cy, left, top, right, bottom, outerRadius))
                continue;
            if (pen > 0 &&
                insideRounded(cx, cy, left + pen, top + pen, right - pen, bottom - pen, innerRadius))
                continue;
            setPixel24(bitmap, x, y, white);
        }
    }
    if (blur > 0)
        BlurBitmap(bitmap, blur);
}

void MakeGlyphMask(const QImage& glyph, QImage& out)
{
    out = blackImage24(glyph.width(), glyph.height());
    if (out.isNull())
        return;
    const GlyphKey key(glyph);
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            const QRgb p = key.image().pixel(x, y);
            if (!key.transparent(p) && (qPremultiply(p) & 0xFFFFFFu) != 0)
                setPixel24(out, x, y, qRgb(255, 255, 255));
        }
    }
}

void DrawGlyphTransparent(QImage& target, const QImage& glyph, QPoint at)
{
    if (!is24Bit(target) || glyph.isNull())
        return;
    const GlyphKey key(glyph);
    const QRect area = QRect(at, glyph.size()) & target.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = key.image().pixel(x - at.x(), y - at.y());
            if (key.transparent(p))
                continue;
            const int a = qAlpha(p);
            if (a == 255) {
                setPixel24(target, x, y, p);
                continue;
            }
            const QRgb under = pixel24(target, x, y);
            auto mix = [a](int over, int back) { return (over * a + back * (255 - a) + 127) / 255; };
            setPixel24(
                target, x, y,
                qRgb(mix(qRed(p), qRed(under)), mix(qGreen(p), qGreen(under)), mix(qBlue(p), qBlue(under))));
        }
    }
}

void CopyImage24(QImage& target, const QImage& source, QPoint at)
{
    if (!is24Bit(target) || !is24Bit(source))
        return;
    const QRect area = QRect(at, source.size()) & target.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            setPixel24(target, x, y, pixel24(source, x - at.x(), y - at.y()));
}

void TAlphaMask::Assign(const TAlphaMask& source)
{
    if (&source == this)
        return;
    opacity_ = source.opacity_;
    // Same size: copy row by row into our own pixels; otherwise we simply become a copy (reading rows
    // of a smaller picture would run past its end).
    if (size() == source.size() && format() == kImage32 && source.format() == kImage32) {
        const auto bytes = static_cast<std::size_t>(width()) * 4;
        for (int y = 0; y < height(); ++y)
            std::memcpy(scanLine(y), source.constScanLine(y), bytes);
        return;
    }
    QImage::operator=(source.isNull() ? QImage() : source.convertToFormat(kImage32));
}

void TAlphaMask::Assign(const QImage& source)
{
    QImage::operator=(source.isNull() ? QImage() : source.convertToFormat(kImage32));
}

void TAlphaMask::MergeMask(const QImage& mask, const QImage& bitmap, QColor /*color*/)
{
    if (!is24Bit(bitmap))
        return;
    if (size() != bitmap.size() || format() != kImage32)
        QImage::operator=(QImage(bitmap.size(), kImage32));

    const Layout24 colour = layoutOf(bitmap);
    const bool mask24 = is24Bit(mask);
    const int maskRed = mask24 ? layoutOf(mask).r : 0;
    for (int y = 0; y < height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(scanLine(y));
        const uchar* in = bitmap.constScanLine(y);
        const uchar* m = mask24 && y < mask.height() ? mask.constScanLine(y) : nullptr;
        for (int x = 0; x < width(); ++x) {
            int a = 0;
            if (mask24) {
                a = m && x < mask.width() ? m[3 * x + maskRed] : 0;
            } else if (mask.valid(x, y)) {
                a = qRed(mask.pixel(x, y));
            }
            // colour * a / 255 rounded to nearest, halves to even. 2 * colour * a is even and 255 is odd, so
            // the exact quotient is never a half: integer rounding gives exactly what a floating-point
            // product in extended precision rounds to, without its cost.
            auto channel = [&](int offset) { return (2 * in[3 * x + offset] * a + 255) / 510; };
            out[x] = qRgba(channel(colour.r), channel(colour.g), channel(colour.b), a);
        }
    }
}

} // namespace kvo::formaids
