#pragma once

#include <QColor>
#include <QPalette>

// A colour value: 0x00BBGGRR, or 0x80000000 plus the index of a theme colour, resolved through the palette when it
// is drawn (15 button face, 16 button shadow, 20 3D highlight, 21 3D dark shadow, 22 3D light).
QColor resolveColour(qint32 value, const QPalette& palette);
