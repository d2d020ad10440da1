// Times the batch tool's three stages (loading, bevel, saving) on its own for 64 pictures of 1920 x 1080, with one
// thread and with one per core, and prints each stage's speed-up. Shows how far each stage scales on this machine
// on its own, apart from the tool's start and its scheduling. Makes its pictures itself in a temporary folder.

#include "bevel/bevel_engine.h"
#include "core/executor.h"
#include "core/picture_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Pictures = 64;

// A smooth picture with fine detail, so that it compresses about as well as a photograph.
QImage photoLike()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    quint32 noise = 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1664525 + 1013904223;
            const int grain = int(noise >> 28);
            line[x] = qRgb((x / 8 + grain) & 0xFF, (y / 5 + grain) & 0xFF, ((x + y) / 12 + grain) & 0xFF);
        }
    }
    return image;
}

// The median wall time in milliseconds of running `stage` on every picture, `threads` at a time, as the batch tool
// runs its pictures.
double median(int threads, const std::function<void()>& prepare, const std::function<void(int)>& stage)
{
    Executor executor(threads);
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        std::atomic<int> next = 0;
        executor.runParts(threads, [&](int) {
            for (int i; (i = next++) < Pictures;)
                stage(i);
        });
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QTemporaryDir dir;
    const QString input = dir.filePath("in.jpg");
    if (!photoLike().save(input, "jpg", 90))
        qFatal("cannot write %s", qPrintable(input));
    const QDir out(dir.filePath("out"));
    std::vector<QImage> frames(Pictures, loadPicture(input));

    const auto nothing = [] {};
    const auto freshFolder = [&] {
        QDir(out.path()).removeRecursively();
        QDir().mkpath(out.path());
    };
    const auto load = [&](int i) { frames[i] = loadPicture(input); };
    const auto bevel = [&](int i) { bevel::Image3D(frames[i], 10, 1, 50); };
    const auto save = [&](int i) { savePicture(frames[i], out.filePath(QString::number(i) + ".bmp")); };

    const int cores = Executor::cores();
    std::printf("%d pictures of 1920 x 1080, median of 7, in ms:\n", Pictures);
    std::printf("stage        1 thread  %2d threads  speed-up\n", cores);
    const auto report
        = [&](const char* name, const std::function<void()>& prepare, const std::function<void(int)>& stage) {
              const double one = median(1, prepare, stage), all = median(cores, prepare, stage);
              std::printf("%-12s %8.1f  %10.1f  %5.2f (%.2f x cores)\n", name, one, all, one / all, one / all / cores);
          };
    report("load", nothing, load);
    report("bevel", nothing, bevel);
    report("save (new)", freshFolder, save);
}
