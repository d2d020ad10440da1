#pragma once

#include "bevel/frame.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace bevel {

// The blocks a JPEG is stored in: an MCU's pixels as stored, and the EXIF orientation (1 to 8) it is shown with. The
// frame goes on the picture as shown, and the canvas is stored turned as the picture was.
struct BlockGrid {
    qint64 width = 8, height = 8;
    int orientation = 1;
};

// What a frame may give up of its widths so that a JPEG framed into a JPEG keeps its blocks.
enum class BlockRounding {
    // Nothing: every width as given (--exact-widths).
    Exact,
    // The default: a share of the picture's side is no exact number of pixels, and where a pad places what is inside
    // only its shape is asked for; widths in pixels stay as given.
    Shares,
    // Widths in pixels too (--align-blocks).
    Widths,
};

struct RoundedFrame {
    Frame frame;
    // Whether the picture then lies on whole MCUs of the canvas as stored.
    bool onBlocks = false;
    // What moved, as -v says it ("the mat's left widened by 3 px"), the sides as shown; none where nothing did.
    QStringList moves;
};

// `frame` with the widths on the sides shown at the stored canvas's left and top changed, each by as little as it
// can, so that `picture` (as shown) lies on whole MCUs of `grid`: a share (or with Widths, any width) of a mat or a
// line, or where a pad places what is inside, its far side taking the rest so that the canvas keeps its size. A side
// of no width keeps none, and one narrows to half its width at most. Throws what Frame::geometry throws for `frame`.
RoundedFrame roundedToBlocks(const Frame& frame, const QSize& picture, const BlockGrid& grid, BlockRounding rounding,
    const QString& name = QString());

}
