// The program's own pictures, painted in code: window icon, product logo and the 22 x 22 images.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace kvo::app::pictures {

// Indexes of the image list shared by the page tabs and the image buttons.
enum ImageIndex { Exit = 0, Fetch = 1, Save = 2, About = 3 };
inline constexpr int kImageCount = 4;
inline constexpr int kImageSize = 22;
inline constexpr int kLogoSize = 120;
inline constexpr int kIconSize = 32;

// One 22 x 22 image of the list, premultiplied ARGB on a transparent background.
QImage image(ImageIndex index);
QIcon icon(ImageIndex index);
// The product logo, 120 x 120 with alpha, as drawn when the program was built (logo.cpp).
QImage logo();
// The product logo drawn now, `size` pixels square; without its name where it would be unreadable.
// The build draws logo() with this.
QImage drawLogo(int size = kLogoSize, bool withName = true);
// The window icon, 32 x 32 with alpha.
QIcon windowIcon();

} // namespace kvo::app::pictures
