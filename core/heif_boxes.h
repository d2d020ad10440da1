#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// What a HEIF file's boxes say, read without libheif (QtCore alone: the batch tool asks too). Each reads the device
// from its start.

// The type of Apple's auxiliary HDR gain map, which libheif 1.15 reads but cannot write: no output keeps it.
inline const QByteArray HdrGainMapType = QByteArrayLiteral("urn:com:apple:photo:2020:aux:hdrgainmap");

// The most pixels one of the file's coded pictures declares (its `ispe` properties: the picture, a grid's tiles, its
// alpha, thumbnails), which libheif does not give for a grid's tiles; -1 where its boxes are damaged.
qint64 largestDeclaredPixels(QIODevice& device);

// Whether one of the file's pictures is an HDR gain map.
bool holdsHdrGainMap(QIODevice& device);

// The sampling of the file's coded pictures as HEVC numbers it (their hvcC's or av1C's): 0 grey, 1 4:2:0, 2 4:2:2,
// 3 4:4:4; the finest where they differ (a grey gain map beside the picture), -1 where the file says none.
int codedChromaFormat(QIODevice& device);
