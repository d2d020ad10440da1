// Writes a JPEG with an HDR gain map as phones store it, from two JPEGs: the picture and its gain map, whose XMP
// (hdrgm fields) is added here; and the same picture with its XMP but without the gain map. For
// bench/gain_map_cost.sh.
// Usage: make_gain_map_jpeg PICTURE.jpg GAIN_MAP.jpg OUT.jpg PLAIN.jpg

#include "tests/support/file_fixtures.h"
#include "tests/support/gain_map_files.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE.jpg GAIN_MAP.jpg OUT.jpg PLAIN.jpg\n", argv[0]);
        return 2;
    }
    const QByteArray picture = fileContents(QString::fromLocal8Bit(argv[1]));
    const QByteArray gainMap = fileContents(QString::fromLocal8Bit(argv[2]));
    if (!picture.startsWith("\xFF\xD8") || !gainMap.startsWith("\xFF\xD8")) {
        std::fprintf(stderr, "%s: both inputs must be JPEG files\n", argv[0]);
        return 1;
    }
    const QByteArray described = gainmaps::withXmp(gainMap, gainmaps::gainMapXmp({ -0.5 }, { 2.5 }, { 1 }));
    writeFile(QString::fromLocal8Bit(argv[3]), gainmaps::withGainMap(picture, described).bytes);
    writeFile(QString::fromLocal8Bit(argv[4]), gainmaps::withXmp(picture, gainmaps::primaryXmp(described.size())));
    return 0;
}
