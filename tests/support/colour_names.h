#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// Stands in for the batch tool's module, which reads the SVG names: two of them, so that recipes' names take their
// path without QtGui.
inline std::optional<QRgb> svgName(const QString& name)
{
    if (name == QStringLiteral("navy"))
        return qRgb(0, 0, 0x80);
    if (name == QStringLiteral("white"))
        return qRgb(0xFF, 0xFF, 0xFF);
    return std::nullopt;
}
