#pragma once

#include <QtGlobal>

#include <type_traits>
#include <utility>

// A picture stored turned, as its EXIF orientation (1 to 8) says it is shown.
namespace orientation {

// Where the pixel (x, y) of a picture shown as `Orientation` turns it lies as stored, stored `width` x `height`.
template <int Orientation> std::pair<qint64, qint64> stored(qint64 x, qint64 y, qint64 width, qint64 height)
{
    switch (Orientation) {
    case 2:
        return { width - 1 - x, y };
    case 3:
        return { width - 1 - x, height - 1 - y };
    case 4:
        return { x, height - 1 - y };
    case 5:
        return { y, x };
    case 6:
        return { y, height - 1 - x };
    case 7:
        return { width - 1 - y, height - 1 - x };
    case 8:
        return { width - 1 - y, x };
    default:
        return { x, y };
    }
}

// Whether the picture as shown is the stored one's width high.
inline bool transposes(int orientation) { return orientation >= 5; }

// The turn that shows a stored picture as it was before it was shown turned by `orientation`.
inline int inverse(int orientation) { return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation; }

// Calls `work` with the orientation as a constant, so that its mapping of every pixel is inlined.
template <typename Work> void withOrientation(int orientation, Work work)
{
    switch (orientation) {
    case 2:
        return work(std::integral_constant<int, 2>());
    case 3:
        return work(std::integral_constant<int, 3>());
    case 4:
        return work(std::integral_constant<int, 4>());
    case 5:
        return work(std::integral_constant<int, 5>());
    case 6:
        return work(std::integral_constant<int, 6>());
    case 7:
        return work(std::integral_constant<int, 7>());
    case 8:
        return work(std::integral_constant<int, 8>());
    default:
        return work(std::integral_constant<int, 1>());
    }
}

}
