#pragma once

#include "bevel/fills.h"

#include <QString>

#include <optional>

// The fill source of a JPEG that JpegStrips takes: its first row and, with `small`, its eighth decoded by the DCT
// at 1/8, which skips most of a full decode but its entropy decoding. Both the strips and the whole picture take their
// fills from it, so that both give the same pixels. None for a file JpegStrips does not take; throws CommandError
// naming damage.
std::optional<bevel::FillSource> jpegFillSource(const QString& path, bool small = true);

// The same, made on a thread of the executor's while the caller goes on, or by the first to wait for it.
bevel::LaterFillSource jpegFillSourceLater(const QString& path, bool small = true);
