#include "bevel/frame.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>

namespace bevel {

// The side pass ends after column (height - 1) / 2 and the top and bottom pass after row (width - 3) / 2, each
// iteration k reaching k + 1 pixels in.
Sides FrameGeometry::bevelSides() const
{
    if (bevel < 0)
        return {};
    const qint64 columns = std::min({ qint64(bevel), (height - 1) / 2, width - 1 }) + 1;
    const qint64 rows = width < 3 ? 0 : std::min({ qint64(bevel), (width - 3) / 2, height - 1 }) + 1;
    return { columns, rows, columns, rows };
}

Sides FrameGeometry::touched() const
{
    const Sides bands = bevelSides(), outside = marginSides();
    return { std::max(bands.left, outside.left), std::max(bands.top, outside.top), std::max(bands.right, outside.right),
        std::max(bands.bottom, outside.bottom) };
}

FrameGeometry Frame::geometry(const QSize& picture, const QString& name) const
{
    qint32 size = bevel.size;
    if (bevel.sizePercent) {
        const double share = std::nearbyint(*bevel.sizePercent * std::min(picture.width(), picture.height()) / 100);
        if (!(share >= double(INT32_MIN) && share <= double(INT32_MAX)))
            throw CommandError(
                QStringLiteral("Cannot bevel %1: a size of %2% is beyond 32 bits.").arg(name).arg(*bevel.sizePercent));
        size = qint32(share);
    }
    const qint64 margin = outside && size >= 0 ? qint64(size) + 1 : 0;
    return { picture.width() + 2 * margin, picture.height() + 2 * margin, margin, size };
}

}
