#pragma once

#include <QRgb>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace bevel {

// Which way the bevel goes. The numbers are the in/out box's stored states: 1 is out, and every other stored state
// (0, and the box's grey state 2) is in.
enum class Style : qint16 { In = 0, Out = 1 };
inline Style styleFromStored(qint16 stored) { return stored == 1 ? Style::Out : Style::In; }

// The rows and columns along each side of a canvas that a layer may change; the layer leaves the rest alone.
struct Sides {
    qint64 left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const Sides& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

// The bevel: a flat band along each edge of the canvas blended towards white or black, left and top one way, right
// and bottom the other, so that the picture looks lit from the top left.
struct Bevel {
    // The band's size: each band is size + 1 pixels wide; below 0 there is no bevel.
    qint32 size = 10;
    // When set, the size is instead this percentage of each picture's shorter side, rounded half to even.
    std::optional<double> sizePercent;
    Style style = Style::Out;
    // The light level: 0 leaves the side bands as they are, 255 turns them fully white and black; the top and bottom
    // bands are blended by light / 255 + 0.09.
    double light = 50;
};

// Where a frame puts a picture, and what each of its layers changes, in the canvas's pixels.
struct FrameGeometry {
    // The canvas the framed picture fills.
    qint64 width = 0, height = 0;
    // The picture's place in the canvas: it starts `margin` pixels in from the left and the top.
    qint64 margin = 0;
    // The bevel's size in pixels for this picture; below 0 there is none.
    qint32 bevel = -1;

    // The outside margin, filled with the frame's colour.
    Sides marginSides() const { return { margin, margin, margin, margin }; }
    // The bevel's bands, where passes end early on a small canvas.
    Sides bevelSides() const;
    // What no layer changes lies inside these: the picture's own pixels as they were.
    Sides touched() const;
};

// What is done to one picture: its bevel, and the outside frame it may sit in. The window, the batch tool, the strips
// and the whole-picture path all take one.
struct Frame {
    Bevel bevel;
    // Frames the picture instead of bevelling its own pixels: the canvas grows by the bevel's size + 1 on every side,
    // filled with `fill`, and the bevel's bands cover exactly that margin.
    bool outside = false;
    QRgb fill = qRgb(0xC0, 0xC0, 0xC0);

    // The frame's geometry for a picture of `picture` pixels. Throws CommandError naming `name` when the bevel's share
    // of the picture is beyond 32 bits.
    FrameGeometry geometry(const QSize& picture, const QString& name = QString()) const;
};

}
