#pragma once

#include "bevel/frame.h"

#include <QRgb>
#include <QtGlobal>

namespace bevel {

// A bevel with a profile or a light from elsewhere than the top left, a row at a time: the same bands in the same
// order as the flat one, each pixel blended by its band's own fraction, which fades with the iteration and follows
// how squarely the band faces the light. Computed per pixel, since no two iterations share a fraction.
class ProfiledBevel {
public:
    ProfiledBevel(qint64 width, qint64 height, qint32 pixels, const Bevel& bevel);

    // Bevels row y (0 at the top) of `width` pixels laid out as in Format_RGB32 or Format_ARGB32, in place.
    void apply(QRgb* row, qint64 y) const;

private:
    enum Band { Left, Top, Right, Bottom };
    void blend(QRgb& pixel, Band band, qint64 iteration) const;

    qint64 m_width, m_height;
    qint32 m_bevel;
    Profile m_profile;
    // Per band: the fraction at its edge, the colour it goes towards (0x00BBGGRR), and how many iterations it spans.
    double m_fraction[4];
    qint32 m_target[4];
    qint64 m_iterations[4];
};

}
