#include "cli/batch.h"

#include "cli/job_plan.h"
#include "cli/memory_budget.h"
#include "cli/messages.h"
#include "cli/outputs.h"
#include "cli/picture_jobs.h"
#include "cli/picture_route.h"
#include "cli/progress.h"
#include "core/errors.h"
#include "core/executor.h"
#include "core/file_save.h"
#include "core/heif_boxes.h"
#include "core/library_messages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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

// What -v says of a picture's captions: each one's text as drawn, its lines apart as a recipe writes them.
QString captionsSaid(const Job& job, const BatchOptions& options, const QByteArray& standardInput)
{
    QString said;
    if (options.frame.hasText())
        for (QString text : picturesFor(job.input).captionTexts(options.frame, job.input, standardInput))
            said += QStringLiteral("; caption \"%1\"").arg(text.replace('\n', QStringLiteral("\\n")));
    return said;
}

// What of the input no output keeps, as -v adds it to the way the picture went.
QString dropped(const Job& job, const QByteArray& standardInput)
{
    QBuffer bytes;
    bytes.setData(standardInput);
    QFile file(job.input);
    QIODevice& input = job.input == StandardStream ? static_cast<QIODevice&>(bytes) : file;
    if (!input.open(QIODevice::ReadOnly) || !holdsHdrGainMap(input))
        return {};
    return QStringLiteral("; its HDR gain map dropped (libheif 1.15 writes no auxiliary pictures)");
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
        if (!job.skipped.isEmpty()) {
            progress.skip(job.skipped);
            return;
        }
        // A link to a missing file is there too, as cp -n sees it.
        if (options.noClobber && job.output != StandardStream
            && (QFileInfo::exists(job.output) || QFileInfo(job.output).isSymLink())) {
            progress.skip(QStringLiteral("%1: skipped, %2 exists.").arg(job.input, job.output));
            return;
        }
        const Candidates way = routeOf(job, options, budget.total(), decodeAhead);
        BatchOptions coded = options;
        if (way.route.quality > 0)
            coded.quality = way.route.quality;
        if (way.kept)
            checkOutput(job, options.maxMegapixels, way.kept->canvasSize().width(), way.kept->canvasSize().height());
        if (way.strips) {
            const QSize output = way.strips->outputSize(coded.frame);
            checkOutput(job, options.maxMegapixels, output.width(), output.height());
        }
        const qint64 share = way.kept ? way.kept->memory(way.route.streamed)
            : way.strips              ? way.strips->memory(coded.frame, way.route.strips.decodeAhead)
                                      : picturesFor(name).share(job, wholeJobOf(coded), standardInput);
        GainMapStep gainMap = gainMapOf(job, options, standardInput);
        gainMap.keepWithin(frameOf(way, coded), budget.total() - share);
        const BudgetShare held(budget, share + gainMap.memory(frameOf(way, coded)), name);
        // Kept before the original is replaced, and gone again where the picture fails, which leaves it as it was.
        const QString backup = options.inPlace && !options.backupSuffix.isEmpty()
            ? keepOriginal(job.input, job.input + options.backupSuffix)
            : QString();
        try {
            saveByRoute(
                way, job, coded, standardInput, replacements,
                [&](qint64 rows) { progress.rows(name, rows, way.strips->size().height()); }, gainMap);
        } catch (...) {
            if (!backup.isEmpty())
                QFile::remove(backup);
            throw;
        }
        progress.wrote(QStringLiteral("wrote %1%2%3%4")
                           .arg(job.output, way.route.reason, gainMap.note(),
                               options.verbose ? dropped(job, standardInput) + captionsSaid(job, options, standardInput)
                                               : QString()),
            options.verbose);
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
            if (job.skipped.isEmpty() && job.output != StandardStream && unwritable.contains(folderOf(job.output)))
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
