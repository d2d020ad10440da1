#include "cli/batch.h"

#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/file_save.h"
#include "core/picture_file.h"
#include "strips/strip_bevel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {

// Where the tool's own lines go: stderr, until silenceLibraries() moves stderr itself away.
FILE* g_messages = stderr;

QString identity(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// With -d an output keeps its input's format where Qt writes it, under the input's own extension; else PNG.
Job folderJob(const BatchOptions& options, const QString& input)
{
    const QFileInfo info(input);
    const QString suffix = info.suffix();
    Job job { input, {}, options.format, {} };
    QString extension = QString::fromLatin1(options.format);
    if (job.format.isEmpty()) {
        const bool keeps = batchWritesFormat(suffix.toLower().toLatin1());
        job.format = keeps ? suffix.toLower().toLatin1() : QByteArray("png");
        extension = keeps ? suffix : QStringLiteral("png");
    }
    job.output = QDir(options.directory).filePath(info.completeBaseName() + '.' + extension);
    return job;
}

// The inputs named on the command line, then those of the --files-from list, and why some cannot be read at all.
struct Inputs {
    QStringList names;
    QHash<qsizetype, QString> refusals;

    void addUndecodable(const QString& escaped)
    {
        refusals.insert(names.size(), QStringLiteral("Cannot load %1: its name is not valid UTF-8.").arg(escaped));
        names.append(escaped);
    }
};

// Plans the whole list, so that every shard refuses the same collisions, then keeps this shard's part.
QList<Job> planJobs(const BatchOptions& options, const Inputs& list)
{
    const QStringList& inputs = list.names;
    QSet<QString> inputIdentities;
    for (const QString& input : inputs)
        if (input != StandardStream)
            inputIdentities.insert(identity(input));

    QList<Job> jobs;
    QSet<QString> outputs;
    for (qsizetype position = 0; position < inputs.size(); ++position) {
        const QString& input = inputs.at(position);
        Job job
            = options.output.isEmpty() ? folderJob(options, input) : Job { input, options.output, options.format, {} };
        if (job.format.isEmpty())
            job.format = QFileInfo(job.output).suffix().toLower().toLatin1();
        job.refusal = list.refusals.value(position);
        if (job.refusal.isEmpty() && job.output != StandardStream) {
            const QString target = identity(job.output);
            if (inputIdentities.contains(target))
                job.refusal = QStringLiteral("%1: not written, %2 is one of the inputs.").arg(input, job.output);
            else if (outputs.contains(target))
                job.refusal
                    = QStringLiteral("%1: not written, %2 is the output of an earlier input.").arg(input, job.output);
            outputs.insert(target);
        }
        if (position % options.shards == options.shard - 1)
            jobs.append(job);
    }
    return jobs;
}

std::optional<Inputs> collectInputs(const BatchOptions& options)
{
    Inputs inputs;
    for (const QString& input : options.inputs) {
        if (options.undecodable.contains(input))
            inputs.addUndecodable(input);
        else
            inputs.names.append(input);
    }
    if (options.filesFrom.isEmpty())
        return inputs;
    QFile list;
    const bool opened = options.filesFrom == StandardStream
        ? list.open(stdin, QIODevice::ReadOnly)
        : (list.setFileName(options.filesFrom), list.open(QIODevice::ReadOnly));
    const QByteArray text = opened ? list.readAll() : QByteArray();
    if (!opened || list.error() != QFileDevice::NoError) {
        printMessage(QStringLiteral("--files-from: cannot read %1: %2").arg(options.filesFrom, list.errorString()));
        return std::nullopt;
    }
    for (const QByteArray& line : text.split(options.nulSeparated ? '\0' : '\n')) {
        if (line.isEmpty())
            continue;
        // Qt names files in Unicode: a name whose bytes are no UTF-8 would come back as another file's.
        const QString name = QFile::decodeName(line);
        if (QFile::encodeName(name) == line)
            inputs.names.append(name);
        else
            inputs.addUndecodable(escapedName(line));
    }
    return inputs;
}

// A one-line progress bar on a terminal, written by whichever worker finishes, and the counts of the summary.
class Progress {
public:
    Progress(int total, bool shown)
        : m_total(total)
        , m_shown(shown)
    {
    }

    void fail(const QString& message) { report(m_failed, message); }
    void skip(const QString& message) { report(m_skipped, message); }
    void wrote(const QString& message, bool verbose) { report(m_written, verbose ? message : QString()); }
    // A replacement that was written but could not take its file's place at the end.
    void notPlaced(const QString& message)
    {
        {
            QMutexLocker lock(&m_mutex);
            --m_written;
        }
        report(m_failed, message);
    }

    QString summary() const
    {
        return QStringLiteral("%1 written, %2 failed, %3 skipped").arg(m_written).arg(m_failed).arg(m_skipped);
    }
    int failed() const { return m_failed; }

private:
    void report(int& count, const QString& message)
    {
        QMutexLocker lock(&m_mutex);
        ++count;
        if (m_shown)
            std::fprintf(g_messages, "\r\033[K");
        if (!message.isEmpty())
            printMessage(message);
        if (!m_shown)
            return;
        const int done = m_written + m_failed + m_skipped, width = 30, filled = width * done / m_total;
        std::fprintf(g_messages, "border3d-cli: [%s%s] %d/%d", qPrintable(QString(filled, '#')),
            qPrintable(QString(width - filled, '.')), done, m_total);
        if (done == m_total)
            std::fprintf(g_messages, "\r\033[K");
        std::fflush(g_messages);
    }

    QMutex m_mutex;
    const int m_total;
    const bool m_shown;
    int m_written = 0;
    int m_failed = 0;
    int m_skipped = 0;
};

// Never more workers than pictures, nor than the machine can run: 4 per core, and few enough that each can hold
// its files open within the open-file limit (past it Qt cannot even start a thread's event machinery).
int workers(int asked, int pictures)
{
    constexpr int FilesPerWorker = 8, FilesOfTheProcess = 64;
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    const qint64 byFiles = files.rlim_cur == RLIM_INFINITY
        ? INT32_MAX
        : std::max<qint64>(1, (qint64(files.rlim_cur) - FilesOfTheProcess) / FilesPerWorker);
    return int(
        std::max<qint64>(1, std::min<qint64>({ asked, pictures, qint64(QThread::idealThreadCount()) * 4, byFiles })));
}

// The memory the pictures being processed may take together. A job takes its share before it decodes and gives it
// back when its output is written, so a folder of pictures that each claim a huge size never takes more than the
// budget, however many jobs run.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 bytes)
        : m_total(bytes)
        , m_free(bytes)
    {
    }

    qint64 total() const { return m_total; }

    // Waits until `bytes` fit; a share larger than the whole budget is never asked for.
    void take(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return bytes <= m_free; });
        m_free -= bytes;
    }

    void giveBack(qint64 bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_free += bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    const qint64 m_total;
    qint64 m_free;
};

qint64 halfTheMachine() { return qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2; }

// Holds a job's share of the budget for as long as it lives.
class BudgetShare {
public:
    BudgetShare(MemoryBudget& budget, qint64 bytes, const QString& name)
        : m_budget(budget)
        , m_bytes(bytes)
    {
        if (bytes > budget.total())
            throw CommandError(QStringLiteral("Cannot load %1: the picture needs %2 MB, more than the %3 MB the batch "
                                              "may take (--memory).")
                                   .arg(name)
                                   .arg((bytes + (1 << 20) - 1) >> 20)
                                   .arg(budget.total() >> 20));
        budget.take(bytes);
    }
    ~BudgetShare() { m_budget.giveBack(m_bytes); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    MemoryBudget& m_budget;
    const qint64 m_bytes;
};

// The module for a picture that needs it; a failure to load it names the picture.
const PictureJobs& picturesFor(const QString& name)
{
    try {
        return pictureJobs();
    } catch (const CommandError& error) {
        throw CommandError(QStringLiteral("Cannot load %1: %2").arg(name, error.message()));
    }
}

// A JPEG from a file to a BMP, JPEG or PNG file is bevelled as it passes, in a few megabytes; null for every other
// job, and for a PNG that is to carry the photo's metadata, which Exiv2 writes into a whole file.
std::unique_ptr<StripBevel> inStrips(const Job& job, const BatchOptions& options)
{
    if (job.input == StandardStream || job.output == StandardStream || options.outside)
        return nullptr;
    std::unique_ptr<StripBevel> strips = StripBevel::open(job.input, job.format, options.strip,
        [&job](const QByteArray& icc) { return picturesFor(job.input).readProfile(icc); });
    if (strips && job.format == "png" && !options.strip && strips->mayCarryMetadata()
        && picturesFor(job.input).holdsMetadata(job.input))
        return nullptr;
    return strips;
}

void saveInStrips(
    StripBevel& strips, const Job& job, const BatchOptions& options, bool decodeAhead, ReplacementBatch& replacements)
{
    const qint32 size = sizeFor(options, strips.size(), job.input);
    StripOutput output { job.output, job.format, hasQuality(job.format) ? options.quality : -1, options.strip, {} };
    if (!options.strip && isJpeg(job.format) && strips.mayCarryMetadata())
        output.markers
            = picturesFor(job.input).jpegMetadata(job.input, strips.size(), job.output, options.stripLocation);
    strips.save(output, size, options.style, options.light, decodeAhead, &replacements);
}

}

QString escapedName(const QByteArray& name)
{
    QString text;
    for (const char byte : name)
        text += byte >= 0x20 && byte < 0x7F
            ? QString(QChar(byte))
            : QStringLiteral("\\x") + QString::number(uchar(byte), 16).toUpper().rightJustified(2, '0');
    return text;
}

QStringList commandLine(int argc, char** argv, QSet<QString>& undecodable)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString argument = QFile::decodeName(bytes);
        if (QFile::encodeName(argument) == bytes) {
            arguments.append(argument);
        } else {
            arguments.append(escapedName(bytes));
            undecodable.insert(arguments.last());
        }
    }
    return arguments;
}

void printMessage(const QString& line)
{
    std::fprintf(g_messages, "border3d-cli: %s\n", qPrintable(line));
    std::fflush(g_messages);
}

void silenceLibraries()
{
    const int messages = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE* stream = messages >= 0 ? fdopen(messages, "w") : nullptr;
    if (!stream || nowhere < 0 || dup2(nowhere, STDERR_FILENO) < 0)
        return;
    close(nowhere);
    g_messages = stream;
}

int runBatch(const BatchOptions& options)
{
    for (const QString& name : { options.output, options.directory, options.filesFrom })
        if (options.undecodable.contains(name)) {
            printMessage(QStringLiteral("%1: its name is not valid UTF-8.").arg(name));
            return 2;
        }
    const std::optional<Inputs> inputs = collectInputs(options);
    if (!inputs)
        return 2;
    if (inputs->names.isEmpty()) {
        printMessage(QStringLiteral("no INPUT given."));
        return 2;
    }
    if (!options.directory.isEmpty()) {
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(options.directory).toStdString(), error);
        if (error) {
            printMessage(QStringLiteral("cannot make the folder %1: %2")
                             .arg(options.directory, QString::fromStdString(error.message())));
            return 1;
        }
    }
    const QList<Job> jobs = planJobs(options, *inputs);
    QByteArray standardInput;
    const bool readsStandardInput
        = std::any_of(jobs.cbegin(), jobs.cend(), [](const Job& job) { return job.input == StandardStream; });
    Progress progress(int(jobs.size()), !options.quiet && jobs.size() > 1 && isatty(fileno(g_messages)));

    if (readsStandardInput) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            progress.fail(QStringLiteral("Cannot load standard input: %1").arg(input.errorString()));
            return 1;
        }
        standardInput = input.readAll();
    }

    MemoryBudget budget(options.memoryMB > 0 ? options.memoryMB << 20 : halfTheMachine());
    QThreadPool pool;
    pool.setMaxThreadCount(workers(options.jobs, int(jobs.size())));
    // With cores to spare, a picture bevelled in strips is decoded on a second thread while the first writes.
    const bool decodeAhead = pool.maxThreadCount() < QThread::idealThreadCount();
    // Outputs that replace earlier ones wait for the disk together, at the end, instead of one after another.
    ReplacementBatch replacements;
    QtConcurrent::blockingMap(&pool, jobs, [&](const Job& job) {
        try {
            if (!job.refusal.isEmpty())
                throw CommandError(job.refusal);
            if (options.noClobber && job.output != StandardStream && QFileInfo::exists(job.output)) {
                progress.skip(QStringLiteral("%1: skipped, %2 exists.").arg(job.input, job.output));
                return;
            }
            const QString name = nameOf(job.input);
            const std::unique_ptr<StripBevel> strips = inStrips(job, options);
            const BudgetShare held(budget,
                strips ? strips->memory(decodeAhead) : picturesFor(name).share(job, options, standardInput), name);
            if (strips)
                saveInStrips(*strips, job, options, decodeAhead, replacements);
            else
                picturesFor(name).process(job, options, standardInput, replacements);
            progress.wrote(QStringLiteral("wrote %1").arg(job.output), options.verbose);
        } catch (const CommandError& error) {
            progress.fail(error.message());
        }
    });
    for (const QString& failure : replacements.commit())
        progress.notPlaced(failure);
    if (!options.quiet)
        printMessage(progress.summary());
    return progress.failed() == 0 ? 0 : 1;
}
