/*
 * Checks the bevel drawing in two ways: pixel by pixel against BevelReference, and against fixed
 * numbers on pictures of one colour. For the comparisons, noise pictures are copied, one copy goes
 * through the reference and the other through the engine, and firstDifference names the first
 * pixel that differs. The fixed numbers stand on their own, so a mistake shared by engine and
 * reference would still show there. Drawing happens in place, so a test that needs the picture
 * from before keeps its own copy. The tests share no state and need no order among themselves.
 */
#include "bevel/bevel_engine.h"
#include "bevel/frame.h"
#include "tests/support/bevel_reference.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

// QTest keeps the values of a data column as meta types, so the Profile column needs this. It has
// to stand outside the unnamed namespace and before the first use of the type in addColumn or
// QFETCH.
Q_DECLARE_METATYPE(bevel::Profile)

namespace {

QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // The seed comes from the size alone, so a picture of a given size is the same in every run
    // and a reported pixel can be looked up again.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        // Each pixel is written as one 32-bit QRgb, so the format must be one with four bytes to
        // the pixel. RGB32 gets its top byte set to 0xFF; for ARGB32 the random alpha stays, which
        // gives the "alpha kept" rows something to lose.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = random.generate() | (format == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    }
    return image;
}

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// qRgb sets alpha to 255, as pixel() reports it for an RGB32 picture, so the two can be compared
// directly.
QRgb grey(int level) { return qRgb(level, level, level); }

// The first pixel where two pictures of one size differ, none when they do not.
QString firstDifference(const QImage& actual, const QImage& expected)
{
    // Only the size of `expected` is walked, so `actual` must be at least as large. The empty
    // string returned at the end is what callers test for equality; colours are reported in
    // hexadecimal with the alpha first, as in ff999999.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return {};
}

}

// QTest runs the private slots as tests and calls the slot with the suffix _data first to fill the
// rows of its namesake, so the two names must stay paired.
class tst_BevelEngine : public QObject {
    Q_OBJECT

private slots:
    void getrgb_data();
    void getrgb();
    void matchesReference_data();
    void matchesReference();
    void everyLightLevelMatchesReference();
    void defaultBands();
    void examplePixels_data();
    void examplePixels();
    void meetingRowsBlendInLoopOrder();
    void hugeBevelEqualsFullBevel();
    void otherFormatsAreLeftAlone();
    void profilesAndAnglesMatchReference_data();
    void profilesAndAnglesMatchReference();
    void smoothFadesInward();
};

void tst_BevelEngine::getrgb_data()
{
    QTest::addColumn<qint32>("colour");
    QTest::addColumn<qint32>("red");
    QTest::addColumn<qint32>("green");
    QTest::addColumn<qint32>("blue");
    // Red is the lowest byte here and blue the third, the reverse of QRgb.
    QTest::newRow("channels in their bytes") << qint32(0x00332211) << 0x11 << 0x22 << 0x33;
    QTest::newRow("white") << qint32(0x00FFFFFF) << 255 << 255 << 255;
    // The expected values tell division from a shift: -1 / 256 is 0 when cut towards zero, so
    // green and blue are 0, while an arithmetic shift would leave 255 in both.
    QTest::newRow("invalid marker divides towards zero") << qint32(-1) << 255 << 0 << 0;
    // As a signed number this is -2147483633. Divided by 256 and cut towards zero it gives
    // -8388607, whose low byte is 1; divided by 65536 it gives -32767, again with low byte 1. A
    // shift would give 0 for both.
    QTest::newRow("system colour truncates upwards") << qint32(0x8000000F) << 15 << 1 << 1;
}

void tst_BevelEngine::getrgb()
{
    QFETCH(qint32, colour);
    QFETCH(qint32, red);
    QFETCH(qint32, green);
    QFETCH(qint32, blue);
    // The start values lie outside 0 to 255, so a channel that GETRGB failed to write cannot pass
    // by chance.
    qint32 r = -7, g = -7, b = -7;
    bevel::GETRGB(colour, r, g, b);
    QCOMPARE(r, red);
    QCOMPARE(g, green);
    QCOMPARE(b, blue);
}

void tst_BevelEngine::matchesReference_data()
{
    // The type of each value streamed into a row must be exactly that of its column, hence
    // qint16(1) and 50.0 rather than 1 and 50.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<qint32>("bevel");
    QTest::addColumn<qint16>("style");
    QTest::addColumn<double>("light");
    QTest::addColumn<int>("applications");

    const QImage picture = noise(300, 225);
    QTest::newRow("default settings") << picture << 10 << qint16(1) << 50.0 << 1;
    QTest::newRow("in bevel") << picture << 10 << qint16(0) << 50.0 << 1;
    QTest::newRow("grey check box state is in") << picture << 10 << qint16(2) << 50.0 << 1;
    QTest::newRow("size 0") << picture << 0 << qint16(1) << 50.0 << 1;
    QTest::newRow("negative size") << picture << -5 << qint16(1) << 50.0 << 1;
    QTest::newRow("light 0") << picture << 10 << qint16(1) << 0.0 << 1;
    QTest::newRow("light 255") << picture << 10 << qint16(1) << 255.0 << 1;
    // 127.5 / 255 is exactly one half, so many channels land midway between two whole numbers and
    // the rounding rule decides the result.
    QTest::newRow("light ties") << picture << 10 << qint16(0) << 127.5 << 1;
    QTest::newRow("light 300 clamps") << picture << 10 << qint16(1) << 300.0 << 1;
    QTest::newRow("negative light clamps") << picture << 10 << qint16(0) << -400.0 << 1;
    QTest::newRow("light beyond 16 bits") << picture << 3 << qint16(1) << 100000.0 << 1;
    QTest::newRow("light beyond 32 bits") << picture << 3 << qint16(1) << 1e12 << 1;
    QTest::newRow("twice without clearing") << picture << 10 << qint16(1) << 50.0 << 2;
    // From here on the pictures are small against the bevel, so opposite bands meet or the size
    // passes the picture's edge. These rows guard the loop limits and the order in which shared
    // pixels are blended.
    QTest::newRow("top and bottom meet") << noise(300, 20) << 10 << qint16(1) << 80.0 << 1;
    QTest::newRow("sides meet, odd width") << noise(21, 60) << 15 << qint16(1) << 80.0 << 1;
    QTest::newRow("sides meet, even width") << noise(20, 60) << 15 << qint16(0) << 80.0 << 1;
    QTest::newRow("all bands meet") << noise(17, 13) << 40 << qint16(1) << 90.0 << 1;
    QTest::newRow("width 1") << noise(1, 30) << 5 << qint16(1) << 90.0 << 1;
    QTest::newRow("width 2") << noise(2, 30) << 5 << qint16(1) << 90.0 << 1;
    QTest::newRow("height 1") << noise(30, 1) << 5 << qint16(1) << 90.0 << 1;
    QTest::newRow("bevel wider than the picture") << noise(9, 7) << 50 << qint16(1) << 60.0 << 1;
    QTest::newRow("huge bevel") << noise(40, 30) << 2000000000 << qint16(1) << 60.0 << 1;
    QTest::newRow("alpha kept") << noise(40, 30, QImage::Format_ARGB32) << 8 << qint16(1) << 60.0 << 1;
}

void tst_BevelEngine::matchesReference()
{
    QFETCH(QImage, image);
    QFETCH(qint32, bevel);
    QFETCH(qint16, style);
    QFETCH(double, light);
    QFETCH(int, applications);

    QImage expected = image.copy();
    QImage actual = image.copy();
    // Each pass starts from the result of the one before, so the blend adds up: at light 50 a
    // left-band pixel of 128 becomes 153 and then 173.
    for (int i = 0; i < applications; ++i) {
        BevelReference(expected).Image3D(bevel, style, light);
        bevel::Image3D(actual, bevel, style, light);
    }
    const QString difference = firstDifference(actual, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_BevelEngine::everyLightLevelMatchesReference()
{
    // Every channel value in the bands, at every light level in half steps, both ways: the fast paths are chosen
    // per light level and must never differ from the reference.
    const QImage picture = noise(37, 40);
    // A step of 0.5 is exact in binary, so the loop really reaches 127.5 and 300 without drift.
    // The range runs past 0 and 255 on both sides to take in the clamped results. A size of 25 is
    // more than half of 37 and of 40, so the bands cover the whole picture.
    for (double light = -20; light <= 300; light += 0.5) {
        for (qint16 style : { 0, 1 }) {
            QImage expected = picture.copy(), actual = picture.copy();
            BevelReference(expected).Image3D(25, style, light);
            bevel::Image3D(actual, 25, style, light);
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("light %1, style %2 differs").arg(light).arg(style)));
        }
    }
}

void tst_BevelEngine::defaultBands()
{
    QImage image = filled(300, 225, grey(128));
    bevel::Image3D(image, 10, 1, 50);

    int blended = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 300; ++x)
            blended += image.pixel(x, y) != grey(128);
    // A size of 10 makes bands 11 pixels deep, 0 to 10. That leaves 278 x 203 pixels untouched in
    // the middle: 67500 - 56434 = 11066.
    QCOMPARE(blended, 11066);

    // The sides blend by 50 / 255, about 0.196: 128 + 127 x 0.196 is 153 on the left and 128 - 128
    // x 0.196 is 103 on the right. Top and bottom blend by 0.09 more, which gives 164 and 91.
    QCOMPARE(image.pixel(10, 112), grey(153));
    QCOMPARE(image.pixel(11, 112), grey(128));
    QCOMPARE(image.pixel(289, 112), grey(103));
    QCOMPARE(image.pixel(150, 10), grey(164));
    QCOMPARE(image.pixel(150, 214), grey(91));
    QCOMPARE(image.pixel(150, 213), grey(128));
}

void tst_BevelEngine::examplePixels_data()
{
    QTest::addColumn<QRgb>("fill");
    QTest::addColumn<qint16>("style");
    QTest::addColumn<double>("light");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QRgb>("expected");

    QTest::newRow("in bevel swaps targets") << grey(128) << qint16(0) << 50.0 << QPoint(0, 100) << grey(103);
    QTest::newRow("light 0 keeps sides") << grey(100) << qint16(1) << 0.0 << QPoint(0, 100) << grey(100);
    // The extra 0.09 of the top and bottom bands remains at light 0: 100 + 155 x 0.09 rounds to
    // 114, and 100 - 100 x 0.09 is 91 in the next row.
    QTest::newRow("light 0 still moves top") << grey(100) << qint16(1) << 0.0 << QPoint(100, 0) << grey(114);
    QTest::newRow("light 0 still moves bottom") << grey(100) << qint16(1) << 0.0 << QPoint(100, 224) << grey(91);
    QTest::newRow("light 255 whitens left") << grey(77) << qint16(1) << 255.0 << QPoint(3, 100) << grey(255);
    QTest::newRow("light 255 blackens right") << grey(77) << qint16(1) << 255.0 << QPoint(296, 100) << grey(0);
    // Half of 5, 3 and 1 is 2.5, 1.5 and 0.5; ties go to the even number, so the result is 2, 2
    // and 0.
    QTest::newRow("tie 5 to 2") << qRgb(5, 3, 1) << qint16(0) << 127.5 << QPoint(0, 100) << qRgb(2, 2, 0);
    // This row and the four after it fix how the bands share the corners: all four corner pixels
    // belong to the sides, and the top band starts one column further in.
    QTest::newRow("corner (0,0) is left band") << grey(128) << qint16(1) << 50.0 << QPoint(0, 0) << grey(153);
    QTest::newRow("(1,0) is top band") << grey(128) << qint16(1) << 50.0 << QPoint(1, 0) << grey(164);
    QTest::newRow("top right is right band") << grey(128) << qint16(1) << 50.0 << QPoint(299, 0) << grey(103);
    QTest::newRow("bottom right is right band") << grey(128) << qint16(1) << 50.0 << QPoint(299, 224) << grey(103);
    QTest::newRow("bottom left is left band") << grey(128) << qint16(1) << 50.0 << QPoint(0, 224) << grey(153);
    // 300 / 255 is about 1.18, so the blend overshoots to about 277 on the left and -23 on the
    // right before it is clamped.
    QTest::newRow("light 300 clamps to white") << grey(128) << qint16(1) << 300.0 << QPoint(0, 100) << grey(255);
    QTest::newRow("light 300 clamps to black") << grey(128) << qint16(1) << 300.0 << QPoint(299, 100) << grey(0);
    // Here the blend comes to about 49900, more than a signed 16-bit number holds, and the pixel
    // is expected to keep its colour instead of being clamped to white.
    QTest::newRow("16-bit overflow keeps pixel") << grey(128) << qint16(1) << 1e5 << QPoint(0, 100) << grey(128);
}

void tst_BevelEngine::examplePixels()
{
    QFETCH(QRgb, fill);
    QFETCH(qint16, style);
    QFETCH(double, light);
    QFETCH(QPoint, position);
    QFETCH(QRgb, expected);

    QImage image = filled(300, 225, fill);
    bevel::Image3D(image, 10, style, light);
    QCOMPARE(image.pixel(position), expected);
}

void tst_BevelEngine::meetingRowsBlendInLoopOrder()
{
    QImage image = filled(300, 20, grey(128));
    bevel::Image3D(image, 10, 1, 50);
    // Row 9 is blended towards white (top band) and then towards black (bottom band); row 10 the other way round.
    const double v = 50.0 / 255 + 0.09;
    const auto step = [v](double c, double t) { return std::nearbyint((c - c * v) + t * v); };
    // The bands are 11 rows deep and the picture has 20, so rows 9 and 10 lie in both. Each blend
    // is rounded before the next: row 9 goes 128, 164, 117 and row 10 goes 128, 91, 138.
    QCOMPARE(image.pixel(100, 9), grey(int(step(step(128, 255), 0))));
    QCOMPARE(image.pixel(100, 10), grey(int(step(step(128, 0), 255))));
    QVERIFY(image.pixel(100, 9) != image.pixel(100, 10));
    // The side bands end after X = 9: columns 0..9 and 290..299 reach the middle rows.
    QCOMPARE(image.pixel(9, 9), grey(153));
    QCOMPARE(image.pixel(290, 10), grey(103));
}

void tst_BevelEngine::hugeBevelEqualsFullBevel()
{
    QImage huge = noise(300, 225);
    QImage full = huge.copy();
    bevel::Image3D(huge, 2000000000, 1, 50);
    // 148 is the last step that still reaches a pixel at this width: the top band's row there
    // spans columns 149 to 150, and one step later it would be empty. Any larger size must
    // therefore draw the same.
    bevel::Image3D(full, 148, 1, 50);
    QCOMPARE(huge, full);
}

void tst_BevelEngine::otherFormatsAreLeftAlone()
{
    // RGB888 has three bytes to the pixel, so code that writes whole QRgb values would spoil it;
    // the engine is expected to return with the picture unchanged.
    QImage image = noise(30, 20).convertToFormat(QImage::Format_RGB888);
    const QImage before = image.copy();
    bevel::Image3D(image, 5, 1, 50);
    QCOMPARE(image, before);
}

void tst_BevelEngine::profilesAndAnglesMatchReference_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<qint32>("bevel");
    QTest::addColumn<qint16>("style");
    QTest::addColumn<double>("light");
    QTest::addColumn<bevel::Profile>("profile");
    // Angles are in degrees, counter-clockwise from the right: 0 is light from the right, 90 from
    // the top, 135 from the top left and 315 from the bottom right. 360 checks that a full turn is
    // accepted as well.
    QTest::addColumn<double>("angle");

    const QImage picture = noise(120, 90);
    const bevel::Profile flat = bevel::Profile::Flat, linear = bevel::Profile::Linear, smooth = bevel::Profile::Smooth;
    QTest::newRow("linear, from the top left") << picture << 10 << qint16(1) << 50.0 << linear << 135.0;
    QTest::newRow("smooth, from the top left") << picture << 10 << qint16(1) << 50.0 << smooth << 135.0;
    QTest::newRow("smooth, sunken") << picture << 12 << qint16(0) << 90.0 << smooth << 135.0;
    QTest::newRow("flat, from the top: the sides unlit") << picture << 8 << qint16(1) << 60.0 << flat << 90.0;
    QTest::newRow("flat, from the right") << picture << 8 << qint16(1) << 60.0 << flat << 0.0;
    QTest::newRow("flat, from the bottom right") << picture << 8 << qint16(0) << 60.0 << flat << 315.0;
    QTest::newRow("flat, just past the top left") << picture << 8 << qint16(1) << 200.0 << flat << 138.0;
    QTest::newRow("smooth, from between") << picture << 15 << qint16(1) << 120.0 << smooth << 120.0;
    QTest::newRow("linear, all the way round") << picture << 6 << qint16(1) << 255.0 << linear << 360.0;
    QTest::newRow("size 0") << picture << 0 << qint16(1) << 50.0 << smooth << 200.0;
    QTest::newRow("negative size") << picture << -2 << qint16(1) << 50.0 << smooth << 200.0;
    QTest::newRow("sides meet, odd width") << noise(21, 60) << 15 << qint16(1) << 80.0 << linear << 30.0;
    QTest::newRow("sides meet, even width") << noise(20, 60) << 15 << qint16(0) << 80.0 << smooth << 250.0;
    QTest::newRow("all bands meet") << noise(17, 13) << 40 << qint16(1) << 90.0 << smooth << 135.0;
    QTest::newRow("width 1") << noise(1, 30) << 5 << qint16(1) << 90.0 << linear << 100.0;
    QTest::newRow("width 2") << noise(2, 30) << 5 << qint16(1) << 90.0 << smooth << 100.0;
    QTest::newRow("height 1") << noise(30, 1) << 5 << qint16(1) << 90.0 << smooth << 100.0;
    QTest::newRow("huge bevel") << noise(40, 30) << 2000000000 << qint16(1) << 60.0 << smooth << 135.0;
    QTest::newRow("light beyond 16 bits") << picture << 3 << qint16(1) << 100000.0 << linear << 135.0;
    QTest::newRow("light beyond 32 bits") << picture << 3 << qint16(1) << 1e12 << linear << 10.0;
    QTest::newRow("alpha kept") << noise(40, 30, QImage::Format_ARGB32) << 8 << qint16(1) << 60.0 << smooth << 135.0;
}

// A profile or an angle draws pixel by pixel what the plain loops draw, band by band in their order.
void tst_BevelEngine::profilesAndAnglesMatchReference()
{
    QFETCH(QImage, image);
    QFETCH(qint32, bevel);
    QFETCH(qint16, style);
    QFETCH(double, light);
    QFETCH(bevel::Profile, profile);
    QFETCH(double, angle);

    QImage expected = image.copy(), actual = image.copy();
    BevelReference(expected).Image3D(bevel, style, light, profile, angle);
    // The local `bevel` hides the namespace only where it stands alone; before `::` the compiler
    // looks up namespaces and types, so both uses work. The values are matched to members by
    // position, so their order matters.
    bevel::Bevel settings { bevel, std::nullopt, bevel::styleFromStored(style), light, profile, angle };
    const bevel::Frame frame = bevel::Frame::bevelled(settings);
    bevel::drawFrame(actual, frame, frame.geometry(actual.size()));
    const QString difference = firstDifference(actual, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A smooth bevel blends the edge as the flat one does, less at each step inward, and nothing past its band.
void tst_BevelEngine::smoothFadesInward()
{
    // The copy is made before the flat bevel is drawn, so both start from plain grey.
    QImage flat = filled(300, 225, grey(128)), smooth = flat.copy();
    bevel::Image3D(flat, 10, 1, 50);
    const bevel::Frame frame
        = bevel::Frame::bevelled({ 10, std::nullopt, bevel::Style::Out, 50, bevel::Profile::Smooth, 135 });
    bevel::drawFrame(smooth, frame, frame.geometry(smooth.size()));
    QCOMPARE(smooth.pixel(0, 112), flat.pixel(0, 112));
    QCOMPARE(smooth.pixel(150, 224), flat.pixel(150, 224));
    // The left band lightens, so a weaker blend means a lower value. Equal neighbours are allowed
    // because rounding can give two steps the same level.
    for (int x = 1; x <= 10; ++x)
        QVERIFY2(qRed(smooth.pixel(x, 112)) <= qRed(smooth.pixel(x - 1, 112)), qPrintable(QString::number(x)));
    // Strictly between the untouched 128 and the flat 153 halfway in: this rules out a profile
    // that does not fade and one that stops at the edge.
    QVERIFY(qRed(smooth.pixel(5, 112)) < qRed(flat.pixel(5, 112)));
    QVERIFY(qRed(smooth.pixel(5, 112)) > 128);
    QCOMPARE(smooth.pixel(11, 112), grey(128));
}

// No application object is created, which is enough for QImage but not for widgets or QPixmap. The
// moc file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(tst_BevelEngine)
#include "tst_bevel_engine.moc"
