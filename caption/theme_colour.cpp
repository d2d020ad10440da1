/*
 * Turns a stored colour value into a drawable colour: a non-negative one holds its own channels, a
 * negative one has the top bit set and picks a palette role.
 */
#include "caption/theme_colour.h"

QColor resolveColour(qint32 value, const QPalette& palette)
{
    if (value >= 0) {
        // 0x000000FF gives red 255, the rest 0.
        const ColourChannels channels = splitColour(value);
        return QColor(channels.red, channels.green, channels.blue);
    }
    // Only the index byte names the theme colour.
    switch (value & 0xFF) {
    case ThemeColour::ButtonShadow & 0xFF:
        return palette.color(QPalette::Dark);
    case ThemeColour::Highlight3D & 0xFF:
        return palette.color(QPalette::Light);
    case ThemeColour::DarkShadow3D & 0xFF:
        return palette.color(QPalette::Shadow);
    case ThemeColour::Light3D & 0xFF:
        return palette.color(QPalette::Midlight);
    default:
        return palette.color(QPalette::Button);
    }
}
