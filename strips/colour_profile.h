#pragma once

#include <QByteArray>

#include <functional>

// What Qt makes of a JPEG's colour profile, which decides what the whole picture would carry: whether Qt reads it
// (one it cannot read is dropped), whether it is sRGB (the pixels need no conversion), and the name a PNG gives it.
struct ColourProfile {
    QByteArray icc;
    bool valid = false;
    bool sRgb = false;
    QByteArray name;
};

// Qt's reading of the profile `icc`, through QColorSpace.
ColourProfile readColourProfile(const QByteArray& icc);

// How a caller has a profile read. Qt's colour handling is in QtGui, which a program bevelling in strips may load only
// once a picture carries a profile: StripBevel asks for a reading only then.
using ProfileReader = std::function<ColourProfile(const QByteArray& icc)>;
