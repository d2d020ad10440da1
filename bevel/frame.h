#pragma once

#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace bevel {

// Which way the bevel goes. The numbers are the in/out box's stored states: 1 is out, and every other stored state
// (0, and the box's grey state 2) is in.
enum class Style : qint16 { In = 0, Out = 1 };
inline Style styleFromStored(qint16 stored) { return stored == 1 ? Style::Out : Style::In; }

// The rows and columns along each side of a canvas that a layer may change; the layer leaves the rest alone.
struct Sides {
    qint64 left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle of the canvas, in pixels.
struct Box {
    qint64 left = 0, top = 0, width = 0, height = 0;

    qint64 right() const { return left + width; }
    qint64 bottom() const { return top + height; }
    bool operator==(const Box& other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

// How a bevel's band fades from the edge inward: flat blends it whole; linear and smooth fade from the whole blend at
// the edge to none at the band's inner side, straight or along a smoothstep.
enum class Profile { Flat, Linear, Smooth };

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
    Profile profile = Profile::Flat;
    // Where the light comes from, in degrees counterclockwise from the right: 135 is the top left. A band facing it
    // blends towards the lit colour, one facing away towards the other, by how squarely it faces: wholly from 45
    // degrees on either side of its own direction, not at all across it.
    double angle = 135;

    // The bevel the engine has always drawn: flat, lit from the top left.
    bool plain() const { return profile == Profile::Flat && angle == 135; }
};

// A width or a radius: pixels, or a percentage of the picture's shorter side, rounded half to even.
struct Length {
    double value = 0;
    bool percent = false;

    bool operator==(const Length& other) const { return value == other.value && percent == other.percent; }
};

// What a mat or a pad is filled with instead of its colour: taken from the picture (see bevel/fills.h).
struct Fill {
    enum class Kind {
        // The layer's colour.
        Colour,
        // The picture's mean colour.
        Average,
        // Each side the mean of the picture's edge it touches: above and below what is inside the top and bottom
        // edge's, beside it the left and right edge's.
        AverageEdge,
        // The picture scaled to cover the layer, centred, and blurred by `radius`.
        Blur,
        // The nearest pixels of what is inside, made opaque, stretched outward.
        Edge,
    };
    Kind kind = Kind::Colour;
    Length radius { 5, true };

    bool operator==(const Fill& other) const { return kind == other.kind && radius == other.radius; }
};

// A shadow cast by what is inside onto the layer around it: its offset right and down (below 0 left and up), its
// softness (the blur's radius, twice its standard deviation; below a pixel, an edge one pixel soft) and how dark it
// is at most, a percentage of its colour's alpha.
struct Shadow {
    Length x, y, softness;
    double opacity = 60;
};

// Where padding puts what it pads.
enum class Gravity { Centre, North, South, West, East, NorthWest, NorthEast, SouthWest, SouthEast };

// A caption's text as drawn for one picture, `width` x `height` pixels on the canvas: its coverage, 0 (none) to 255
// (all), a row after another, `drawnWidth` x `drawnHeight` (0: the same), smaller for a text too large to keep
// whole in a few megabytes, which is scaled up as it is laid. A logo's picture is drawn the same way, its pixels'
// premultiplied colours in `colours` instead of coverage.
struct Inscription {
    qint64 width = 0, height = 0;
    qint64 drawnWidth = 0, drawnHeight = 0;
    std::vector<uchar> coverage;
    std::vector<QRgb> colours;

    // The coverage of the canvas's pixel (x, y) of the text: the drawn one's, or between its four nearest pixels.
    int at(qint64 x, qint64 y) const;
    // What is laid over the canvas's pixel (x, y), not premultiplied: `ink` by the text's coverage, or the logo's own
    // colour there, between its four nearest pixels as at() takes them.
    QRgb laid(qint64 x, qint64 y, QRgb ink) const;
};

// A picture from the user's file (an SVG or a PNG) in the band of the layer around it, as a caption's text.
struct Logo {
    QString file;
    // Its height, a share of the band's (in a band beside what is inside, its width of the band's width).
    double share = 60;
};

// Text in the band of the layer around a caption, from a template over the photo's metadata (bevel/caption_text.h).
struct Caption {
    QString text;
    QString family = QStringLiteral("DejaVu Sans");
    // The font's size: pixels, or a share of the picture's shorter side.
    Length size { 2.5, true };
    // The text drawn for one picture (label::inscribed); until then the caption draws nothing. Or the text being
    // drawn beside the picture's rows, which FrameRows waits for at the first row of the caption's room.
    std::shared_ptr<const Inscription> drawn;
    std::shared_future<std::shared_ptr<const Inscription>> later;
};

// One layer of a frame, around all that is inside it (the picture and the layers before). Only the fields of its
// kind count.
struct Layer {
    enum class Kind {
        // The bevel over the edges of what is inside. With `outside`, it first grows the canvas by the bevel's size
        // + 1 on every side, filled with `colour`, and its bands cover exactly that margin.
        Bevel,
        // A band of `colour` around what is inside, `widths` wide (top, right, bottom, left).
        Mat,
        // The same, thin: the line inside a mat.
        Line,
        // Grows the canvas to the shape `aspectWidth` : `aspectHeight` or, with `dotsPerInch`, to a print of that many
        // inches (turned to lie as what is inside lies), filled with `colour`, what is inside placed by `gravity`.
        Pad,
        // Rounds the corners of what is inside by `radius`, anti-aliased: the layer around it shows there, or
        // transparency.
        Round,
        // Casts `shadow` of what is inside, in `colour`, onto the next layer out, which must lay a band (a mat, line,
        // pad or outside bevel): under what is inside, over that layer's colour, cut at its edge. Its shape is the box
        // of what is inside, its corners as round as a `round` layer inside makes them with no band between. It grows
        // nothing.
        Shadow,
        // Draws `caption` in `colour` on the band of the layer around it, on the side `gravity` names: centred on what
        // is inside, or at its left or right edge towards a corner. It takes no room of its own.
        Caption,
        // Draws `logo` as a caption draws its text, in its own colours, its drawing held in `caption` as a caption's.
        Logo,
    };
    Kind kind = Kind::Bevel;
    Bevel bevel;
    bool outside = false;
    Length widths[4];
    QRgb colour = qRgb(0xFF, 0xFF, 0xFF);
    double aspectWidth = 1, aspectHeight = 1;
    double dotsPerInch = 0;
    Gravity gravity = Gravity::Centre;
    // A pad: what is inside lies this many pixels from its left and its top, in place of where the gravity puts it;
    // below 0 the gravity's. A JPEG keeps its blocks where this is rounded to them (bevel/block_rounding.h).
    qint64 placedLeft = -1, placedTop = -1;
    Length radius;
    // A mat or a pad: what fills it; Fill::Kind::Colour is `colour`.
    Fill fill;
    Shadow shadow;

    // Whether a shadow just inside falls on it: whether it lays a band of its colour around what is inside. A band
    // filled from the picture takes none: the shadow is laid on one colour.
    bool takesShadow() const
    {
        const bool band = kind == Kind::Mat || kind == Kind::Line || kind == Kind::Pad;
        return (band && fill.kind == Fill::Kind::Colour) || (kind == Kind::Bevel && outside);
    }
    // Whether it is laid on the band of the layer around it, drawn once for each picture: a caption or a logo.
    bool onBand() const { return kind == Kind::Caption || kind == Kind::Logo; }
    Caption caption;
    Logo logo;
};

// A layer as the frame places it on a picture: the box of what is inside it and its own, and its sizes in pixels.
struct PlacedLayer {
    Box inner, outer;
    // Bevel: its size in pixels, below 0 none.
    qint32 bevel = -1;
    // Round: its radius in pixels, at most half the shorter side of `inner`.
    qint64 radius = 0;
    // A blurred fill: its radius in pixels.
    qint64 blur = 0;
    // Shadow: its offset, its softness and the radius of its shape's corners, in pixels.
    qint64 shadowX = 0, shadowY = 0, softness = 0, shadowRadius = 0;
    // Caption: where its text may go (empty with no layer around it), and where its drawn text goes (empty with no
    // room or nothing drawn).
    Box room, text;
};

// Where `text` goes in a caption's `room`: by the caption's gravity, centred, or at the room's edge towards a corner.
Box placedText(const Layer& caption, const Box& room, const Inscription& text);

// Where a frame puts a picture, and what each of its layers covers, in the canvas's pixels.
struct FrameGeometry {
    // The canvas the framed picture fills.
    qint64 width = 0, height = 0;
    // The picture's own place in it.
    Box picture;
    // In the frame's order, from the picture outward.
    QList<PlacedLayer> layers;

    // What no layer changes lies inside these: the picture's own pixels as they were.
    Sides touched() const;
    // Whether the canvas is the picture: every layer draws over it in place.
    bool inPlace() const { return width == picture.width && height == picture.height; }
};

// What is done to one picture: its layers, from the picture outward. The window, the batch tool, the strips and the
// whole-picture path all take one.
struct Frame {
    QList<Layer> layers;
    // What a format without alpha shows where the frame leaves nothing: round corners with no layer around them.
    QRgb fill = qRgb(0xC0, 0xC0, 0xC0);

    // The frame of one bevel over the picture, and of one outside bevel over a margin of `fill`.
    static Frame bevelled(const Bevel& bevel);
    static Frame framedOutside(const Bevel& bevel, QRgb fill);

    // Whether the framed picture may have see-through pixels the frame made (round corners, colours with alpha) that
    // no opaque layer around them covers.
    bool mayAddAlpha() const;
    // Whether a layer is a caption or a logo: its text or picture must be drawn for the picture first.
    bool hasText() const;

    // The same frame with every share of the picture's side in pixels for a picture of `picture` pixels, as the
    // geometry rounds them: drawn over a larger picture later, as part of its frame, it stays as it was drawn.
    Frame inPixels(const QSize& picture) const;
    // The same frame for the picture scaled by `factor`: its pixel lengths and a print's dots per inch scaled, its
    // shares of the picture's side kept. The window's view draws a frame so over the photo made smaller.
    Frame scaled(double factor) const;

    // The frame's geometry for a picture of `picture` pixels. Throws CommandError naming `name` for a size beyond what
    // a canvas can hold (a share beyond 32 bits, a print smaller than the picture).
    FrameGeometry geometry(const QSize& picture, const QString& name = QString()) const;
};

}
