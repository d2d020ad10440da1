#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

// Checks of compressed pictures that Qt decodes without a word when their data is cut or broken, filling what is
// missing with the palette's first colour. Each gives the reason a file is damaged, or an empty text when it is
// sound. Both accept what is sound and common: an RLE bitmap that ends with its end-of-bitmap code early, a GIF that
// lacks only its trailer byte.

// An RLE8 or RLE4 BMP (any other BMP is left to the size check): data that ends before the picture does, runs and
// deltas past its edge.
QString rleBmpDamage(const uchar* file, qint64 size);

// A GIF: blocks cut short, image data that ends before its picture does, LZW codes no encoder writes.
QString gifDamage(const uchar* file, qint64 size);

// A PNG: a chunk other than the pixels' that claims more bytes than the file holds, which libpng would allocate and
// clear before it finds the file cut (825 MB for a 3 KB file). Cut pixel data is left to libpng, which names it.
QString pngChunkDamage(QIODevice& file);
