// The picture of the focus highlight: a blurred, rounded ring (plus a glyph) as a premultiplied image.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>

namespace kvo::formaids {

// Where the focus highlight puts its glyph: right of the control or left of it.
enum TGlyphPosition { gpAfterControl, gpBeforeControl };

// The grey masks and colour pictures are "24-bit" images: three bytes per pixel, rows reached as scan
// lines. QImage::Format_RGB888 is the one we create; Format_BGR888 (the same layout with blue first, as
// Windows device-independent bitmaps keep it) is accepted wherever a 24-bit image is read.
inline constexpr QImage::Format kImage24 = QImage::Format_RGB888;
// The 32-bit image with colour premultiplied by alpha, bytes blue, green, red, alpha in memory.
inline constexpr QImage::Format kImage32 = QImage::Format_ARGB32_Premultiplied;

bool is24Bit(const QImage& image);
// A 24-bit image of the given size, entirely black.
QImage blackImage24(int width, int height);

// Gaussian weights for a blur. Only Weights[-Radius..Radius] matter once the kernel is built.
struct TBlurKernel {
    std::uint8_t Radius = 1;
    std::array<float, 201> Weights{}; // index n + 100 holds the weight of offset n

    float weight(int n) const { return Weights[static_cast<std::size_t>(n + 100)]; }
    float& weight(int n) { return Weights[static_cast<std::size_t>(n + 100)]; }
};

// One pixel of a 24-bit line; the blur treats the three bytes alike, whatever their colour order.
struct Pixel24 {
    std::uint8_t c[3];
    bool operator==(const Pixel24&) const = default;
};

// Builds the weights for a standard deviation of `sigma` and trims the tails that together weigh less
// than half a grey level (granularity / (2 * maxData)). A sigma that is not positive gives the identity.
void BuildBlurKernel(TBlurKernel& kernel, double sigma, int maxData = 255, int granularity = 1);

// X limited to [low, high].
int ClampToRange(int low, int high, int x);
// X truncated toward zero and limited to 0..255.
std::uint8_t ClampToByte(double x);

// Blurs line[0..n] (n + 1 pixels) with the kernel; temp must hold at least n + 1 pixels. Every sum reads
// the unblurred line; beyond either end the edge pixel repeats.
void BlurLine(Pixel24* line, int n, const TBlurKernel& kernel, Pixel24* temp);

// Blurs a 24-bit image in place: a horizontal pass, then a vertical one over its 8-bit result.
// Throws FormAidError("Blur only works for 24-bit bitmaps") for any other image, which stays unchanged.
void BlurBitmap(QImage& bitmap, double sigma);

// Makes `bitmap` a black W x H 24-bit image with a white rounded ring (a filled shape when penWidth is 0)
// whose outer edge lies 2 pixels inside the image, leaving G columns free on the glyph's side, then
// blurs it when blur > 0.
void DrawGlowMask(QImage& bitmap, int w, int h, int g, TGlyphPosition glyphPosition, int penWidth,
                  int diameter, double blur);

// Makes `out` a 24-bit black-and-white mask of the glyph's shape: the colour of its bottom-left pixel
// (and fully transparent pixels) is background; black pixels are indistinguishable from it.
void MakeGlyphMask(const QImage& glyph, QImage& out);

// Draws the glyph onto a 24-bit image at `at`, leaving its background colour (bottom-left pixel) out.
void DrawGlyphTransparent(QImage& target, const QImage& glyph, QPoint at);
// Copies a 24-bit image onto another at `at`, every pixel, clipped to the target.
void CopyImage24(QImage& target, const QImage& source, QPoint at);

// A 32-bit premultiplied image with a constant opacity, the picture of the highlight's overlay.
class TAlphaMask : public QImage {
public:
    TAlphaMask() = default;

    std::uint8_t Opacity() const { return opacity_; }
    void setOpacity(std::uint8_t opacity) { opacity_ = opacity; }

    // Another alpha mask: its opacity and its pixels. Any other picture: its pixels, as 32-bit premultiplied.
    void Assign(const TAlphaMask& source);
    void Assign(const QImage& source);

    // Takes the size of `bitmap` and, per pixel, alpha = the mask's red byte and colour = the bitmap's
    // colour times alpha / 255 rounded half to even. Does nothing when `bitmap` is not 24-bit. `color`
    // does not enter the result. Mask pixels outside the mask count as black.
    void MergeMask(const QImage& mask, const QImage& bitmap, QColor color = {});

private:
    std::uint8_t opacity_ = 255;
};

} // namespace kvo::formaids
