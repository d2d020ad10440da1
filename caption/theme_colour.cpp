#include "theme_colour.h"

QColor resolveColour(qint32 value, const QPalette& palette)
{
    if (value >= 0)
        return QColor(value & 255, (value >> 8) & 255, (value >> 16) & 255);
    switch (value & 0xFF) {
    case 16:
        return palette.color(QPalette::Dark);
    case 20:
        return palette.color(QPalette::Light);
    case 21:
        return palette.color(QPalette::Shadow);
    case 22:
        return palette.color(QPalette::Midlight);
    case 15:
    default:
        return palette.color(QPalette::Button);
    }
}
