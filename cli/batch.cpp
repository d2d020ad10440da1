#include "cli/batch.h"

#include "bevel/bevel_engine.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "core/picture_file.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <unistd.h>

namespace {

void printLine(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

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
    printLine(QStringLiteral("border3d-cli: %1").arg(message));
    printLine(QStringLiteral("Try 'border3d-cli --help' for more information."));
    return { std::nullopt, 2 };
}

// One input with where it goes, or why it cannot go anywhere.
struct Job {
    QString input;
    QString output;
    QByteArray format;
    QString refusal;
};

// The picture format of an output file follows its extension.
QByteArray formatOf(const QString& path) { return QFileInfo(path).suffix().toLower().toLatin1(); }

QString identity(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

QList<Job> planJobs(const BatchOptions& options)
{
    QSet<QString> inputs;
    for (const QString& input : options.inputs)
        inputs.insert(identity(input));

    QList<Job> jobs;
    QSet<QString> outputs;
    for (const QString& input : options.inputs) {
        Job job { input, options.output, "bmp", {} };
        if (options.output.isEmpty())
            job.output = QDir(options.directory).filePath(QFileInfo(input).completeBaseName() + ".bmp");
        else
            job.format = formatOf(options.output);
        const QString target = identity(job.output);
        if (inputs.contains(target))
            job.refusal = QStringLiteral("%1: not written, %2 is one of the inputs.").arg(input, job.output);
        else if (outputs.contains(target))
            job.refusal
                = QStringLiteral("%1: not written, %2 is the output of an earlier input.").arg(input, job.output);
        outputs.insert(target);
        jobs.append(job);
    }
    return jobs;
}

// A one-line progress bar on a terminal, written by whichever worker finishes.
class Progress {
public:
    Progress(int total, bool shown)
        : m_total(total)
        , m_shown(shown)
    {
    }

    void fail(const QString& message)
    {
        QMutexLocker lock(&m_mutex);
        ++m_failed;
        clearLine();
        printLine(message);
    }

    void done(const QString& input)
    {
        QMutexLocker lock(&m_mutex);
        ++m_done;
        if (!m_shown)
            return;
        const int width = 30, filled = width * m_done / m_total;
        std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s", qPrintable(QString(filled, '#')),
            qPrintable(QString(width - filled, '.')), m_done, m_total, qPrintable(QFileInfo(input).fileName()));
        if (m_done == m_total)
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }

    int failed() const { return m_failed; }

private:
    void clearLine()
    {
        if (m_shown)
            std::fprintf(stderr, "\r\033[K");
    }

    QMutex m_mutex;
    const int m_total;
    const bool m_shown;
    int m_done = 0;
    int m_failed = 0;
};

}

ParsedArguments parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gives pictures a three-dimensional bevelled border."));
    const QCommandLineOption size({ "s", "size" }, "Bevel size in pixels (default 10).", "N", "10");
    const QCommandLineOption light({ "l", "light" }, "Light level, 0 to 255 (default 50).", "L", "50");
    const QCommandLineOption style("style", "Raised (out) or sunken (in) bevel (default out).", "out|in", "out");
    const QCommandLineOption output("o", "Output file for a single input; its extension picks the format.", "OUT");
    const QCommandLineOption directory("d", "Output folder: each input becomes DIR/<name>.bmp.", "DIR");
    const QCommandLineOption jobs({ "j", "jobs" }, "Pictures processed at once (default: the number of cores).", "N",
        QString::number(QThread::idealThreadCount()));
    const QCommandLineOption quiet({ "q", "quiet" }, "No progress bar.");
    parser.addOptions({ size, light, style, output, directory, jobs, quiet });
    parser.addPositionalArgument("INPUT", "Pictures to bevel.", "INPUT...");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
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
        options.size = number("--size", parser.value(size), textToInt32);
        options.light = number("--light", parser.value(light), textToDouble);
        options.jobs = number("--jobs", parser.value(jobs), textToInt32);
    } catch (const CommandError& error) {
        return usageError(error.message());
    }
    if (options.jobs < 1)
        return usageError(QStringLiteral("--jobs: \"%1\" is not at least 1.").arg(parser.value(jobs)));
    const QString styleName = parser.value(style);
    if (styleName != "out" && styleName != "in")
        return usageError(QStringLiteral("--style: \"%1\" is neither out nor in.").arg(styleName));
    options.style = styleName == "out" ? 1 : 0;
    options.output = parser.value(output);
    options.directory = parser.value(directory);
    options.quiet = parser.isSet(quiet);
    options.inputs = parser.positionalArguments();

    if (options.inputs.isEmpty())
        return usageError(QStringLiteral("no INPUT given."));
    if (parser.isSet(output) == parser.isSet(directory))
        return usageError(QStringLiteral("give exactly one of -o OUT and -d DIR."));
    if (parser.isSet(output) && options.inputs.size() != 1)
        return usageError(QStringLiteral("-o takes exactly one INPUT; use -d DIR for several."));
    if (parser.isSet(output)) {
        if (!QImageWriter::supportedImageFormats().contains(formatOf(options.output)))
            return usageError(QStringLiteral("-o: cannot write pictures of the kind \"%1\".").arg(options.output));
    }
    if (parser.isSet(directory) && !QFileInfo(options.directory).isDir())
        return usageError(QStringLiteral("-d: \"%1\" is not a folder.").arg(options.directory));
    return { options, 0 };
}

int runBatch(const BatchOptions& options)
{
    const QList<Job> jobs = planJobs(options);
    Progress progress(int(jobs.size()), !options.quiet && jobs.size() > 1 && isatty(STDERR_FILENO));

    QThreadPool pool;
    pool.setMaxThreadCount(options.jobs);
    QtConcurrent::blockingMap(&pool, jobs, [&](const Job& job) {
        try {
            if (!job.refusal.isEmpty())
                throw CommandError(job.refusal);
            QImage image = loadPicture(job.input);
            bevel::Image3D(image, options.size, options.style, options.light);
            savePicture(image, job.output, job.format);
        } catch (const CommandError& error) {
            progress.fail(error.message());
        }
        progress.done(job.input);
    });
    return progress.failed() == 0 ? 0 : 1;
}
