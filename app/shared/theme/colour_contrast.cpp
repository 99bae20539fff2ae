/*
 * Measures how readable text is on a background: ratio flattens the text colour onto the
 * background with composite, then compares the luminance of the two opaque colours.
 */
#include "shared/theme/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

double linear(double channel)
{
    // Undoes the sRGB encoding, because the channel weights in luminance apply to linear light; a
    // channel of 0.5 becomes about 0.214.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

QColor ColourContrast::composite(const QColor& over, const QColor& under)
{
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())),
        float(mix(over.greenF(), under.greenF())), float(mix(over.blueF(), under.blueF())));
}

double ColourContrast::luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

double ColourContrast::ratio(const QColor& text, const QColor& background)
{
    QColor under = background;
    under.setAlphaF(1);
    const double a = luminance(composite(text, under));
    const double b = luminance(under);
    // Taking the larger value first makes light-on-dark and dark-on-light score alike: black on
    // white gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace kivora
