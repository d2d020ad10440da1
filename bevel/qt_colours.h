#pragma once

#include <QRgb>
#include <QString>

#include <optional>

namespace bevel {

// A recipe's colour name as Qt reads it (SVG names, #rgb, #rrggbb and the like), opaque; none for a name Qt does not
// know. Apart from the rest of the engine, as it needs QtGui's colours.
std::optional<QRgb> qtColourByName(const QString& name);

}
