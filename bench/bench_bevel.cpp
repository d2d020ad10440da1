// Times the bevel on a 6000 x 4000 picture, one thread, and prints the median of several runs per size.

#include "bevel/bevel_engine.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    image.fill(qRgb(120, 130, 140));
    for (const int size : { 10, 100, 1000 }) {
        std::vector<double> runs;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            bevel::Image3D(image, size, 1, 50);
            runs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
        const double band = 2.0 * (size + 1) * (6000 + 4000);
        std::printf("6000 x 4000, bevel %4d: median %7.3f ms  (%.2f ns per band pixel)\n", size, runs[runs.size() / 2],
            runs[runs.size() / 2] * 1e6 / band);
    }
}
