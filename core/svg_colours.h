#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// A colour by its SVG name (`white`, `steelblue`: the 147 of SVG 1.1, and `transparent`), in lower case, opaque;
// none for any other name. A table of its own, so that reading a colour needs nothing beyond QtCore.
std::optional<QRgb> svgColour(const QString& name);
