#include "bevel/bevel_engine.h"
#include "bevel/frame.h"
#include "core/errors.h"
#include "tests/support/frame_layers.h"
#include "tests/support/frame_reference.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(bevel::Frame)
Q_DECLARE_METATYPE(bevel::Box)

namespace {

QList<qint64> list(const bevel::Sides& sides) { return { sides.left, sides.top, sides.right, sides.bottom }; }

// A picture of channels 1 to 254, which any blend towards white or black changes.
QImage noise(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(random.bounded(1, 255), random.bounded(1, 255), random.bounded(1, 255)));
    return image;
}

// A bevel of `size` pixels, or `percent` of the shorter side when that is 0 or more, over the picture or outside it.
bevel::Frame frameOf(qint32 size, double percent, bool outside, QRgb fill = qRgb(0xC0, 0xC0, 0xC0))
{
    bevel::Bevel bevel;
    bevel.size = size;
    if (percent >= 0)
        bevel.sizePercent = percent;
    return outside ? bevel::Frame::framedOutside(bevel, fill) : bevel::Frame::bevelled(bevel);
}

}

class tst_Frame : public QObject {
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void touchedIsWhatChanges_data() { geometry_data(); }
    void touchedIsWhatChanges();
    void shareBeyond32BitsNamesThePicture();
    void layersMatchTheReference_data();
    void layersMatchTheReference();
    void layersPlaced_data();
    void layersPlaced();
    void captionsPlaced_data();
    void captionsPlaced();
};

void tst_Frame::geometry_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qint32>("size");
    // Below 0: the size is in pixels.
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<qint64>("margin");
    QTest::addColumn<qint32>("bevel");
    // Left, top, right, bottom.
    QTest::addColumn<QList<qint64>>("touched");

    const QList<qint64> none { 0, 0, 0, 0 }, eleven { 11, 11, 11, 11 };
    QTest::newRow("the default bevel") << QSize(300, 225) << 10 << -1.0 << false << QSize(300, 225) << qint64(0) << 10
                                       << eleven;
    QTest::newRow("size 0 is one pixel") << QSize(300, 225) << 0 << -1.0 << false << QSize(300, 225) << qint64(0) << 0
                                         << QList<qint64> { 1, 1, 1, 1 };
    QTest::newRow("a negative size, none")
        << QSize(300, 225) << -4 << -1.0 << false << QSize(300, 225) << qint64(0) << -4 << none;
    QTest::newRow("side bands end where top and bottom meet") << QSize(300, 20) << 10 << -1.0 << false << QSize(300, 20)
                                                              << qint64(0) << 10 << QList<qint64> { 10, 11, 10, 11 };
    QTest::newRow("a huge size ends with the passes")
        << QSize(300, 225) << 2000000000 << -1.0 << false << QSize(300, 225) << qint64(0) << 2000000000
        << QList<qint64> { 113, 149, 113, 149 };
    QTest::newRow("two pixels wide, no top and bottom")
        << QSize(2, 50) << 5 << -1.0 << false << QSize(2, 50) << qint64(0) << 5 << QList<qint64> { 2, 0, 2, 0 };
    QTest::newRow("a share of the shorter side")
        << QSize(400, 200) << 10 << 5.0 << false << QSize(400, 200) << qint64(0) << 10 << eleven;
    QTest::newRow("a share halfway rounds to even, down")
        << QSize(250, 50) << 10 << 5.0 << false << QSize(250, 50) << qint64(0) << 2 << QList<qint64> { 3, 3, 3, 3 };
    QTest::newRow("a share halfway rounds to even, up")
        << QSize(70, 90) << 10 << 5.0 << false << QSize(70, 90) << qint64(0) << 4 << QList<qint64> { 5, 5, 5, 5 };
    QTest::newRow("outside, the bevel covers the margin")
        << QSize(40, 30) << 4 << -1.0 << true << QSize(50, 40) << qint64(5) << 4 << QList<qint64> { 5, 5, 5, 5 };
    QTest::newRow("outside, a share of the picture's side")
        << QSize(100, 60) << 10 << 10.0 << true << QSize(114, 74) << qint64(7) << 6 << QList<qint64> { 7, 7, 7, 7 };
    QTest::newRow("outside with no bevel, no margin")
        << QSize(40, 30) << -3 << -1.0 << true << QSize(40, 30) << qint64(0) << -3 << none;
}

void tst_Frame::geometry()
{
    QFETCH(QSize, picture);
    QFETCH(qint32, size);
    QFETCH(double, percent);
    QFETCH(bool, outside);
    QFETCH(QSize, canvas);
    QFETCH(qint64, margin);
    QFETCH(qint32, bevel);
    QFETCH(QList<qint64>, touched);

    const bevel::Frame frame = frameOf(size, percent, outside);
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    QCOMPARE(QSize(int(geometry.width), int(geometry.height)), canvas);
    QCOMPARE(geometry.picture, (bevel::Box { margin, margin, picture.width(), picture.height() }));
    QCOMPARE(geometry.layers.size(), 1);
    QCOMPARE(geometry.layers.first().bevel, bevel);
    QCOMPARE(list(geometry.touched()), touched);
}

// The rows and columns the geometry says a frame touches are exactly those where drawing it changes a pixel: none
// changes inside them, and the innermost of each side changes somewhere.
void tst_Frame::touchedIsWhatChanges()
{
    QFETCH(QSize, picture);
    QFETCH(qint32, size);
    QFETCH(double, percent);
    QFETCH(bool, outside);

    bevel::Frame frame = frameOf(size, percent, outside, qRgb(90, 120, 150));
    frame.layers.first().bevel.light = 100;
    const QImage original = noise(picture);
    QImage framed = original;
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    bevel::drawFrame(framed, frame, geometry);
    QCOMPARE(framed.size(), QSize(int(geometry.width), int(geometry.height)));

    const bevel::Sides touched = geometry.touched();
    const auto inside = [&](int x, int y) {
        return x >= touched.left && x < geometry.width - touched.right && y >= touched.top
            && y < geometry.height - touched.bottom;
    };
    const auto before = [&](int x, int y) {
        const int px = x - int(geometry.picture.left), py = y - int(geometry.picture.top);
        return px >= 0 && py >= 0 && px < picture.width() && py < picture.height() ? original.pixel(px, py)
                                                                                   : frame.fill | 0xFF000000u;
    };
    bool left = false, top = false, right = false, bottom = false;
    for (int y = 0; y < framed.height(); ++y) {
        for (int x = 0; x < framed.width(); ++x) {
            const bool changed = framed.pixel(x, y) != before(x, y);
            QVERIFY2(!changed || !inside(x, y), qPrintable(QStringLiteral("(%1, %2) changed").arg(x).arg(y)));
            left = left || (changed && x == touched.left - 1);
            top = top || (changed && y == touched.top - 1);
            right = right || (changed && x == geometry.width - touched.right);
            bottom = bottom || (changed && y == geometry.height - touched.bottom);
        }
    }
    QCOMPARE(left, touched.left > 0);
    QCOMPARE(top, touched.top > 0);
    QCOMPARE(right, touched.right > 0);
    QCOMPARE(bottom, touched.bottom > 0);
}

void tst_Frame::shareBeyond32BitsNamesThePicture()
{
    bevel::Bevel huge;
    huge.sizePercent = 1e300;
    const bevel::Frame frame = bevel::Frame::bevelled(huge);
    try {
        frame.geometry(QSize(40, 30), QStringLiteral("a.jpg"));
        QFAIL("no error");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot bevel a.jpg: a size of 1e+300% is beyond 32 bits."));
    }
}

namespace {

using namespace frameLayers;

// Recipes people ask for, and the edges of each layer.
QList<std::pair<const char*, bevel::Frame>> recipes()
{
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), cream = qRgb(246, 244, 239);
    const auto frame = [](std::initializer_list<bevel::Layer> layers) { return bevel::Frame { layers }; };
    return {
        { "a bevel", frame({ bevelLayer(3) }) },
        { "an outside bevel", frame({ outsideBevel(2, qRgb(90, 120, 150)) }) },
        { "a mat", frame({ mat(px(4), white) }) },
        { "an instant photo's mat, a thin bevel inside",
            frame({ bevelLayer(1, bevel::Style::Out, 40),
                band(bevel::Layer::Kind::Mat, percent(4), percent(4), percent(18), percent(4), cream) }) },
        { "a line inside a mat, a sunken bevel over it",
            frame({ line(px(1), qRgb(48, 48, 48)), mat(px(6), white), bevelLayer(1, bevel::Style::In, 60) }) },
        { "padded square", frame({ pad(1, 1, white) }) },
        { "padded 4:5, to the top", frame({ pad(4, 5, black, bevel::Gravity::North) }) },
        { "padded 16:9 to the right", frame({ pad(16, 9, qRgb(10, 20, 30), bevel::Gravity::East) }) },
        { "round corners", frame({ round(px(3)) }) },
        { "round corners wider than half the side", frame({ round(px(500)) }) },
        { "round corners, a mat showing there", frame({ round(percent(20)), mat(px(3), qRgb(200, 30, 30)) }) },
        { "a see-through mat", frame({ mat(px(2), qRgba(0, 0, 255, 128)) }) },
        { "mats wider than the picture", frame({ mat(px(20), white), line(px(2), black) }) },
        { "a caption under the picture",
            frame({ caption(bevel::Gravity::South, 9, 3, qRgb(0x33, 0x33, 0x33)),
                band(bevel::Layer::Kind::Mat, px(2), px(2), px(8), px(2), white) }) },
        { "see-through captions on every side and corner",
            frame({ caption(bevel::Gravity::North, 5, 2, qRgba(200, 0, 0, 128)),
                caption(bevel::Gravity::West, 4, 7, qRgb(0, 0, 200)),
                caption(bevel::Gravity::East, 3, 3, qRgba(0, 90, 0, 20)),
                caption(bevel::Gravity::SouthWest, 6, 4, qRgb(10, 10, 10)),
                caption(bevel::Gravity::NorthEast, 2, 1, qRgb(250, 250, 0)), mat(px(6), cream) }) },
        { "a caption drawn small, laid scaled up",
            frame({ [] {
                       bevel::Layer layer = caption(bevel::Gravity::South, 4, 3, qRgb(0x33, 0x33, 0x33));
                       auto scaled = std::make_shared<bevel::Inscription>(*layer.caption.drawn);
                       scaled->drawnWidth = 4;
                       scaled->drawnHeight = 3;
                       scaled->width = 11;
                       scaled->height = 7;
                       layer.caption.drawn = scaled;
                       return layer;
                   }(),
                band(bevel::Layer::Kind::Mat, px(2), px(2), px(9), px(2), white) }) },
        { "a caption larger than its room, held to it",
            frame({ caption(bevel::Gravity::SouthEast, 200, 40, black), mat(px(5), white) }) },
        { "a caption in a pad's band, inside round corners and a bevel",
            frame({ round(px(4)), caption(bevel::Gravity::South, 20, 6, qRgb(9, 9, 9)), pad(1, 1, cream),
                outsideBevel(2, qRgb(192, 192, 192)) }) },
        { "a caption on a see-through mat, round corners after",
            frame({ caption(bevel::Gravity::North, 7, 3, qRgba(0, 0, 0, 200)), mat(px(4), qRgba(0, 0, 255, 128)),
                round(px(5)) }) },
        { "every layer",
            frame({ bevelLayer(2), round(px(4)), mat(px(3), white), line(px(1), black), pad(3, 2, cream),
                outsideBevel(1, qRgb(192, 192, 192)) }) },
    };
}

QImage noisy(const QSize& size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(size.width() * 31 + size.height());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | (alpha ? 0u : 0xFF000000u));
    return image;
}

}

void tst_Frame::layersMatchTheReference_data()
{
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("keepsAlpha");
    for (const auto& [name, frame] : recipes())
        for (const QSize size : { QSize(1, 1), QSize(7, 5), QSize(33, 71), QSize(64, 48) })
            for (const bool keepsAlpha : { true, false })
                QTest::addRow(
                    "%s, %dx%d, %s", name, size.width(), size.height(), keepsAlpha ? "alpha kept" : "no alpha")
                    << frame << size << (size.width() == 33) << keepsAlpha;
}

// Drawn a row at a time, every recipe gives the plain layer-by-layer picture, pixel for pixel.
void tst_Frame::layersMatchTheReference()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QFETCH(bool, keepsAlpha);
    const QImage picture = noisy(size, alpha);
    QImage drawn = picture;
    bevel::drawFrame(drawn, frame, frame.geometry(size), keepsAlpha);
    const QImage expected = frameReference::drawn(picture, frame, keepsAlpha);
    QCOMPARE(drawn.size(), expected.size());
    const bool opaque = drawn.format() == QImage::Format_RGB32;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb got = drawn.pixel(x, y), want = expected.pixel(x, y);
            if (opaque ? (got & 0xFFFFFF) != (want & 0xFFFFFF) || qAlpha(want) != 255 : got != want)
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got, 8, 16, QChar('0'))
                                     .arg(want, 8, 16, QChar('0'))));
        }
}

void tst_Frame::layersPlaced_data()
{
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bevel::Box>("placed");
    const QRgb white = qRgb(255, 255, 255);
    QTest::newRow("a mat of four widths")
        << bevel::Frame { { band(bevel::Layer::Kind::Mat, px(1), px(2), px(3), px(4), white) } } << QSize(10, 10)
        << QSize(16, 14) << bevel::Box { 4, 1, 10, 10 };
    QTest::newRow("a share of the shorter side") << bevel::Frame { { mat(percent(10), white) } } << QSize(300, 200)
                                                 << QSize(340, 240) << bevel::Box { 20, 20, 300, 200 };
    QTest::newRow("square, centred, the odd pixel right")
        << bevel::Frame { { pad(1, 1, white) } } << QSize(6, 3) << QSize(6, 6) << bevel::Box { 0, 1, 6, 3 };
    QTest::newRow("4:5 of a landscape") << bevel::Frame { { pad(4, 5, white) } } << QSize(6000, 4000)
                                        << QSize(6000, 7500) << bevel::Box { 0, 1750, 6000, 4000 };
    QTest::newRow("aspect already met") << bevel::Frame { { pad(3, 2, white) } } << QSize(300, 200) << QSize(300, 200)
                                        << bevel::Box { 0, 0, 300, 200 };
    QTest::newRow("a print, turned to lie as the picture")
        << bevel::Frame { { pad(15 / 2.54, 10 / 2.54, white, bevel::Gravity::SouthWest, 100) } } << QSize(300, 500)
        << QSize(394, 591) << bevel::Box { 0, 91, 300, 500 };
    QTest::newRow("an outside bevel round a mat") << bevel::Frame { { mat(px(2), white), outsideBevel(3, white) } }
                                                  << QSize(5, 5) << QSize(17, 17) << bevel::Box { 6, 6, 5, 5 };
}

void tst_Frame::layersPlaced()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(bevel::Box, placed);
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    QCOMPARE(QSize(int(geometry.width), int(geometry.height)), canvas);
    QCOMPARE(geometry.picture, placed);
}

void tst_Frame::captionsPlaced_data()
{
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<bevel::Box>("room");
    QTest::addColumn<bevel::Box>("text");
    const QRgb white = qRgb(255, 255, 255), ink = qRgb(0, 0, 0);
    const auto framed = [&](bevel::Gravity gravity, qint64 width, qint64 height) {
        return bevel::Frame { { caption(gravity, width, height, ink),
            band(bevel::Layer::Kind::Mat, px(4), px(6), px(10), px(2), white) } };
    };
    // A 40 x 30 picture at (2, 4) of a 48 x 44 canvas.
    QTest::newRow("south, centred under the picture, the odd pixel right")
        << framed(bevel::Gravity::South, 11, 4) << bevel::Box { 2, 34, 40, 10 } << bevel::Box { 16, 37, 11, 4 };
    QTest::newRow("southwest, at the picture's left edge")
        << framed(bevel::Gravity::SouthWest, 11, 4) << bevel::Box { 2, 34, 40, 10 } << bevel::Box { 2, 37, 11, 4 };
    QTest::newRow("southeast, at its right edge")
        << framed(bevel::Gravity::SouthEast, 11, 4) << bevel::Box { 2, 34, 40, 10 } << bevel::Box { 31, 37, 11, 4 };
    QTest::newRow("north, in the top band")
        << framed(bevel::Gravity::North, 10, 2) << bevel::Box { 2, 0, 40, 4 } << bevel::Box { 17, 1, 10, 2 };
    QTest::newRow("northeast") << framed(bevel::Gravity::NorthEast, 10, 2) << bevel::Box { 2, 0, 40, 4 }
                               << bevel::Box { 32, 1, 10, 2 };
    QTest::newRow("west, beside the picture's middle")
        << framed(bevel::Gravity::West, 2, 6) << bevel::Box { 0, 4, 2, 30 } << bevel::Box { 0, 16, 2, 6 };
    QTest::newRow("east") << framed(bevel::Gravity::East, 4, 6) << bevel::Box { 42, 4, 6, 30 }
                          << bevel::Box { 43, 16, 4, 6 };
    QTest::newRow("a pad that adds nothing below: no room")
        << bevel::Frame { { caption(bevel::Gravity::South, 3, 3, ink), pad(1, 1, white, bevel::Gravity::South) } }
        << bevel::Box { 0, 40, 40, 0 } << bevel::Box {};
    QTest::newRow("captions in a row share the band after them") << bevel::Frame {
        { caption(bevel::Gravity::North, 1, 1, ink), caption(bevel::Gravity::South, 8, 2, ink), mat(px(3), white) }
    } << bevel::Box { 3, 33, 40, 3 } << bevel::Box { 19, 33, 8, 2 };
}

// A caption's room is the band of the layer around it on its side, and its text sits there by its gravity.
void tst_Frame::captionsPlaced()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(bevel::Box, room);
    QFETCH(bevel::Box, text);
    const bevel::FrameGeometry geometry = frame.geometry(QSize(40, 30));
    const qsizetype last = frame.layers.size() - 2;
    QCOMPARE(geometry.layers.at(last).room, room);
    QCOMPARE(geometry.layers.at(last).text, text);
}

QTEST_APPLESS_MAIN(tst_Frame)
#include "tst_frame.moc"
