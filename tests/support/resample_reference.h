#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

// A picture scaled by a direct two-dimensional Lanczos-3 sum: every output pixel the weighted mean of the input
// pixels within the filter's reach (widened by the scale where it shrinks), in premultiplied doubles, the weights of
// those inside the picture renormalised. Independent of the row resampler, and slow.
namespace resampleReference {

inline double lanczos(double x)
{
    if (x == 0)
        return 1;
    if (std::abs(x) >= 3)
        return 0;
    const double pi = std::acos(-1.0);
    return std::sin(pi * x) / (pi * x) * std::sin(pi * x / 3) / (pi * x / 3);
}

inline QImage scaled(const QImage& picture, int width, int height)
{
    const QImage in = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(width, height, QImage::Format_ARGB32);
    const double scaleX = double(in.width()) / width, scaleY = double(in.height()) / height;
    const double stretchX = std::max(1.0, scaleX), stretchY = std::max(1.0, scaleY);
    for (int y = 0; y < height; ++y) {
        const double cy = (y + 0.5) * scaleY - 0.5;
        for (int x = 0; x < width; ++x) {
            const double cx = (x + 0.5) * scaleX - 0.5;
            double sums[4] {}, total = 0;
            for (int j = std::max(0, int(std::ceil(cy - 3 * stretchY)));
                 j <= std::min(in.height() - 1, int(std::floor(cy + 3 * stretchY))); ++j)
                for (int i = std::max(0, int(std::ceil(cx - 3 * stretchX)));
                     i <= std::min(in.width() - 1, int(std::floor(cx + 3 * stretchX))); ++i) {
                    const double w = lanczos((i - cx) / stretchX) * lanczos((j - cy) / stretchY);
                    const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(j))[i];
                    const double a = qAlpha(p);
                    sums[0] += w * qRed(p) * a / 255;
                    sums[1] += w * qGreen(p) * a / 255;
                    sums[2] += w * qBlue(p) * a / 255;
                    sums[3] += w * a;
                    total += w;
                }
            const double alpha = std::clamp(sums[3] / total, 0.0, 255.0);
            const auto channel = [&](double sum) {
                return alpha <= 0 ? 0 : int(std::clamp(std::nearbyint(sum / total * 255 / alpha), 0.0, 255.0));
            };
            out.setPixel(x, y, qRgba(channel(sums[0]), channel(sums[1]), channel(sums[2]), int(std::nearbyint(alpha))));
        }
    }
    return out;
}

}
