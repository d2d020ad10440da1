#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

// The damage in a picture file that Qt's reader of its `format` passes without a word, or takes minutes over: the
// reason to refuse the file, or an empty text when it is sound. `file` is open at its start; it is read forward a
// block at a time. `length` is its size when it was opened: a file found shorter was cut meanwhile, and that is the
// reason given. `size` is the picture's size as the reader gives it.
// Where Qt fills what a file lacks, with the palette's first colour, with white or with memory as it was:
// - JPEG: a progressive file of more scans than any encoder writes.
// - BMP: an uncompressed one shorter than its header needs; RLE8 or RLE4 data that ends before the picture does, runs
//   and deltas past its edge. An RLE bitmap that ends early with its end-of-bitmap code is sound.
// - GIF: blocks cut short, image data that ends before its picture does, LZW codes no encoder writes. A GIF that lacks
//   only its trailer byte is sound.
// - ICNS: a 32-bit icon whose run-length data ends before its pixels do.
// - XBM and XPM: data for fewer pixels than the header claims.
QString fileDamage(QIODevice& file, qint64 length, const QByteArray& format, const QSize& size);

// The reason to refuse a file that held `length` bytes when it was opened and `now` bytes since; empty unless it
// shrank.
QString shrinkage(qint64 length, qint64 now);

// A PNG: a chunk other than the pixels' that claims more bytes than the file holds, which libpng would allocate and
// clear before it finds the file cut (825 MB for a 3 KB file). Cut pixel data is left to libpng, which names it.
QString pngChunkDamage(QIODevice& file);
