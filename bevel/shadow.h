#pragma once

#include "bevel/frame.h"

#include <QRgb>

#include <vector>

namespace bevel {

// How much of a box with round corners, blurred by a Gaussian, covers each pixel of a row: its soft shadow. The blur
// of a box is the product of two differences of error functions, one across and one down; where a round corner is
// within reach of the blur, each row adds the corner's slices down the arc, each a difference across, weighted by the
// Gaussian's share of its height.
class ShadowShape {
public:
    // `box` in the canvas's pixels, its corners of `radius`, blurred with standard deviation `sigma` (above 0); the
    // rows asked for cover columns `from` to `to` - 1.
    ShadowShape(const Box& box, qint64 radius, double sigma, qint64 from, qint64 to);

    // The share, 0 to 1, of each pixel's centre of row `y` into `shares` (to - from of them).
    void row(qint64 y, std::vector<float>& shares) const;

private:
    struct Slice {
        double weight, inset;
    };
    void addSlices(double centre, bool top, std::vector<Slice>& slices) const;

    double m_left, m_top, m_right, m_bottom, m_radius, m_sigma;
    qint64 m_from, m_to;
    // The blurred box across, per column.
    std::vector<double> m_across;
    // The arcs split where each step along them is an eighth of sigma: how far each slice's end lies from the box's
    // edge.
    std::vector<double> m_arc;
};

// A shadow laid on a band layer's colour, a row at a time.
class ShadowRows {
public:
    // `band` the placed layer the shadow falls on, `shadow` the shadow's own.
    ShadowRows(const Layer& shadowLayer, const PlacedLayer& shadow, const PlacedLayer& band);

    // Row `y`'s pixels of the band's box: those outside what is inside take `colour` shadowed and, with `laysOver`,
    // see-through ones inside are laid on it. With `inside` false the row lies wholly outside what is inside.
    void cast(qint64 y, bool inside, bool laysOver, QRgb colour, QRgb* row) const;

private:
    ShadowShape m_shape;
    Box m_inner, m_outer;
    QRgb m_colour;
    double m_opacity;
};

}
