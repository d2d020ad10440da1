#pragma once

#include <QString>

#include <optional>

// The quality, 1 to 100, that a JPEG file was written at, estimated from its quantization tables: the one at which
// libjpeg's own tables come closest to the file's luminance and chrominance tables. Exact for files libjpeg wrote
// (Qt, ImageMagick, most programs), the nearest for a camera's own tables. None for a file libjpeg does not read as a
// JPEG.
std::optional<int> jpegQuality(const QString& path);
