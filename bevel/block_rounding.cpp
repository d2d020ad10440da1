#include "bevel/block_rounding.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <optional>

namespace bevel {

namespace {

    // The sides in the order Layer::widths holds them.
    enum Side { Top, Right, Bottom, Left };

    const char* sideName(int side)
    {
        static const char* const names[] = { "top", "right", "bottom", "left" };
        return names[side];
    }

    bool across(int side) { return side == Left || side == Right; }

    // The picture's margin on `side` of the canvas.
    qint64 marginOn(const FrameGeometry& geometry, int side)
    {
        const Box& picture = geometry.picture;
        switch (side) {
        case Top:
            return picture.top;
        case Right:
            return geometry.width - picture.right();
        case Bottom:
            return geometry.height - picture.bottom();
        default:
            return picture.left;
        }
    }

    // What a layer adds on `side` of what is inside it.
    qint64 bandOn(const PlacedLayer& placed, int side)
    {
        const Box &inner = placed.inner, &outer = placed.outer;
        switch (side) {
        case Top:
            return inner.top - outer.top;
        case Right:
            return outer.right() - inner.right();
        case Bottom:
            return outer.bottom() - inner.bottom();
        default:
            return inner.left - outer.left;
        }
    }

    // What a pad adds along `side` on both sides together.
    qint64 roomAlong(const PlacedLayer& placed, int side)
    {
        return across(side) ? placed.outer.width - placed.inner.width : placed.outer.height - placed.inner.height;
    }

    // A side of the picture as shown that lies at the stored canvas's left or top, and its MCU's side across it.
    struct Near {
        int side = Left;
        qint64 step = 8;
    };

    std::array<Near, 2> nearSides(const BlockGrid& grid)
    {
        // Where orientation::stored puts the sides shown: at the stored left, and at the stored top.
        static const int left[] = { Left, Right, Right, Left, Top, Top, Bottom, Bottom };
        static const int top[] = { Top, Top, Bottom, Bottom, Left, Right, Right, Left };
        const int turn = std::clamp(grid.orientation, 1, 8) - 1;
        return { { { left[turn], grid.width }, { top[turn], grid.height } } };
    }

    bool onBlocks(const FrameGeometry& geometry, const Near& near)
    {
        return marginOn(geometry, near.side) % near.step == 0;
    }

    // A width that may change: layer `layer`'s on `side`.
    struct Knob {
        qsizetype layer = 0;
        int side = Left;
        bool operator==(const Knob& other) const { return layer == other.layer && side == other.side; }
    };

    // The widths on `side` that `rounding` lets change, the outermost first.
    QList<Knob> knobsOn(const Frame& frame, const FrameGeometry& geometry, int side, BlockRounding rounding)
    {
        QList<Knob> knobs;
        for (qsizetype i = frame.layers.size() - 1; i >= 0; --i) {
            const Layer& layer = frame.layers.at(i);
            const PlacedLayer& placed = geometry.layers.at(i);
            const bool band = layer.kind == Layer::Kind::Mat || layer.kind == Layer::Kind::Line;
            if ((band && bandOn(placed, side) > 0 && (rounding == BlockRounding::Widths || layer.widths[side].percent))
                || (layer.kind == Layer::Kind::Pad && roomAlong(placed, side) > 0))
                knobs.append({ i, side });
        }
        return knobs;
    }

    // `frame` with the knob's width in pixels `width`; a pad's far side takes the rest of its room.
    void setWidth(Frame& frame, const FrameGeometry& geometry, const Knob& knob, qint64 width)
    {
        Layer& layer = frame.layers[knob.layer];
        if (layer.kind != Layer::Kind::Pad) {
            layer.widths[knob.side] = { double(width), false };
            return;
        }
        const qint64 room = roomAlong(geometry.layers.at(knob.layer), knob.side);
        const qint64 near = knob.side == Left || knob.side == Top ? width : room - width;
        (across(knob.side) ? layer.placedLeft : layer.placedTop) = near;
    }

    struct Trial {
        Frame frame;
        FrameGeometry geometry;
        Knob knob;
        qint64 change = 0;
    };

    // The frame changed by the least of one width on `near`'s side that puts the picture on whole MCUs along it.
    std::optional<Trial> nearestOnBlocks(const Frame& frame, const FrameGeometry& geometry, const QSize& picture,
        const Near& near, BlockRounding rounding, const QString& name)
    {
        std::optional<Trial> best;
        for (const Knob& knob : knobsOn(frame, geometry, near.side, rounding)) {
            const PlacedLayer& placed = geometry.layers.at(knob.layer);
            const qint64 width = bandOn(placed, near.side);
            const bool pad = frame.layers.at(knob.layer).kind == Layer::Kind::Pad;
            const qint64 least = pad ? 0 : (width + 1) / 2,
                         most = pad ? roomAlong(placed, near.side) : width + 2 * near.step;
            // Up to twice an MCU: a pad around the layer centres what it pads, which takes back part of a change.
            for (qint64 change = 1; change <= 2 * near.step && (!best || change < best->change); ++change)
                for (const qint64 tried : { width + change, width - change }) {
                    if (tried < least || tried > most)
                        continue;
                    Frame changed = frame;
                    setWidth(changed, geometry, knob, tried);
                    try {
                        FrameGeometry placedAgain = changed.geometry(picture, name);
                        if (onBlocks(placedAgain, near)) {
                            best = Trial { std::move(changed), std::move(placedAgain), knob, change };
                            break;
                        }
                    } catch (const CommandError&) {
                        // A width the frame cannot take (what a print pads would outgrow it) is no choice.
                    }
                }
        }
        return best;
    }

}

RoundedFrame roundedToBlocks(
    const Frame& frame, const QSize& picture, const BlockGrid& grid, BlockRounding rounding, const QString& name)
{
    const FrameGeometry given = frame.geometry(picture, name);
    const std::array<Near, 2> nears = nearSides(grid);
    RoundedFrame rounded { frame, false, {} };
    FrameGeometry geometry = given;
    QList<Knob> changed;
    // A change along one side may move the picture along the other through a pad around it: a few rounds.
    for (int round = 0; round < 3 && rounding != BlockRounding::Exact; ++round) {
        bool moved = false;
        for (const Near& near : nears) {
            if (onBlocks(geometry, near))
                continue;
            std::optional<Trial> trial = nearestOnBlocks(rounded.frame, geometry, picture, near, rounding, name);
            if (!trial)
                continue;
            rounded.frame = std::move(trial->frame);
            geometry = std::move(trial->geometry);
            if (!changed.contains(trial->knob))
                changed.append(trial->knob);
            moved = true;
        }
        if (!moved)
            break;
    }
    rounded.onBlocks = onBlocks(geometry, nears[0]) && onBlocks(geometry, nears[1]);
    if (!rounded.onBlocks)
        return { frame, false, {} };
    for (const Knob& knob : changed) {
        const qint64 change
            = bandOn(geometry.layers.at(knob.layer), knob.side) - bandOn(given.layers.at(knob.layer), knob.side);
        if (change == 0)
            continue;
        const Layer::Kind kind = frame.layers.at(knob.layer).kind;
        rounded.moves.append(
            QStringLiteral("the %1's %2 %3 by %4 px")
                .arg(QLatin1String(kind == Layer::Kind::Pad ? "pad"
                             : kind == Layer::Kind::Line    ? "line"
                                                            : "mat"),
                    QLatin1String(sideName(knob.side)), QLatin1String(change > 0 ? "widened" : "narrowed"))
                .arg(std::abs(change)));
    }
    return rounded;
}

}
