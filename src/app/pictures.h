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

// One 22 x 22 image of the list, premultiplied ARGB on a transparent background, drawn now.
QImage image(ImageIndex index);
// The product logo drawn now, `size` pixels square; without its name where it would be unreadable.
QImage drawLogo(int size = kLogoSize, bool withName = true);

// What the window shows at start is drawn when the program is built, by the code above, and kept in the
// program under these names (built_pictures.cpp): drawing at start cost the logo's name its font and the
// gradients and arcs the maths library's tables.
inline constexpr const char* kBuiltPictures[] = {"logo",    "window-icon", "image-0",
                                                 "image-1", "image-2",     "image-3"};
// The picture kept under `name`, drawn now (what the build keeps); a null image for an unknown name.
QImage drawBuiltPicture(const QString& name);

// As the program shows them, from what the build drew.
QIcon icon(ImageIndex index);
// The product logo, 120 x 120 with alpha.
QImage logo();
// The window icon: 32 x 32 (the logo without its name) and the logo.
QIcon windowIcon();

} // namespace kvo::app::pictures
