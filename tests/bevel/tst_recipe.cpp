/*
 * Checks that a recipe, the text form of a `bevel::Frame`, is read, written back and refused as
 * expected. Qt Test fills a table from a slot ending in `_data`, then runs the slot of the same
 * name without that ending once per row. Reading goes through `bevel::readRecipe`, which gives a
 * frame or fills a `RecipeError` with a line, a column and a message; `bevel::recipeText` turns a
 * frame back into text. The expected texts and messages are compared whole, so changing a default,
 * a limit or the wording of a message means changing rows here too. Round trips are compared
 * through `fields`, which spells out a frame's values instead of relying on the writer under test.
 */
#include "bevel/recipe.h"
#include "tests/support/colour_names.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Every field of every layer, doubles to the last bit: two frames are the same when these are.
QString fields(const bevel::Frame& frame)
{
    // One entry per layer, in the frame's order, so two frames with the same layers in another
    // order differ.
    QStringList layers;
    // 17 significant digits are enough to tell any two doubles apart: 0.1 becomes
    // 0.10000000000000001. With the default of 6 digits, a last-bit difference after a round trip
    // would go unseen.
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    // The % sign keeps a share apart from pixels, so 5 and 5% do not compare equal.
    const auto length = [&](const bevel::Length& length) { return number(length.value) + (length.percent ? "%" : ""); };
    for (const bevel::Layer& layer : frame.layers) {
        const bevel::Bevel& bevel = layer.bevel;
        // The caption is formatted in a string of its own, by one `arg` call that replaces its
        // places in a single pass. A caption may hold % signs, as in a date's format, and must not
        // be searched for places by a later `arg`. An unset `sizePercent` is written as "-", which
        // no number gives, so it differs from a share of 0.
        layers.append(
            QStringLiteral("kind %1 bevel %2/%3/%4/%5 outside %6 widths %7 %8 %9 %10 colour %11 shape %12:%13 "
                           "dpi %14 gravity %15 radius %16 fill %17/%18")
                .arg(int(layer.kind))
                .arg(bevel.size)
                .arg(bevel.sizePercent ? number(*bevel.sizePercent) : QStringLiteral("-"))
                .arg(int(bevel.style))
                .arg(number(bevel.light))
                .arg(layer.outside)
                .arg(length(layer.widths[0]), length(layer.widths[1]), length(layer.widths[2]), length(layer.widths[3]))
                .arg(layer.colour, 8, 16, QChar('0'))
                .arg(number(layer.aspectWidth), number(layer.aspectHeight), number(layer.dotsPerInch))
                .arg(int(layer.gravity))
                .arg(length(layer.radius))
                .arg(int(layer.fill.kind))
                .arg(length(layer.fill.radius))
            + QStringLiteral(" caption [%1] [%2] %3")
                  .arg(layer.caption.text, layer.caption.family, length(layer.caption.size)));
        const bevel::Shadow& shadow = layer.shadow;
        // These parts extend the entry appended just above, so a layer stays one line of the
        // result.
        layers.last() += QStringLiteral(" profile %1 angle %2").arg(int(bevel.profile)).arg(number(bevel.angle));
        layers.last() += QStringLiteral(" shadow %1 %2 %3 %4")
                             .arg(length(shadow.x), length(shadow.y), length(shadow.softness), number(shadow.opacity));
    }
    // The frame's own fill comes last, after the layers, as eight hex digits with leading zeros.
    return layers.join('\n') + QStringLiteral("\nfill %1").arg(frame.fill, 8, 16, QChar('0'));
}

// Takes a literal through the implicit conversion to `QString`, so the tables can build long texts
// in place.
QString repeated(const QString& text, int times) { return text.repeated(times); }

}

// Qt Test runs the private slots in the order they are declared and calls a `_data` slot just
// before the test it serves. A test without one, such as `printKeptInInches`, runs once.
// `Q_OBJECT` in a .cpp file is why the .moc file is included at the end.
class tst_Recipe : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void widthsAsInCss_data();
    void widthsAsInCss();
    void printKeptInInches();
    void refuses_data();
    void refuses();
    // Shares the rows of `reads`, so a recipe added there is also checked for its round trip. The
    // test fetches `text` alone and leaves the `recipe` column unused.
    void writesWhatItReads_data() { reads_data(); }
    void writesWhatItReads();
    void writesEveryNumberExactly();
    void hostileTextsEnd_data();
    void hostileTextsEnd();
    void shippedPresetsRead_data();
    void shippedPresetsRead();
};

// The second column is the one spelling `recipeText` gives for whatever the first column says:
// layers joined by "; ", names in lower case, most defaults spelled out, colours in hex and px
// dropped. Several texts may therefore share one expected recipe.
void tst_Recipe::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("recipe");

    // The defaults are 10 pixels, raised and light 50. A flat profile and an angle of 135 are
    // defaults too, but are left out of the written text.
    QTest::newRow("a bare bevel is today's default") << "bevel"
                                                     << "bevel 10 out light 50";
    // The words may come in any order, but are written as size, direction, light. Sunken is
    // another word for in, as raised is for out.
    QTest::newRow("bevel words in any order and case") << "BEVEL light 70.5 Sunken 3px"
                                                       << "bevel 3 in light 70.5";
    QTest::newRow("bevel as a share of the shorter side") << "bevel 0.4% raised"
                                                          << "bevel 0.4% out light 50";
    // The ends of the ranges are allowed themselves: size 0, half the shorter side, the largest
    // 32-bit signed integer, and light 0 and 255. The rows of `refuses` step just past them.
    QTest::newRow("bevel limits") << "bevel 0 light 0; bevel 50% light 255; bevel 2147483647"
                                  << "bevel 0 out light 0; bevel 50% out light 255; bevel 2147483647 out light 50";
    QTest::newRow("outside bevel over the default grey") << "bevel 4 outside"
                                                         << "bevel 4 out light 50 outside #c0c0c0";
    // Three hex digits are doubled one by one, so #123 becomes #112233. The colour belongs to
    // outside, and the words after it are still read as the bevel's own.
    QTest::newRow("outside bevel over a colour, words after it") << "bevel outside #123 in"
                                                                 << "bevel 10 in light 50 outside #112233";
    QTest::newRow("a smooth bevel lit from another angle") << "bevel 2% out light 50 smooth angle 120"
                                                           << "bevel 2% out light 50 smooth angle 120";
    // Spelling out the default profile and angle gives the same text as a bare bevel, so recipes
    // that mean the same are written the same.
    QTest::newRow("flat from the top left is written as always") << "bevel flat angle 135"
                                                                 << "bevel 10 out light 50";
    QTest::newRow("profile and angle in any case, then outside")
        << "bevel LINEAR Angle 0 outside #fff"
        << "bevel 10 out light 50 linear angle 0 outside #ffffff";
    // After outside, the word angle is taken as a bevel word and not as the margin's colour, which
    // stays the default grey. The 360 is kept as written and not folded to 0.
    QTest::newRow("an angle after an outside bevel's margin")
        << "bevel outside angle 360 smooth in"
        << "bevel 10 in light 50 smooth angle 360 outside #c0c0c0";
    QTest::newRow("mat in white unless told") << "mat 12"
                                              << "mat 12 #ffffff";
    // In eight hex digits the alpha comes last: 80 here. It is written only where the colour is
    // not opaque.
    QTest::newRow("mat with a colour with alpha") << "mat 2% #10203080"
                                                  << "mat 2% #10203080";
    // Widths go up to 1000% of the shorter side, far beyond the bevel's 50%. Pixels and shares may
    // be mixed within one layer.
    QTest::newRow("mat limits") << "mat 0 2147483647 1000% 0%"
                                << "mat 0 2147483647 1000% 0% #ffffff";
    QTest::newRow("line thin and black unless told") << "line"
                                                     << "line 2 #000000";
    // grey50 is 127 of 255 in each channel, which is 7f.
    QTest::newRow("line of a grey") << "line 1 grey50"
                                    << "line 1 #7f7f7f";
    // Blanks inside the parentheses do not end the word. Otherwise "2," would be taken for a word
    // of its own.
    QTest::newRow("a colour's parentheses hold blanks") << "line 3 rgb(1, 2, 3)"
                                                        << "line 3 #010203";
    // 16, 32 and 48 are 10, 20 and 30 in hex, and half of 255 is 127.5, rounded up to 128, which
    // is 80.
    QTest::newRow("rgba with its alpha") << "mat 3 rgba(16, 32, 48, 0.5)"
                                         << "mat 3 #10203080";
    // `reads` passes `svgName` to the reader for colour names. They are matched in any case and
    // written as hex, so the written text no longer depends on that function.
    QTest::newRow("SVG names through the reader") << "mat 3 navy; line 1 White"
                                                  << "mat 3 #000080; line 1 #ffffff";
    QTest::newRow("pad in white, centred") << "pad 4:5"
                                           << "pad 4:5 #ffffff centre";
    QTest::newRow("pad to a shape with decimals") << "pad 1.91:1"
                                                  << "pad 1.91:1 #ffffff centre";
    // The gravity is accepted before the colour but written after it. TOP-left is another name for
    // northwest, and the compass name is the one written.
    QTest::newRow("pad gravity before its colour, by alias") << "pad 16:9 TOP-left #000"
                                                             << "pad 16:9 #000000 northwest";
    // Both center and centre are read; centre is what is written.
    QTest::newRow("pad every gravity by its name")
        << "pad 1:1 center; pad 1:1 north; pad 1:1 south; pad 1:1 east; pad 1:1 west; pad 1:1 northeast; "
           "pad 1:1 northwest; pad 1:1 southeast; pad 1:1 southwest"
        << "pad 1:1 #ffffff centre; pad 1:1 #ffffff north; pad 1:1 #ffffff south; pad 1:1 #ffffff east; "
           "pad 1:1 #ffffff west; pad 1:1 #ffffff northeast; pad 1:1 #ffffff northwest; pad 1:1 #ffffff southeast; "
           "pad 1:1 #ffffff southwest";
    QTest::newRow("pad gravity aliases")
        << "pad 1:1 top; pad 1:1 bottom; pad 1:1 left; pad 1:1 right; pad 1:1 top-right; pad 1:1 bottom-left; "
           "pad 1:1 bottom-right"
        << "pad 1:1 #ffffff north; pad 1:1 #ffffff south; pad 1:1 #ffffff west; pad 1:1 #ffffff east; "
           "pad 1:1 #ffffff northeast; pad 1:1 #ffffff southwest; pad 1:1 #ffffff southeast";
    QTest::newRow("pad to a print in cm") << "pad 10x15cm@300"
                                          << "pad 10x15cm@300 #ffffff centre";
    // The unit is read in any case and the resolution may have decimals.
    QTest::newRow("pad to a print in inches") << "pad 4X6IN@72.5 #f00"
                                              << "pad 4x6in@72.5 #ff0000 centre";
    // 100 mm and 150 mm come out as 10 cm and 15 cm, one digit shorter a side.
    QTest::newRow("a print written in its shortest unit") << "pad 100x150mm@300"
                                                          << "pad 10x15cm@300 #ffffff centre";
    // The sides are kept as doubles in inches, and 8.9 / 2.54 need not give the same last bit as
    // 89 / 25.4. The shorter cm form is written only when it reads back to the same value.
    QTest::newRow("a print kept in mm where cm would not give it back exactly") << "pad 89x127mm@300"
                                                                                << "pad 89x127mm@300 #ffffff centre";
    QTest::newRow("mat of the picture's mean") << "mat 5% average"
                                               << "mat 5% average";
    // edge after average is a part of that fill, one mean for each side. On its own, as in the row
    // "pad stretching the edge", it is a fill of another kind.
    QTest::newRow("mat of each edge's mean, in any case") << "MAT 3 1 Average EDGE"
                                                          << "mat 3 1 average edge";
    // blur may stand without a radius and then takes 5%, which is written out.
    QTest::newRow("pad blurred by 5% unless told") << "pad 4:5 blur"
                                                   << "pad 4:5 blur 5% centre";
    QTest::newRow("pad blurred by pixels, its gravity first") << "pad 1:1 south Blur 40px"
                                                              << "pad 1:1 blur 40 south";
    // A radius of 0 is allowed, and the upper end is the same 1000% as for widths.
    QTest::newRow("a blur of 0 and one of ten sides") << "mat 2 blur 0; pad 2:1 blur 1000%"
                                                      << "mat 2 blur 0; pad 2:1 blur 1000% centre";
    QTest::newRow("pad stretching the edge") << "pad 16:9 edge west"
                                             << "pad 16:9 edge west";
    QTest::newRow("round by pixels and by share") << "round 12px; round 2.5%"
                                                  << "round 12; round 2.5%";
    // Where a layer would start, a # followed by a blank or the line's end opens a comment. The #
    // of #f6f4ef is inside a layer and belongs to a colour. A line break separates layers just as
    // ; does.
    QTest::newRow("layers on lines, comments and blank lines between")
        << "# An instant photo\n\n  bevel 0.4% out light 40\n\t#\n  mat 4% 4% 18% 4% #f6f4ef\n"
        << "bevel 0.4% out light 40; mat 4% 4% 18% 4% #f6f4ef";
    QTest::newRow("empty layers between ;") << ";; round 1 ;;; round 2;"
                                            << "round 1; round 2";
    // The carriage return counts as a blank, so it neither sticks to the last word of a line nor
    // makes a layer.
    QTest::newRow("CRLF line ends and tabs") << "bevel\r\nmat\t2\t#fff\r\n"
                                             << "bevel 10 out light 50; mat 2 #ffffff";
    // The most layers a frame may have. The ; after the last one does not count as the start of a
    // 65th, which would be refused.
    QTest::newRow("64 layers") << repeated("round 1;", 64) << QStringList(64, "round 1").join("; ");
    // The softness defaults to 2%, the opacity to 60% and the colour to black. All three are
    // written out.
    QTest::newRow("a shadow by its offsets alone, soft, 60% black") << "shadow 1% 1%; mat 5%"
                                                                    << "shadow 1% 1% 2% 60% #000000; mat 5% #ffffff";
    // Negative offsets move the shadow left and up. The third value, 12, is the softness and the
    // fourth, 35.5%, the opacity.
    QTest::newRow("a shadow up and to the left, every value")
        << "round 2%; Shadow -4px -0.5% 12 35.5% navy; mat 6% #eee"
        << "round 2%; shadow -4 -0.5% 12 35.5% #000080; mat 6% #eeeeee";
    // Offsets run to the same size on both sides of 0. A shadow needs a layer it can fall on,
    // hence the pad and the line after the two shadows.
    QTest::newRow("shadow limits") << "shadow 0 -1000% 1000% 100%; pad 1:1; shadow -2147483647 2147483647 0 0%; line"
                                   << "shadow 0 -1000% 1000% 100% #000000; pad 1:1 #ffffff centre; "
                                      "shadow -2147483647 2147483647 0 0% #000000; line 2 #000000";
    // The colour's own alpha and the opacity are separate values: 80 in the colour leaves the
    // default 60% as it is. An outside bevel can hold a shadow because it has a margin.
    QTest::newRow("a shadow in a see-through colour on an outside bevel")
        << "shadow 2 3 4 #0000ff80; bevel 3 outside"
        << "shadow 2 3 4 60% #0000ff80; bevel 3 out light 50 outside #c0c0c0";

    // The defaults are south, 2.5% of the shorter side, DejaVu Sans and #333333. The mat is there
    // because a caption is placed in the band of a layer that follows it.
    QTest::newRow("a caption under the picture, in dark grey, unless told")
        << "caption \"{Make} {Model}\"; mat 10%"
        << "caption \"{Make} {Model}\" south 2.5% \"DejaVu Sans\" #333333; mat 10% #ffffff";
    // The first quoted text is the caption and a second one is the font's family. The other words
    // are told apart by their form, so their order is free.
    QTest::newRow("a caption's words in any order")
        << "Caption \"f/{FNumber}\" #a00 \"DejaVu Serif\" 24px TOP-right; pad 1:1"
        << "caption \"f/{FNumber}\" northeast 24 \"DejaVu Serif\" #aa0000; pad 1:1 #ffffff centre";
    QTest::newRow("quotes and backslashes escaped, ; and # held")
        << "caption \"a \\\"b\\\" \\\\ c; # d\"\t; bevel 2 outside"
        << "caption \"a \\\"b\\\" \\\\ c; # d\" south 2.5% \"DejaVu Sans\" #333333; bevel 2 out light 50 outside "
           "#c0c0c0";
    // Doubled braces stand for a brace of the text itself, so {{{ is one such brace followed by
    // the start of a field. The template is kept as written; the fields are not filled in at
    // reading.
    QTest::newRow("braces doubled, a date's format, every field")
        << "caption \"{{{DateTimeOriginal:%Y-%m-%d %H:%M}}} {FileName} {LensModel} {ExposureTime} {ISOSpeedRatings} "
           "{FocalLength}\" west 1%; line 3"
        << "caption \"{{{DateTimeOriginal:%Y-%m-%d %H:%M}}} {FileName} {LensModel} {ExposureTime} {ISOSpeedRatings} "
           "{FocalLength}\" west 1% \"DejaVu Sans\" #333333; line 3 #000000";
    // The recipe holds a backslash and an n, not a line break. The reader turns them into a line
    // break and the writer turns it back, so a caption stays on one line of the recipe.
    QTest::newRow("a second line")
        << "caption \"{Make} {Model}\\n{DateTimeOriginal:%Y-%m-%d}\" southwest; mat 5% 5% 15% 5%"
        << "caption \"{Make} {Model}\\n{DateTimeOriginal:%Y-%m-%d}\" southwest 2.5% \"DejaVu Sans\" #333333; mat 5% 5% "
           "15% 5% #ffffff";
    // The file may be given bare but is written in quotes. The share is that of the band around
    // the picture, 60% by default, not of the picture's shorter side.
    QTest::newRow("a logo under the picture at 60% of its band, unless told")
        << "logo mark.svg; mat 5%"
        << "logo \"mark.svg\" south 60%; mat 5% #ffffff";
    QTest::newRow("a logo's words in any order, its file quoted")
        << "caption \"{Model}\" southwest; LOGO \"my \\\"mark\\\".png\" 25.5% SouthEast; pad 1:1"
        << "caption \"{Model}\" southwest 2.5% \"DejaVu Sans\" #333333; logo \"my \\\"mark\\\".png\" southeast 25.5%; "
           "pad "
           "1:1 #ffffff centre";
    QTest::newRow("the whole band beside the picture")
        << "logo /a/b(c).svg west 100%; bevel 3 outside"
        << "logo \"/a/b(c).svg\" west 100%; bevel 3 out light 50 outside #c0c0c0";
    // The first caption is followed by another caption, yet both find their band: captions may
    // stand one after another before the layer that holds them.
    QTest::newRow("texts in several scripts, two captions in one mat")
        << "caption \"Фото · Φωτογραφία · 写真 · صورة\" north; caption \"{Model}\" south; mat 5%"
        << "caption \"Фото · Φωτογραφία · 写真 · صورة\" north 2.5% \"DejaVu Sans\" #333333; caption \"{Model}\" south "
           "2.5% "
           "\"DejaVu Sans\" #333333; mat 5% #ffffff";
}

void tst_Recipe::reads()
{
    QFETCH(QString, text);
    QFETCH(QString, recipe);
    bevel::RecipeError error;
    // The third argument looks up colour names. Without it, rows such as the one with navy could
    // not be relied on to read.
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error, svgName);
    // Fails with the reader's own position and message, and ends the test before the empty
    // optional is dereferenced below.
    QVERIFY2(frame, qPrintable(QStringLiteral("%1:%2: %3").arg(error.line).arg(error.column).arg(error.message)));
    QCOMPARE(bevel::recipeText(*frame), recipe);
    // The words of a recipe describe layers; reading one leaves the frame's own fill at its
    // default.
    QCOMPARE(frame->fill, bevel::Frame().fill);
}

void tst_Recipe::widthsAsInCss_data()
{
    QTest::addColumn<QString>("text");
    // Top, right, bottom, left.
    QTest::addColumn<QStringList>("widths");
    QTest::newRow("one for all") << "mat 5" << QStringList { "5", "5", "5", "5" };
    QTest::newRow("two: top and bottom, then the sides") << "mat 1 2%" << QStringList { "1", "2%", "1", "2%" };
    // The missing left width is taken from the right one: 1 2 3 becomes top 1, right 2, bottom 3,
    // left 2.
    QTest::newRow("three: top, the sides, bottom") << "mat 1 2 3" << QStringList { "1", "2", "3", "2" };
    QTest::newRow("four: top, right, bottom, left") << "mat 1 2 3 4" << QStringList { "1", "2", "3", "4" };
    QTest::newRow("a line takes them too") << "line 1 2" << QStringList { "1", "2", "1", "2" };
}

void tst_Recipe::widthsAsInCss()
{
    QFETCH(QString, text);
    QFETCH(QStringList, widths);
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error);
    QVERIFY(frame);
    QStringList read;
    // `first()` needs at least one layer, and a text without one is refused by the reader. The
    // widths in these rows are small whole numbers, so the default precision prints them in full.
    for (const bevel::Length& width : frame->layers.first().widths)
        read.append(QString::number(width.value) + (width.percent ? "%" : ""));
    QCOMPARE(read, widths);
}

// A print's sides are kept in inches, whatever unit they were written in.
void tst_Recipe::printKeptInInches()
{
    bevel::RecipeError error;
    // One print in each unit. The first is divided by 2.54, the second by 25.4, and the third is
    // taken as it stands.
    const std::optional<bevel::Frame> frame
        = bevel::readRecipe(QStringLiteral("pad 10x15cm@300; pad 254x127mm@150.5; pad 4x6in@72"), error);
    QVERIFY(frame);
    const QList<bevel::Layer>& layers = frame->layers;
    // `QCOMPARE` allows doubles a tiny relative difference, so this checks the conversion and not
    // the last bit. `writesEveryNumberExactly` does the latter.
    QCOMPARE(layers[0].aspectWidth, 10 / 2.54);
    QCOMPARE(layers[0].aspectHeight, 15 / 2.54);
    QCOMPARE(layers[0].dotsPerInch, 300.0);
    // 254 / 25.4 is a division of doubles and gives 10 inches.
    QCOMPARE(layers[1].aspectWidth, 254 / 25.4);
    QCOMPARE(layers[1].aspectHeight, 127 / 25.4);
    QCOMPARE(layers[1].dotsPerInch, 150.5);
    QCOMPARE(layers[2].aspectWidth, 4.0);
    QCOMPARE(layers[2].aspectHeight, 6.0);
    QCOMPARE(layers[2].dotsPerInch, 72.0);
    // A shape has no resolution.
    QCOMPARE(bevel::readRecipe(QStringLiteral("pad 3:2"), error)->layers[0].dotsPerInch, 0.0);
}

// Lines and columns count from 1. The column is that of the word at fault, or of the layer's name
// where a needed word is absent.
void tst_Recipe::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");

    // The tails that several messages share are kept once here, so a row shows what is special to
    // it.
    const QString lengths
        = QStringLiteral("0 to 2147483647 whole pixels (12 or 12px), or 0% to 1000% of the picture's shorter side.");
    const QString bevelSizes
        = QStringLiteral("0 to 2147483647 whole pixels (12 or 12px), or 0% to 50% of the picture's shorter side.");
    // `shapes` is the hint for a word that is neither a shape nor a print; `prints` adds the
    // limits, for a word that was meant as a print.
    const QString shapes = QStringLiteral("W:H (such as 4:5) or a print WxH(cm|mm|in)@DPI (such as 10x15cm@300).");
    const QString prints
        = QStringLiteral("WxH(cm|mm|in)@DPI, each side above 0 and up to 1000 in (2540 cm), at 1 to 10000 dots per "
                         "inch, such as 10x15cm@300.");

    QTest::newRow("no layer by that name")
        << "matt 2" << 1 << 1 << "\"matt\" is no layer (bevel, mat, line, pad, round, shadow, caption, logo).";
    // With no blank after the #, this is a word and not a comment, even where a layer should
    // start. Its column counts the two blanks before it.
    QTest::newRow("a colour where a layer goes")
        << "  #fff" << 1 << 3 << "\"#fff\" is no layer (bevel, mat, line, pad, round, shadow, caption, logo).";
    QTest::newRow("the line and column of the word")
        << "bevel\n# a comment\n\n  mat 2; matt" << 4 << 10
        << "\"matt\" is no layer (bevel, mat, line, pad, round, shadow, caption, logo).";
    // With no word to point at, the error is placed at the very start. The same holds for a text
    // made of comments.
    QTest::newRow("nothing")
        << "" << 1 << 1 << "no layer: a frame takes one to 64 (bevel, mat, line, pad, round, shadow, caption, logo).";
    QTest::newRow("comments only")
        << "# a\n#\n \n"
        << 1 << 1 << "no layer: a frame takes one to 64 (bevel, mat, line, pad, round, shadow, caption, logo).";
    // "round 1;" is 8 characters, so 64 of them fill 512 columns and the 65th layer starts in
    // column 513.
    QTest::newRow("65 layers") << repeated("round 1;", 65) << 1 << 513
                               << "more than 64 layers: a frame takes at most 64.";

    const QString bevelForm
        = "bevel [SIZE] [in|out|sunken|raised] [light L] [flat|linear|smooth] [angle A] [outside [COLOUR]]";
    QTest::newRow("bevel share above half") << "bevel 51%" << 1 << 7 << "\"51%\" is not a bevel size: " + bevelSizes;
    QTest::newRow("bevel of part of a pixel")
        << "bevel 10.5" << 1 << 7 << "\"10.5\" is not a bevel size: " + bevelSizes;
    QTest::newRow("bevel below 0") << "bevel -1" << 1 << 7 << "\"-1\" is not a bevel size: " + bevelSizes;
    QTest::newRow("bevel beyond 32 bits")
        << "bevel 2147483648" << 1 << 7 << "\"2147483648\" is not a bevel size: " + bevelSizes;
    // A quoted word is cut after 40 characters, here the 1 and 39 zeros, and "..." is added. This
    // keeps a message short whatever the input.
    QTest::newRow("a long number quoted cut") << "bevel 1" + QString(400, '0') << 1 << 7
                                              << "\"1" + QString(39, '0') + "...\" is not a bevel size: " + bevelSizes;
    // There is no level to point at, so the column is that of light itself, 7. In the next row the
    // level is there and the column is its own, 13.
    QTest::newRow("light without its level") << "bevel light" << 1 << 7 << "light takes a level, 0 to 255.";
    QTest::newRow("light above 255") << "bevel light 256" << 1 << 13 << "\"256\" is not a light level: 0 to 255.";
    QTest::newRow("light not finite") << "bevel light inf" << 1 << 13 << "\"inf\" is not a light level: 0 to 255.";
    // 1e2 would be 100 and in range: it is the notation that is refused. Numbers are plain
    // decimals throughout a recipe.
    QTest::newRow("light with an exponent")
        << "bevel light 1e2" << 1 << 13 << "\"1e2\" is not a light level: 0 to 255.";
    // Direction, size, profile and angle are each taken once. A second one is not used to replace
    // the first but is reported as left over, with the layer's form.
    QTest::newRow("two styles") << "bevel in out" << 1 << 10 << "\"out\" is left over: the form is " + bevelForm + ".";
    QTest::newRow("two sizes") << "bevel 1 2" << 1 << 9 << "\"2\" is left over: the form is " + bevelForm + ".";
    const QString angles = "is not an angle: 0 to 360 degrees counterclockwise from the right, 135 the top left.";
    QTest::newRow("angle without its degrees") << "bevel angle" << 1 << 7 << "angle takes degrees, 0 to 360.";
    QTest::newRow("angle above 360") << "bevel angle 360.5" << 1 << 13 << "\"360.5\" " + angles;
    QTest::newRow("angle below 0") << "bevel angle -10" << 1 << 13 << "\"-10\" " + angles;
    QTest::newRow("angle of a word") << "bevel angle left" << 1 << 13 << "\"left\" " + angles;
    QTest::newRow("two profiles") << "bevel smooth linear" << 1 << 14
                                  << "\"linear\" is left over: the form is " + bevelForm + ".";
    QTest::newRow("two angles") << "bevel angle 10 angle 20" << 1 << 16
                                << "\"angle\" is left over: the form is " + bevelForm + ".";
    // A word after outside that is no bevel word is read as the margin's colour, hence this
    // message and not "left over".
    QTest::newRow("margin that is no colour") << "bevel outside sky" << 1 << 15 << "\"sky\" is not a colour.";
    QTest::newRow("margin not opaque") << "bevel outside #ff000080" << 1 << 15
                                       << "\"#ff000080\" is not opaque: an outside bevel's margin takes an opaque "
                                          "colour.";

    QTest::newRow("mat without a width") << "mat" << 1 << 1 << "mat takes one to four widths.";
    // The colour stands where the first width should be, so the column points at it, not at mat.
    QTest::newRow("mat with a colour alone") << "mat #fff" << 1 << 5 << "mat takes one to four widths.";
    // The column is that of the fifth width, the first one too many.
    QTest::newRow("five widths") << "mat 1 2 3 4 5" << 1 << 13 << "mat takes one to four widths.";
    QTest::newRow("a line of five widths") << "line 1 2 3 4 5" << 1 << 14 << "line takes up to four widths.";
    QTest::newRow("a colour short of a digit") << "mat 1 #12345" << 1 << 7 << "\"#12345\" is not a colour.";
    QTest::newRow("a name no reader knows") << "mat 1 sky" << 1 << 7 << "\"sky\" is not a colour.";
    // With no closing parenthesis, the word runs on over the blank and is quoted whole.
    QTest::newRow("a parenthesis left open") << "line 1 rgb(1, 2" << 1 << 8 << "\"rgb(1, 2\" is not a colour.";
    // A control character is no blank: it makes a word and is quoted as it is.
    QTest::newRow("a control character") << "mat 1 \x01" << 1 << 7 << "\"\x01\" is not a colour.";
    QTest::newRow("part of a pixel") << "mat 1.5" << 1 << 5 << "\"1.5\" is not a width: " + lengths;
    QTest::newRow("width beyond 32 bits")
        << "mat 1 2147483648" << 1 << 7 << "\"2147483648\" is not a width: " + lengths;
    QTest::newRow("share beyond ten sides") << "mat 1000.5%" << 1 << 5 << "\"1000.5%\" is not a width: " + lengths;
    QTest::newRow("width below 0") << "mat -1" << 1 << 5 << "\"-1\" is not a width: " + lengths;
    QTest::newRow("width with an exponent") << "mat 1e3" << 1 << 5 << "\"1e3\" is not a width: " + lengths;
    QTest::newRow("a second colour") << "line 1 #fff #000" << 1 << 13
                                     << "\"#000\" is left over: the form is line [W [W [W [W]]]] [COLOUR].";

    QTest::newRow("pad without a shape") << "pad" << 1 << 1 << "pad takes a shape: " + shapes;
    QTest::newRow("a flat shape") << "pad 4:0" << 1 << 5 << "\"4:0\" is no shape: W:H with both above 0.";
    QTest::newRow("a shape of three sides") << "pad 1:2:3" << 1 << 5 << "\"1:2:3\" is no shape: W:H with both above 0.";
    QTest::newRow("a shape not finite") << "pad nan:1" << 1 << 5 << "\"nan:1\" is no shape: W:H with both above 0.";
    // The longer side may be up to 1000 times the other; 1000.5 is just beyond.
    QTest::newRow("a shape too long")
        << "pad 1:1000.5" << 1 << 5 << "\"1:1000.5\" is no shape: neither side may be more than 1000 times the other.";
    QTest::newRow("a word for a shape") << "pad square" << 1 << 5 << "\"square\" is no shape: " + shapes;
    QTest::newRow("a print without its unit") << "pad 10x15@300" << 1 << 5 << "\"10x15@300\" is no print: " + prints;
    // The unit is enough to tell that a print was meant, so the message gives the form of a print
    // and not that of a shape.
    QTest::newRow("a print without its resolution") << "pad 10x15cm" << 1 << 5 << "\"10x15cm\" is no print: " + prints;
    QTest::newRow("a print below 1 dpi") << "pad 10x15cm@0.5" << 1 << 5 << "\"10x15cm@0.5\" is no print: " + prints;
    QTest::newRow("a print above 10000 dpi")
        << "pad 10x15cm@10001" << 1 << 5 << "\"10x15cm@10001\" is no print: " + prints;
    // The limit holds in inches: 2541 / 2.54 is about 1000.4, above 1000, while 2540 cm would be
    // exactly at it.
    QTest::newRow("a print beyond 1000 in")
        << "pad 2541x1cm@300" << 1 << 5 << "\"2541x1cm@300\" is no print: " + prints;
    QTest::newRow("a print of no side") << "pad 0x1in@300" << 1 << 5 << "\"0x1in@300\" is no print: " + prints;
    QTest::newRow("two gravities") << "pad 1:1 top bottom" << 1 << 13
                                   << "\"bottom\" is left over: the form is pad W:H|WxH(cm|mm|in)@DPI [COLOUR|FILL] "
                                      "[GRAVITY].";
    QTest::newRow("two colours")
        << "pad 1:1 #fff #000" << 1 << 14
        << "\"#000\" is left over: the form is pad W:H|WxH(cm|mm|in)@DPI [COLOUR|FILL] [GRAVITY].";

    // Starts at "the form is", since the rows below put the word left over in front of it.
    const QString mats = QStringLiteral("the form is mat W [W [W [W]]] [COLOUR|FILL].");
    // The radius may be left out, but a word that looks like a number after blur is still read as
    // one and checked.
    QTest::newRow("a blur radius below 0") << "pad 4:5 blur -3" << 1 << 14 << "\"-3\" is not a blur radius: " + lengths;
    QTest::newRow("a blur radius beyond ten sides")
        << "mat 1 blur 1000.5%" << 1 << 12 << "\"1000.5%\" is not a blur radius: " + lengths;
    // A layer takes either a colour or a fill. Whichever comes second is left over, as this row
    // and the next show for both orders.
    QTest::newRow("a colour and a fill")
        << "pad 4:5 #fff blur" << 1 << 14
        << "\"blur\" is left over: the form is pad W:H|WxH(cm|mm|in)@DPI [COLOUR|FILL] "
           "[GRAVITY].";
    QTest::newRow("a fill and a colour") << "mat 3 average #000" << 1 << 15 << "\"#000\" is left over: " + mats;
    QTest::newRow("two fills") << "mat 3 edge average" << 1 << 12 << "\"average\" is left over: " + mats;
    QTest::newRow("a fill twice on a pad") << "pad 1:1 edge edge" << 1 << 14
                                           << "\"edge\" is left over: the form is pad W:H|WxH(cm|mm|in)@DPI "
                                              "[COLOUR|FILL] [GRAVITY].";
    // A line knows no fills, so blur is tried as a colour.
    QTest::newRow("a line takes no fill") << "line 1 blur" << 1 << 8 << "\"blur\" is not a colour.";
    QTest::newRow("round without a radius") << "round" << 1 << 1 << "round takes a radius: " + lengths;
    QTest::newRow("two radii") << "round 1 2" << 1 << 9 << "\"2\" is left over: the form is round RADIUS.";
    QTest::newRow("a radius of a word") << "round big" << 1 << 7 << "\"big\" is not a radius: " + lengths;

    // Offsets have the limits of the other lengths but may be negative, which the added sentence
    // says.
    const QString offsets = lengths + " Either may be below 0.";
    const QString falls = "a shadow falls on the layer after it: a mat, line or pad of one colour, or an outside "
                          "bevel, must follow it.";
    QTest::newRow("shadow without its offsets")
        << "shadow" << 1 << 1 << "shadow takes its offset right and down: " + offsets;
    QTest::newRow("shadow with one offset")
        << "shadow 3 #000" << 1 << 10 << "shadow takes its offset right and down: " + offsets;
    // A word that is nothing like a number counts as an absent offset. One that starts like a
    // number, such as --3 in the next row, is itself named as wrong.
    QTest::newRow("an offset of a word") << "shadow 3 far" << 1 << 10
                                         << "shadow takes its offset right and down: " + offsets;
    QTest::newRow("an offset of two signs") << "shadow --3 1" << 1 << 8 << "\"--3\" is not an offset: " + offsets;
    QTest::newRow("an offset with a plus") << "shadow +3 1" << 1 << 8 << "\"+3\" is not an offset: " + offsets;
    QTest::newRow("an offset beyond ten sides")
        << "shadow 1 -1001%" << 1 << 10 << "\"-1001%\" is not an offset: " + offsets;
    QTest::newRow("a negative softness") << "shadow 1 1 -2" << 1 << 12 << "\"-2\" is not a softness: " + lengths;
    QTest::newRow("a softness of part of a pixel")
        << "shadow 1 1 2.5" << 1 << 12 << "\"2.5\" is not a softness: " + lengths;
    // The fourth number is the opacity and must carry its %, so a plain 60 is not read as 60%.
    QTest::newRow("an opacity without its %")
        << "shadow 1 1 2 60" << 1 << 14 << "\"60\" is not an opacity: 0% to 100%.";
    QTest::newRow("an opacity above 100%")
        << "shadow 1 1 2 100.5%" << 1 << 14 << "\"100.5%\" is not an opacity: 0% to 100%.";
    QTest::newRow("a negative opacity") << "shadow 1 1 2 -5%" << 1 << 14 << "\"-5%\" is not an opacity: 0% to 100%.";
    // The four numbers are used up, so a fifth is tried as the colour.
    QTest::newRow("a fifth number") << "shadow 1 1 2 5% 6" << 1 << 17 << "\"6\" is not a colour.";
    QTest::newRow("two shadow colours")
        << "shadow 1 1 #000 #fff" << 1 << 17
        << "\"#fff\" is left over: the form is shadow X Y [SOFTNESS [OPACITY]] [COLOUR].";
    // With no layer after it, the shadow itself is where the error is placed. In the rows below a
    // layer does follow but cannot take a shadow, and the error is placed at that layer.
    QTest::newRow("a shadow with nothing after it") << "mat 2\n  shadow 1 1" << 2 << 3 << falls;
    QTest::newRow("a shadow on round corners") << "shadow 1 1; round 4" << 1 << 13 << falls;
    QTest::newRow("a shadow on a bevel over the picture") << "shadow 1 1\nbevel 3" << 2 << 1 << falls;
    QTest::newRow("a shadow on a shadow") << "shadow 1 1; shadow 2 2; mat 4" << 1 << 13 << falls;
    // A pad takes a shadow when it is of one colour, not when it has a fill such as blur.
    QTest::newRow("a shadow on a blurred pad") << "shadow 1 1; pad 4:5 blur" << 1 << 13 << falls;
    const QString captionForm = QStringLiteral("caption \"TEXT\" [GRAVITY] [SIZE] [\"FONT\"] [COLOUR]");
    // Here the error is placed at the caption, whichever layer comes after it.
    const QString unheld = QStringLiteral(
        "a caption goes in the band of the layer around it: a mat, line, pad or outside bevel must follow it.");
    QTest::newRow("a caption without its text")
        << "caption; mat 1" << 1 << 1 << "caption takes its text first, in double quotes: " + captionForm + '.';
    QTest::newRow("a caption's text unquoted")
        << "caption {Make}; mat 1" << 1 << 9 << "caption takes its text first, in double quotes: " + captionForm + '.';
    // A quote must close on its own line; it does not run on to the quotes or layers of later
    // lines. The column is that of the opening quote, 11.
    QTest::newRow("an unterminated quote, its line and column")
        << "mat 1\n  caption \"{Make} south; mat 2\nmat 3" << 2 << 11
        << "the text that starts here has no closing quote on its line.";
    // The recipe ends in \", an escaped quote, which is part of the text and closes nothing.
    QTest::newRow("a quote escaped at the end")
        << "caption \"abc\\\"" << 1 << 9 << "the text that starts here has no closing quote on its line.";
    // The column points at the backslash, 11, and not at the start of the text.
    QTest::newRow("an escape of no quote, backslash or line break")
        << "caption \"a\\tb\"; mat 1" << 1 << 11
        << "a backslash in a text escapes only \", \\ and n (a line break): write \\\\ for one.";
    // \n is a valid escape, so the text itself is read; it is the font's name that may not hold a
    // line break. The message quotes the real line break.
    QTest::newRow("a line break in a font's family")
        << "caption \"a\" \"DejaVu\\nSans\"; mat 1" << 1 << 13
        << "\"DejaVu\nSans\" is no font family: a name of up to 200 characters.";
    // Column 12 is the one right after the closing quote, where the blank or ; should be.
    QTest::newRow("a word glued to the closing quote")
        << "caption \"a\"south; mat 1" << 1 << 12 << "a blank or ; must follow a text's closing quote.";
    QTest::newRow("an empty template") << "caption \"\"; mat 1" << 1 << 9
                                       << "the caption's text is no template: the text is empty.";
    // Blanks alone count as empty.
    QTest::newRow("a blank template") << "caption \"  \"; mat 1" << 1 << 9
                                      << "the caption's text is no template: the text is empty.";
    // An error inside the template is placed at the text's opening quote, not at the field; the
    // message names the field instead.
    QTest::newRow("an unknown field")
        << "caption \"{Make} {Lens}\"; mat 1" << 1 << 9
        << "the caption's text is no template: \"{Lens}\" is no field: the fields are Make, Model, LensModel, "
           "FocalLength, FocalLengthIn35mmFilm, FNumber, ExposureTime, ISOSpeedRatings, DateTimeOriginal, "
           "DateTimeDigitized, DateTime, Artist, Copyright, ImageDescription, Software, FileName.";
    QTest::newRow("a field's case counts")
        << "caption \"{make}\"; mat 1" << 1 << 9
        << "the caption's text is no template: \"{make}\" is no field: the fields are Make, Model, LensModel, "
           "FocalLength, FocalLengthIn35mmFilm, FNumber, ExposureTime, ISOSpeedRatings, DateTimeOriginal, "
           "DateTimeDigitized, DateTime, Artist, Copyright, ImageDescription, Software, FileName.";
    QTest::newRow("a field left open") << "caption \"f/{FNumber\"; mat 1" << 1 << 9
                                       << "the caption's text is no template: \"{FNumber\" has no closing }.";
    QTest::newRow("a lone closing brace") << "caption \"a } b\"; mat 1" << 1 << 9
                                          << "the caption's text is no template: a } closes no field: write }} for a "
                                             "brace.";
    QTest::newRow("a format on no date")
        << "caption \"{FNumber:%.1f}\"; mat 1" << 1 << 9
        << "the caption's text is no template: \"{FNumber:%.1f}\" takes no format: only the dates do "
           "(DateTimeOriginal, DateTimeDigitized, DateTime).";
    // Date formats are checked at reading, against the list in the message.
    QTest::newRow("a date's unknown conversion")
        << "caption \"{DateTime:%Y %Q}\"; mat 1" << 1 << 9
        << "the caption's text is no template: \"%Y %Q\" is no date format: it takes %Y, %y, %m, %d, %e, %H, %I, "
           "%M, %S, %p, %b, %B, %a, %A, %j and %%.";
    QTest::newRow("a caption at the centre") << "caption \"a\" centre; mat 1" << 1 << 13
                                             << "a caption goes to a side of what is inside: north, south, east, west "
                                                "or a corner.";
    // 0 is refused in pixels and as a share alike: a font size must be at least 1 pixel or above
    // 0%.
    QTest::newRow("a font size of 0") << "caption \"a\" 0; mat 1" << 1 << 13
                                      << "\"0\" is not a font size: 1 to 10000 whole pixels (12 or 12px), or above 0% "
                                         "to 50% of the picture's shorter side.";
    QTest::newRow("a font of half and more") << "caption \"a\" 51%; mat 1" << 1 << 13
                                             << "\"51%\" is not a font size: 1 to 10000 whole pixels (12 or 12px), or "
                                                "above 0% to 50% of the picture's shorter side.";
    QTest::newRow("an empty font family")
        << "caption \"a\" \"\"; mat 1" << 1 << 13 << "\"\" is no font family: a name of up to 200 characters.";
    QTest::newRow("a third text") << "caption \"a\" \"DejaVu Sans\" \"b\"; mat 1" << 1 << 27
                                  << "\"b\" is left over: the form is " + captionForm + '.';
    // Quotes make a word a text. "#fff" in quotes is therefore no colour, and a layer that takes
    // no texts leaves it over.
    QTest::newRow("a text where another layer takes none")
        << "mat 1 \"#fff\"" << 1 << 7 << "\"#fff\" is left over: the form is mat W [W [W [W]]] [COLOUR|FILL].";
    QTest::newRow("a quoted layer name")
        << "\"mat\" 1" << 1 << 1 << "\"mat\" is no layer (bevel, mat, line, pad, round, shadow, caption, logo).";
    // The mat comes before the caption and so lies inside it. Layers go from the picture outwards,
    // and a band has to come later in the text.
    QTest::newRow("a caption with nothing around it") << "mat 1\ncaption \"a\"" << 2 << 1 << unheld;
    // The search for a band passes over the second caption and stops at round, which has none; the
    // mat after it does not help. The first caption is the one reported.
    QTest::newRow("a caption in a layer without a band")
        << "caption \"a\"; caption \"b\"; round 3; mat 1" << 1 << 1 << unheld;
    const QString logoForm = QStringLiteral("logo FILE [GRAVITY] [SHARE]");
    QTest::newRow("a logo without its file")
        << "logo; mat 1" << 1 << 1 << "logo takes its file first: " + logoForm + '.';
    QTest::newRow("a logo's file of a line break") << "logo \"a\\nb\"; mat 1" << 1 << 6
                                                   << "\"a\nb\" is no file: a path of up to 4096 characters, quoted "
                                                      "where it holds blanks or ;.";
    QTest::newRow("a logo at the centre") << "logo a.svg centre; mat 1" << 1 << 12
                                          << "a logo goes to a side of what is inside: north, south, east, west or a "
                                             "corner.";
    // A logo's size is a share only, so a plain number is refused although a caption takes one.
    QTest::newRow("a logo's size in pixels")
        << "logo a.svg 12; mat 1" << 1 << 12 << "\"12\" is not a logo's size: above 0% to 100% of the band.";
    QTest::newRow("a logo beyond its band")
        << "logo a.svg 100.5%; mat 1" << 1 << 12 << "\"100.5%\" is not a logo's size: above 0% to 100% of the band.";
    QTest::newRow("a logo of no size") << "logo a.svg 0%; mat 1" << 1 << 12
                                       << "\"0%\" is not a logo's size: above 0% to 100% of the band.";
    QTest::newRow("a logo's colour") << "logo a.svg #fff; mat 1" << 1 << 12
                                     << "\"#fff\" is left over: the form is " + logoForm + '.';
    QTest::newRow("a logo with nothing around it")
        << "mat 1; logo a.svg" << 1 << 8
        << "a logo goes in the band of the layer around it: a mat, line, pad or outside bevel must follow it.";
    QTest::newRow("a logo before round corners") << "logo a.svg; round 3; mat 1" << 1 << 1
                                                 << "a logo goes in the band of the layer around it: a mat, line, pad "
                                                    "or outside bevel must follow it.";
    // The mat is inside the caption, and a bevel without outside lies over the picture and adds no
    // band.
    QTest::newRow("a caption under an inside bevel") << "mat 1; caption \"a\"; bevel 3" << 1 << 8 << unheld;
}

void tst_Recipe::refuses()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, message);
    bevel::RecipeError error;
    // The same colour names are known here as in `reads`, so a word such as sky is refused even
    // with them.
    QVERIFY(!bevel::readRecipe(text, error, svgName));
    QCOMPARE(error.message, message);
    QCOMPARE(error.line, line);
    QCOMPARE(error.column, column);
}

// What recipeText writes reads back as the same frame, to every field.
void tst_Recipe::writesWhatItReads()
{
    QFETCH(QString, text);
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error, svgName);
    QVERIFY(frame);
    // Read without `svgName` on purpose: written colours are hex, so the text must stand without
    // colour names.
    const std::optional<bevel::Frame> again = bevel::readRecipe(bevel::recipeText(*frame), error);
    QVERIFY2(again, qPrintable(error.message));
    // Compares the frames and not their texts. A value that the writer dropped would be absent
    // from both texts but would show here.
    QCOMPARE(fields(*again), fields(*frame));
}

// Numbers of every length, and prints in every unit, come back to the last bit.
void tst_Recipe::writesEveryNumberExactly()
{
    // A fixed seed gives the same numbers in each run, so a failure can be repeated.
    QRandomGenerator random(25);
    // Below `whole`, with up to 18 decimals.
    const auto decimal = [&](int whole) {
        // `bounded` leaves out its upper end, so the whole part is at most `whole` - 1 and the
        // decimals cannot carry the number to `whole`.
        QString text = QString::number(random.bounded(whole));
        // 0 to 18 decimals. That can be more digits than a double holds, so the reader has to
        // round some of them.
        const int decimals = random.bounded(0, 19);
        // No point is written without decimals, so "7" never becomes "7.".
        if (decimals > 0)
            text += '.';
        for (int i = 0; i < decimals; ++i)
            text += QChar('0' + random.bounded(10));
        return text;
    };
    const QStringList units { "cm", "mm", "in" };
    int read = 0;
    for (int i = 0; i < 2000; ++i) {
        // In "%1%" the first part is the place and the second % is text, so the value becomes a
        // share. The second string starts again at %1 because it is filled by its own `arg` call.
        // The mat after the shadow is the layer the shadow needs.
        const QString text = QStringLiteral("bevel %1% light %2; mat %3% %4; round %5%; pad %6:%7; pad %8x%9%10@%11")
                                 .arg(decimal(50), decimal(255), decimal(1000), QString::number(random.bounded(1000)),
                                     decimal(1000), decimal(1000), decimal(1000), decimal(1000), decimal(1000),
                                     units[random.bounded(3)], decimal(10000))
            + QStringLiteral("; shadow -%1% %2% %3% %4%; mat 1; bevel smooth angle %5")
                  .arg(decimal(1000), decimal(1000), decimal(1000), decimal(100), decimal(360));
        bevel::RecipeError error;
        const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error);
        // Some texts are rightly refused, such as a shape whose side is 0 or whose sides differ
        // more than 1000 times, or a print below 1 dpi. They say nothing about writing and are
        // passed over.
        if (!frame)
            continue;
        ++read;
        const QString written = bevel::recipeText(*frame);
        const std::optional<bevel::Frame> again = bevel::readRecipe(written, error);
        // Shows the text, what was written and the error, so that a failing random case can be
        // read from the log.
        QVERIFY2(again, qPrintable(text + " -> " + written + ": " + error.message));
        QVERIFY2(fields(*again) == fields(*frame), qPrintable(text + " -> " + written));
    }
    // Most fall in range: the check was not passed over.
    QVERIFY2(read > 1000, qPrintable(QString::number(read)));
}

// Texts of great length or odd content, most built from 1 << 20, or 1048576, repeats. The reader
// must come to an end on each, with a frame or with the expected message.
void tst_Recipe::hostileTextsEnd_data()
{
    QTest::addColumn<QString>("text");
    // Empty when the text is read.
    QTest::addColumn<QString>("message");
    QTest::newRow("a megabyte of blanks, then a layer") << QString(1 << 20, ' ') + "round 1"
                                                        << "";
    QTest::newRow("a million empty layers") << QString(1 << 20, ';') + "round 1"
                                            << "";
    QTest::newRow("a hundred thousand comments") << repeated("# x\n", 100000) + "round 1"
                                                 << "";
    // The message is that of the limit of 64, however many layers follow.
    QTest::newRow("a million layers") << repeated("round 1\n", 1 << 20)
                                      << "more than 64 layers: a frame takes at most 64.";
    QTest::newRow("a million widths") << "mat" + repeated(" 1", 1 << 20) << "mat takes one to four widths.";
    // Nothing closes the parentheses, so the rest of the text is one word, of which 40 characters
    // are quoted.
    QTest::newRow("a word of a million parentheses")
        << "mat 1 " + QString(1 << 20, '(') << "\"" + QString(40, '(') + "...\" is not a colour.";
    QTest::newRow("a million nines") << "mat " + QString(1 << 20, '9')
                                     << "\"" + QString(40, '9')
            + "...\" is not a width: 0 to 2147483647 whole pixels (12 or 12px), or 0% to 1000% of the picture's "
              "shorter "
              "side.";
    // Built by a function called on the spot, as the characters have no readable form in a
    // literal.
    QTest::newRow("every control character")
        << "mat 1 " +
            [] {
                QString text;
                // Starts at 1, leaving out the null character. The five codes 9 to 13 are left out
                // because they are white space and would split the word. That leaves 26
                // characters, few enough to be quoted uncut.
                for (char16_t c = 1; c < 32; ++c)
                    if (c != '\n' && c != '\t' && c != '\v' && c != '\f' && c != '\r')
                        text += QChar(c);
                return text;
            }()
        << "\"\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e"
           "\x1f\" is not a colour.";
}

void tst_Recipe::hostileTextsEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error);
    // A text that is read compares as an empty message, so one column serves both outcomes.
    QCOMPARE(frame ? QString() : error.message, message);
}

void tst_Recipe::shippedPresetsRead_data()
{
    QTest::addColumn<QString>("path");
    // `PRESETS_DIR` must be a string literal, since `QStringLiteral` works on literals alone.
    const QDir presets(QStringLiteral(PRESETS_DIR));
    const QStringList files = presets.entryList({ "*.frame" });
    // These presets have to be there by name. A wrong or empty directory thus fails here instead
    // of giving a table without rows.
    for (const char* name : { "square", "portrait-4x5", "blur-4x5", "instant", "gallery", "classic", "shadow", "exif" })
        QVERIFY2(files.contains(name + QStringLiteral(".frame")), name);
    // Any other .frame file in the directory gets a row too, so a new preset is checked without a
    // change here.
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << presets.filePath(file);
}

// Each shipped preset says what it is in a comment first, and reads without the module's colour names.
void tst_Recipe::shippedPresetsRead()
{
    QFETCH(QString, path);
    QFile file(path);
    // Opened without text mode, so line ends reach the reader as they are in the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith("# "), qPrintable(text));
    bevel::RecipeError error;
    QVERIFY2(bevel::readRecipe(text, error),
        qPrintable(QStringLiteral("%1:%2:%3: %4").arg(path).arg(error.line).arg(error.column).arg(error.message)));
}

// Runs the tests under a `QCoreApplication`, without a display. A test that needs windows, pixmaps
// or fonts could not be added here without changing this macro.
QTEST_GUILESS_MAIN(tst_Recipe)
#include "tst_recipe.moc"
