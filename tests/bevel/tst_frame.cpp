/*
 * Tests frames from their geometry to their pixels. A frame is a list of layers from the picture
 * outwards; geometry() places them in whole pixels for a given picture size, and drawFrame() or
 * FrameRows then draws by that geometry, so the two must come from the same frame and size. Some
 * tests compare boxes with numbers worked out by hand, others compare pixels or shadow shares with
 * a plain reference, and the rest cover refused sizes, fills made on another thread and frames
 * scaled down for a smaller picture.
 */
#include "bevel/bevel_engine.h"
#include "bevel/fills.h"
#include "bevel/frame.h"
#include "bevel/frame_rows.h"
#include "bevel/recipe.h"
#include "bevel/shadow.h"
#include "core/errors.h"
#include "tests/support/frame_layers.h"
#include "tests/support/frame_reference.h"

#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <future>

// Qt Test stores table columns by metatype, so these let addColumn and QFETCH carry frames and
// boxes. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(bevel::Frame)
Q_DECLARE_METATYPE(bevel::Box)

namespace {

// Puts the four sides into a list in the order left, top, right, bottom, the order in which the
// touched column of the table is written, so that one QCOMPARE checks them together.
QList<qint64> list(const bevel::Sides& sides) { return { sides.left, sides.top, sides.right, sides.bottom }; }

// A picture of channels 1 to 254, which any blend towards white or black changes.
QImage noise(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run of a build, so a failure can be repeated.
    // The channels of a pixel may be drawn in another order by another compiler, as C++ leaves the
    // order of arguments open; the tests rely just on the range.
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
    // A negative percent leaves sizePercent unset, so the size in pixels counts. Once set, the
    // share wins over size: a size of 10 with 5% of a shorter side of 50 gives a bevel of 2, not
    // 10.
    if (percent >= 0)
        bevel.sizePercent = percent;
    // The fill is used just for the outside bevel, which has a margin of its own to colour; over
    // the picture there is nothing to fill.
    return outside ? bevel::Frame::framedOutside(bevel, fill) : bevel::Frame::bevelled(bevel);
}

}

class tst_Frame : public QObject {
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    // Reuses the geometry table, so a row added there is also checked against real pixels. The
    // canvas, margin and bevel columns are simply not fetched by this test.
    void touchedIsWhatChanges_data() { geometry_data(); }
    void touchedIsWhatChanges();
    void shareBeyond32BitsNamesThePicture();
    void canvasBeyondMemoryIsRefused();
    void layersMatchTheReference_data();
    void layersMatchTheReference();
    void layersPlaced_data();
    void layersPlaced();
    void shadowTakesTheCornersInsideIt_data();
    void shadowTakesTheCornersInsideIt();
    void shadowSharesMatchTheReference_data();
    void shadowSharesMatchTheReference();
    void captionsPlaced_data();
    void captionsPlaced();
    void fillsWaitedForOnlyWhereShown();
    void scaledFramePlacesAsOnScaledPicture_data();
    void scaledFramePlacesAsOnScaledPicture();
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

    // A bevel of size n touches n + 1 rows or columns on a side where there is room, so the
    // default of 10 gives eleven and a size of 0 still gives one. A negative size touches nothing.
    const QList<qint64> none { 0, 0, 0, 0 }, eleven { 11, 11, 11, 11 };
    QTest::newRow("the default bevel") << QSize(300, 225) << 10 << -1.0 << false << QSize(300, 225) << qint64(0) << 10
                                       << eleven;
    QTest::newRow("size 0 is one pixel") << QSize(300, 225) << 0 << -1.0 << false << QSize(300, 225) << qint64(0) << 0
                                         << QList<qint64> { 1, 1, 1, 1 };
    QTest::newRow("a negative size, none")
        << QSize(300, 225) << -4 << -1.0 << false << QSize(300, 225) << qint64(0) << -4 << none;
    QTest::newRow("side bands end where top and bottom meet") << QSize(300, 20) << 10 << -1.0 << false << QSize(300, 20)
                                                              << qint64(0) << 10 << QList<qint64> { 10, 11, 10, 11 };
    // The picture's own size bounds the bands: the side bands stop at 113, half of the height 225
    // rounded up, and the top and bottom bands at 149, one less than half of the width 300. The
    // size itself comes back unchanged, so code that adds to it has to mind overflow.
    QTest::newRow("a huge size ends with the passes")
        << QSize(300, 225) << 2000000000 << -1.0 << false << QSize(300, 225) << qint64(0) << 2000000000
        << QList<qint64> { 113, 149, 113, 149 };
    // The same bounds on a narrow picture: half of the width less one is 0, so no top or bottom
    // band is left, and the side bands cannot be wider than the picture's 2 columns.
    QTest::newRow("two pixels wide, no top and bottom")
        << QSize(2, 50) << 5 << -1.0 << false << QSize(2, 50) << qint64(0) << 5 << QList<qint64> { 2, 0, 2, 0 };
    QTest::newRow("a share of the shorter side")
        << QSize(400, 200) << 10 << 5.0 << false << QSize(400, 200) << qint64(0) << 10 << eleven;
    // 5% of 50 is 2.5, which rounds to the even 2, and 2 + 1 makes 3 touched. In the next row 5%
    // of 70 is 3.5, which rounds to the even 4 and touches 5. Plain rounding up would pass the
    // second and fail the first.
    QTest::newRow("a share halfway rounds to even, down")
        << QSize(250, 50) << 10 << 5.0 << false << QSize(250, 50) << qint64(0) << 2 << QList<qint64> { 3, 3, 3, 3 };
    QTest::newRow("a share halfway rounds to even, up")
        << QSize(70, 90) << 10 << 5.0 << false << QSize(70, 90) << qint64(0) << 4 << QList<qint64> { 5, 5, 5, 5 };
    QTest::newRow("outside, the bevel covers the margin")
        << QSize(40, 30) << 4 << -1.0 << true << QSize(50, 40) << qint64(5) << 4 << QList<qint64> { 5, 5, 5, 5 };
    // The share is taken of the picture, not of the grown canvas: 10% of 60 is 6, the margin is 6
    // + 1 = 7, and the canvas is 100 + 14 by 60 + 14.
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
    // The margin is the same on the left and the top, and the picture keeps its size inside the
    // canvas, whatever the bevel does to its pixels.
    QCOMPARE(geometry.picture, (bevel::Box { margin, margin, picture.width(), picture.height() }));
    QCOMPARE(geometry.layers.size(), 1);
    // The placed bevel is in pixels, with a share already worked out. Sizes given in pixels come
    // through as they are, including negative and huge ones; their effect shows in touched().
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

    // The fill keeps clear of 0 and 255 in each channel, as the noise does, so a blend towards
    // black or white can show on the margin as well as on the picture.
    bevel::Frame frame = frameOf(size, percent, outside, qRgb(90, 120, 150));
    frame.layers.first().bevel.light = 100;
    const QImage original = noise(picture);
    // The two images share their pixels until the first write, when Qt gives framed its own copy,
    // so original still holds the values from before the bevel.
    QImage framed = original;
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    bevel::drawFrame(framed, frame, geometry);
    QCOMPARE(framed.size(), QSize(int(geometry.width), int(geometry.height)));

    const bevel::Sides touched = geometry.touched();
    // Counts from 0 with the far edges left out: with 11 touched on each side of a canvas 300
    // wide, columns 11 to 288 are inside and have to stay as they were.
    const auto inside = [&](int x, int y) {
        return x >= touched.left && x < geometry.width - touched.right && y >= touched.top
            && y < geometry.height - touched.bottom;
    };
    // What a canvas pixel held before the bevel was blended in: the picture's own pixel where the
    // picture lies, otherwise the fill. The alpha bits are set because pixel() gives an opaque
    // alpha for an image without alpha, and the comparison covers the whole value.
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
            // touched.left is a count, so the innermost changed column is one less. With a count
            // of 0 this looks for column -1, which the loop does not reach, and the flag stays
            // false, as the comparison after the loops expects. The right and bottom sides work
            // alike with the column or row at the canvas's end.
            left = left || (changed && x == touched.left - 1);
            top = top || (changed && y == touched.top - 1);
            right = right || (changed && x == geometry.width - touched.right);
            bottom = bottom || (changed && y == geometry.height - touched.bottom);
        }
    }
    // The bounds have to be tight as well as sufficient: a touched count one too large would pass
    // the check in the loop, but leave its innermost column unchanged and fail here.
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
        // The name passed to geometry() is what the message shows. The size is refused while the
        // layers are being placed, so no drawing is needed to meet the error, and reaching QFAIL
        // means that geometry() returned.
        frame.geometry(QSize(40, 30), QStringLiteral("a.jpg"));
        QFAIL("no error");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot bevel a.jpg: a size of 1e+300% is beyond 32 bits."));
    }
    // The flag beside each number tells a share from pixels, so just the vertical offset is out of
    // range here. Offsets may be negative, and this value checks the lower end of the range where
    // the bevel above checked the upper.
    const bevel::Frame shadowed { { frameLayers::shadow({ 1, false }, { -1e300, true }, { 2, false }),
        frameLayers::mat({ 3, false }, qRgb(255, 255, 255)) } };
    try {
        shadowed.geometry(QSize(40, 30), QStringLiteral("b.jpg"));
        QFAIL("no error");
    } catch (const CommandError& error) {
        QCOMPARE(
            error.message(), QStringLiteral("Cannot bevel b.jpg: a shadow's offset of -1e+300% is beyond 32 bits."));
    }
}

namespace {

using namespace frameLayers;

// Recipes people ask for, and the edges of each layer.
QList<std::pair<const char*, bevel::Frame>> recipes()
{
    // Layers are listed from the picture outwards, and the order matters: a shadow or a caption
    // falls on the layers listed after it, while round corners cut what is listed before them. The
    // names become part of the row names, so they should stay distinct.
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
        { "a mat of the picture's mean", frame({ filled(mat(px(3), white), bevel::Fill::Kind::Average) }) },
        { "a mat of each edge's mean, four widths",
            frame({ filled(
                band(bevel::Layer::Kind::Mat, px(1), px(2), px(3), px(4), white), bevel::Fill::Kind::AverageEdge) }) },
        { "padded 4:5, blurred", frame({ filled(pad(4, 5, white), bevel::Fill::Kind::Blur, px(6)) }) },
        { "padded 16:9 to the west, blurred by a share",
            frame({ filled(pad(16, 9, white, bevel::Gravity::West), bevel::Fill::Kind::Blur, percent(10)) }) },
        { "padded 1:2 to the north, not blurred",
            frame({ filled(pad(1, 2, white, bevel::Gravity::North), bevel::Fill::Kind::Blur, px(0)) }) },
        { "a blur wider than the canvas", frame({ filled(mat(px(9), white), bevel::Fill::Kind::Blur, px(500)) }) },
        { "a blur in cells wider than 256 pixels",
            frame({ filled(mat(px(9), white), bevel::Fill::Kind::Blur, px(3000)) }) },
        { "padded square to the south-east, its edge stretched",
            frame({ filled(pad(1, 1, white, bevel::Gravity::SouthEast), bevel::Fill::Kind::Edge) }) },
        { "an edge stretched from a bevelled mat",
            frame({ bevelLayer(2), mat(px(2), black), filled(mat(px(5), white), bevel::Fill::Kind::Edge) }) },
        { "an edge stretched from a mean",
            frame({ filled(mat(px(2), white), bevel::Fill::Kind::AverageEdge),
                filled(pad(2, 1, white), bevel::Fill::Kind::Edge) }) },
        { "round corners on a blur",
            frame({ round(px(6)), filled(pad(1, 1, white), bevel::Fill::Kind::Blur, px(3)) }) },
        { "round corners on an edge", frame({ round(px(6)), filled(mat(px(4), white), bevel::Fill::Kind::Edge) }) },
        { "round corners on a mean", frame({ round(px(6)), filled(mat(px(4), white), bevel::Fill::Kind::Average) }) },
        { "a smooth bevel lit from the right", frame({ litBevel(4, bevel::Profile::Smooth, 0) }) },
        { "a linear sunken bevel from below, on a mat",
            frame({ mat(px(3), cream), litBevel(5, bevel::Profile::Linear, 250, bevel::Style::In) }) },
        { "a smooth outside bevel", frame({ [] {
             // Built in a lambda called on the spot, because the helper makes a lit bevel over the
             // picture, and the outside flag and the margin's colour have to be set afterwards.
             bevel::Layer layer = litBevel(3, bevel::Profile::Smooth, 120);
             layer.outside = true;
             layer.colour = qRgb(90, 120, 150);
             return layer;
         }() }) },
        { "a shadow on a mat", frame({ shadow(px(2), px(3), px(4)), mat(px(8), white) }) },
        { "a shadow of round corners", frame({ round(px(6)), shadow(px(2), px(2), px(3), 80), mat(px(6), cream) }) },
        { "round corners larger than the shadow",
            frame({ round(px(20)), shadow(px(1), px(1), px(1), 100, qRgb(20, 0, 40)), mat(px(5), white) }) },
        { "offsets larger than the mat", frame({ shadow(px(-12), px(15), px(2), 70), mat(px(4), white) }) },
        { "a hard shadow", frame({ round(px(3)), shadow(px(3), px(3), px(0), 100), mat(px(5), white) }) },
        { "a shadow far softer than the picture",
            frame({ round(percent(30)), shadow(px(0), px(4), px(40)), mat(px(10), cream) }) },
        { "a see-through shadow on a see-through mat",
            frame({ shadow(px(1), px(2), px(3), 90, qRgba(0, 0, 80, 128)), mat(px(5), qRgba(255, 255, 0, 100)) }) },
        { "a shadow on padding", frame({ shadow(percent(5), percent(5), percent(10), 50), pad(1, 1, white) }) },
        { "a shadow on an outside bevel's margin",
            frame({ round(px(4)), shadow(px(2), px(2), px(2)), outsideBevel(4, qRgb(90, 120, 150)) }) },
        { "a shadow on a line, then a mat",
            frame({ shadow(px(2), px(2), px(2)), line(px(3), qRgb(200, 200, 200)), mat(px(4), white) }) },
        { "a shadow with nothing to fall on", frame({ shadow(px(2), px(2), px(2)), round(px(3)) }) },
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
                       // The drawn text is held by a shared pointer, so the change is made to a
                       // copy and the pointer is then swapped. The drawn size stays the 4 by 3
                       // that the helper was asked for, while the laid size becomes 11 by 7;
                       // neither side is a whole multiple, so the scaling has to mix neighbouring
                       // pixels.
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
        { "a logo beside a caption, both under the picture",
            frame({ caption(bevel::Gravity::SouthWest, 6, 3, qRgb(0x33, 0x33, 0x33)),
                logo(bevel::Gravity::SouthEast, 5, 4),
                band(bevel::Layer::Kind::Mat, px(2), px(2), px(8), px(2), white) }) },
        { "logos on every side, one drawn small and laid scaled up",
            frame({ logo(bevel::Gravity::North, 4, 2), logo(bevel::Gravity::West, 3, 5, 2, 2),
                logo(bevel::Gravity::NorthWest, 9, 7, 3, 2), round(px(3)), mat(px(6), qRgba(0, 0, 255, 128)) }) },
        { "a logo larger than its room, held to it",
            frame(
                { logo(bevel::Gravity::SouthEast, 200, 40), pad(1, 1, cream), outsideBevel(2, qRgb(192, 192, 192)) }) },
        { "every layer",
            frame({ bevelLayer(2), round(px(4)), mat(px(3), white), line(px(1), black), pad(3, 2, cream),
                outsideBevel(1, qRgb(192, 192, 192)) }) },
    };
}

QImage noisy(const QSize& size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The seed depends on the size alone, so rows of one size get the same picture under each
    // recipe and with alpha kept or not.
    QRandomGenerator random(size.width() * 31 + size.height());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | (alpha ? 0u : 0xFF000000u));
    return image;
}

}

void tst_Frame::layersMatchTheReference_data()
{
    // Each recipe is crossed with four sizes and both ways of treating alpha, so one new recipe
    // adds eight rows. The 1 by 1 picture is the smallest case, where mats and radii outgrow the
    // picture, and the 33 by 71 one is upright, odd on both sides and the one size with
    // see-through pixels.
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

// Drawn a row at a time, every recipe gives the plain layer-by-layer picture, pixel for pixel; one with a shadow,
// whose reference sums finer slices, within one level of the shadow's alpha: one level of each channel where the pixel
// is opaque, and where it is see-through the more levels that one of alpha weighs in its blend.
void tst_Frame::layersMatchTheReference()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QFETCH(bool, keepsAlpha);
    // The untouched picture is kept beside the copy drawn in place, as the reference has to start
    // from the same pixels.
    const QImage picture = noisy(size, alpha);
    QImage drawn = picture;
    bevel::drawFrame(drawn, frame, frame.geometry(size), keepsAlpha);
    const QImage expected = frameReference::drawn(picture, frame, keepsAlpha);
    // Sizes come first, because the loops below run over the expected image and read the drawn one
    // at the same places.
    QCOMPARE(drawn.size(), expected.size());
    // The format of the result, not the flag passed in, decides whether alpha is compared: a frame
    // can come out opaque although alpha was to be kept.
    const bool opaque = drawn.format() == QImage::Format_RGB32;
    const bool shadowed = std::any_of(frame.layers.cbegin(), frame.layers.cend(),
        [](const bevel::Layer& layer) { return layer.kind == bevel::Layer::Kind::Shadow; });
    const auto near = [&](QRgb got, QRgb want) {
        const int off = std::max({ std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
            std::abs(qBlue(got) - qBlue(want)), opaque ? 0 : std::abs(qAlpha(got) - qAlpha(want)) });
        // Without a shadow no difference is allowed. With one, an opaque pixel may be off by 1 and
        // a see-through pixel by 1 + 255 / alpha in whole numbers: alpha 128 gives 2 and alpha 10
        // gives 26. The opaque case is apart since the formula would give it 2, and the lower
        // bound of 1 on alpha avoids a division by zero.
        const int alpha = std::max(qAlpha(want), 1), tolerance = !shadowed ? 0 : alpha == 255 ? 1 : 1 + 255 / alpha;
        // Where the result is opaque the difference in alpha was left out of off, so the reference
        // is held to a full alpha here instead.
        return off <= tolerance && (!opaque || qAlpha(want) == 255);
    };
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb got = drawn.pixel(x, y), want = expected.pixel(x, y);
            if (!near(got, want))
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
    // The four widths run top, right, bottom, left: the canvas is 10 + 2 + 4 wide and 10 + 1 + 3
    // high, and the picture starts at 4 from the left and 1 from the top.
    QTest::newRow("a mat of four widths")
        << bevel::Frame { { band(bevel::Layer::Kind::Mat, px(1), px(2), px(3), px(4), white) } } << QSize(10, 10)
        << QSize(16, 14) << bevel::Box { 4, 1, 10, 10 };
    QTest::newRow("a share of the shorter side") << bevel::Frame { { mat(percent(10), white) } } << QSize(300, 200)
                                                 << QSize(340, 240) << bevel::Box { 20, 20, 300, 200 };
    // The height grows from 3 to 6, and of the 3 added rows 1 goes above and 2 below. The smaller
    // half comes first, so the picture starts at row 1.
    QTest::newRow("square, centred, the odd pixel right")
        << bevel::Frame { { pad(1, 1, white) } } << QSize(6, 3) << QSize(6, 6) << bevel::Box { 0, 1, 6, 3 };
    // The width already fills the shape, so just the height grows: 6000 x 5 / 4 = 7500, and half
    // of the 3500 added is above the picture.
    QTest::newRow("4:5 of a landscape") << bevel::Frame { { pad(4, 5, white) } } << QSize(6000, 4000)
                                        << QSize(6000, 7500) << bevel::Box { 0, 1750, 6000, 4000 };
    QTest::newRow("aspect already met") << bevel::Frame { { pad(3, 2, white) } } << QSize(300, 200) << QSize(300, 200)
                                        << bevel::Box { 0, 0, 300, 200 };
    // The 15 by 10 print is turned because the picture is upright. At 100 dots, 10 / 2.54 inches
    // make 393.7, rounded to 394, and 15 / 2.54 make 590.6, rounded to 591. South-west puts the
    // picture at the left edge with the 591 - 500 = 91 spare rows above it.
    QTest::newRow("a print, turned to lie as the picture")
        << bevel::Frame { { pad(15 / 2.54, 10 / 2.54, white, bevel::Gravity::SouthWest, 100) } } << QSize(300, 500)
        << QSize(394, 591) << bevel::Box { 0, 91, 300, 500 };
    // The mat adds 2 and the outside bevel 3 + 1, so the picture starts at 6 and the canvas is 5 +
    // 12 on each side.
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

void tst_Frame::shadowTakesTheCornersInsideIt_data()
{
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<qint64>("radius");
    const QRgb white = qRgb(255, 255, 255);
    // The softness is a share, 10% of the shorter side: 3 for the 30 rows of the picture and also
    // with a mat of 1 around it, where 3.2 rounds to 3. The check can therefore expect the same
    // numbers in each row.
    const bevel::Layer cast = shadow(px(2), px(-3), percent(10)), around = mat(px(6), white);
    QTest::newRow("a sharp box") << bevel::Frame { { cast, around } } << qint64(0);
    QTest::newRow("round corners just inside") << bevel::Frame { { round(px(5)), cast, around } } << qint64(5);
    QTest::newRow("through a bevel over them")
        << bevel::Frame { { round(px(5)), bevelLayer(2), cast, around } } << qint64(5);
    // 15 is half of the picture's shorter side of 30. The shadow has to use the radius as it was
    // limited for the corners, or it would not follow the shape that casts it.
    QTest::newRow("a radius wider than half the side, as round takes it")
        << bevel::Frame { { round(px(500)), cast, around } } << qint64(15);
    QTest::newRow("not through a mat, which is square")
        << bevel::Frame { { round(px(5)), mat(px(1), white), cast, around } } << qint64(0);
    QTest::newRow("not through a mat of no width, which fills the corners")
        << bevel::Frame { { round(px(5)), mat(px(0), white), cast, around } } << qint64(0);
    QTest::newRow("round corners of no radius") << bevel::Frame { { round(px(0)), cast, around } } << qint64(0);
}

// A shadow's shape is what is inside it: round corners only where nothing has grown the box since, and the canvas is
// what the layers around it make, the shadow adding nothing.
void tst_Frame::shadowTakesTheCornersInsideIt()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(qint64, radius);
    const bevel::FrameGeometry geometry = frame.geometry(QSize(40, 30));
    // In each row of the table the shadow is the last layer but one, with the mat it falls on
    // after it. A new row has to keep that order.
    const bevel::PlacedLayer& placed = geometry.layers.at(frame.layers.size() - 2);
    QCOMPARE(placed.shadowRadius, radius);
    QCOMPARE(placed.outer, placed.inner);
    QCOMPARE((QList<qint64> { placed.shadowX, placed.shadowY, placed.softness }), (QList<qint64> { 2, -3, 3 }));
    // The mat is 6 wide on both sides, which makes 12. The shadow's offsets and softness do not
    // enlarge the canvas.
    QCOMPARE(geometry.layers.last().outer.width, placed.outer.width + 12);
}

void tst_Frame::shadowSharesMatchTheReference_data()
{
    QTest::addColumn<bevel::Box>("box");
    QTest::addColumn<qint64>("radius");
    QTest::addColumn<double>("sigma");
    QTest::newRow("a sharp box, soft") << bevel::Box { 10, 12, 40, 30 } << qint64(0) << 6.0;
    QTest::newRow("a sharp box, hard") << bevel::Box { 10, 12, 40, 30 } << qint64(0) << 0.5;
    QTest::newRow("round corners, hard") << bevel::Box { 10, 12, 40, 30 } << qint64(12) << 0.5;
    QTest::newRow("round corners, soft") << bevel::Box { 10, 12, 40, 30 } << qint64(8) << 3.0;
    QTest::newRow("radius far beyond the softness") << bevel::Box { 5, 5, 60, 60 } << qint64(30) << 0.8;
    QTest::newRow("softness far beyond the box") << bevel::Box { 30, 30, 6, 4 } << qint64(2) << 15.0;
    QTest::newRow("a pixel") << bevel::Box { 20, 20, 1, 1 } << qint64(0) << 1.0;
    QTest::newRow("soft enough to be summed between columns") << bevel::Box { 10, 10, 120, 80 } << qint64(30) << 50.0;
}

// The shadow's share of every pixel, the closed form and the slices along the arcs, is within a quarter of a level of
// the plain sum of fine slices.
void tst_Frame::shadowSharesMatchTheReference()
{
    QFETCH(bevel::Box, box);
    QFETCH(qint64, radius);
    QFETCH(double, sigma);
    // Looks 20 pixels beyond the box on each side, since a share reaches outside the shape. The
    // range may start below 0: a box at 10 with a width of 40 gives the columns -10 to 69, which
    // are 80 shares.
    const qint64 from = box.left - 20, to = box.right() + 20;
    // The shape is prepared for the columns from `from` up to, but not including, `to`; row() then
    // gives one share for each, the first belonging to column `from` and not to column 0.
    const bevel::ShadowShape shape(box, radius, sigma, from, to);
    const frameReference::Cast cast { double(box.left), double(box.top), double(box.right()), double(box.bottom()),
        double(radius), sigma, 255, 0 };
    std::vector<float> shares;
    double worst = 0;
    for (qint64 y = box.top - 20; y < box.bottom() + 20; ++y) {
        shape.row(y, shares);
        QCOMPARE(qint64(shares.size()), to - from);
        for (qint64 x = from; x < to; ++x)
            worst = std::max(worst, std::abs(shares[size_t(x - from)] - cast.share(x + 0.5, y + 0.5)));
    }
    // Shares run from 0 to 1, so a level of an 8-bit channel is 1 / 255. The message gives the
    // worst difference in levels.
    QVERIFY2(worst < 0.25 / 255, qPrintable(QString::number(worst * 255)));
}

void tst_Frame::captionsPlaced_data()
{
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<bevel::Box>("room");
    QTest::addColumn<bevel::Box>("text");
    const QRgb white = qRgb(255, 255, 255), ink = qRgb(0, 0, 0);
    // One caption on a mat with a different width on each side, so that a mix-up of two sides
    // gives a wrong box. The widths run top 4, right 6, bottom 10, left 2.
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
    // Beside the picture the room is as high as the picture: 30 rows less a text of 6 leave 12
    // above it, and 4 + 12 = 16.
    QTest::newRow("west, beside the picture's middle")
        << framed(bevel::Gravity::West, 2, 6) << bevel::Box { 0, 4, 2, 30 } << bevel::Box { 0, 16, 2, 6 };
    QTest::newRow("east") << framed(bevel::Gravity::East, 4, 6) << bevel::Box { 42, 4, 6, 30 }
                          << bevel::Box { 43, 16, 4, 6 };
    // Padding 40 by 30 to a square adds 10 rows, and this gravity puts them above the picture. The
    // room below has no height, and the text's box comes out empty instead of hanging over the
    // edge.
    QTest::newRow("a pad that adds nothing below: no room")
        << bevel::Frame { { caption(bevel::Gravity::South, 3, 3, ink), pad(1, 1, white, bevel::Gravity::South) } }
        << bevel::Box { 0, 40, 40, 0 } << bevel::Box {};
    // The caption just before does not use up the band: the second one finds the mat beyond it.
    // The text starts at 3 + (40 - 8) / 2 = 19, and its one spare row falls below it.
    QTest::newRow("captions in a row share the band after them") << bevel::Frame {
        { caption(bevel::Gravity::North, 1, 1, ink), caption(bevel::Gravity::South, 8, 2, ink), mat(px(3), white) }
    } << bevel::Box { 3, 33, 40, 3 } << bevel::Box { 19, 33, 8, 2 };
    QTest::newRow("a logo after a caption shares its band, placed as a text") << bevel::Frame {
        { caption(bevel::Gravity::South, 1, 1, ink), logo(bevel::Gravity::SouthEast, 6, 2), mat(px(3), white) }
    } << bevel::Box { 3, 33, 40, 3 } << bevel::Box { 37, 33, 6, 2 };
}

// A caption's room is the band of the layer around it on its side, and its text sits there by its gravity.
void tst_Frame::captionsPlaced()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(bevel::Box, room);
    QFETCH(bevel::Box, text);
    const bevel::FrameGeometry geometry = frame.geometry(QSize(40, 30));
    // The layer to check is the last but one, directly inside the mat or padding that gives it
    // room, also where two captions or a logo stand in a row.
    const qsizetype last = frame.layers.size() - 2;
    QCOMPARE(geometry.layers.at(last).room, room);
    QCOMPARE(geometry.layers.at(last).text, text);
}

// A frame whose fill from the picture is still being made draws a row that shows none at once, and one that shows it
// once the fill is there, each as a frame given the fill from the start draws it.
// A canvas Qt cannot hold is refused, the picture left as it was: drawn, it would have become a null picture.
void tst_Frame::canvasBeyondMemoryIsRefused()
{
    // 100 by 100 inches at 10000 dots make a million pixels a side, about four terabytes at four
    // bytes each.
    const bevel::Layer print = frameLayers::pad(100, 100, qRgb(255, 255, 255), bevel::Gravity::Centre, 10000);
    bevel::Frame frame;
    frame.layers = { print };
    QImage picture = noise(QSize(10, 10));
    const QImage before = picture;
    const bevel::FrameGeometry geometry = frame.geometry(picture.size());
    // The geometry counts in 64 bits and places this canvas without an error; the refusal comes
    // from drawFrame().
    QCOMPARE(geometry.width, qint64(1000000));
    QVERIFY_THROWS_EXCEPTION(CommandError, bevel::drawFrame(picture, frame, geometry));
    QCOMPARE(picture, before);
}

void tst_Frame::fillsWaitedForOnlyWhereShown()
{
    using namespace frameLayers;
    using namespace std::chrono_literals;
    // The picture of 64 by 48 is padded to 64 by 80, with 16 rows above it and 16 below. Rows of
    // the padding show the blur, while rows across the picture show just the picture and its
    // bevel.
    const bevel::Frame frame { { bevelLayer(3), filled(pad(4, 5, qRgb(255, 255, 255)), bevel::Fill::Kind::Blur) } };
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    const bevel::FrameGeometry geometry = frame.geometry(picture.size());
    // The source is made from the picture a row at a time through this function, which counts rows
    // from the picture's top and not from the canvas's.
    const bevel::FillSource source = bevel::boxedFillSource(picture.width(), picture.height(),
        [&](qint64 y) { return reinterpret_cast<const QRgb*>(picture.constScanLine(int(y))); });
    std::promise<std::optional<bevel::FillSource>> making;
    // later waits for a promise that is still open, while now is handed the finished source;
    // otherwise they are built alike, so a difference between their rows can come just from the
    // waiting. now is given a pointer, so source is kept in this scope beside it.
    const bevel::FrameRows later(frame, geometry, false, making.get_future().share());
    const bevel::FrameRows now(frame, geometry, false, &source);
    // Draws one canvas row as a caller of FrameRows does. The picture's pixels are first copied to
    // where they lie in the row, and draw() then reads and writes the same buffer; a row that
    // misses the picture passes null in place of them.
    const auto row = [&](const bevel::FrameRows& rows, qint64 y) {
        std::vector<QRgb> pixels(size_t(geometry.width));
        const bevel::Box& own = geometry.picture;
        const bool crosses = y >= own.top && y < own.bottom();
        if (crosses)
            std::copy_n(reinterpret_cast<const QRgb*>(picture.constScanLine(int(y - own.top))), own.width,
                pixels.begin() + own.left);
        rows.draw(y, crosses ? pixels.data() + own.left : nullptr, pixels.data());
        return pixels;
    };
    // Row 0 has to lie in the padding, or it would show no fill and the check for waiting below
    // would mean nothing.
    QVERIFY(geometry.picture.top > 0);

    // The order of these declarations matters. Locals go in reverse, so the guard below fulfils
    // the promise first, and the futures, which wait for their threads when destroyed, can then
    // end. Declared after the guard, a failed check would leave the test waiting for a row that
    // waits for the promise.
    std::future<std::vector<QRgb>> across, above;
    // A failed check still lets the rows being drawn end.
    bool made = false;
    const auto release = qScopeGuard([&] {
        // Setting a promise twice throws, so the guard acts just when the test left before setting
        // it.
        if (!made)
            making.set_value(source);
    });
    // Asks for a thread of its own; a deferred call would not start until get(), and wait_for()
    // would report neither ready nor a timeout. The row is the picture's second, inside the
    // bevel's band.
    across = std::async(std::launch::async, [&] { return row(later, geometry.picture.top + 1); });
    // Ten seconds is an upper limit for a slow machine; the wait ends as soon as the row is drawn,
    // with the promise still open.
    QCOMPARE(across.wait_for(10s), std::future_status::ready);
    QCOMPARE(across.get(), row(now, geometry.picture.top + 1));
    above = std::async(std::launch::async, [&] { return row(later, 0); });
    // The row has to be still waiting here. A slow thread cannot make this check fail, since being
    // late is what it looks for.
    QCOMPARE(above.wait_for(50ms), std::future_status::timeout);
    making.set_value(source);
    made = true;
    // Once the promise is set the waiting row finishes, and it has to equal the row of the frame
    // that had its fill from the start.
    QCOMPARE(above.get(), row(now, 0));
}

void tst_Frame::scaledFramePlacesAsOnScaledPicture_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::newRow("mat in pixels") << "mat 40 20 12 0 #ffffff";
    QTest::newRow("line in pixels, mat in shares") << "line 8; mat 5%";
    QTest::newRow("outside bevel in pixels") << "bevel 19 out light 50 outside; mat 3%";
    QTest::newRow("bevel's share over the picture") << "bevel 2% in; mat 40";
    // 20 by 15 inches at 100 are 2000 by 1500 pixels on the full photo, so the small frame has to
    // come to about 500 by 375. Leaving the dots as they are would keep the print at its full
    // size.
    QTest::newRow("print at dots per inch") << "mat 16; pad 20x15in@100 #ffffff";
    QTest::newRow("round corners and shadow in pixels") << "round 40; shadow 8 12 16 50% #000000; mat 40";
}

// The window's view draws a frame over the photo made smaller: each layer lands where it lands on the photo, made
// smaller likewise, within the pixel each layer's rounding may take.
void tst_Frame::scaledFramePlacesAsOnScaledPicture()
{
    QFETCH(QString, recipe);
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(recipe, error);
    QVERIFY2(frame, qPrintable(error.message));
    // A quarter of 1600 by 1200 is exactly 400 by 300, so the picture itself brings in no
    // rounding, and the differences allowed below belong to the layers.
    const bevel::FrameGeometry full = frame->geometry(QSize(1600, 1200));
    const bevel::FrameGeometry small = frame->scaled(0.25).geometry(QSize(400, 300));
    QCOMPARE(small.layers.size(), full.layers.size());
    // The slack is counted in pixels of the small frame, each worth 4 on the full one: a full
    // width of 40 with a slack of 1 accepts 9, 10 or 11.
    const auto near = [](qint64 scaled, qint64 whole, qint64 slack) { return qAbs(scaled * 4 - whole) <= 4 * slack; };
    // The slack grows with the layer's index because roundings add up from layer to layer. Widths
    // and heights get twice as much, as both sides may be off.
    for (qsizetype i = 0; i < full.layers.size(); ++i) {
        const bevel::Box& a = small.layers.at(i).outer;
        const bevel::Box& b = full.layers.at(i).outer;
        QVERIFY2(near(a.left, b.left, i + 1) && near(a.top, b.top, i + 1) && near(a.width, b.width, 2 * (i + 1))
                && near(a.height, b.height, 2 * (i + 1)),
            qPrintable(QStringLiteral("layer %1: %2 %3 %4 %5 against %6 %7 %8 %9")
                           .arg(i)
                           .arg(a.left)
                           .arg(a.top)
                           .arg(a.width)
                           .arg(a.height)
                           .arg(b.left)
                           .arg(b.top)
                           .arg(b.width)
                           .arg(b.height)));
        // An offset and a radius are rounded once each and do not build on other layers, so one
        // pixel is enough at any index.
        QVERIFY(near(small.layers.at(i).shadowX, full.layers.at(i).shadowX, 1));
        QVERIFY(near(small.layers.at(i).radius, full.layers.at(i).radius, 1));
    }
    QVERIFY(near(small.width, full.width, 2 * full.layers.size()));
}

// Makes a main without an application object, which suits drawing into QImage. The moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_APPLESS_MAIN(tst_Frame)
#include "tst_frame.moc"
