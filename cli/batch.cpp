#include "cli/batch.h"

#include "blocks/kept_blocks.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/executor.h"
#include "core/file_save.h"
#include "core/library_messages.h"
#include "strips/jpeg_quality.h"
#include "strips/strip_bevel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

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
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace {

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

// With -d or --suffix an output keeps its input's format where Qt writes it, under the input's own extension; else
// PNG. It goes into -d DIR, else beside its input, named after it with the --suffix.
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
    const QDir folder = options.directory.isEmpty() ? info.dir() : QDir(options.directory);
    job.output = folder.filePath(info.completeBaseName() + options.outputSuffix + '.' + extension);
    return job;
}

// --in-place: the output is the input itself, in its own format.
Job inPlaceJob(const QString& input)
{
    const QByteArray format = QFileInfo(input).suffix().toLower().toLatin1();
    Job job { input, input, format, {} };
    if (!batchWritesFormat(format))
        job.refusal = QStringLiteral("%1: not replaced, pictures of the kind \"%2\" cannot be written.")
                          .arg(input, QString::fromLatin1(format));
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
        Job job = options.inPlace      ? inPlaceJob(input)
            : options.output.isEmpty() ? folderJob(options, input)
                                       : Job { input, options.output, options.format, {} };
        if (job.format.isEmpty())
            job.format = QFileInfo(job.output).suffix().toLower().toLatin1();
        if (list.refusals.contains(position))
            job.refusal = list.refusals.value(position);
        if (job.refusal.isEmpty() && job.output != StandardStream) {
            const QString target = identity(job.output);
            if (inputIdentities.contains(target) && !(options.inPlace && target == identity(input)))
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

// A byte or a control character as a name shows it: \xHH.
QString escaped(uint code)
{
    return QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, '0');
}

// A control character in a name would colour the terminal, move its cursor or split the line: each is shown as \xHH,
// as the bytes of a name that is no UTF-8 are.
QString shownLine(const QString& line)
{
    QString shown;
    for (const QChar character : line)
        shown += character.category() == QChar::Other_Control ? escaped(character.unicode()) : QString(character);
    return shown;
}

// A one-line progress bar on a terminal, written by whichever worker finishes, and the counts of the summary.
class Progress {
public:
    // On a terminal: a bar of the pictures done, or for a single picture the share of its rows written.
    Progress(int total, bool terminal)
        : m_total(total)
        , m_terminal(terminal)
        , m_shown(terminal && total > 1)
    {
    }

    void rows(const QString& name, qint64 written, qint64 rows)
    {
        if (!m_terminal || m_total != 1 || rows <= 0)
            return;
        const int percent = int(written * 100 / rows);
        QMutexLocker lock(&m_mutex);
        if (percent == m_percent)
            return;
        m_percent = percent;
        std::fprintf(programMessages(), "\r\033[Kborder3d-cli: %s: %d%%", qPrintable(shownLine(name)), percent);
        std::fflush(programMessages());
    }

    void fail(const QString& message) { report(m_failed, message); }
    void skip(const QString& message) { report(m_skipped, message); }
    void wrote(const QString& message, bool verbose) { report(m_written, verbose ? message : QString()); }
    // Every picture not yet done, failed together for one reason said once.
    void failAll()
    {
        QMutexLocker lock(&m_mutex);
        m_failed = m_total - m_written - m_skipped;
    }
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
        if (m_terminal)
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
    const bool m_terminal, m_shown;
    int m_percent = -1;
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
    return int(std::max<qint64>(1, std::min<qint64>({ asked, pictures, qint64(Executor::cores()) * 4, byFiles })));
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
        job.input, job.format, options.strip,
        [&job](const QByteArray& icc) { return picturesFor(job.input).readProfile(icc); },
        [](const QString& input) { return picturesFor(input).holdsMetadata(input); });
}

void saveInStrips(StripBevel& strips, const Job& job, const BatchOptions& options, bool decodeAhead,
    ReplacementBatch& replacements, const RowProgress& progress)
{
    const PictureFormat kind = pictureFormat(job.format);
    StripOutput output { job.output, job.format, kind.hasQuality ? options.quality : -1, options.strip, {} };
    if (!options.strip && kind.is("jpeg") && strips.mayCarryMetadata())
        output.markers
            = picturesFor(job.input).jpegMetadata(job.input, strips.size(), job.output, options.stripLocation);
    const bevel::Frame frame = options.frame.hasText()
        ? picturesFor(job.input).inscribed(options.frame, job.input, strips.size())
        : options.frame;
    strips.save(output, frame, decodeAhead, &replacements, progress);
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

// How a JPEG made from a JPEG goes, where it is one: its blocks kept, or why not and the quality it is coded again at.
struct JpegToJpeg {
    std::unique_ptr<blocks::KeptBlocks> kept;
    // The metadata it carries, as the batch tool carries it: for a picture stored turned its orientation too.
    QList<std::pair<int, QByteArray>> markers;
    QString whyNot;
    int quality = -1;
};

// Where the output is a JPEG made from a JPEG file and no quality is asked for, its blocks are kept when they can be,
// within the budget; else it is coded again at its own quality. Standard input and output go the other ways.
JpegToJpeg keptBlocks(const Job& job, const BatchOptions& options, qint64 budget)
{
    JpegToJpeg way;
    if (job.input == StandardStream || job.output == StandardStream || !pictureFormat(job.format).is("jpeg"))
        return way;
    if (options.qualityGiven) {
        way.quality = options.quality;
        return way;
    }
    const blocks::Choices choices { options.strip, options.alignBlocks,
        [&job](const QByteArray& icc) { return picturesFor(job.input).readProfile(icc); } };
    way.kept = blocks::KeptBlocks::open(job.input, options.frame, choices, way.whyNot);
    if (way.kept && way.kept->memory() > budget) {
        way.whyNot = QStringLiteral("its blocks need %1 MB, more than the %2 MB the batch may take (--memory)")
                         .arg((way.kept->memory() + (1 << 20) - 1) >> 20)
                         .arg(budget >> 20);
        way.kept.reset();
    }
    if (way.kept && !options.strip && way.kept->mayCarryMetadata())
        way.markers = picturesFor(job.input).jpegMetadata(
            job.input, way.kept->canvasSize(), job.output, options.stripLocation, way.kept->orientation());
    // Without its EXIF a picture stored turned would show as it is stored.
    if (way.kept && way.kept->orientation() > 1 && !blocks::holdsExif(way.markers)) {
        way.whyNot = QStringLiteral("it is stored turned and its EXIF cannot be carried");
        way.kept.reset();
    }
    if (!way.kept && !way.whyNot.isEmpty())
        way.quality = jpegQuality(job.input).value_or(PhotoQuality);
    return way;
}

// With cores to spare, a picture that keeps its blocks is made on several threads, as many as the count of its
// symbols takes; else on its worker's alone.
void saveKeepingBlocks(const JpegToJpeg& way, const Job& job, bool spareCores, ReplacementBatch& replacements)
{
    way.kept->save(job.output, way.markers, &replacements, spareCores ? 8 : 1);
}

// What -v says of the way a JPEG made from a JPEG went.
QString wayOf(const JpegToJpeg& way, const Job& job, const BatchOptions& options)
{
    if (way.kept && way.kept->widened().isEmpty())
        return QStringLiteral(", its blocks kept");
    if (way.kept)
        return QStringLiteral(", its blocks kept, the frame widened by %1 pixels at the left and %2 at the top")
            .arg(way.kept->widened().width())
            .arg(way.kept->widened().height());
    if (options.qualityGiven && way.quality > 0)
        return QStringLiteral(", coded again at --quality %1").arg(way.quality);
    if (way.quality > 0)
        return QStringLiteral(", coded again at the quality of %1 (%2): %3")
            .arg(job.input)
            .arg(way.quality)
            .arg(way.whyNot);
    return {};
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
        text += byte >= 0x20 && byte < 0x7F ? QString(QChar(byte)) : escaped(uchar(byte));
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
    std::fprintf(programMessages(), "border3d-cli: %s\n", qPrintable(shownLine(line)));
    std::fflush(programMessages());
}

void printWarning(const QString& warning)
{
    if (!t_picture) {
        printMessage(warning);
        return;
    }
    if (t_picture->warned.contains(warning))
        return;
    t_picture->warned.insert(warning);
    // The module's own warnings name the picture already.
    printMessage(warning.contains(t_picture->name) ? warning : QStringLiteral("%1: %2").arg(t_picture->name, warning));
}

namespace {

// -d DIR, made with its parents; false, with the reason said, when it cannot be.
bool makeFolder(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        printMessage(
            QStringLiteral("cannot make the folder %1: %2").arg(folder, QString::fromStdString(error.message())));
    return !error;
}

QString folderOf(const QString& output) { return QFileInfo(output).absolutePath(); }

// Each folder the outputs go to, looked at once before any picture: one that cannot be written into is said once,
// naming its first output (its other pictures fail without a line each); one with less room than the inputs going
// there take is warned about.
QSet<QString> unwritableFolders(const QList<Job>& jobs)
{
    struct Incoming {
        QString firstOutput;
        int pictures = 0;
        qint64 bytes = 0;
    };
    QHash<QString, Incoming> incoming;
    QStringList folders;
    for (const Job& job : jobs) {
        if (!job.refusal.isEmpty() || job.output == StandardStream)
            continue;
        const QString name = folderOf(job.output);
        Incoming& folder = incoming[name];
        if (folder.pictures++ == 0) {
            folder.firstOutput = job.output;
            folders.append(name);
        }
        folder.bytes += job.input == StandardStream ? 0 : QFileInfo(job.input).size();
    }
    QSet<QString> unwritable;
    for (const QString& folder : folders) {
        const Incoming& going = incoming.value(folder);
        const QByteArray name = QFile::encodeName(folder);
        if (::access(name.constData(), W_OK | X_OK) != 0) {
            const QString others = going.pictures == 1
                ? QString()
                : QStringLiteral(" (the same for the %1 other pictures going into that folder)")
                      .arg(going.pictures - 1);
            printMessage(QStringLiteral("Cannot save %1: %2%3")
                             .arg(going.firstOutput, QString::fromLocal8Bit(std::strerror(errno)), others));
            unwritable.insert(folder);
            continue;
        }
        struct statvfs space { };
        if (::statvfs(name.constData(), &space) != 0)
            continue;
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
        if (free < going.bytes)
            printMessage(QStringLiteral("the folder %1 has %2 MB free, less than the %3 MB of the pictures going "
                                        "there; some may not fit.")
                             .arg(folder)
                             .arg(free >> 20)
                             .arg((going.bytes + (1 << 20) - 1) >> 20));
    }
    return unwritable;
}

// --backup: the original stays beside its replacement under the suffixed name, linked where the filesystem allows,
// else copied.
void keepOriginal(const QString& input, const QString& backup)
{
    const QByteArray from = QFile::encodeName(input), to = QFile::encodeName(backup);
    const auto refuse = [&](const QString& reason) {
        throw CommandError(QStringLiteral("Cannot back up %1 as %2: %3").arg(input, backup, reason));
    };
    if (::unlink(to.constData()) != 0 && errno != ENOENT)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (::link(from.constData(), to.constData()) == 0)
        return;
    QFile original(input);
    if (!original.copy(backup))
        refuse(original.errorString());
}

// Reads the picture on standard input within the budget, which its bytes take their share of for the whole run;
// false, the picture failed, when it cannot.
bool readStandardInput(QByteArray& bytes, MemoryBudget& budget, std::optional<BudgetShare>& share, Progress& progress)
{
    QFile input;
    const bool opened = input.open(stdin, QIODevice::ReadOnly);
    const bool whole = opened && readPieces(input, budget.total(), [&](const QByteArray& piece) { bytes += piece; });
    if (!opened || input.error() != QFileDevice::NoError) {
        progress.fail(QStringLiteral("Cannot load standard input: %1").arg(input.errorString()));
        return false;
    }
    if (!whole) {
        progress.fail(
            QStringLiteral("Cannot load standard input: it holds more than the %1 MB the batch may take (--memory).")
                .arg(budget.total() >> 20));
        return false;
    }
    share.emplace(budget, bytes.size(), nameOf(StandardStream));
    return true;
}

// One picture, from its input to its output; every failure reported for it.
void runJob(const Job& job, const BatchOptions& options, const QByteArray& standardInput, MemoryBudget& budget,
    bool decodeAhead, ReplacementBatch& replacements, Progress& progress)
{
    const QString name = nameOf(job.input);
    const OnPicture picture(name);
    try {
        if (!job.refusal.isEmpty())
            throw CommandError(job.refusal);
        // A link to a missing file is there too, as cp -n sees it.
        if (options.noClobber && job.output != StandardStream
            && (QFileInfo::exists(job.output) || QFileInfo(job.output).isSymLink())) {
            progress.skip(QStringLiteral("%1: skipped, %2 exists.").arg(job.input, job.output));
            return;
        }
        JpegToJpeg way = keptBlocks(job, options, budget.total());
        if (way.kept) {
            const BudgetShare held(budget, way.kept->memory(), name);
            if (options.inPlace && !options.backupSuffix.isEmpty())
                keepOriginal(job.input, job.input + options.backupSuffix);
            saveKeepingBlocks(way, job, decodeAhead, replacements);
            progress.wrote(QStringLiteral("wrote %1%2").arg(job.output, wayOf(way, job, options)), options.verbose);
            return;
        }
        BatchOptions coded = options;
        if (way.quality > 0)
            coded.quality = way.quality;
        const std::unique_ptr<StripBevel> strips = inStrips(job, coded);
        const BudgetShare held(budget,
            strips ? strips->memory(coded.frame, decodeAhead) : picturesFor(name).share(job, coded, standardInput),
            name);
        if (options.inPlace && !options.backupSuffix.isEmpty())
            keepOriginal(job.input, job.input + options.backupSuffix);
        if (strips)
            saveInStrips(*strips, job, coded, decodeAhead, replacements,
                [&](qint64 rows) { progress.rows(name, rows, strips->size().height()); });
        else
            saveWhole(job, coded, standardInput, replacements);
        progress.wrote(QStringLiteral("wrote %1%2").arg(job.output, wayOf(way, job, options)), options.verbose);
    } catch (const CommandError& error) {
        progress.fail(error.message());
    } catch (const std::bad_alloc&) {
        progress.fail(QStringLiteral("Cannot bevel %1: there is not enough memory.").arg(name));
    } catch (const std::exception& error) {
        progress.fail(QStringLiteral("Cannot bevel %1: %2").arg(name, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        progress.fail(QStringLiteral("Cannot bevel %1: it failed in an unforeseen way.").arg(name));
    }
}

// Every planned picture, `jobs` at a time; what keeps them from starting fails them all.
void runJobs(const BatchOptions& options, const QList<Job>& jobs, MemoryBudget& budget, Progress& progress)
{
    if (!makeFolder(options.directory)) {
        progress.failAll();
        return;
    }
    QByteArray standardInput;
    std::optional<BudgetShare> standardInputShare;
    if (std::any_of(jobs.cbegin(), jobs.cend(), [](const Job& job) { return job.input == StandardStream; })
        && !readStandardInput(standardInput, budget, standardInputShare, progress))
        return;
    const QSet<QString> unwritable = unwritableFolders(jobs);

    // The run's threads: the pictures at once, and the cores' others for the work inside a picture.
    const int pictures = workers(options.jobs, int(jobs.size()));
    Executor::configure(std::max(pictures, Executor::cores()));
    // With cores to spare, a picture bevelled in strips is decoded on a second thread while the first writes.
    const bool decodeAhead = pictures < Executor::shared().threads();
    // Outputs that replace earlier ones wait for the disk together, at the end, instead of one after another.
    ReplacementBatch replacements;
    std::atomic<qsizetype> next = 0;
    Executor::shared().runParts(pictures, [&](int) {
        for (qsizetype j; (j = next++) < jobs.size();) {
            const Job& job = jobs.at(j);
            if (job.output != StandardStream && unwritable.contains(folderOf(job.output)))
                progress.fail(QString());
            else
                runJob(job, options, standardInput, budget, decodeAhead, replacements, progress);
        }
    });
    for (const QString& failure : replacements.commit())
        progress.notPlaced(failure);
}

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
    const QList<Job> jobs = planJobs(options, *inputs);
    Progress progress(int(jobs.size()), !options.quiet && isatty(fileno(programMessages())));
    runJobs(options, jobs, budget, progress);
    if (!options.quiet)
        printMessage(progress.summary());
    return progress.failed() == 0 ? 0 : 1;
}
