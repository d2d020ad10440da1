// Reads any argument list as the batch tool's command line. Arguments are separated by NUL bytes.

#include "cli/batch.h"

#include <QCoreApplication>

#include <algorithm>

// Splits the fuzzer's bytes into an argument list, gives it to parseArguments and aborts through
// qFatal when the answer breaks one of the tool's rules. The setup runs once and creates the
// application object before the first input. Each input then passes the same checks, which look
// into the options only when parsing gave some; a refusal without options is a valid answer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("border3d-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0"));
    return 0;
}

// A bevel the tool's options would refuse.
bool outOfRange(const bevel::Layer& layer)
{
    const bevel::Bevel& bevel = layer.bevel;
    // The ranges are written negated so that NaN is caught too: both comparisons are false for it,
    // and the ! turns that into a refusal.
    return layer.kind == bevel::Layer::Kind::Bevel
        && ((bevel.style != bevel::Style::In && bevel.style != bevel::Style::Out)
            || !(bevel.light >= 0 && bevel.light <= 255)
            || (bevel.sizePercent ? !(*bevel.sizePercent >= 0 && *bevel.sizePercent <= 50) : bevel.size < 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList arguments { QStringLiteral("border3d-cli") };
    for (const QByteArray& argument : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    const ParsedArguments parsed = parseArguments(arguments);
    if (parsed.options && parsed.exitCode != 0)
        qFatal("options given together with a failure");
    if (parsed.options) {
        const BatchOptions& options = *parsed.options;
        // A directory and a suffix count as one destination together, so both give 1, while an
        // output file beside a directory gives 2 and aborts.
        const int destinations = int(!options.output.isEmpty())
            + int(!options.directory.isEmpty() || !options.outputSuffix.isEmpty()) + int(options.inPlace);
        if ((options.inputs.isEmpty() && options.filesFrom.isEmpty()) || options.jobs < 1 || destinations != 1
            || (!options.backupSuffix.isEmpty() && !options.inPlace) || (options.inPlace && !options.format.isEmpty())
            || options.quality < 1 || options.quality > 100 || options.shard < 1 || options.shard > options.shards
            || (options.output == "-" && options.format.isEmpty()) || qAlpha(options.frame.fill) != 255
            || std::any_of(options.frame.layers.cbegin(), options.frame.layers.cend(), outOfRange))
            qFatal("options accepted that the tool refuses");
    }
    return 0;
}
