#include "cli/picture_jobs.h"

#include "core/errors.h"

#include <cmath>

QString nameOf(const QString& input) { return input == StandardStream ? QStringLiteral("standard input") : input; }

// -s P%: round half to even of P / 100 x the shorter side.
qint32 sizeFor(const BatchOptions& options, const QSize& picture, const QString& input)
{
    if (!options.sizePercent)
        return options.size;
    const double size = std::nearbyint(*options.sizePercent * std::min(picture.width(), picture.height()) / 100);
    if (!(size >= double(INT32_MIN) && size <= double(INT32_MAX)))
        throw CommandError(
            QStringLiteral("Cannot bevel %1: a size of %2% is beyond 32 bits.").arg(input).arg(*options.sizePercent));
    return qint32(size);
}
