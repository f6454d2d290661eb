/*
 * Works out how the window's outer size depends on caption, menu and frame metrics, measured
 * against the design values 26, 46 and 4.
 */
#include "app/window_metrics.h"

#include <QStyle>

namespace kvo::app {

namespace {

constexpr int kDesignFrameWidth = 4;
constexpr int kDesignCaption = 26;
constexpr int kDesignCaptionAndMenu = 46;

} // namespace

QSize sizeCorrection(const WindowMetrics& system, bool hasMainMenu)
{
    const int frameExcess = 2 * (system.frameWidth - kDesignFrameWidth);
    const int reference = hasMainMenu ? kDesignCaptionAndMenu : kDesignCaption;
    // With caption 30, menu 20, frame 5 and a menu bar: excess 2, height 30+20+2-46 = 6, giving
    // (2, 6).
    const int heightDifference =
        system.captionHeight + (hasMainMenu ? system.menuHeight : 0) + frameExcess - reference;
    return {frameExcess, heightDifference};
}

QSize outerSize(QSize client, const WindowMetrics& system, bool hasMainMenu)
{
    return {client.width() + 2 * system.frameWidth, client.height() + system.captionHeight +
                                                        (hasMainMenu ? system.menuHeight : 0) +
                                                        2 * system.frameWidth};
}

WindowMetrics styleMetrics(const QStyle* style)
{
    WindowMetrics metrics;
    // With no style the defaults stay, and they match the design values, so the correction is
    // zero.
    if (!style)
        return metrics;
    metrics.captionHeight = style->pixelMetric(QStyle::PM_TitleBarHeight);
    metrics.frameWidth = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    // menuHeight is not read from the style and stays at its default of 20.
    return metrics;
}

} // namespace kvo::app
