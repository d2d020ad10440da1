#pragma once

#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

// A colour as people type it: #rgb, #rrggbb, #rrggbbaa (alpha last, as on the web), rgb(r, g, b), rgba(r, g, b, a)
// with a from 0 to 1, ImageMagick's grey0 to grey100 (or gray), the SVG names, and any other name as `named` reads
// it. None when `text` is no colour.
std::optional<QRgb> colourFromText(
    const QString& text, const std::function<std::optional<QRgb>(const QString&)>& named = {});
