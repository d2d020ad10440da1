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

// The weights of the input pixels within the filter's reach of each output pixel along one side: the first pixel's
// index and each weight, worked out once a side (a weight is the product of the two sides').
struct Reach {
    int first = 0;
    std::vector<double> weights;
};

inline std::vector<Reach> reaches(int inputs, int outputs)
{
    const double scale = double(inputs) / outputs, stretch = std::max(1.0, scale);
    std::vector<Reach> all(static_cast<size_t>(outputs));
    for (int o = 0; o < outputs; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        Reach& reach = all[size_t(o)];
        reach.first = std::max(0, int(std::ceil(centre - 3 * stretch)));
        for (int i = reach.first; i <= std::min(inputs - 1, int(std::floor(centre + 3 * stretch))); ++i)
            reach.weights.push_back(lanczos((i - centre) / stretch));
    }
    return all;
}

inline QImage scaled(const QImage& picture, int width, int height)
{
    const QImage in = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(width, height, QImage::Format_ARGB32);
    const std::vector<Reach> across = reaches(in.width(), width), down = reaches(in.height(), height);
    for (int y = 0; y < height; ++y) {
        const Reach& rows = down[size_t(y)];
        for (int x = 0; x < width; ++x) {
            const Reach& columns = across[size_t(x)];
            double sums[4] {}, total = 0;
            for (size_t j = 0; j < rows.weights.size(); ++j) {
                const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(rows.first + int(j)));
                for (size_t i = 0; i < columns.weights.size(); ++i) {
                    const double w = columns.weights[i] * rows.weights[j];
                    const QRgb p = line[columns.first + int(i)];
                    const double a = qAlpha(p);
                    sums[0] += w * qRed(p) * a / 255;
                    sums[1] += w * qGreen(p) * a / 255;
                    sums[2] += w * qBlue(p) * a / 255;
                    sums[3] += w * a;
                    total += w;
                }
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
