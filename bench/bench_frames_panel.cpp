// Times what the window's frames panel draws for a photo: the view's picture at its size, first (the photo made
// smaller) and after an edit, the presets' pictures, and the whole photo framed as Save writes it. Run with a photo,
// or on a 6000 x 4000 picture of its own; medians of five runs.

#include "app/framed_photo.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "core/picture_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double median(const std::function<void()>& run)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(2);
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PhotoSource source;
    QImage photo;
    if (argc > 1) {
        source.path = QString::fromLocal8Bit(argv[1]);
        photo = loadPicture(source.path).convertToFormat(QImage::Format_RGB32);
    } else {
        photo = QImage(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, random.generate() | 0xFF000000);
    }
    QList<bevel::Frame> frames;
    const QDir shipped(QStringLiteral(BORDER3D_PRESETS));
    for (const QString& file : shipped.entryList({ QStringLiteral("*.frame") }))
        frames.append(readPreset(shipped.filePath(file), bevel::qtColourByName));
    const bevel::Frame gallery = readPreset(shipped.filePath(QStringLiteral("gallery.frame")), bevel::qtColourByName);
    const QSize view(1100, 800), thumbnail(96, 72);
    std::printf("photo %d x %d, %lld presets\n", photo.width(), photo.height(), qint64(frames.size()));

    FramedPhoto framed;
    const double first = median([&] {
        framed.setPhoto(photo, source);
        framed.framedWithin(gallery, view);
    });
    const double edit = median([&] { framed.framedWithin(gallery, view); });
    const double presets = median([&] {
        for (const bevel::Frame& frame : frames)
            framed.framedWithin(frame, thumbnail);
    });
    const double firstPresets = median([&] {
        framed.setPhoto(photo, source);
        framed.framedWithin(gallery, view);
        for (const bevel::Frame& frame : frames)
            framed.framedWithin(frame, thumbnail);
    });
    const double save = median([&] { framed.framed(gallery); });
    // As the window's Save writes it: the frame followed since the photo was loaded, so that a JPEG keeps its blocks.
    const QTemporaryDir folder;
    const auto written = [&](const bevel::Frame& frame) {
        PhotoSource drawn = source;
        drawn.framed = bevel::Frame {};
        drawn.drew(frame, photo.size());
        return median(
            [&] { savePhoto(framed.framed(frame), drawn, folder.filePath(QStringLiteral("framed.jpg")), "jpg"); });
    };
    const double keptBlocks
        = written(readPreset(shipped.filePath(QStringLiteral("instant.frame")), bevel::qtColourByName));
    const double whole = written(readPreset(shipped.filePath(QStringLiteral("shadow.frame")), bevel::qtColourByName));
    std::printf("%-58s %8.1f ms\n", "a new photo: made smaller, framed at 1100 x 800", first);
    std::printf("%-58s %8.1f ms\n", "an edit: framed again at 1100 x 800", edit);
    std::printf("%-58s %8.1f ms\n", "every preset's picture, from the view's copy", presets);
    std::printf("%-58s %8.1f ms\n", "a new photo: the view's picture and every preset's", firstPresets);
    std::printf("%-58s %8.1f ms\n", "the whole photo framed, as Save draws it", save);
    std::printf("%-58s %8.1f ms\n", "Save into a JPEG: instant (an opaque frame)", keptBlocks);
    std::printf("%-58s %8.1f ms\n", "Save into a JPEG: shadow (round corners: the whole way)", whole);
    return 0;
}
