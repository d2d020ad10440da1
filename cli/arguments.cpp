/*
 * Turns the command line into a ParsedArguments: filled BatchOptions with code 0, or no options
 * and the exit code that ends the run. parseArguments takes the stages in a fixed order: the
 * options are registered with Qt's parser, the arguments parsed, help, version and the preset list
 * answered, then read() converts the values and check() judges them together. A stage hands back a
 * Stop, which is empty when the run may go on and otherwise holds the result to return at once.
 * CommandLine defines the options, and its members are the keys by which the later stages ask the
 * parser. check() works on what read() has stored, so the two cannot change places.
 */
#include "cli/batch.h"
#include "cli/messages.h"
#include "cli/picture_jobs.h"

#include "bevel/bevel_size.h"
#include "bevel/presets.h"
#include "bevel/recipe.h"

#include "core/colour_text.h"
#include "core/errors.h"
#include "core/executor.h"
#include "core/number_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The forms of the recipes' words, as a sentence lists them: "a, b and c" or, for choices, "a, b or c".
QString formsText(const QList<bevel::RecipeWord>& words, const QString& last)
{
    // The list must not be empty, as takeLast needs a form to take, and it reads as a sentence
    // from two forms on: a single form x would come out as " and x", with nothing before the
    // conjunction.
    QStringList forms;
    for (const bevel::RecipeWord& word : words)
        forms.append(word.form);
    const QString lastForm = forms.takeLast();
    return forms.join(QStringLiteral(", ")) + ' ' + last + ' ' + lastForm;
}

// --frame's help, each layer's form as the words' table writes it.
QString frameHelp()
{
    const QString help
        = QStringLiteral("Frame each picture as RECIPE says, in place of -s, -l, --style and --outside: its layers "
                         "from the picture outward, separated by ;, each one of %1, TEXT naming the photo's fields: "
                         "{Make} {Model} f/{FNumber} (sizes and widths N pixels or P% of the picture's shorter side; "
                         "FILL %2).");
    const QString layers = formsText(bevel::layerWords(), QStringLiteral("and"));
    // Both texts go in by one arg call, so a % and digit inside a layer's form is not taken for a
    // place marker. The sentence's own P% is none either, as no digit follows it.
    return help.arg(layers, formsText(bevel::fillWords(), QStringLiteral("or")));
}

// The tool's options, as --help shows them.
struct CommandLine {
    // The default is a text like a user's own: the parser returns it when the option is absent,
    // and it passes through the same conversion and range check. A default that these refuse would
    // stop each run that leaves the option out.
    const QCommandLineOption size { { "s", "size" },
        "Bevel size in pixels (0 or more), or P% (0 to 50) of each picture's shorter side rounded half to even "
        "(default 10).",
        "N|P%", "10" };
    const QCommandLineOption light { { "l", "light" }, "Light level, 0 to 255 (default 50).", "L", "50" };
    const QCommandLineOption style { "style", "Raised (out, raised) or sunken (in, sunken) bevel (default out).",
        "out|in", "out" };
    const QCommandLineOption outside { "outside",
        "Frame the picture: grow it by size + 1 pixels on every side and bevel that margin, leaving the picture's own "
        "pixels as they are." };
    // The default given here is not what an absent --fill yields: read() starts from the fill of a
    // fresh bevel::Frame and asks for this option's text just when it is set. A new default has to
    // be set in the Frame as well as here and in the help's words.
    const QCommandLineOption fill { "fill",
        "Colour of the --outside margin, and what a JPEG's alpha and a frame's bare round corners are laid on: #rgb, "
        "#rrggbb, rgb(r,g,b), an SVG name or grey0 to grey100 (default #c0c0c0).",
        "COLOUR", "#c0c0c0" };
    const QCommandLineOption frame { "frame", frameHelp(), "RECIPE" };
    const QCommandLineOption preset { "preset",
        "Frame each picture as the preset NAME's recipe says, from the user's config folder "
        "(~/.config/border3d/presets) or the installed ones.",
        "NAME" };
    const QCommandLineOption listPresets { "list-presets", "Lists the presets, each as NAME: RECIPE." };
    const QCommandLineOption output { { "o", "output" },
        "Output file for a single input; its extension picks the format. - writes standard output (needs --format).",
        "OUT" };
    const QCommandLineOption directory { { "d", "output-dir" },
        "Output folder, made if missing: each input becomes DIR/<name>, in its own format where it can be written, "
        "else PNG.",
        "DIR" };
    const QCommandLineOption inPlace { "in-place",
        "Each output replaces its input, in its format: written whole and on the disk before it takes the input's "
        "place." };
    const QCommandLineOption backup { "backup",
        "With --in-place, keep each original beside it as its name followed by SUFFIX (--backup alone: ~); where "
        "that name is taken, as NAME.~1~, NAME.~2~... after the highest there: no backup is ever replaced.",
        "SUFFIX" };
    const QCommandLineOption suffix { "suffix",
        "Name each output after its input followed by TEXT (photo.jpg -> photoTEXT.jpg): beside the input, or in -d "
        "DIR. An input that is such an output of the picture beside it is skipped.",
        "TEXT" };
    const QCommandLineOption format { { "f", "format" },
        "Format of every output (png, jpg, bmp, webp, tiff, heic, avif, ...).", "FMT" };
    const QCommandLineOption quality { "quality",
        QStringLiteral("Quality of JPEG, WebP, HEIC and AVIF outputs, 1 to 100 (default %1; HEIC %2 and AVIF %3, "
                       "which keep a phone's photo about its size). Without it a JPEG made from a JPEG keeps the "
                       "blocks the frame does not touch, or is coded again at its own quality.")
            .arg(PhotoQuality)
            .arg(pictureFormat("heic").photoQuality)
            .arg(pictureFormat("avif").photoQuality),
        "Q", QString::number(PhotoQuality) };
    const QCommandLineOption alignBlocks { "align-blocks",
        "Round the widths of mats and lines given in pixels too, as --exact-widths tells, not only their shares." };
    const QCommandLineOption exactWidths { "exact-widths",
        "Keep every width as given. Without it, a JPEG made from a JPEG has the shares (%) of its mats and lines, "
        "and where a pad places it, rounded by a few pixels so that it moves by whole blocks (8 or 16 pixels) and "
        "keeps them (-v says what moved); with it, such a JPEG is coded again." };
    const QCommandLineOption strip { "strip",
        "Leave all metadata out (EXIF, XMP, IPTC, colour profile, text and comments; sRGB pixels)." };
    const QCommandLineOption stripGps { "strip-gps",
        "Leave out only where the photo was taken (EXIF GPS and XMP exif:GPS properties), keeping the rest." };
    const QCommandLineOption noClobber { { "n", "no-clobber" },
        "Leave existing outputs as they are (reported as skipped)." };
    const QCommandLineOption filesFrom { "files-from",
        "Also bevel the pictures listed in FILE, one a line (- reads standard input).", "FILE" };
    const QCommandLineOption nul { { "0", "null" },
        "The --files-from list is separated by NUL bytes, as find -print0 writes." };
    const QCommandLineOption shard { "shard",
        "Take only every N-th input of the whole list, starting at the K-th: N runs with the same list share it "
        "with no overlap and no gap.",
        "K/N" };
    const QCommandLineOption jobs { { "j", "jobs" },
        "Pictures processed at once (default: the cores it may run on); never more than the pictures, 4 per core, or "
        "the "
        "open-file limit allows.",
        "N", QString::number(Executor::cores()) };
    const QCommandLineOption memory { "memory",
        "The most memory the pictures being processed may take together (default: half the machine's): a picture "
        "waits until its share fits, and one that alone needs more is refused. A JPEG file going to a BMP, JPEG or "
        "PNG file passes a strip of rows at a time and takes a few MB whatever its size.",
        "MB" };
    const QCommandLineOption maxMegapixels { "max-megapixels",
        "The most megapixels a framed picture may have (default 10000: a 50000 x 50000 picture framed fits). One "
        "with more is refused before anything is written, and so is an output that the free space of its folder "
        "cannot hold.",
        "N", QString::number(DefaultMaxMegapixels) };
    const QCommandLineOption quiet { { "q", "quiet" }, "No progress bar and no summary." };
    const QCommandLineOption verbose { { "v", "verbose" },
        "Name each output as it is written, the way it went, and its captions' texts." };
    const QCommandLineOption version { "version", "Displays version information." };

    // The options --help lists before its own and --version's, in that order.
    QList<QCommandLineOption> listed() const
    {
        // describe() registers what stands here and nearestOption() searches it, so a new member
        // has to be added to this list too, or the parser refuses the option as unknown. The
        // version option is left out because both callers add it themselves.
        return { size, light, style, outside, fill, frame, preset, listPresets, output, directory, inPlace, backup,
            suffix, format, quality, alignBlocks, exactWidths, strip, stripGps, noClobber, filesFrom, nul, shard, jobs,
            memory, maxMegapixels, quiet, verbose };
    }
};

// The outcome of a step that ends the run before any picture.
using Stop = std::optional<ParsedArguments>;

// Ends the run over a mistake in the arguments: the message and a pointer to --help are printed,
// and the result carries no options and exit code 2. The returned Stop is filled in every case,
// which is why parseArguments may dereference it unchecked.
Stop usageError(const QString& message)
{
    printMessage(message);
    printMessage(QStringLiteral("Try 'border3d-cli --help' for more information."));
    return ParsedArguments { std::nullopt, 2 };
}

// The window's conversion, in the user's locale, and the C-locale form that scripts write.
template <typename Convert> auto number(const QString& option, const QString& text, Convert convert)
{
    // A text that the user's locale accepts is taken in that reading, and the C locale gets its
    // turn just when the first conversion throws. An error of the second attempt goes on to the
    // caller, so the message shown is that one's. The conversion may therefore run twice and must
    // bear it.
    try {
        return convert(option, text, QLocale());
    } catch (const CommandError&) {
        return convert(option, text, QLocale::c());
    }
}

// Reads the size, either pixels or P% of each picture's shorter side.
void readSize(const QString& text, bevel::Bevel& bevel)
{
    // The lambda carries the bevel along, so that readBevelSize fits the three arguments number()
    // passes. It returns nothing: the result lands in the bevel, as pixels or as sizePercent, and
    // read() checks its range afterwards.
    number(QStringLiteral("--size"), text, [&bevel](const QString& option, const QString& size, const QLocale& locale) {
        bevel::readBevelSize(option, size, bevel, locale);
    });
}

void describe(QCommandLineParser& parser, const CommandLine& line)
{
    parser.setApplicationDescription(QStringLiteral("Gives pictures a three-dimensional bevelled border."));
    parser.addOptions(line.listed());
    parser.addPositionalArgument("INPUT", "Pictures to bevel; - reads one from standard input.", "[INPUT...]");
    // Qt's own help option adds --help-all for Qt's options, which this tool does not take; it stays accepted.
    parser.addOption({ { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?") },
        QStringLiteral("Displays help on commandline options.") });
    QCommandLineOption all(QStringLiteral("help-all"), QStringLiteral("Displays help on commandline options."));
    // Kept out of the help text but still registered, so that the parser accepts --help-all and
    // answerHelpOrVersion can answer it as it does --help.
    all.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(all);
    parser.addOption(line.version);
}

// Qt's help, but for --backup, whose suffix follows only after = (withBackupSuffix): its line shows that form,
// as long as Qt's so that the columns stay.
QString helpText(const QCommandLineParser& parser, const CommandLine& line)
{
    const QString name = line.backup.names().first(), value = line.backup.valueName();
    // With the value name SUFFIX both forms are 17 characters long: "--backup <SUFFIX>" becomes
    // "--backup[=SUFFIX]". The replacement looks for Qt's exact wording of the option; where that
    // is not found, the help stays as Qt wrote it.
    return parser.helpText().replace(
        QStringLiteral("--%1 <%2>").arg(name, value), QStringLiteral("--%1[=%2]").arg(name, value));
}

// --help and --version, answered on standard output.
Stop answerHelpOrVersion(const QCommandLineParser& parser, const CommandLine& line)
{
    // CommandLine has no members for these two, so they are asked for by name, and the names must
    // match the ones describe() registers.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // The help is an argument of printf and not its format, because it contains percent signs
        // of its own, as in P%.
        std::printf("%s", qPrintable(helpText(parser, line)));
        return ParsedArguments { std::nullopt, 0 };
    }
    if (parser.isSet(line.version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return ParsedArguments { std::nullopt, 0 };
    }
    return std::nullopt;
}

// Colour names as Qt reads them, through the module.
std::optional<QRgb> colourByName(const QString& name) { return pictureJobs().readColour(name); }

// --list-presets: each preset's name and recipe on standard output, its captions' texts shown as messages show them,
// and a preset that cannot be read on stderr.
Stop listPresets(const QCommandLineParser& parser, const CommandLine& line)
{
    if (!parser.isSet(line.listPresets))
        return std::nullopt;
    const QList<Preset> found = presets();
    if (found.isEmpty()) {
        printMessage(QStringLiteral("no presets in %1.").arg(presetFolders().join(QStringLiteral(" nor in "))));
        return ParsedArguments { std::nullopt, 1 };
    }
    int exitCode = 0;
    for (const Preset& preset : found) {
        // The try stands inside the loop so that a preset that cannot be read costs just its own
        // line: its message is printed, the listing goes on with the next one, and the exit code
        // becomes 1.
        try {
            const QString recipe = bevel::recipeText(readPreset(preset.path, colourByName));
            std::printf("%s: %s\n", qPrintable(preset.name), qPrintable(shownLine(recipe)));
        } catch (const CommandError& error) {
            printMessage(error.message());
            exitCode = 1;
        }
    }
    // The result is filled even after a full listing, so --list-presets ends the run whatever
    // pictures are named beside it.
    return ParsedArguments { std::nullopt, exitCode };
}

// A recipe gives the whole frame: the options of the one bevel cannot go with it, nor two recipes together.
Stop checkFrameOptions(const QCommandLineParser& parser, const CommandLine& line)
{
    // Each pair is tested with isSet, so the defaults of --size, --light and --style do not count
    // as given. The inner list has --preset but not --frame, which reports that pair once, and
    // other != recipe keeps --preset from clashing with itself. names().last() is the long name:
    // --preset x -s 20 is refused as --preset and --size. --fill is absent from the list because
    // it may go with a recipe.
    for (const QCommandLineOption* recipe : { &line.frame, &line.preset })
        for (const QCommandLineOption* other : { &line.preset, &line.size, &line.light, &line.style, &line.outside })
            if (other != recipe && parser.isSet(*recipe) && parser.isSet(*other))
                return usageError(QStringLiteral("--%1 and --%2 cannot go together: %3")
                                      .arg(recipe->names().last(), other->names().last(),
                                          other == &line.preset
                                              ? QStringLiteral("give one frame.")
                                              : QStringLiteral("a recipe sets its bevel itself (bevel 20 in light 60 "
                                                               "outside).")));
    return std::nullopt;
}

// The frame --frame or --preset gives, none without them.
Stop readFrame(const QCommandLineParser& parser, const CommandLine& line, std::optional<bevel::Frame>& frame)
{
    // checkFrameOptions has already refused --frame together with --preset, so at most one of the
    // two branches below has anything to read. The option text made here opens the messages about
    // a preset or a logo and tells the user which argument to look at.
    const bool fromPreset = parser.isSet(line.preset);
    const QString name = parser.value(line.preset);
    const QString option = fromPreset ? QStringLiteral("--preset %1").arg(name) : QStringLiteral("--frame");
    try {
        if (parser.isSet(line.frame)) {
            bevel::RecipeError error;
            frame = bevel::readRecipe(parser.value(line.frame), error, colourByName);
            // A mistake in the recipe comes back as an empty frame with its place in error, not as
            // an exception. The three parts are filled in by one arg call, so that a % and digit
            // in the message are left as they are.
            if (!frame)
                return usageError(QStringLiteral("--frame: %1:%2: %3")
                                      .arg(QString::number(error.line), QString::number(error.column), error.message));
        } else if (fromPreset) {
            // The name's form is judged before presetFile looks for it, so that a name that could
            // not be any preset's and a preset that does not exist get different messages, the
            // second one naming the folders searched.
            if (!isPresetName(name))
                return usageError(
                    QStringLiteral("--preset: \"%1\" is not a preset's name: letters, digits, - and _.").arg(name));
            const std::optional<QString> file = presetFile(name);
            if (!file)
                return usageError(QStringLiteral("--preset %1: no %1.frame in %2; --list-presets lists the presets.")
                                      .arg(name, presetFolders().join(QStringLiteral(" nor in "))));
            frame = readPreset(*file, colourByName);
        }
    } catch (const CommandError& error) {
        return usageError(QStringLiteral("%1: %2").arg(option, error.message()));
    }
    // A logo that cannot be read would fail every picture: the run does not start.
    for (const bevel::Layer& layer : frame ? frame->layers : QList<bevel::Layer>())
        if (QFile file(layer.logo.file); layer.kind == bevel::Layer::Kind::Logo && !file.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("%1: the logo \"%2\" cannot be read: %3.")
                                  .arg(option, layer.logo.file, file.errorString()));
    return std::nullopt;
}

// Each option's value into `options`, refusing values out of their range.
Stop read(const QCommandLineParser& parser, const CommandLine& line, BatchOptions& options)
{
    // This comes before any value is read, because readFrame further down relies on --frame and
    // --preset not both being set, and so that a clash is reported ahead of a bad number.
    if (Stop refused = checkFrameOptions(parser, line))
        return refused;
    bevel::Bevel bevel;
    QRgb fill = bevel::Frame().fill;
    try {
        readSize(parser.value(line.size), bevel);
        bevel.light = number("--light", parser.value(line.light), textToDouble);
        options.jobs = number("--jobs", parser.value(line.jobs), textToInt32);
        options.quality = number("--quality", parser.value(line.quality), textToInt32);
        // Unlike the other numbers here --memory has no default text, and an absent one would hand
        // the conversion an empty string. Without the option memoryMB keeps the value BatchOptions
        // starts with, and for the same reason the range check below asks isSet first.
        if (parser.isSet(line.memory))
            options.memoryMB = number("--memory", parser.value(line.memory), textToInt32);
        options.maxMegapixels = number("--max-megapixels", parser.value(line.maxMegapixels), textToInt32);
    } catch (const CommandError& error) {
        return usageError(error.message());
    }
    // A filled sizePercent means that the size was given as P%, and then 0 to 50 holds; otherwise
    // bevel.size counts in pixels and just has to be 0 or more. So 60 passes as pixels while 60%
    // is refused.
    if (bevel.sizePercent ? !(*bevel.sizePercent >= 0 && *bevel.sizePercent <= 50) : bevel.size < 0)
        return usageError(QStringLiteral("--size: \"%1\" is not %2.")
                              .arg(parser.value(line.size), bevel.sizePercent ? "0% to 50%" : "at least 0"));
    // The range is written as a negated "inside", here and for the percentage above, and not as
    // two "outside" tests: a NaN fails every comparison, so this form refuses it where light < 0
    // || light > 255 would let it through.
    if (!(bevel.light >= 0 && bevel.light <= 255))
        return usageError(QStringLiteral("--light: \"%1\" is not 0 to 255.").arg(parser.value(line.light)));
    if (options.jobs < 1)
        return usageError(QStringLiteral("--jobs: \"%1\" is not at least 1.").arg(parser.value(line.jobs)));
    if (parser.isSet(line.memory) && options.memoryMB < 1)
        return usageError(QStringLiteral("--memory: \"%1\" is not at least 1.").arg(parser.value(line.memory)));
    if (options.maxMegapixels < 1)
        return usageError(
            QStringLiteral("--max-megapixels: \"%1\" is not at least 1.").arg(parser.value(line.maxMegapixels)));
    if (parser.isSet(line.alignBlocks) && parser.isSet(line.exactWidths))
        return usageError(QStringLiteral("--align-blocks changes widths that --exact-widths keeps: give one of them."));
    if (options.quality < 1 || options.quality > 100)
        return usageError(QStringLiteral("--quality: \"%1\" is not 1 to 100.").arg(parser.value(line.quality)));
    // Lower case is for comparing alone, so Raised and OUT are accepted while the message quotes
    // the text as typed. Once the check below has passed, whatever is not out or raised must be in
    // or sunken, and the style needs no second comparison.
    const QString styleName = parser.value(line.style).toLower();
    const bool out = styleName == "out" || styleName == "raised";
    if (!out && styleName != "in" && styleName != "sunken")
        return usageError(
            QStringLiteral("--style: \"%1\" is none of out, in, raised and sunken.").arg(parser.value(line.style)));
    bevel.style = out ? bevel::Style::Out : bevel::Style::In;
    if (parser.isSet(line.fill)) {
        const QString text = parser.value(line.fill);
        std::optional<QRgb> colour;
        // colourFromText can fail in two ways: by an exception, whose message is printed as it is
        // and without the pointer to --help, and by an empty result, which gets its message below.
        // Both end with exit code 2.
        try {
            colour = colourFromText(text, colourByName);
        } catch (const CommandError& error) {
            printMessage(error.message());
            return ParsedArguments { std::nullopt, 2 };
        }
        if (!colour)
            return usageError(QStringLiteral("--fill: \"%1\" is not a colour.").arg(text));
        // Alpha has to be 255 because the fill is what a JPEG's alpha and a frame's bare corners
        // are laid on: a translucent one would leave them translucent still.
        if (qAlpha(*colour) != 255)
            return usageError(QStringLiteral("--fill: \"%1\" is not opaque.").arg(text));
        fill = *colour;
    }
    std::optional<bevel::Frame> recipe;
    if (Stop refused = readFrame(parser, line, recipe))
        return refused;
    // With a recipe the bevel read above is dropped. Nothing the user gave is lost by that:
    // checkFrameOptions has refused --size, --light, --style and --outside beside a recipe, so the
    // bevel then holds their defaults.
    if (recipe)
        options.frame = *recipe;
    else
        options.frame
            = parser.isSet(line.outside) ? bevel::Frame::framedOutside(bevel, fill) : bevel::Frame::bevelled(bevel);
    // Set after the choice of frame because bevelled() and the recipe were not given the fill. It
    // also replaces whatever fill the recipe's frame came with, so --fill, or the default without
    // it, holds for each kind of frame.
    options.frame.fill = fill;

    // An option that was not given and has no default yields an empty text, just as one given an
    // empty text does. Where the difference matters, check() and checkDestination() ask the
    // parser's isSet and not these fields.
    options.output = parser.value(line.output);
    options.directory = parser.value(line.directory);
    options.inPlace = parser.isSet(line.inPlace);
    options.backupSuffix = parser.value(line.backup);
    options.outputSuffix = parser.value(line.suffix);
    options.format = parser.value(line.format).toLower().toLatin1();
    // options.quality holds a number either way, the default when none was given, so this flag is
    // what tells a quality the user chose from one that was filled in.
    options.qualityGiven = parser.isSet(line.quality);
    // The two options have been refused together above, so the order of these tests decides
    // nothing. With neither of them, the rounding is Shares.
    options.blockRounding = parser.isSet(line.exactWidths) ? bevel::BlockRounding::Exact
        : parser.isSet(line.alignBlocks)                   ? bevel::BlockRounding::Widths
                                                           : bevel::BlockRounding::Shares;
    options.strip = parser.isSet(line.strip);
    options.stripLocation = parser.isSet(line.stripGps);
    options.noClobber = parser.isSet(line.noClobber);
    options.inputs = parser.positionalArguments();
    options.filesFrom = parser.value(line.filesFrom);
    options.nulSeparated = parser.isSet(line.nul);
    options.quiet = parser.isSet(line.quiet);
    options.verbose = parser.isSet(line.verbose);

    if (parser.isSet(line.shard)) {
        // Nine digits at most keep both numbers below the limit of int, 2147483647, so toInt
        // cannot overflow. A text that does not match becomes 0 and 0, which the test below
        // refuses along with real mistakes: 3/4 passes, 0/4 fails as K < 1, and 5/4 fails as K >
        // N. N needs no test of its own, since it is at least K.
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$")).match(parser.value(line.shard));
        options.shard = match.hasMatch() ? match.captured(1).toInt() : 0;
        options.shards = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (options.shard < 1 || options.shard > options.shards)
            return usageError(
                QStringLiteral("--shard: \"%1\" is not K/N with 1 <= K <= N.").arg(parser.value(line.shard)));
    }
    return std::nullopt;
}

// The formats the tool writes, by their first names.
QString formatsWritten()
{
    QStringList names;
    // Asks batchWritesFormat, as check() does, so that the formats a message offers are ones that
    // check() would accept.
    for (const PictureFormat& format : pictureFormats())
        if (batchWritesFormat(format.name))
            names.append(QString::fromLatin1(format.name));
    return names.join(QStringLiteral(", "));
}

// Where the outputs go: one of -o, -d, --in-place and --suffix (which -d may join), with what each allows.
Stop checkDestination(const QCommandLineParser& parser, const CommandLine& line, const BatchOptions& options)
{
    const bool hasOutput = parser.isSet(line.output), hasDirectory = parser.isSet(line.directory);
    const bool hasSuffix = parser.isSet(line.suffix);
    // -d and --suffix count as one destination because they may be combined: -d out --suffix _b
    // adds up to 1 and passes, -o x.png --suffix _b adds up to 2, and no destination at all gives
    // 0. After this test exactly one of the three kinds holds, and the checks below and in check()
    // build on that.
    if (int(hasOutput) + int(hasDirectory || hasSuffix) + int(options.inPlace) != 1) {
        // Two names, the second not there: an input and the output it was meant for.
        if (!hasOutput && !hasDirectory && !hasSuffix && !options.inPlace && options.inputs.size() == 2
            && !QFileInfo::exists(options.inputs.last()))
            return usageError(QStringLiteral("give exactly one of -o OUT and -d DIR (or --in-place, or --suffix TEXT); "
                                             "to write %2 from %1: border3d-cli %1 -o %2")
                                  .arg(options.inputs.first(), options.inputs.last()));
        return usageError(QStringLiteral("give exactly one of -o OUT and -d DIR (or --in-place, or --suffix TEXT)."));
    }
    // An empty ending would give the output its input's own name, photo.jpg again, and one with a
    // slash would turn the name into a path to another folder.
    if (hasSuffix && (options.outputSuffix.isEmpty() || options.outputSuffix.contains('/')))
        return usageError(QStringLiteral("--suffix: \"%1\" is not a name's ending.").arg(options.outputSuffix));
    if (parser.isSet(line.backup) && !options.inPlace)
        return usageError(QStringLiteral("--backup keeps what --in-place replaces: give --in-place."));
    // Asked through isSet because backupSuffix is empty without --backup too. An empty ending, as
    // --backup= gives, would name the copy like the original it is meant to keep.
    if (parser.isSet(line.backup) && (options.backupSuffix.isEmpty() || options.backupSuffix.contains('/')))
        return usageError(QStringLiteral("--backup: \"%1\" is not a name's ending.").arg(options.backupSuffix));
    if (options.inPlace && !options.format.isEmpty())
        return usageError(QStringLiteral("--in-place keeps each picture's format: --format cannot go with it."));
    if (options.inPlace && options.noClobber)
        return usageError(QStringLiteral("--in-place replaces every input, -n none: give one of them."));
    // These destinations build the output's name from the input's, and a picture from standard
    // input has none. This sees the INPUT arguments; the entries of a --files-from list are not
    // looked at here.
    if ((options.inPlace || hasSuffix) && options.inputs.contains(QStringLiteral("-")))
        return usageError(QStringLiteral("standard input has no name to give its output: use -o OUT."));
    return std::nullopt;
}

// The options together: what goes in, where it goes, and in which format.
Stop check(const QCommandLineParser& parser, const CommandLine& line, const BatchOptions& options)
{
    const bool hasOutput = parser.isSet(line.output), hasDirectory = parser.isSet(line.directory);
    if (options.inputs.isEmpty() && !parser.isSet(line.filesFrom))
        return usageError(QStringLiteral("no INPUT given."));
    if (options.nulSeparated && !parser.isSet(line.filesFrom))
        return usageError(QStringLiteral("-0 separates the --files-from list; there is none."));
    // Pictures and the list compete for the same stream: two - among the inputs make 2, and so
    // does one - together with --files-from -.
    if (options.inputs.count(QStringLiteral("-")) + (options.filesFrom == "-" ? 1 : 0) > 1)
        return usageError(QStringLiteral("standard input can be read only once."));
    if ((hasOutput && options.output.isEmpty()) || (hasDirectory && options.directory.isEmpty()))
        return usageError(QStringLiteral("-o and -d take a name, not an empty text."));
    if (Stop refused = checkDestination(parser, line, options))
        return refused;
    // A list refuses -o even if it names a single picture, because its length is not known at this
    // point.
    if (hasOutput && (options.inputs.size() != 1 || parser.isSet(line.filesFrom)))
        return usageError(QStringLiteral("-o takes exactly one INPUT; use -d DIR for several."));
    if (hasDirectory && options.inputs.contains(QStringLiteral("-")))
        return usageError(QStringLiteral("standard input has no name to give its output: use -o OUT."));
    if (!options.format.isEmpty() && !batchWritesFormat(options.format))
        return usageError(
            QStringLiteral("--format: cannot write pictures of the kind \"%1\".").arg(parser.value(line.format)));
    if (options.output == "-" && options.format.isEmpty())
        return usageError(QStringLiteral("-o - writes standard output, which has no extension: give --format."));
    // This is the part after the last dot of the file's name: out.JPG gives JPG, which is lowered
    // before it is looked up, and a plain out gives nothing. It decides the format just when
    // --format is absent, so with --format any extension, or none, will do.
    const QString extension = QFileInfo(options.output).suffix();
    if (hasOutput && options.output != "-" && options.format.isEmpty() && extension.isEmpty())
        return usageError(QStringLiteral("-o: \"%1\" has no extension to name its format; give one (%2) or --format.")
                              .arg(options.output, formatsWritten()));
    if (hasOutput && options.output != "-" && options.format.isEmpty()
        && !batchWritesFormat(extension.toLower().toLatin1()))
        return usageError(QStringLiteral("-o: cannot write pictures of the kind \"%1\" (%2); formats written here: %3.")
                              .arg(extension, options.output, formatsWritten()));
    // A folder that does not exist passes, as -d makes it when missing; what is refused is a name
    // already taken by something other than a folder.
    const QFileInfo folder(options.directory);
    if (hasDirectory && folder.exists() && !folder.isDir())
        return usageError(QStringLiteral("-d: \"%1\" is not a folder.").arg(options.directory));
    return std::nullopt;
}

// --backup may stand alone, as coreutils' does: it then keeps the original as NAME~.
QStringList withBackupSuffix(QStringList arguments)
{
    // Done before parsing, because Qt takes the argument after an option with a value as that
    // value: --backup photo.jpg would swallow the picture as the suffix. An argument such as
    // --backup=.bak is not equal to the bare word and stays as it is.
    for (QString& argument : arguments)
        if (argument == QStringLiteral("--backup"))
            argument = QStringLiteral("--backup=~");
    return arguments;
}

// Letters to add, drop or change to make one word the other.
int editDistance(const QString& from, const QString& to)
{
    // Two rows of the usual distance table are enough: previous[j] is the cost of making the
    // letters of from read so far into the first j letters of to. Before any letter is read that
    // is j additions, so an empty from yields the length of to.
    std::vector<int> previous(size_t(to.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= from.size(); ++i) {
        current[0] = int(i);
        // The three candidates are dropping a letter of from, adding one of to, and changing one
        // into the other, which is free when they are equal. So sise to size costs 1, and two
        // swapped letters, szie for size, cost 2.
        for (qsizetype j = 1; j <= to.size(); ++j)
            current[size_t(j)] = std::min({ previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                previous[size_t(j - 1)] + (from[i - 1] == to[j - 1] ? 0 : 1) });
        // The finished row becomes previous for the next letter, which is also why the answer is
        // read from previous and not from current after the loop.
        std::swap(previous, current);
    }
    return previous.back();
}

// " Did you mean --size?" for an unknown long option a slip away from one of the tool's.
QString nearestOption(const QCommandLineParser& parser, const CommandLine& line)
{
    const QStringList unknown = parser.unknownOptionNames();
    // The list is empty when parsing failed for another reason, such as a missing value. Words of
    // one or two letters get no suggestion, since two slips would be enough to turn them into
    // something wholly different.
    if (unknown.isEmpty() || unknown.first().size() < 3)
        return {};
    QString nearest;
    // One more than the largest distance accepted, so names up to two slips away qualify. The
    // strict comparison below keeps the option listed first when two are equally near.
    int nearestDistance = 3;
    QList<QCommandLineOption> options = line.listed();
    options.append(line.version);
    for (const QCommandLineOption& option : options)
        for (const QString& name : option.names()) {
            const int distance = editDistance(unknown.first(), name);
            // One-letter names are passed over: jpg is just two slips from j, and the suggestion
            // is written with two dashes, which suits long names alone.
            if (name.size() > 1 && distance < nearestDistance) {
                nearestDistance = distance;
                nearest = name;
            }
        }
    return nearest.isEmpty() ? QString() : QStringLiteral(" Did you mean --%1?").arg(nearest);
}

}

ParsedArguments parseArguments(const QStringList& arguments)
{
    const CommandLine line;
    QCommandLineParser parser;
    describe(parser, line);
    // parse() reports failure by its result, where Qt's process() would print and exit by itself,
    // so the messages and the exit code stay in this code's hands. It skips the first argument as
    // the program's name, so the caller's list must start with that.
    if (!parser.parse(withBackupSuffix(arguments)))
        return *usageError(parser.errorText() + nearestOption(parser, line));
    // Answered before any value is converted, so --help works beside a bad --size or without an
    // input. Arguments that the parser itself refuses have already ended the run above.
    if (Stop answered = answerHelpOrVersion(parser, line))
        return *answered;
    if (Stop listed = listPresets(parser, line))
        return *listed;
    BatchOptions options;
    if (Stop refused = read(parser, line, options))
        return *refused;
    if (Stop refused = check(parser, line, options))
        return *refused;
    return { options, 0 };
}
