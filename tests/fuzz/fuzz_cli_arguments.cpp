// Reads any argument list as the batch tool's command line. Arguments are separated by NUL bytes.

#include "cli/batch.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("border3d-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0"));
    return 0;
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
        const int destinations = int(!options.output.isEmpty())
            + int(!options.directory.isEmpty() || !options.outputSuffix.isEmpty()) + int(options.inPlace);
        if ((options.inputs.isEmpty() && options.filesFrom.isEmpty()) || options.jobs < 1 || destinations != 1
            || (!options.backupSuffix.isEmpty() && !options.inPlace) || (options.inPlace && !options.format.isEmpty())
            || (options.frame.bevel.style != bevel::Style::In && options.frame.bevel.style != bevel::Style::Out)
            || options.quality < 1 || options.quality > 100 || options.shard < 1 || options.shard > options.shards
            || (options.output == "-" && options.format.isEmpty()) || qAlpha(options.frame.fill) != 255
            || !(options.frame.bevel.light >= 0 && options.frame.bevel.light <= 255)
            || (options.frame.bevel.sizePercent
                    ? !(*options.frame.bevel.sizePercent >= 0 && *options.frame.bevel.sizePercent <= 50)
                    : options.frame.bevel.size < 0))
            qFatal("options accepted that the tool refuses");
    }
    return 0;
}
