#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

// Visits the start point and every pixel up to, but not including, the end point, as the banner's border tables
// expect: along a row or a column consecutive pixels, else the nearest pixel below each step.
template <typename Plot> void forEachLinePixel(int x1, int y1, int x2, int y2, Plot plot)
{
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    // Along a row or a column (every border and gradient line) the same pixels as the general steps below give,
    // without two divisions for each.
    if (y1 == y2 || x1 == x2) {
        const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
        for (int i = 0, x = x1, y = y1; i < steps; ++i, x += dx, y += dy)
            plot(x, y);
        return;
    }
    // 64 bits: on a banner tens of thousands of pixels wide the products pass the range of int.
    for (qint64 i = 0; i < steps; ++i)
        plot(int(x1 + qint64(x2 - x1) * i / steps), int(y1 + qint64(y2 - y1) * i / steps));
}
