#pragma once

#include "bevel/frame.h"

#include <QRgb>
#include <QtGlobal>

#include <memory>

class QImage;

namespace bevel {

// Splits a colour value laid out as 0x00BBGGRR. The divisions are signed and truncate towards zero, so the invalid
// marker -1 gives red 255, green 0, blue 0.
void GETRGB(qint32 Col, qint32& R, qint32& G, qint32& B);

// Blends a flat band of Bevel + 1 pixels along each edge of the image towards white or black, in place.
//
// image  Format_RGB32 or Format_ARGB32; any other format is left untouched. Alpha is never changed.
// Bevel  any value; below 0 draws nothing, and a pass stops at its first empty iteration, so a huge size costs no
//        more than one that fills the image.
// Style  1 gives the out bevel (left and top towards white); every other value gives the in bevel.
// VL     light level; 0 leaves the side bands as they are, 255 turns them fully white and black. The top and
//        bottom bands use VL / 255 + 0.09. A blended channel outside 0..255 is clamped; one that does not fit in
//        16 bits leaves its pixel unchanged, and one whose rounding does not fit in 32 bits keeps its own value.
//
// Pixels where bands meet are blended once per band, in the order of the per-pixel loops: iterations in increasing
// order, and at one position the left (top) band before the right (bottom) one.
void Image3D(QImage& image, qint32 Bevel, qint16 Style, double VL);

struct FillSource;

// Draws `frame` on a whole picture, `geometry` being frame.geometry(image.size()), as FrameRows draws it: in place,
// or the picture becomes a canvas of the geometry's size. With `keepsAlpha` false (the picture goes to a format
// without alpha), what the frame leaves see-through is laid on `frame.fill`. Fills taken from the picture come from
// `source`, or where there is none from the picture itself (boxedFillSource). A picture of 16 bits a sample
// (Format_RGBA64, Format_RGBX64) keeps them wherever the frame leaves it as it was.
void drawFrame(QImage& image, const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha = true,
    const FillSource* source = nullptr);

class Blend;
class ProfiledBevel;

// The same bevel a row at a time, for a picture that passes in strips and is never whole in memory: Image3D is
// this over every row. `width` and `height` are what is bevelled, `pixels` the bevel's size in pixels. A bevel with a
// profile or a light from elsewhere than the top left is drawn pixel by pixel, the same bands in the same order.
class RowBevel {
public:
    RowBevel(qint64 width, qint64 height, qint32 pixels, const Bevel& bevel);
    ~RowBevel();

    // Bevels row y (0 at the top) of `width` pixels laid out as in Format_RGB32 or Format_ARGB32, in place.
    void apply(QRgb* row, qint64 y) const;

private:
    void applySides(QRgb* row, qint64 y) const;

    qint64 m_width, m_height;
    qint32 m_bevel;
    std::unique_ptr<const Blend> m_sideNear, m_sideFar, m_edgeNear, m_edgeFar;
    // A bevel with a profile or another light: drawn by it instead.
    std::unique_ptr<const ProfiledBevel> m_profiled;
};

}
