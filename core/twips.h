#pragma once

#include <cmath>

// Twips, the unit of the window's layout and of the banner's geometry: 1/1440 inch, 15 to a pixel at 96 dpi.
constexpr double TwipsPerInch = 1440;
constexpr double TwipsPerPixelAt96Dpi = 15;

inline double twipsPerPixelAt(double dotsPerInch) { return TwipsPerInch / dotsPerInch; }

// The nearest whole pixel, a half going up.
inline int twipsToPixels(double twips, double perPixel = TwipsPerPixelAt96Dpi)
{
    return int(std::floor(twips / perPixel + 0.5));
}

inline double pixelsToTwips(double pixels, double perPixel = TwipsPerPixelAt96Dpi) { return pixels * perPixel; }
