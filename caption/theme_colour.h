#pragma once

#include <QColor>
#include <QPalette>

// A colour value: 0x00BBGGRR, or 0x80000000 plus the index of a theme colour, resolved through the palette when it
// is drawn. The theme colours by name:
namespace ThemeColour {
constexpr qint32 ButtonFace = qint32(0x8000000F);
constexpr qint32 ButtonShadow = qint32(0x80000010);
constexpr qint32 Highlight3D = qint32(0x80000014);
constexpr qint32 DarkShadow3D = qint32(0x80000015);
constexpr qint32 Light3D = qint32(0x80000016);
}

// The red, green and blue bytes of a colour value; a theme colour's bits split the same way.
struct ColourChannels {
    qint32 red, green, blue;
};
constexpr ColourChannels splitColour(qint32 value) { return { value & 255, (value >> 8) & 255, (value >> 16) & 255 }; }

// Any other index resolves to the button face.
QColor resolveColour(qint32 value, const QPalette& palette);
