/*
 * Checks how caption text and logos are drawn, first one inscription at a time, then as layers of
 * a frame laid out around a picture and drawn onto it. Table-driven slots get their rows from the
 * function of the same name ending in "_data" and fetch the columns by name. Text is judged by its
 * coverage, a share per kept pixel, and mostly by bounds, since its measures follow from the fonts
 * at hand; logos have exact sizes, worked out from their band and their shape. Logo files go into
 * a temporary directory shared by the whole run, where writing a name again replaces the earlier
 * file.
 */
#include "bevel/bevel_engine.h"
#include "bevel/caption_text.h"
#include "core/errors.h"
#include "label/inscription.h"
#include "label/logo.h"
#include "tests/support/frame_layers.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(PhotoFields)

namespace {

// Counts kept pixels, not shown ones: a giant text's coverage is smaller than the size it is shown
// at, so the count is good for comparing with zero but not with width times height.
qint64 inked(const bevel::Inscription& text)
{
    return std::count_if(text.coverage.cbegin(), text.coverage.cend(), [](uchar share) { return share > 0; });
}

// Whether the text's outermost rows and columns are clear: its glyphs end inside it, none cut at its edge.
bool edgesClear(const bevel::Inscription& text)
{
    // Positions are in the size the text is shown at, which for a giant text goes well beyond the
    // rows and columns kept in its coverage.
    const auto at = [&](qint64 x, qint64 y) { return text.at(x, y); };
    for (qint64 x = 0; x < text.width; ++x)
        if (at(x, 0) || at(x, text.height - 1))
            return false;
    for (qint64 y = 0; y < text.height; ++y)
        if (at(0, y) || at(text.width - 1, y))
            return false;
    // A text without any ink ends here too, so a caller that wants proof of drawing has to ask
    // inked as well.
    return true;
}

}

// Qt Test runs these slots in the order of their declaration in one process, so what the label
// code remembers for a run carries over from one test to the next.
class tst_Inscription : public QObject {
    Q_OBJECT

private slots:
    void fitsWhole_data();
    void fitsWhole();
    void shrunkNotCut();
    void giantKeptSmall();
    void secondLine_data();
    void secondLine();
    void missingFamilyWarnedOnce();
    void nothingToDraw();
    void hostileFieldsFit();
    void inscribedInItsRoom();
    void drawnLaterAlike();
    void logoSized_data();
    void logoSized();
    void logoRefused_data();
    void logoRefused();
    void logoDrawnBeforeTheCaptions();

private:
    // Gives back the full path to hand to the code under test. The file is closed as it goes out
    // of scope, so its bytes are written out before the caller uses the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        // A short write counts as a failure too. It ends the run through qFatal because QVERIFY
        // returns without a value and so cannot be used in a function that returns one.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

    // Removed with everything in it when the test object goes. Names never written here, such as
    // missing.svg, serve as missing files.
    QTemporaryDir m_dir;
};

namespace {

// A mark of our own, twice as wide as high: a red disc on the left, a see-through right half.
const QByteArray Mark = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                        "<circle cx='10' cy='10' r='9' fill='#ff0000'/><rect x='30' y='2' width='8' height='16' "
                        "fill='#0000ff' fill-opacity='0.5'/></svg>";

// A see-through picture with an opaque green quarter at its top left: for 30 x 10 that is 15 x 5.
// This puts opaque colour where logoSized looks for it and leaves the last column clear.
QByteArray markPng(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::green);
    // Painting has to be over before the image is encoded, while the painter itself still lives
    // until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The share is a percentage of the band's height for a logo above or below the picture, and of its
// width for one beside it. What is not set here keeps the layer's defaults.
bevel::Layer logoLayer(const QString& file, bevel::Gravity gravity, double share)
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Logo;
    layer.gravity = gravity;
    layer.logo = { file, share };
    return layer;
}

}

// Rows with the wide room leave a 40 pixel line space to spare, so they test the glyphs
// themselves; the rows with a room of their own mostly force the text to shrink in one direction
// or both.
void tst_Inscription::fitsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QSize>("room");
    const QSize wide(4000, 200);
    QTest::newRow("Latin") << "Canon EOS R5 · 50 mm · f/2.8 · 1/250 s · ISO 100"
                           << "DejaVu Sans" << 40 << wide;
    QTest::newRow("Cyrillic") << "Фотография · Зенит-Е"
                              << "DejaVu Sans" << 40 << wide;
    QTest::newRow("Greek") << "Φωτογραφία · Αθήνα"
                           << "DejaVu Serif" << 40 << wide;
    QTest::newRow("CJK, from a fallback font") << "写真 · 東京 · 사진"
                                               << "DejaVu Sans" << 40 << wide;
    QTest::newRow("right to left") << "صورة · צילום"
                                   << "DejaVu Sans" << 40 << wide;
    // Combining marks can pile up beyond the font's ascent and descent, so a box measured from
    // these alone would cut them and fail edgesClear.
    QTest::newRow("marks stacked high") << "Z\u0351\u0352\u0357\u035b\u0363\u0364a\u0316\u0317\u0318\u0319\u031c"
                                        << "DejaVu Sans" << 30 << wide;
    QTest::newRow("a family no one has") << "Canon"
                                         << "No Such Family 123" << 40 << wide;
    QTest::newRow("too wide for its room") << "Canon EOS R5 · 50 mm · f/2.8 · 1/250 s · ISO 100"
                                           << "DejaVu Sans" << 40 << QSize(300, 200);
    QTest::newRow("too high for its room") << "Canon"
                                           << "DejaVu Sans" << 100 << QSize(4000, 20);
    QTest::newRow("one pixel high") << "Canon"
                                    << "DejaVu Sans" << 1 << wide;
    QTest::newRow("two lines") << "Canon EOS R5 · 50 mm\n2024-05-01"
                               << "DejaVu Sans" << 40 << wide;
    QTest::newRow("two lines too high for their room, shrunk to it") << "Canon EOS R5\n2024-05-01"
                                                                     << "DejaVu Sans" << 40 << QSize(4000, 50);
    // 200 letters in 500 pixels leave 2.5 pixels for each, and it is the second line, not the
    // first, that decides how far both shrink.
    QTest::newRow("a long second line too wide for its room")
        << "Canon\n" + QString(200, 'W') << "DejaVu Sans" << 40 << QSize(500, 200);
    // Splitting at an empty separator gives an empty string, the 40 letters and another empty
    // string. Joined, they make 42 lines, the first and last of them empty, with less than 1.5
    // pixels of the room's height for each.
    QTest::newRow("many lines in a small room")
        << QString(40, 'x').split(QString()).join('\n') << "DejaVu Sans" << 30 << QSize(200, 60);
    QTest::newRow("a giant's, drawn smaller and scaled up") << "Canon EOS R5 · 50 mm · f/2.8"
                                                            << "DejaVu Sans" << 1500 << QSize(50000, 3000);
}

// Whatever the script, the text is drawn, inside its room, and nothing of it reaches its edges.
void tst_Inscription::fitsWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(QSize, room);
    const auto drawn = label::inscription(text, family, pixels, room);
    QVERIFY(drawn);
    // One byte for each kept pixel, rows following each other without padding. For a giant text
    // this is far less than width times height.
    QCOMPARE(qint64(drawn->coverage.size()), drawn->drawnWidth * drawn->drawnHeight);
    QVERIFY(drawn->width <= room.width() && drawn->height <= room.height());
    // Ink is asked for before the edges, since a blank text has clear edges as well.
    QVERIFY(inked(*drawn) > 0);
    QVERIFY(edgesClear(*drawn));
}

// A text wider than its room comes out smaller, all of it: no narrower than it is drawn at its own size, scaled.
void tst_Inscription::shrunkNotCut()
{
    const QString text = QStringLiteral("Canon EOS R5 · 50 mm · f/2.8 · 1/250 s · ISO 100");
    const auto whole = label::inscription(text, QStringLiteral("DejaVu Sans"), 40, QSize(4000, 200));
    // Half the width the text takes unshrunk forces it down to about half its size, while the 200
    // rows would hold it as it is, so only the width can be what shrinks it.
    const auto shrunk = label::inscription(text, QStringLiteral("DejaVu Sans"), 40, QSize(whole->width / 2, 200));
    QVERIFY(whole && shrunk);
    QVERIFY(shrunk->width <= whole->width / 2);
    // Integer arithmetic from left to right: a whole of 1001 gives a room of 500 and a lower bound
    // of 500 * 8 / 10 = 400. The fifth between them allows for sizes that do not scale evenly.
    QVERIFY(shrunk->width >= whole->width / 2 * 8 / 10);
    // Text that was cut or squeezed in width alone would keep its height, so the height has to
    // fall too.
    QVERIFY(shrunk->height < whole->height);
    QVERIFY(edgesClear(*shrunk));
}

// A text too large to keep whole is kept in a megabyte, shown at its own size.
void tst_Inscription::giantKeptSmall()
{
    const QString text = QStringLiteral("Fujifilm X-T30 · 35 mm · f/5.6 · 1/500 s · ISO 200");
    // The same text at an ordinary size is the measure for the giant; the room is the same for
    // both, so the font's size is the one difference.
    const auto small = label::inscription(text, QStringLiteral("DejaVu Sans"), 100, QSize(50000, 3000));
    const auto giant = label::inscription(text, QStringLiteral("DejaVu Sans"), 1500, QSize(50000, 3000));
    QVERIFY(small && giant);
    // A text small enough to keep whole is stored at the size it is shown at, without scaling.
    QCOMPARE(small->drawnWidth, small->width);
    // 1 << 20 is 1048576 pixels, at one byte of coverage each.
    QVERIFY(giant->drawnWidth * giant->drawnHeight <= 1 << 20);
    // 1500 pixels against 100 is 15 times as large, and the bounds of 10 and 20 lie around that. A
    // giant that reported its kept size instead of its shown one would fall below them.
    QVERIFY(giant->width > 10 * small->width && giant->width < 20 * small->width);
    QVERIFY(giant->height > 10 * small->height && giant->height < 20 * small->height);
}

// The alignment travels as an int, a type QVariant holds without registration, and is turned back
// into Qt::Alignment at the call.
void tst_Inscription::secondLine_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("centred") << int(Qt::AlignHCenter);
    QTest::newRow("to the left") << int(Qt::AlignLeft);
    QTest::newRow("to the right") << int(Qt::AlignRight);
}

// A line break starts a second line below the first, as wide as the wider of them, the shorter aligned as told.
void tst_Inscription::secondLine()
{
    QFETCH(int, align);
    const QString family = QStringLiteral("DejaVu Sans");
    const QSize room(4000, 400);
    // Each line is drawn alone first, to give the widths and heights that the text of two lines is
    // measured against.
    const auto first = label::inscription(QStringLiteral("Canon EOS R5 · 50 mm"), family, 40, room);
    const auto second = label::inscription(QStringLiteral("2024"), family, 40, room);
    const auto both
        = label::inscription(QStringLiteral("Canon EOS R5 · 50 mm\n2024"), family, 40, room, Qt::Alignment(align));
    QVERIFY(first && second && both);
    QVERIFY(std::abs(both->width - first->width) <= 2);
    // Two lines run together into one would add no height. Half of the second line's height is
    // enough to tell them apart and leaves space for lines set closer than two separate texts.
    QVERIFY(both->height > first->height + second->height / 2);
    QVERIFY(edgesClear(*both));
    // Where the second line's ink lies across the text: its rows below the first line's.
    qint64 left = both->width, right = 0;
    for (qint64 y = both->height - second->height; y < both->height; ++y)
        for (qint64 x = 0; x < both->width; ++x)
            if (both->at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const qint64 slack = both->width - second->width;
    // The space beside the shorter line lies on its right, on its left, or half on each side. With
    // a text 500 wide and a second line of 100, the slack is 400 and the line is expected at 0,
    // 400 or 200.
    const qint64 expected = align == Qt::AlignLeft ? 0 : align == Qt::AlignRight ? slack : slack / 2;
    // The first column is clear, as edgesClear has shown, so ink begins at column 1 at the
    // earliest; the 1 taken off accounts for that margin.
    QVERIFY2(std::abs(left - 1 - expected) <= 3, qPrintable(QStringLiteral("%1 %2").arg(left).arg(expected)));
    // Had those rows no ink, left would still be the full width and right still 0, which this
    // refuses.
    QVERIFY(right > left);
}

// A family no one has is drawn in fontconfig's nearest, and warned of once a run, naming both.
void tst_Inscription::missingFamilyWarnedOnce()
{
    using namespace frameLayers;
    bevel::Frame frame { { caption(bevel::Gravity::South, 1, 1, qRgb(0, 0, 0)),
        caption(bevel::Gravity::North, 1, 1, qRgb(0, 0, 0)), mat(px(10), qRgb(255, 255, 255)) } };
    frame.layers[0].caption.family = QStringLiteral("No Such Family 123");
    // The substitute depends on the machine's fonts, so the expected warning is built from what
    // fontUsed answers instead of a fixed name.
    const QString used = label::fontUsed(QStringLiteral("No Such Family 123"));
    QVERIFY(!used.isEmpty() && used != QStringLiteral("No Such Family 123"));
    // An installed family is found whatever the case of its letters and comes back in its own
    // spelling, so a difference in case is no reason to warn.
    QCOMPARE(label::fontUsed(QStringLiteral("dejavu sans")), QStringLiteral("DejaVu Sans"));
    // This has to be the first time in the process that this name reaches fontWarnings: a test
    // that warned of it earlier would leave the list empty here.
    const QStringList warnings = label::fontWarnings(frame);
    QCOMPARE(warnings,
        QStringList { QStringLiteral("the font \"No Such Family 123\" is not installed: captions in it are drawn in "
                                     "\"%1\", fontconfig's nearest.")
                          .arg(used) });
    QVERIFY(label::fontWarnings(frame).isEmpty());
    // Installed families and fontconfig's generic names are no fallback.
    frame.layers[0].caption.family = QStringLiteral("dejavu serif");
    // A generic name resolves to a family called something else, so comparing the name asked for
    // with the one used would not be enough to decide on a warning.
    frame.layers[1].caption.family = QStringLiteral("Monospace");
    QVERIFY(label::fontWarnings(frame).isEmpty());
}

// An empty text, a room without width and a room without height each give no inscription at all,
// instead of one of zero size, so callers can test the result itself.
void tst_Inscription::nothingToDraw()
{
    QVERIFY(!label::inscription(QString(), QStringLiteral("DejaVu Sans"), 20, QSize(100, 100)));
    QVERIFY(!label::inscription(QStringLiteral("a"), QStringLiteral("DejaVu Sans"), 20, QSize(0, 100)));
    QVERIFY(!label::inscription(QStringLiteral("a"), QStringLiteral("DejaVu Sans"), 20, QSize(100, 0)));
}

// The longest fields a photo may give, every one of them, still fit a small room.
void tst_Inscription::hostileFieldsFit()
{
    // Sixteen fields at the longest length allowed, each a run of one letter, stepping through the
    // Cyrillic capitals from Ж to Х, with a separator after each.
    QString text;
    for (int field = 0; field < 16; ++field)
        text += QString(MostFieldCharacters, QChar(u'Ж' + field)) + QStringLiteral(" · ");
    const auto drawn = label::inscription(text, QStringLiteral("DejaVu Sans"), 200, QSize(600, 40));
    QVERIFY(drawn);
    QVERIFY(drawn->width <= 600 && drawn->height <= 40);
    // A text this long shrinks drastically from its 200 pixels, and it must not shrink until
    // nothing is left of it.
    QVERIFY(inked(*drawn) > 0);
}

// A frame's captions are drawn for their rooms: a missing field gives nothing, a caption without text draws none.
void tst_Inscription::inscribedInItsRoom()
{
    using namespace frameLayers;
    bevel::Frame frame { { caption(bevel::Gravity::South, 1, 1, qRgb(0, 0, 0)),
        caption(bevel::Gravity::North, 1, 1, qRgb(0, 0, 0)),
        band(bevel::Layer::Kind::Mat, px(4), px(4), px(30), px(4), qRgb(255, 255, 255)) } };
    // The photo gives no Model, yet the caption is still drawn from its Make: one missing field
    // does not take the rest with it.
    frame.layers[0].caption.text = QStringLiteral("{Make} {Model}");
    frame.layers[0].caption.size = percent(10);
    // The only field here is missing, and the "f/" beside it is not enough: the caption must stay
    // undrawn.
    frame.layers[1].caption.text = QStringLiteral("f/{FNumber}");
    const bevel::Frame inscribed = label::inscribed(frame, QSize(400, 300), { { "Make", "Canon" } });
    QVERIFY(inscribed.layers[0].caption.drawn);
    QVERIFY(!inscribed.layers[1].caption.drawn);
    const bevel::FrameGeometry geometry = inscribed.geometry(QSize(400, 300));
    const bevel::Box& text = geometry.layers.at(0).text;
    const bevel::Box& room = geometry.layers.at(0).room;
    // The mat puts the picture at 4, 4, so its 300 rows end at row 304. The room below it is as
    // wide as the picture, 400, and as high as the mat's lower edge, 30.
    QCOMPARE(room, (bevel::Box { 4, 304, 400, 30 }));
    QVERIFY(text.left >= room.left && text.right() <= room.right() && text.top >= room.top
        && text.bottom() <= room.bottom());
    // A font of 10% of 300 pixels: its line is about 35 pixels, more than the room, which it is shrunk to, not below
    // its capitals' height.
    QVERIFY(text.height > 12);
}

// Text drawn beside the rows, waited for at its room, gives the pixels of text drawn first.
void tst_Inscription::drawnLaterAlike()
{
    using namespace frameLayers;
    bevel::Frame frame { { caption(bevel::Gravity::North, 1, 1, qRgb(200, 0, 0)),
        caption(bevel::Gravity::SouthEast, 1, 1, qRgba(0, 0, 90, 150)), mat(percent(12), qRgb(250, 250, 240)) } };
    frame.layers[0].caption.text = QStringLiteral("{Model}");
    frame.layers[1].caption.text = QStringLiteral("{Make} · {FNumber} · {FileName}");
    // Takes away any text the layers already carry, so that both ways below have to draw it from
    // the fields.
    for (bevel::Layer& layer : frame.layers)
        layer.caption.drawn.reset();
    const PhotoFields fields { { "Make", "Canon" }, { "Model", "EOS R5" }, { "FileName", "a.jpg" } };
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 60));
    // Both start from the same pixels. The copies share them until drawing begins, and then each
    // gets its own.
    QImage first = picture, later = picture;
    const bevel::Frame drawn = label::inscribed(frame, picture.size(), fields);
    bevel::drawFrame(first, drawn, drawn.geometry(picture.size()));
    // The callback holds the fields by reference, so they must live until the text is drawn, which
    // drawFrame waits for.
    const bevel::Frame waited = label::inscribedLater(frame, picture.size(), [&] { return fields; });
    // No text yet, but one to wait for: without this the comparison below could pass with both
    // frames drawn in the same way.
    QVERIFY(!waited.layers[0].caption.drawn && waited.layers[0].caption.later.valid());
    bevel::drawFrame(later, waited, waited.geometry(picture.size()));
    QCOMPARE(later, first);
    // And the text is there: the mat alone is another picture.
    QImage plain = picture;
    // The same mat as in the frame above; with another width or colour the pictures would differ
    // even if no text was drawn.
    const bevel::Frame matAlone { { mat(percent(12), qRgb(250, 250, 240)) } };
    bevel::drawFrame(plain, matAlone, matAlone.geometry(picture.size()));
    QVERIFY(first != plain);
}

void tst_Inscription::logoSized_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("gravity");
    QTest::addColumn<double>("share");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("size");
    const int south = int(bevel::Gravity::South);
    // 60% of 50 rows is 30, and the mark is twice as wide as high, so it is 60 x 30.
    QTest::newRow("an SVG, 60% of its band's height") << Mark << south << 60.0 << QSize(400, 50) << QSize(60, 30);
    QTest::newRow("the whole band") << Mark << int(bevel::Gravity::NorthEast) << 100.0 << QSize(400, 50)
                                    << QSize(100, 50);
    // The full height of 50 would need a width of 100, but the room has 40, so the width decides
    // and the height follows as 20.
    QTest::newRow("narrower than its shape: held to the room's width")
        << Mark << south << 100.0 << QSize(40, 50) << QSize(40, 20);
    // Here the share applies to the width: 50% of 80 is 40, and the shape makes the height 20.
    // Half of the 400 rows would have given a height of 200.
    QTest::newRow("beside the picture, a share of the band's width")
        << Mark << int(bevel::Gravity::West) << 50.0 << QSize(80, 400) << QSize(40, 20);
    QTest::newRow("a PNG") << markPng(QSize(30, 10)) << south << 50.0 << QSize(500, 40) << QSize(60, 20);
    // 6000 x 3000 is 18 million shown pixels, so the logo has to be kept smaller than it is shown.
    QTest::newRow("a huge band: kept within a megapixel, shown at its size")
        << Mark << south << 100.0 << QSize(60000, 3000) << QSize(6000, 3000);
}

// A logo takes its share of the band, keeps its shape, stays inside its room, and keeps its colours.
void tst_Inscription::logoSized()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, gravity);
    QFETCH(double, share);
    QFETCH(QSize, room);
    QFETCH(QSize, size);
    // The name has no suffix and serves SVG and PNG alike, so the kind of file has to be told from
    // its bytes.
    const QString file = write(QStringLiteral("mark"), bytes);
    const auto drawn = label::drawnLogo(logoLayer(file, bevel::Gravity(gravity), share), room);
    QVERIFY(drawn);
    QCOMPARE(QSize(int(drawn->width), int(drawn->height)), size);
    QVERIFY(drawn->drawnWidth * drawn->drawnHeight <= bevel::MostDrawnPixels);
    QCOMPARE(qint64(drawn->colours.size()), drawn->drawnWidth * drawn->drawnHeight);
    // A logo brings a colour for each kept pixel and leaves the coverage, which text uses, empty.
    QVERIFY(drawn->coverage.empty());
    // Its first quarter's middle is opaque and its own colour; its last column's corner see-through.
    const QRgb inside = drawn->laid(drawn->width / 4, drawn->height / 4, qRgb(1, 2, 3));
    QCOMPARE(qAlpha(inside), 255);
    // Red is the SVG's disc and green the PNG's quarter. At 60 x 30 the point asked for is 15, 7,
    // inside the disc centred on 15, 15. The colour passed in has no channel near 255, so it would
    // show if a logo took it as text does.
    QVERIFY(qRed(inside) == 255 || qGreen(inside) == 255);
    QCOMPARE(qAlpha(drawn->laid(drawn->width - 1, 0, qRgb(1, 2, 3))), 0);
}

// An empty name means that no file is written. The reason is looked for anywhere in the message,
// so a row may give only part of it.
void tst_Inscription::logoRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << QString() << QByteArray() << "No such file or directory.";
    QTest::newRow("neither an SVG nor a PNG")
        << "text.svg" << QByteArray("just words") << "it is neither an SVG nor a PNG.";
    // 40 bytes hold the signature and the whole header, 8 + 25, and the start of the next chunk:
    // enough to be known as a PNG, but without its pixels.
    QTest::newRow("a PNG cut short") << "cut.png" << markPng(QSize(30, 10)).left(40) << "it is a damaged PNG";
    // A header of 6000 x 5000 pixels, which would take 120 MB decoded, and a row of data.
    QTest::newRow("a PNG larger than a logo")
        << "huge.png"
        << QByteArray("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x17\x70\x00\x00\x13\x88"
                      "\x08\x06\x00\x00\x00\xee\xda\x38\x24\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x60\xa0\x0c\x00"
                      "\x00\x00\x40\x00\x01\xb7\x34\x7c\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
               69)
        << "it is 6000 x 5000 pixels, more than a logo takes.";
    // The path names a file that is present on Unix systems, so the refusal has to come from the
    // reference itself, not from a failure to open it.
    QTest::newRow("an image from another file")
        << "linked.svg"
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='10' height='10'><image xlink:href='/etc/passwd' width='10' height='10'/></svg>")
        << "it refers to other files";
    QTest::newRow("a site") << "site.svg"
                            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                          "<rect width='10' height='10' fill='url(http://example.org/a)'/></svg>")
                            << "it refers to other files";
    // These entities come to only 40 letters, so it is their definition that is refused, not the
    // size they expand to.
    QTest::newRow("entities, which expand without bound")
        << "laughs.svg"
        << QByteArray("<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
                      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&b;</text></svg>")
        << "it defines entities.";
    QTest::newRow("compressed") << "mark.svgz" << QByteArray("\x1f\x8b\x08\x00", 4) << "a compressed SVG";
    QTest::newRow("of no size") << "flat.svg"
                                << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>")
                                << "it has no size.";
    // A megabyte over the limit and all spaces, which are no SVG or PNG either: the reason
    // expected shows that the size is judged before the content.
    QTest::newRow("larger than a logo") << "large.svg" << QByteArray(17 << 20, ' ') << "it is larger than 16 MB.";
}

// A logo that cannot be drawn is one error naming its file and why; none is drawn from beyond its own file.
void tst_Inscription::logoRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = name.isEmpty() ? m_dir.filePath(QStringLiteral("missing.svg")) : write(name, bytes);
    try {
        label::drawnLogo(logoLayer(file, bevel::Gravity::South, 60), QSize(100, 20));
        // Reached only if nothing was thrown. QFAIL returns from the slot, and an exception of
        // another type than CommandError is not caught here.
        QFAIL("drawn");
    } catch (const CommandError& error) {
        const QString message = error.message();
        QVERIFY2(
            message.startsWith(QStringLiteral("the logo \"%1\" cannot be drawn: ").arg(file)), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
}

// Text drawn beside the rows or not, a frame's logos are there when it is given, and a missing one fails it at once.
void tst_Inscription::logoDrawnBeforeTheCaptions()
{
    using namespace frameLayers;
    bevel::Frame frame { { caption(bevel::Gravity::SouthWest, 1, 1, qRgb(0, 0, 0)),
        logoLayer(write(QStringLiteral("mark.svg"), Mark), bevel::Gravity::SouthEast, 60),
        band(bevel::Layer::Kind::Mat, px(4), px(4), px(40), px(4), qRgb(255, 255, 255)) } };
    frame.layers[0].caption.text = QStringLiteral("{Make}");
    const bevel::Frame later = label::inscribedLater(frame, QSize(300, 200), [] { return PhotoFields(); });
    // Asked before the frame's geometry or any drawing, so the logo must have been drawn by the
    // time inscribedLater returned, unlike the captions.
    QVERIFY(later.layers[1].caption.drawn);
    // 60% of the 40 rows below the picture.
    QCOMPARE(later.layers[1].caption.drawn->height, 24);
    const bevel::FrameGeometry geometry = later.geometry(QSize(300, 200));
    const bevel::Box& box = geometry.layers.at(1).text;
    // A south-east logo ends flush with its room's right side.
    QCOMPARE(box.right(), geometry.layers.at(1).room.right());
    frame.layers[1].logo.file = m_dir.filePath(QStringLiteral("gone.svg"));
    // The error has to come from the call itself, before any caption is waited for, so a missing
    // logo is known before any row is drawn.
    QVERIFY_THROWS_EXCEPTION(CommandError, label::inscribedLater(frame, QSize(300, 200), [] { return PhotoFields(); }));
    QVERIFY_THROWS_EXCEPTION(CommandError, label::inscribed(frame, QSize(300, 200), {}));
}

// Drawing text with Qt's fonts needs an application object, which this macro makes before the
// slots run.
QTEST_MAIN(tst_Inscription)
#include "tst_inscription.moc"
