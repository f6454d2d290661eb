// The program's fonts: the platform's narrow sans at the pixel heights the window was laid out for.
#pragma once

#include <QFont>

namespace kvo::app {

// 11 pixels is the window's text; 13 the document tree's.
QFont formFont(int pixelSize = 11);

} // namespace kvo::app
