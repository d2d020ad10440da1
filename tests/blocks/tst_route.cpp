/*
 * Checks the choice of how a picture is framed: its JPEG blocks kept, in strips, or loaded whole.
 * Two of the tests hand chooseRoute a RouteFacts filled in by hand and compare the Route it
 * returns, its reason text included, so no picture is opened for them. The third writes real bytes
 * to a file, goes through routeFor and looks at which of the opened ways are still held
 * afterwards. Rows start from keepable() and change a few facts through with(), refused() and
 * into(), so a row shows just what sets it apart.
 */
#include "bevel/recipe.h"
#include "blocks/route.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/jpeg_encoding.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

// Declares both types as metatypes, the form in which QTest's addColumn and QFETCH hold the values
// of a column.
Q_DECLARE_METATYPE(RouteFacts)
Q_DECLARE_METATYPE(Way)

// The one choice of a way from what is known of a picture, and the ways opened for a file.
class tst_Route : public QObject {
    Q_OBJECT

private slots:
    void choosesFromTheFacts_data();
    void choosesFromTheFacts();
    void readsInBandsBeyondWholeMemory_data();
    void readsInBandsBeyondWholeMemory();
    void opensOnlyTheWayChosen_data();
    void opensOnlyTheWayChosen();

private:
    // One folder serves all rows: opensOnlyTheWayChosen writes its bytes over the same in.jpg each
    // time, which keeps the file's name in the expected reasons constant.
    QTemporaryDir m_dir;
};

namespace {

// A JPEG into a JPEG whose blocks can be kept, with cores to spare and room.
RouteFacts keepable()
{
    RouteFacts facts;
    facts.name = QStringLiteral("in.jpg");
    facts.format = "jpg";
    facts.intoJpeg = true;
    facts.keepable = true;
    // 100 MB against the budget of 4 GB set below (1 << 32), so memory does not decide unless a
    // row changes one of the two.
    facts.keptMemory = 100 << 20;
    facts.ownQuality = 80;
    facts.stripable = true;
    facts.budget = qint64(1) << 32;
    facts.spareCores = true;
    return facts;
}

// The facts come by value, so the change is made to a copy and the caller's base facts can be used
// again for the next row.
RouteFacts with(RouteFacts facts, const std::function<void(RouteFacts&)>& change)
{
    change(facts);
    return facts;
}

// What cannot keep its blocks, but goes in strips.
RouteFacts refused(const QString& why)
{
    // The picture still goes into a JPEG and is still stripable, so the expected outcome is strips
    // with a new quality, and `why` must turn up in the reason text.
    return with(keepable(), [&](RouteFacts& f) {
        f.keepable = false;
        f.keepRefusal = why;
    });
}

RouteFacts into(const QByteArray& format)
{
    // With intoJpeg false no quality is chosen, so rows built on this expect -1, even the row that
    // passes "jpg" as the format.
    return with(refused(QString()), [&](RouteFacts& f) {
        f.format = format;
        f.intoJpeg = false;
    });
}

}

void tst_Route::choosesFromTheFacts_data()
{
    QTest::addColumn<RouteFacts>("facts");
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("decodeAhead");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<QString>("reason");

    // The 80 is ownQuality from keepable(). Rows that change that fact, or give a quality, spell
    // out their own text instead.
    const QString at80 = QStringLiteral(", coded again at the quality of in.jpg (80): ");
    QTest::newRow("blocks kept, on threads of their own")
        << keepable() << Way::KeptBlocks << -1 << 8 << false << 0 << ", its blocks kept";
    QTest::newRow("blocks kept, on the worker's thread")
        << with(keepable(), [](RouteFacts& f) { f.spareCores = false; }) << Way::KeptBlocks << -1 << 1 << false << 0
        << ", its blocks kept";
    QTest::newRow("blocks kept, the frame's widths rounded")
        << with(keepable(),
               [](RouteFacts& f) {
                   f.moves = QStringList { "the mat's left widened by 6 px", "the pad's top narrowed by 2 px" };
               })
        << Way::KeptBlocks << -1 << 8 << false << 0
        << ", its blocks kept: the mat's left widened by 6 px, the pad's top narrowed by 2 px";
    QTest::newRow("blocks kept, stored turned with its EXIF") << with(keepable(), [](RouteFacts& f) {
        f.orientation = 6;
        f.exifCarried = true;
    }) << Way::KeptBlocks << -1 << 8 << false << 0 << ", its blocks kept";

    QTest::newRow("--quality given") << with(keepable(),
        [](RouteFacts& f) {
            f.qualityGiven = true;
            f.quality = 75;
        }) << Way::Strips << 75 << 1 << true
                                     << 3 << ", coded again at --quality 75; in strips";
    QTest::newRow("refused, at its own quality") << refused("it is arithmetic-coded") << Way::Strips << 80 << 1 << true
                                                 << 3 << at80 + "it is arithmetic-coded; in strips";
    // An ownQuality of -1 stands for a file whose tables tell no quality; the route then codes at
    // 92, and the reason gives 92 as well.
    QTest::newRow("refused, no quality in its tables")
        << with(refused("it is arithmetic-coded"), [](RouteFacts& f) { f.ownQuality = -1; }) << Way::Strips << 92 << 1
        << true << 3 << ", coded again at the quality of in.jpg (92): it is arithmetic-coded; in strips";
    // The budget of 64 << 20 bytes is below the 100 << 20 the blocks need. That alone turns a
    // picture whose blocks could be kept into one coded again, and both numbers appear in the
    // reason as MB.
    QTest::newRow("its blocks beyond the budget")
        << with(keepable(), [](RouteFacts& f) { f.budget = 64 << 20; }) << Way::Strips << 80 << 1 << true << 3
        << at80 + "its blocks need 100 MB, more than the 64 MB the batch may take (--memory); in strips";
    QTest::newRow("fitted smaller, decoded smaller")
        << with(into("bmp"), [](RouteFacts& f) { f.decodedEighths = 3; }) << Way::Strips << -1 << 1 << true << 1
        << ", in strips, decoded at 3/8 by its DCT";
    QTest::newRow("scaled by a fit, though its blocks could be kept")
        << with(keepable(), [](RouteFacts& f) { f.scaled = true; }) << Way::Strips << 80 << 1 << true << 3
        << at80 + "its frame's fit scales it; in strips";
    QTest::newRow("stored turned, its EXIF not carried")
        << with(keepable(), [](RouteFacts& f) { f.orientation = 6; }) << Way::Strips << 80 << 1 << true << 3
        << at80 + "it is stored turned and its EXIF cannot be carried; in strips";
    // Two refusals meet here: the first explains why the blocks are not kept, the second why
    // strips are not used. The reason must give both, in that order, and decodeAhead and lanes
    // fall back to false and 0.
    QTest::newRow("refused, and not in strips")
        << with(refused("the frame moves it by 3 x 3 pixels"),
               [](RouteFacts& f) {
                   f.stripable = false;
                   f.stripRefusal = "it is progressive";
               })
        << Way::Whole << 80 << 1 << false << 0
        << at80 + "the frame moves it by 3 x 3 pixels; loaded whole: it is progressive";

    QTest::newRow("into BMP, one lane a side") << into("bmp") << Way::Strips << -1 << 1 << true << 1 << ", in strips";
    QTest::newRow("into PNG, its rows in order") << into("png") << Way::Strips << -1 << 1 << true << 0 << ", in strips";
    QTest::newRow("an edge fill, drawn top down") << with(into("bmp"), [](RouteFacts& f) { f.drawsInOrder = true; })
                                                  << Way::Strips << -1 << 1 << true << 0 << ", in strips";
    QTest::newRow("no cores to spare") << with(into("jpg"), [](RouteFacts& f) { f.spareCores = false; }) << Way::Strips
                                       << -1 << 1 << false << 0 << ", in strips";
    QTest::newRow("no JPEG into a JPEG") << with(refused(QString()),
        [](RouteFacts& f) {
            f.stripable = false;
            f.stripRefusal = "it is no JPEG file";
        }) << Way::Whole << -1 << 1 << false
                                         << 0 << ", loaded whole: it is no JPEG file";
    // Starts from default RouteFacts rather than keepable(), so what a fact means when nobody sets
    // it is covered too: neither kept blocks nor strips may be chosen.
    QTest::newRow("standard input") << with(RouteFacts {},
        [](RouteFacts& f) {
            f.format = "png";
            f.stripRefusal = "it comes from standard input";
        }) << Way::Whole << -1 << 1 << false
                                    << 0 << ", loaded whole: it comes from standard input";
}

void tst_Route::choosesFromTheFacts()
{
    QFETCH(RouteFacts, facts);
    QFETCH(Way, way);
    QFETCH(int, quality);
    QFETCH(int, threads);
    QFETCH(bool, decodeAhead);
    QFETCH(int, lanes);
    QFETCH(QString, reason);
    const Route route = chooseRoute(facts);
    QCOMPARE(route.way, way);
    QCOMPARE(route.quality, quality);
    QCOMPARE(route.threads, threads);
    QCOMPARE(route.strips.decodeAhead, decodeAhead);
    QCOMPARE(route.strips.lanes, lanes);
    QCOMPARE(route.reason, reason);
}

void tst_Route::readsInBandsBeyondWholeMemory_data()
{
    QTest::addColumn<RouteFacts>("facts");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("reason");
    // Builds facts where both memory needs are known: `whole` for all blocks at once and `inBands`
    // for a band at a time. Which of them fits, and whether `whole` passes WholeBlocksAtMost,
    // decides between whole, streamed and strips.
    const auto streamable = [](qint64 whole, qint64 inBands, qint64 budget) {
        return with(keepable(), [=](RouteFacts& f) {
            f.keptMemory = whole;
            f.streamable = true;
            f.streamedMemory = inBands;
            f.budget = budget;
        });
    };
    const qint64 mb = 1 << 20;
    QTest::newRow("whole, within both") << streamable(WholeBlocksAtMost, 20 * mb, qint64(1) << 32) << Way::KeptBlocks
                                        << false << ", its blocks kept";
    // One byte past the limit, where the row above sits exactly on it: WholeBlocksAtMost itself
    // still counts as whole, and the budget of 4 GB plays no part in either.
    QTest::newRow("in bands, beyond what whole takes at most") << streamable(WholeBlocksAtMost + 1, 20 * mb,
        qint64(1) << 32) << Way::KeptBlocks << true << ", its blocks kept";
    QTest::newRow("in bands, beyond the budget whole")
        << streamable(100 * mb, 20 * mb, 64 * mb) << Way::KeptBlocks << true << ", its blocks kept";
    // Neither 100 MB whole nor 20 MB in bands fits in 16 MB. The reason names the 20 MB, since
    // that is the least with which the blocks could have been kept.
    QTest::newRow("beyond the budget in bands")
        << streamable(100 * mb, 20 * mb, 16 * mb) << Way::Strips << false
        << ", coded again at the quality of in.jpg (80): its blocks need 20 MB, more than the 16 MB the batch may take "
           "(--memory); in strips";
    // The streamable fact is left as RouteFacts has it by default, so twice the limit is still
    // read whole: the limit moves a picture to bands only where bands are possible.
    QTest::newRow("not in bands: whole beyond what it takes at most")
        << with(keepable(), [](RouteFacts& f) { f.keptMemory = WholeBlocksAtMost * 2; }) << Way::KeptBlocks << false
        << ", its blocks kept";
}

// A sequential JPEG is read and coded a band at a time where whole it would take more than the budget or than whole
// pictures take at most; in bands it still keeps within the budget, or is coded again.
void tst_Route::readsInBandsBeyondWholeMemory()
{
    QFETCH(RouteFacts, facts);
    QFETCH(Way, way);
    QFETCH(bool, streamed);
    QFETCH(QString, reason);
    const Route route = chooseRoute(facts);
    QCOMPARE(route.way, way);
    QCOMPARE(route.streamed, streamed);
    QCOMPARE(route.reason, reason);
}

void tst_Route::opensOnlyTheWayChosen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("exif");
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("reason");

    const QByteArray upright = encodedJpeg(pattern(64, 48), {});
    Encoding progressive;
    progressive.progressive = true;
    const QByteArray turned = withExifOrientation(upright, 6);
    QTest::newRow("a JPEG keeps its blocks")
        << upright << "bevel 4" << QByteArray("jpg") << false << Way::KeptBlocks << ", its blocks kept";
    QTest::newRow("turned, no EXIF to carry its orientation")
        << turned << "bevel 4" << QByteArray("jpg") << false << Way::Whole
        << ", coded again at the quality of in.jpg (90): it is stored turned and its EXIF cannot be carried; loaded "
           "whole: it is stored turned";
    QTest::newRow("turned, its EXIF carried")
        << turned << "bevel 4" << QByteArray("jpg") << true << Way::KeptBlocks << ", its blocks kept";
    // 5% of the shorter side, 48, is 2.4 and gives 2 px; 14 more make 16, a whole block of this
    // JPEG. A share may be rounded so, while the exact "mat 3" further down may not without
    // --align-blocks.
    QTest::newRow("a mat's share rounded to whole blocks")
        << upright << "mat 5%" << QByteArray("jpg") << false << Way::KeptBlocks
        << ", its blocks kept: the mat's left widened by 14 px, the mat's top widened by 14 px";
    // Shown upright the picture is 48 x 64, so the square needs 16 more columns, 8 on each side.
    // The right side is stored as the top, where a shift must be whole blocks: 8 becomes 16, and
    // the left stays at 8.
    QTest::newRow("turned, a pad rounded on the side shown at the right, stored at the top")
        << turned << "pad 1:1" << QByteArray("jpg") << true << Way::KeptBlocks
        << ", its blocks kept: the pad's right widened by 8 px";
    QTest::newRow("progressive, off its blocks")
        << encodedJpeg(pattern(64, 48), progressive) << "mat 3" << QByteArray("jpg") << false << Way::Whole
        << ", coded again at the quality of in.jpg (90): the frame moves it by 3 x 3 pixels, not whole blocks of 16 x "
           "16 (--align-blocks); loaded whole: it is progressive";
    QTest::newRow("a fit, its blocks never opened")
        << upright << "bevel 4; fit 32x32" << QByteArray("jpg") << false << Way::Strips
        << ", coded again at the quality of in.jpg (90): its frame's fit scales it; in strips, decoded at 6/8 by its "
           "DCT";
    // 64 x 48 fits as 12 x 9. Decoding at 3/8 gives 24 x 18, which is still larger than the
    // result, so the last step only ever shrinks.
    QTest::newRow("a fit to less than a fifth, decoded at 3/8")
        << upright << "fit 12x12" << QByteArray("bmp") << false << Way::Strips
        << ", in strips, decoded at 3/8 by its DCT";
    QTest::newRow("into BMP") << upright << "bevel 4" << QByteArray("bmp") << false << Way::Strips << ", in strips";
    QTest::newRow("into TIFF") << upright << "bevel 4" << QByteArray("tiff") << false << Way::Whole
                               << ", loaded whole: pictures of the kind \"tiff\" are written whole";
    QTest::newRow("no picture") << QByteArray("not a picture") << "bevel 4" << QByteArray("jpg") << false << Way::Whole
                                << ", loaded whole: it is no JPEG file";
}

// A way that is not chosen is closed; the blocks kept carry the metadata they are given.
void tst_Route::opensOnlyTheWayChosen()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, recipe);
    QFETCH(QByteArray, format);
    QFETCH(bool, exif);
    QFETCH(Way, way);
    QFETCH(QString, reason);
    writeFile(m_dir.filePath("in.jpg"), file);
    RouteAsk ask;
    ask.input = m_dir.filePath("in.jpg");
    ask.name = QStringLiteral("in.jpg");
    ask.format = format;
    // With no limit on memory, the file and the recipe alone decide the way.
    ask.budget = std::numeric_limits<qint64>::max();
    ask.readProfile = readColourProfile;
    // Stands in for the caller's metadata: one APP1 segment with the orientation it is asked for,
    // or none. Without it a turned JPEG cannot keep its blocks, because nothing would tell a
    // viewer to turn them.
    ask.markersFor = [exif](const QSize&, int orientation) {
        return exif ? QList<std::pair<int, QByteArray>> { { 0xE1,
                   QByteArray("Exif\0\0", 6) + exifOrientation(quint16(orientation)) } }
                    : QList<std::pair<int, QByteArray>> {};
    };
    bevel::RecipeError error;
    // The recipe is dereferenced at once, so each row must give one that parses.
    const Candidates found = routeFor(ask, *bevel::readRecipe(recipe, error));
    QCOMPARE(found.route.way, way);
    QCOMPARE(found.route.reason, reason);
    // Ties what is still open to the way chosen: kept blocks for one way, strips for another, and
    // neither for a picture loaded whole. Markers are there just when blocks are kept and the row
    // gives EXIF.
    QCOMPARE(bool(found.kept), way == Way::KeptBlocks);
    QCOMPARE(found.markers.isEmpty(), way != Way::KeptBlocks || !exif);
    QCOMPARE(bool(found.strips), way == Way::Strips);
}

QTEST_MAIN(tst_Route)
#include "tst_route.moc"
