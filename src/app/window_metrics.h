// The size correction of the main window for the running system's caption and frame metrics.
#pragma once

#include <QSize>

class QStyle;

namespace kvo::app {

// The metrics the window's outer size depends on, in pixels.
struct WindowMetrics {
    int captionHeight = 26;
    int menuHeight = 20;
    int frameWidth = 4;
};

// The window was laid out for a 26-pixel caption (46 with a main menu bar) and a 4-pixel sizing frame.
// Returns what to add to the designed outer width and height on a system with other metrics, so the
// client area keeps its designed size. Either part may be negative.
QSize sizeCorrection(const WindowMetrics& system, bool hasMainMenu);

// The outer size of a window with the given client area on a system with the given metrics.
QSize outerSize(QSize client, const WindowMetrics& system, bool hasMainMenu);

// The closest Qt offers before a window has a frame of its own: the style's caption and frame metrics.
WindowMetrics styleMetrics(const QStyle* style);

} // namespace kvo::app
