#include "cli/batch.h"
#include "cli/picture_jobs.h"

#include "core/errors.h"
#include "core/number_text.h"
#include "core/picture_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// The window's conversion, in the user's locale, and the C-locale form that scripts write.
template <typename Convert> auto number(const QString& option, const QString& text, Convert convert)
{
    try {
        return convert(option, text, QLocale());
    } catch (const CommandError&) {
        return convert(option, text, QLocale::c());
    }
}

ParsedArguments usageError(const QString& message)
{
    printMessage(message);
    printMessage(QStringLiteral("Try 'border3d-cli --help' for more information."));
    return { std::nullopt, 2 };
}

// Reads the size, either pixels or P% of each picture's shorter side.
void readSize(const QString& text, BatchOptions& options)
{
    if (text.endsWith('%'))
        options.sizePercent = number(QStringLiteral("--size"), text.chopped(1), textToDouble);
    else
        options.size = number(QStringLiteral("--size"), text, textToInt32);
}

}

ParsedArguments parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gives pictures a three-dimensional bevelled border."));
    const QCommandLineOption size({ "s", "size" },
        "Bevel size in pixels, or P% of each picture's shorter side rounded half to even (default 10).", "N|P%", "10");
    const QCommandLineOption light({ "l", "light" }, "Light level, 0 to 255 (default 50).", "L", "50");
    const QCommandLineOption style("style", "Raised (out) or sunken (in) bevel (default out).", "out|in", "out");
    const QCommandLineOption outside("outside",
        "Frame the picture: grow it by size + 1 pixels on every side and bevel that margin, leaving the picture's own "
        "pixels as they are.");
    const QCommandLineOption fill(
        "fill", "Colour of the --outside margin, any form Qt reads (default #c0c0c0).", "COLOUR", "#c0c0c0");
    const QCommandLineOption output({ "o", "output" },
        "Output file for a single input; its extension picks the format. - writes standard output (needs --format).",
        "OUT");
    const QCommandLineOption directory({ "d", "output-dir" },
        "Output folder, made if missing: each input becomes DIR/<name>, in its own format where it can be written, "
        "else PNG.",
        "DIR");
    const QCommandLineOption format(
        { "f", "format" }, "Format of every output (png, jpg, bmp, webp, tiff, ...).", "FMT");
    const QCommandLineOption quality("quality",
        QStringLiteral("Quality of JPEG and WebP outputs, 1 to 100 (default %1).").arg(PhotoQuality), "Q",
        QString::number(PhotoQuality));
    const QCommandLineOption strip(
        "strip", "Leave all metadata out (EXIF, XMP, IPTC, colour profile, text and comments; sRGB pixels).");
    const QCommandLineOption stripGps("strip-gps",
        "Leave out only where the photo was taken (EXIF GPS and XMP exif:GPS properties), keeping the rest.");
    const QCommandLineOption noClobber(
        { "n", "no-clobber" }, "Leave existing outputs as they are (reported as skipped).");
    const QCommandLineOption filesFrom(
        "files-from", "Also bevel the pictures listed in FILE, one a line (- reads standard input).", "FILE");
    const QCommandLineOption nul(
        { "0", "null" }, "The --files-from list is separated by NUL bytes, as find -print0 writes.");
    const QCommandLineOption shard("shard",
        "Take only every N-th input of the whole list, starting at the K-th: N runs with the same list share it "
        "with no overlap and no gap.",
        "K/N");
    const int cores = QThread::idealThreadCount();
    const QCommandLineOption jobs({ "j", "jobs" },
        "Pictures processed at once (default: the number of cores); never more than the pictures, 4 per core, or the "
        "open-file limit allows.",
        "N", QString::number(cores));
    const QCommandLineOption memory("memory",
        "The most memory the pictures being processed may take together (default: half the machine's): a picture "
        "waits until its share fits, and one that alone needs more is refused. A JPEG file going to a BMP, JPEG or "
        "PNG file passes a strip of rows at a time and takes a few MB whatever its size.",
        "MB");
    const QCommandLineOption quiet({ "q", "quiet" }, "No progress bar and no summary.");
    const QCommandLineOption verbose({ "v", "verbose" }, "Name each output as it is written.");
    parser.addOptions({ size, light, style, outside, fill, output, directory, format, quality, strip, stripGps, noClobber,
        filesFrom, nul, shard, jobs, memory, quiet, verbose });
    parser.addPositionalArgument("INPUT", "Pictures to bevel; - reads one from standard input.", "[INPUT...]");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version("version", "Displays version information.");
    parser.addOption(version);

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // The tool takes none of Qt's own options, so --help-all shows the same help.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return { std::nullopt, 0 };
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return { std::nullopt, 0 };
    }

    BatchOptions options;
    try {
        readSize(parser.value(size), options);
        options.light = number("--light", parser.value(light), textToDouble);
        options.jobs = number("--jobs", parser.value(jobs), textToInt32);
        options.quality = number("--quality", parser.value(quality), textToInt32);
        if (parser.isSet(memory))
            options.memoryMB = number("--memory", parser.value(memory), textToInt32);
    } catch (const CommandError& error) {
        return usageError(error.message());
    }
    if (options.jobs < 1)
        return usageError(QStringLiteral("--jobs: \"%1\" is not at least 1.").arg(parser.value(jobs)));
    if (parser.isSet(memory) && options.memoryMB < 1)
        return usageError(QStringLiteral("--memory: \"%1\" is not at least 1.").arg(parser.value(memory)));
    if (options.quality < 1 || options.quality > 100)
        return usageError(QStringLiteral("--quality: \"%1\" is not 1 to 100.").arg(parser.value(quality)));
    const QString styleName = parser.value(style);
    if (styleName != "out" && styleName != "in")
        return usageError(QStringLiteral("--style: \"%1\" is neither out nor in.").arg(styleName));
    options.style = styleName == "out" ? 1 : 0;
    options.outside = parser.isSet(outside);
    if (parser.isSet(fill)) {
        std::optional<QRgb> colour;
        try {
            colour = pictureJobs().readColour(parser.value(fill));
        } catch (const CommandError& error) {
            printMessage(error.message());
            return { std::nullopt, 2 };
        }
        if (!colour)
            return usageError(QStringLiteral("--fill: \"%1\" is not a colour.").arg(parser.value(fill)));
        options.fill = *colour;
    }

    options.output = parser.value(output);
    options.directory = parser.value(directory);
    options.format = parser.value(format).toLower().toLatin1();
    options.strip = parser.isSet(strip);
    options.stripLocation = parser.isSet(stripGps);
    options.noClobber = parser.isSet(noClobber);
    options.inputs = parser.positionalArguments();
    options.filesFrom = parser.value(filesFrom);
    options.nulSeparated = parser.isSet(nul);
    options.quiet = parser.isSet(quiet);
    options.verbose = parser.isSet(verbose);

    if (parser.isSet(shard)) {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$")).match(parser.value(shard));
        options.shard = match.hasMatch() ? match.captured(1).toInt() : 0;
        options.shards = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (options.shard < 1 || options.shard > options.shards)
            return usageError(QStringLiteral("--shard: \"%1\" is not K/N with 1 <= K <= N.").arg(parser.value(shard)));
    }

    if (options.inputs.isEmpty() && !parser.isSet(filesFrom))
        return usageError(QStringLiteral("no INPUT given."));
    if (options.nulSeparated && !parser.isSet(filesFrom))
        return usageError(QStringLiteral("-0 separates the --files-from list; there is none."));
    if (options.inputs.count(QStringLiteral("-")) + (options.filesFrom == "-" ? 1 : 0) > 1)
        return usageError(QStringLiteral("standard input can be read only once."));
    if ((parser.isSet(output) && options.output.isEmpty()) || (parser.isSet(directory) && options.directory.isEmpty()))
        return usageError(QStringLiteral("-o and -d take a name, not an empty text."));
    if (parser.isSet(output) == parser.isSet(directory))
        return usageError(QStringLiteral("give exactly one of -o OUT and -d DIR."));
    if (parser.isSet(output) && (options.inputs.size() != 1 || parser.isSet(filesFrom)))
        return usageError(QStringLiteral("-o takes exactly one INPUT; use -d DIR for several."));
    if (parser.isSet(directory) && options.inputs.contains(QStringLiteral("-")))
        return usageError(QStringLiteral("standard input has no name to give its output: use -o OUT."));
    if (!options.format.isEmpty() && !batchWritesFormat(options.format))
        return usageError(
            QStringLiteral("--format: cannot write pictures of the kind \"%1\".").arg(parser.value(format)));
    if (options.output == "-" && options.format.isEmpty())
        return usageError(QStringLiteral("-o - writes standard output, which has no extension: give --format."));
    if (parser.isSet(output) && options.output != "-" && options.format.isEmpty()
        && !batchWritesFormat(QFileInfo(options.output).suffix().toLower().toLatin1()))
        return usageError(QStringLiteral("-o: cannot write pictures of the kind \"%1\".").arg(options.output));
    const QFileInfo folder(options.directory);
    if (parser.isSet(directory) && folder.exists() && !folder.isDir())
        return usageError(QStringLiteral("-d: \"%1\" is not a folder.").arg(options.directory));
    return { options, 0 };
}
