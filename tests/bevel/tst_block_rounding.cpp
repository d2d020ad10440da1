/*
 * Checks, row by row of one table, how a frame's widths are adjusted so that the picture inside
 * starts on a JPEG's block grid. Each recipe is parsed to a frame and rounded for a picture size,
 * an MCU size and an orientation; the flag, the messages and the canvas that come back are
 * compared with the row. The picture's place is then worked out afresh from the rounded frame's
 * geometry, so the flag is not taken at its word. Picture, canvas and side names are as shown;
 * only the MCU is as stored.
 */
#include "bevel/block_rounding.h"
#include "bevel/recipe.h"
#include "core/orientation.h"

#include <QTest>

Q_DECLARE_METATYPE(bevel::BlockRounding)

// A frame's widths rounded so that a JPEG's picture moves by whole MCUs: what moves, by how much, and what stays.
class tst_BlockRounding : public QObject {
    Q_OBJECT

private slots:
    void placesThePictureOnWholeBlocks_data();
    void placesThePictureOnWholeBlocks();
};

namespace {

bevel::Frame frameOf(const QString& recipe)
{
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(recipe, error);
    // QVERIFY returns without a value, so it cannot stand in a function that returns a frame;
    // qFatal ends the run instead.
    if (!frame)
        qFatal("%s: %s", qPrintable(recipe), qPrintable(error.message));
    return *frame;
}

// Where the picture's first pixel as stored lies on the canvas as stored: the least of its corners turned.
std::pair<qint64, qint64> storedPlace(const bevel::FrameGeometry& geometry, int orientation)
{
    const bool across = orientation::transposes(orientation);
    const qint64 width = across ? geometry.height : geometry.width, height = across ? geometry.width : geometry.height;
    const bevel::Box& picture = geometry.picture;
    // A turn or mirror changes which corner comes first, so both are turned; right() and bottom()
    // lie one past the picture. With orientation 6, a canvas of 181 x 227 and the picture at (8,
    // 16) sized 157 x 203, the corners turn to (16, 172) and (218, 16), and the least of each is
    // (16, 16).
    std::pair<qint64, qint64> a, b;
    orientation::withOrientation(orientation, [&](auto turn) {
        a = orientation::stored<decltype(turn)::value>(picture.left, picture.top, width, height);
        b = orientation::stored<decltype(turn)::value>(picture.right() - 1, picture.bottom() - 1, width, height);
    });
    return { std::min(a.first, b.first), std::min(a.second, b.second) };
}

}

void tst_BlockRounding::placesThePictureOnWholeBlocks_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QSize>("picture");
    // An MCU's width and height as stored, and the EXIF orientation.
    QTest::addColumn<QSize>("mcu");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bevel::BlockRounding>("rounding");
    QTest::addColumn<bool>("onBlocks");
    // Compared whole, so wording and order count: the stored left's move comes before the stored
    // top's.
    QTest::addColumn<QStringList>("moves");
    // The canvas as shown; empty: the frame's as given.
    QTest::addColumn<QSize>("canvas");

    using R = bevel::BlockRounding;
    const QSize photo(203, 157), tall(157, 203), mcu(16, 16);
    // 5% of 157 is 7.85, so 8 px, as near to 0 as to 16. Only the left and top change: 16 + 203 +
    // 8 = 227.
    QTest::newRow("a share of a mat widened, not taken away")
        << "mat 5%" << photo << mcu << 1 << R::Shares << true
        << QStringList { "the mat's left widened by 8 px", "the mat's top widened by 8 px" } << QSize(227, 181);
    // 8% of 1622 is 129.76, so 130 px: 128 is 2 away, 144 is 14.
    QTest::newRow("a share of a mat narrowed where that is nearer")
        << "mat 8%" << QSize(1622, 2880) << mcu << 1 << R::Shares << true
        << QStringList { "the mat's left narrowed by 2 px", "the mat's top narrowed by 2 px" } << QSize(1880, 3138);
    QTest::newRow("pixels stay as given")
        << "mat 10" << QSize(160, 120) << mcu << 1 << R::Shares << false << QStringList() << QSize();
    QTest::newRow("pixels rounded too with --align-blocks")
        << "mat 10" << QSize(160, 120) << mcu << 1 << R::Widths << true
        << QStringList { "the mat's left widened by 6 px", "the mat's top widened by 6 px" } << QSize(186, 146);
    // The line's 3 px are fixed and the mat's 12 make 15, so the mat grows to 13.
    QTest::newRow("a share takes up a line in pixels")
        << "line 3; mat 4%" << QSize(400, 300) << mcu << 1 << R::Shares << true
        << QStringList { "the mat's left widened by 1 px", "the mat's top widened by 1 px" } << QSize(431, 331);
    // The canvas is 2304 wide, which leaves 341 px on each side; the left drops to 336 and the
    // right takes 346.
    QTest::newRow("a pad keeps its canvas") << "pad 4:5" << QSize(1622, 2880) << mcu << 1 << R::Shares << true
                                            << QStringList { "the pad's left narrowed by 5 px" } << QSize();
    // All 46 spare pixels lie on the left. 48 is nearer but more than there is, so the left drops
    // to 32 and 14 px go to the right.
    QTest::newRow("a pad at its gravity's side, its far side taking the rest")
        << "pad 1:1 east" << tall << mcu << 1 << R::Shares << true << QStringList { "the pad's left narrowed by 14 px" }
        << QSize();
    QTest::newRow("a print keeps its size")
        << "pad 10x15cm@100" << QSize(300, 400) << mcu << 1 << R::Shares << true
        << QStringList { "the pad's left widened by 1 px", "the pad's top widened by 1 px" } << QSize();
    QTest::newRow("a 6000 x 4000 photo padded to 4:5")
        << "pad 4:5" << QSize(6000, 4000) << mcu << 1 << R::Shares << true
        << QStringList { "the pad's top narrowed by 6 px" } << QSize();
    // The stored left is the top as shown, and the stored top is the right as shown.
    QTest::newRow("turned by orientation 6: the top and the right as shown")
        << "mat 5%" << tall << mcu << 6 << R::Shares << true
        << QStringList { "the mat's top widened by 8 px", "the mat's right widened by 8 px" } << QSize(181, 227);
    // The bottom's 10% is already 16 px, so only the left's 6 px move.
    QTest::newRow("turned by orientation 8: the bottom and the left as shown")
        << "mat 4% 4% 10% 4%" << tall << mcu << 8 << R::Shares << true
        << QStringList { "the mat's left widened by 10 px" } << QSize(179, 225);
    QTest::newRow("4:2:2, MCUs half as high") << "mat 5%" << photo << QSize(16, 8) << 1 << R::Shares << true
                                              << QStringList { "the mat's left widened by 8 px" } << QSize(227, 173);
    QTest::newRow("4:4:4, already on blocks")
        << "mat 5%" << photo << QSize(8, 8) << 1 << R::Shares << true << QStringList() << QSize();
    QTest::newRow("--exact-widths") << "mat 5%" << photo << mcu << 1 << R::Exact << false << QStringList() << QSize();
    QTest::newRow("layers over the edges move nothing")
        << "round 3%; shadow 1% 1.5% 3% 55%; mat 32 #ffffff; bevel 5% in" << photo << mcu << 1 << R::Shares << true
        << QStringList() << QSize();
    // The left could reach 16, but the top is held at the line's 3 px, so neither side is moved.
    QTest::newRow("a side of no width keeps none")
        << "line 3; mat 0% 5%" << photo << mcu << 1 << R::Shares << false << QStringList() << QSize();
    // The pad has 3 px to share out beside a fixed mat of 8, so the left can only lie from 8 to
    // 11.
    QTest::newRow("a pad with too little room, pixels around")
        << "mat 8; pad 1:1" << QSize(200, 203) << mcu << 1 << R::Shares << false << QStringList() << QSize();
    // The top is 23 px of pad and 8 of mat, 31 in all; either could give the missing pixel, and
    // the mat does.
    QTest::newRow("a share around a pad, the outermost taking a tie")
        << "pad 1:1; mat 5%" << photo << mcu << 1 << R::Shares << true
        << QStringList { "the mat's left widened by 8 px", "the mat's top widened by 1 px" } << QSize(227, 220);
}

// The picture lands on whole MCUs of the canvas as stored where it can, each width moved as little as it may; a
// pad's canvas keeps its size; where it cannot, the frame stays as given.
void tst_BlockRounding::placesThePictureOnWholeBlocks()
{
    QFETCH(QString, recipe);
    QFETCH(QSize, picture);
    QFETCH(QSize, mcu);
    QFETCH(int, orientation);
    QFETCH(bevel::BlockRounding, rounding);
    QFETCH(bool, onBlocks);
    QFETCH(QStringList, moves);
    QFETCH(QSize, canvas);
    const bevel::Frame frame = frameOf(recipe);
    const bevel::RoundedFrame rounded
        = bevel::roundedToBlocks(frame, picture, { mcu.width(), mcu.height(), orientation }, rounding);
    QCOMPARE(rounded.onBlocks, onBlocks);
    QCOMPARE(rounded.moves, moves);
    const bevel::FrameGeometry given = frame.geometry(picture), geometry = rounded.frame.geometry(picture);
    QCOMPARE(QSize(int(geometry.width), int(geometry.height)),
        canvas.isEmpty() ? QSize(int(given.width), int(given.height)) : canvas);
    const auto [left, top] = storedPlace(geometry, orientation);
    if (onBlocks) {
        QCOMPARE(left % mcu.width(), 0);
        QCOMPARE(top % mcu.height(), 0);
    } else {
        // A frame that cannot reach the grid must not be left half moved.
        QCOMPARE(geometry.picture, given.picture);
    }
}

QTEST_MAIN(tst_BlockRounding)
#include "tst_block_rounding.moc"
