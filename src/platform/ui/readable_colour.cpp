#include "platform/ui/readable_colour.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kvo::ui {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The background a text of this role is drawn on.
QPalette::ColorRole backgroundRoleOf(QPalette::ColorRole text)
{
    switch (text) {
    case QPalette::Text: return QPalette::Base;
    case QPalette::ButtonText: return QPalette::Button;
    default: return QPalette::Window;
    }
}

// Re-applies one widget's fixed colour when its palette changes. Setting the palette raises another
// change, which then finds the colour already in place.
class FixedTextColour final : public QObject {
public:
    FixedTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour, bool enabledOnly)
        : QObject(widget), widget_(widget), role_(role), colour_(colour), enabledOnly_(enabledOnly)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette palette = widget_->palette();
        bool changed = false;
        const QPalette::ColorGroup all[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        for (QPalette::ColorGroup group : all) {
            if (enabledOnly_ && group == QPalette::Disabled)
                continue;
            const QColor wanted = readableOn(colour_, palette.color(group, backgroundRoleOf(role_)));
            if (palette.color(group, role_) != wanted) {
                palette.setColor(group, role_, wanted);
                changed = true;
            }
        }
        if (changed)
            widget_->setPalette(palette);
    }

    QPointer<QWidget> widget_;
    QPalette::ColorRole role_;
    QColor colour_;
    bool enabledOnly_;
};

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkBackground(const QColor& background)
{
    return background.toHsl().lightnessF() < 0.5;
}

QColor readableOn(const QColor& fixed, const QColor& background)
{
    if (!isDarkBackground(background) || contrastRatio(fixed, background) >= kReadableContrast)
        return fixed;
    // Lightness raises every channel together, so the contrast grows with it: the least lightness
    // that reaches the contrast is found by halving. Past white no hue is left to keep; white is the
    // best there is.
    const QColor hsl = fixed.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    auto at = [&](double lightness) {
        return QColor::fromHslF(hue, saturation, static_cast<float>(lightness), fixed.alphaF()).toRgb();
    };
    if (contrastRatio(at(1.0), background) < kLightenedContrast)
        return at(1.0);
    double low = hsl.lightnessF(), high = 1.0;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2;
        (contrastRatio(at(middle), background) >= kLightenedContrast ? high : low) = middle;
    }
    // Channels are whole numbers: the rounded colour may fall just short, a step more settles it.
    QColor found = at(high);
    for (double lightness = high; contrastRatio(found, background) < kLightenedContrast && lightness < 1.0;)
        found = at(lightness = std::min(1.0, lightness + 1.0 / 255));
    return found;
}

void setFixedTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour, bool enabledOnly)
{
    if (widget)
        new FixedTextColour(widget, role, colour, enabledOnly);
}

} // namespace kvo::ui
