#pragma once

#include "bevel/fills.h"

#include <QImage>
#include <QString>

#include <optional>

// The small picture that every route takes a JPEG's fills from, whichever way it reads the rest: the file decoded at
// 1/8 by its DCT, which skips most of a full decode but its entropy decoding, a pixel for each started block; any
// JPEG libjpeg decodes, progressive too, turned as the picture is shown. A turned picture's blocks start at its stored
// corner, so its eighth lies off the shown one's grid by less than a block. Without the picture's rows, which each
// route has of its own. None for a file that is no such JPEG; throws CommandError naming damage.
std::optional<bevel::FillSource> jpegEighth(const QString& path);

// The fill source of a JPEG that JpegStrips takes: its first row and, with `small`, its eighth, for the picture
// decoded at `eighths` / 8 of its size. None for a file JpegStrips does not take; throws CommandError naming damage.
std::optional<bevel::FillSource> jpegFillSource(const QString& path, bool small = true, int eighths = 8);

// The same, made on a thread of the executor's while the caller goes on, or by the first to wait for it.
bevel::LaterFillSource jpegFillSourceLater(const QString& path, bool small = true, int eighths = 8);

// The fill source of `frame` over `loaded`, the picture loaded whole from the file at `path`: where that is a JPEG, its
// eighth as every route takes it, and the picture's own first row. None where the frame takes no small picture or the
// file is no JPEG: the picture's fills are then taken from it whole.
// With `eighths`, the picture was decoded at that many eighths of its size.
std::optional<bevel::FillSource> loadedJpegFills(
    const QString& path, const QImage& loaded, const bevel::Frame& frame, int eighths = 8);
