#include "cli/batch.h"

#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/file_save.h"
#include "core/library_messages.h"
#include "strips/strip_bevel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {

// -q: Qt's warnings are not shown either.
std::atomic<bool> g_quiet { false };

// The picture a worker is on, for the warnings reading and writing it causes, and those it has shown.
struct PictureOnThread {
    QString name;
    QSet<QString> warned;
};
thread_local PictureOnThread* t_picture = nullptr;

class OnPicture {
public:
    explicit OnPicture(const QString& name)
        : m_picture { name, {} }
    {
        t_picture = &m_picture;
    }
    ~OnPicture() { t_picture = nullptr; }
    OnPicture(const OnPicture&) = delete;
    OnPicture& operator=(const OnPicture&) = delete;

private:
    PictureOnThread m_picture;
};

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

// The longest list of inputs read, and a list longer than the batch's memory is refused too: ten million names fit.
constexpr qint64 ListLimitMB = 1024;

// Reads `device` a megabyte at a time, handing each piece to `take`; false when more than `limit` bytes come.
template <typename Take> bool readPieces(QIODevice& device, qint64 limit, Take take)
{
    constexpr qint64 Piece = 1 << 20;
    QByteArray piece;
    for (qint64 total = 0; !device.atEnd() || device.isSequential();) {
        piece = device.read(Piece);
        if (piece.isEmpty())
            break;
        total += piece.size();
        if (total > limit)
            return false;
        take(piece);
    }
    return true;
}

std::optional<Inputs> collectInputs(const BatchOptions& options, qint64 budget)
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
    const char separator = options.nulSeparated ? '\0' : '\n';
    const auto addName = [&](const QByteArray& line) {
        if (line.isEmpty())
            return;
        // Qt names files in Unicode: a name whose bytes are no UTF-8 would come back as another file's.
        const QString name = QFile::decodeName(line);
        if (QFile::encodeName(name) == line)
            inputs.names.append(name);
        else
            inputs.addUndecodable(escapedName(line));
    };
    // Only the names are kept: a list of nothing but separators (/dev/zero) takes no memory while it is read.
    QByteArray partLine;
    const qint64 limit = std::min(ListLimitMB << 20, budget);
    const bool whole = opened && readPieces(list, limit, [&](const QByteArray& piece) {
        qsizetype start = 0;
        for (qsizetype end; (end = piece.indexOf(separator, start)) >= 0; start = end + 1) {
            addName(partLine + piece.mid(start, end - start));
            partLine.clear();
        }
        partLine += piece.mid(start);
    });
    if (!opened || list.error() != QFileDevice::NoError) {
        printMessage(QStringLiteral("--files-from: cannot read %1: %2").arg(options.filesFrom, list.errorString()));
        return std::nullopt;
    }
    if (!whole) {
        printMessage(QStringLiteral("--files-from: cannot read %1: it is longer than the %2 MB a list may take.")
                         .arg(options.filesFrom)
                         .arg(limit >> 20));
        return std::nullopt;
    }
    addName(partLine);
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
            std::fprintf(programMessages(), "\r\033[K");
        if (!message.isEmpty())
            printMessage(message);
        if (!m_shown)
            return;
        const int done = m_written + m_failed + m_skipped, width = 30, filled = width * done / m_total;
        std::fprintf(programMessages(), "border3d-cli: [%s%s] %d/%d", qPrintable(QString(filled, '#')),
            qPrintable(QString(width - filled, '.')), done, m_total);
        if (done == m_total)
            std::fprintf(programMessages(), "\r\033[K");
        std::fflush(programMessages());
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

// A job in strips where StripBevel::open() says so; standard input and output are never files to stream.
std::unique_ptr<StripBevel> inStrips(const Job& job, const BatchOptions& options)
{
    if (job.input == StandardStream || job.output == StandardStream)
        return nullptr;
    return StripBevel::open(
        job.input, job.format, options.frame, options.strip,
        [&job](const QByteArray& icc) { return picturesFor(job.input).readProfile(icc); },
        [](const QString& input) { return picturesFor(input).holdsMetadata(input); });
}

void saveInStrips(
    StripBevel& strips, const Job& job, const BatchOptions& options, bool decodeAhead, ReplacementBatch& replacements)
{
    const PictureFormat kind = pictureFormat(job.format);
    StripOutput output { job.output, job.format, kind.hasQuality ? options.quality : -1, options.strip, {} };
    if (!options.strip && kind.is("jpeg") && strips.mayCarryMetadata())
        output.markers = picturesFor(job.input).jpegMetadata(job.input, strips.size(), job.output);
    strips.save(output, options.frame, decodeAhead, &replacements);
}

void writeStandardOutput(const FileFiller& fill)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!fill(buffer, reason))
        throw CommandError(QStringLiteral("Cannot save standard output: %1").arg(reason));
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout))
        throw CommandError(
            QStringLiteral("Cannot save standard output: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

// Loads the whole picture, frames it and saves it, through the module.
void saveWhole(
    const Job& job, const BatchOptions& options, const QByteArray& standardInput, ReplacementBatch& replacements)
{
    const FileFiller fill = picturesFor(nameOf(job.input)).process(job, options, standardInput);
    if (job.output == StandardStream)
        writeStandardOutput(fill);
    else
        saveFilled(job.output, fill, &replacements);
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
    // A control character in a name would colour the terminal, move its cursor or split the line: each is shown as
    // \xHH, as the bytes of a name that is no UTF-8 are.
    QString shown;
    for (const QChar character : line)
        shown += character.category() == QChar::Other_Control
            ? QStringLiteral("\\x") + QString::number(character.unicode(), 16).toUpper().rightJustified(2, '0')
            : QString(character);
    std::fprintf(programMessages(), "border3d-cli: %s\n", qPrintable(shown));
    std::fflush(programMessages());
}

void printWarning(const QString& warning)
{
    if (g_quiet)
        return;
    if (!t_picture) {
        printMessage(warning);
        return;
    }
    if (t_picture->warned.contains(warning))
        return;
    t_picture->warned.insert(warning);
    printMessage(QStringLiteral("%1: %2").arg(t_picture->name, warning));
}

int runBatch(const BatchOptions& options)
{
    for (const QString& name : { options.output, options.directory, options.filesFrom })
        if (options.undecodable.contains(name)) {
            printMessage(QStringLiteral("%1: its name is not valid UTF-8.").arg(name));
            return 2;
        }
    MemoryBudget budget(options.memoryMB > 0 ? options.memoryMB << 20 : halfTheMachine());
    const std::optional<Inputs> inputs = collectInputs(options, budget.total());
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
    Progress progress(int(jobs.size()), !options.quiet && jobs.size() > 1 && isatty(fileno(programMessages())));

    // The picture from standard input is held for the whole run, so its bytes take their share of the budget.
    std::optional<BudgetShare> standardInputShare;
    if (readsStandardInput) {
        QFile input;
        const bool opened = input.open(stdin, QIODevice::ReadOnly);
        const bool whole
            = opened && readPieces(input, budget.total(), [&](const QByteArray& piece) { standardInput += piece; });
        if (!opened || input.error() != QFileDevice::NoError) {
            progress.fail(QStringLiteral("Cannot load standard input: %1").arg(input.errorString()));
            return 1;
        }
        if (!whole) {
            progress.fail(QStringLiteral("Cannot load standard input: it holds more than the %1 MB the batch may take "
                                         "(--memory).")
                              .arg(budget.total() >> 20));
            return 1;
        }
        standardInputShare.emplace(budget, standardInput.size(), nameOf(StandardStream));
    }

    QThreadPool pool;
    pool.setMaxThreadCount(workers(options.jobs, int(jobs.size())));
    // With cores to spare, a picture bevelled in strips is decoded on a second thread while the first writes.
    const bool decodeAhead = pool.maxThreadCount() < QThread::idealThreadCount();
    // Outputs that replace earlier ones wait for the disk together, at the end, instead of one after another.
    ReplacementBatch replacements;
    g_quiet = options.quiet;
    QtConcurrent::blockingMap(&pool, jobs, [&](const Job& job) {
        const OnPicture picture(nameOf(job.input));
        try {
            if (!job.refusal.isEmpty())
                throw CommandError(job.refusal);
            // A link to a missing file is there too, as cp -n sees it.
            if (options.noClobber && job.output != StandardStream
                && (QFileInfo::exists(job.output) || QFileInfo(job.output).isSymLink())) {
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
                saveWhole(job, options, standardInput, replacements);
            progress.wrote(QStringLiteral("wrote %1").arg(job.output), options.verbose);
        } catch (const CommandError& error) {
            progress.fail(error.message());
        } catch (const std::bad_alloc&) {
            progress.fail(QStringLiteral("Cannot bevel %1: there is not enough memory.").arg(nameOf(job.input)));
        } catch (const std::exception& error) {
            progress.fail(
                QStringLiteral("Cannot bevel %1: %2").arg(nameOf(job.input), QString::fromLocal8Bit(error.what())));
        } catch (...) {
            progress.fail(QStringLiteral("Cannot bevel %1: it failed in an unforeseen way.").arg(nameOf(job.input)));
        }
    });
    for (const QString& failure : replacements.commit())
        progress.notPlaced(failure);
    if (!options.quiet)
        printMessage(progress.summary());
    return progress.failed() == 0 ? 0 : 1;
}
