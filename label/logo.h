#pragma once

#include "bevel/frame.h"

#include <QSize>

#include <memory>

// A logo's picture drawn once for one picture, from the user's file: QtSvg's renderer or Qt's PNG reader.
namespace label {

// The picture of `layer`'s logo (an SVG or a PNG file) in its room of the band, `room`: its share of the band's
// height (its width in a band beside what is inside) high, and smaller where its shape would not fit; its colours
// within MostDrawnPixels, scaled up as they are laid beyond. Null for an empty room. Throws CommandError naming the
// file where it cannot be read, is neither, is too large, or is an SVG that refers to other files or defines entities.
std::shared_ptr<const bevel::Inscription> drawnLogo(const bevel::Layer& layer, const QSize& room);

}
