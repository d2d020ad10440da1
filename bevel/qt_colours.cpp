/*
 * Turns a colour name into an opaque pixel value through QColor.
 */
#include "bevel/qt_colours.h"

#include <QColor>

namespace bevel {

std::optional<QRgb> qtColourByName(const QString& name)
{
    if (!QColor::isValidColorName(name))
        return std::nullopt;
    return QColor::fromString(name).rgb();
}

}
