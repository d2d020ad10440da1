#pragma once

#include <QString>

namespace blocks {

// The quality the JPEG at `path` was saved at, 1 to 100, estimated from its quantization tables as ImageMagick
// estimates it, so that a picture coded again keeps about the size and look it had; -1 where the file is no JPEG
// whose header can be read.
int estimatedQuality(const QString& path);

}
