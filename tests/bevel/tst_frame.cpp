#include "bevel/bevel_engine.h"
#include "bevel/frame.h"
#include "core/errors.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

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

QTEST_APPLESS_MAIN(tst_Frame)
#include "tst_frame.moc"
