// Fixed text colours kept readable on dark palettes: on a light background a colour stays exactly as
// it is; on a dark one (lightness under 50 %) it is lightened, keeping its hue, until it stands out
// from that background by a contrast of at least 4.5:1 (relative luminance as the web's accessibility
// guidelines define it).
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace kvo::ui {

inline constexpr double kReadableContrast = 4.5;
// The contrast a lightened colour is given: a little more than required, because glyph edges are
// blended into the background and a small text's strokes seldom show the colour itself.
inline constexpr double kLightenedContrast = 4.8;

double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);
bool isDarkBackground(const QColor& background);

// The colour to draw a text of the fixed colour on background.
QColor readableOn(const QColor& fixed, const QColor& background);

// Gives a widget's text (role, in the active and inactive groups, or in every group) a fixed colour,
// drawn readable on the widget's own background for that role, now and whenever its palette
// changes (a dark scheme chosen while the program runs).
void setFixedTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour, bool enabledOnly);

} // namespace kvo::ui
