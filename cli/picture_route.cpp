/*
 * Puts a job's facts to routeFor() and then saves its output by the way chosen: with its blocks
 * kept, in strips, or whole. The Candidates that routeOf() returns carry the choice on to
 * saveByRoute(), with the strips or kept blocks that the save works on. The step from gainMapOf()
 * is told the frame drawn and wraps the bytes of whichever save runs. The picture module is
 * fetched through picturesFor() just where a step needs it, so its load failure can surface in the
 * middle of routing or saving.
 */
#include "cli/picture_route.h"

#include "core/errors.h"
#include "core/file_save.h"
#include "core/picture_formats.h"

#include <QBuffer>

#include <cerrno>
#include <cstdio>
#include <cstring>

const PictureJobs& picturesFor(const QString& name)
{
    try {
        return pictureJobs();
    } catch (const CommandError& error) {
        throw CommandError(QStringLiteral("Cannot load %1: %2").arg(name, error.message()));
    }
}

Candidates routeOf(const Job& job, const BatchOptions& options, qint64 budget, bool spareCores)
{
    RouteAsk ask;
    ask.input = job.input;
    ask.name = nameOf(job.input);
    ask.format = job.format;
    // Holds the reason in words. Input is tested first, so a job that streams both ways gives the
    // input's reason.
    if (job.input == StandardStream)
        ask.streamed = QStringLiteral("it comes from standard input");
    else if (job.output == StandardStream)
        ask.streamed = QStringLiteral("it goes to standard output");
    ask.strip = options.strip;
    ask.rounding = options.blockRounding;
    ask.qualityGiven = options.qualityGiven;
    ask.quality = options.quality;
    ask.budget = budget;
    ask.spareCores = spareCores;
    // These callbacks fetch the module when they are called, not here. They hold the job and
    // options by reference, so they must not be kept beyond those.
    ask.readProfile = [&job](const QByteArray& icc) { return picturesFor(job.input).readProfile(icc); };
    ask.holdsMetadata = [](const QString& input) { return picturesFor(input).holdsMetadata(input); };
    ask.markersFor = [&](const QSize& canvas, int orientation) {
        return picturesFor(job.input).jpegMetadata(job.input, canvas, job.output, options.stripLocation, orientation);
    };
    return routeFor(ask, options.frame);
}

namespace {

void saveInStrips(const Candidates& way, const Job& job, const BatchOptions& options, ReplacementBatch& replacements,
    const RowProgress& progress, const FileStep& around)
{
    StripBevel& strips = *way.strips;
    const PictureFormat kind = pictureFormat(job.format);
    // A format without a quality setting gets -1 in its place.
    const StripOutput output { job.output, job.format, kind.hasQuality ? options.quality : -1, options.strip,
        way.markers };
    // A picture fitted much smaller is decoded smaller, and its captions drawn for that.
    const bevel::Frame shrunk = strips.shrunkFor(options.frame);
    // Text is drawn after the shrinking, for the size the strips really have. A frame without text
    // does not ask for the module here.
    const bevel::Frame frame
        = shrunk.hasText() ? picturesFor(job.input).inscribed(shrunk, job.input, strips.size()) : shrunk;
    strips.save(output, frame, way.route.strips, &replacements, progress, around);
}

void writeStandardOutput(const FileFiller& fill)
{
    // The output is gathered in memory first, so a filler that fails leaves nothing half written
    // on standard output.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!fill(buffer, reason))
        throw CommandError(QStringLiteral("Cannot save standard output: %1").arg(reason));
    // The flush is checked too: stdio may hold the last bytes back, and a full disk or closed pipe
    // would show only then.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout))
        throw CommandError(
            QStringLiteral("Cannot save standard output: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

// Its captions are drawn for the picture as shown, as on every route.
void saveKeepingBlocks(const Candidates& way, const Job& job, ReplacementBatch& replacements, const FileStep& around)
{
    const bevel::Frame& frame = way.kept->frame();
    const bevel::Frame drawn
        = frame.hasText() ? picturesFor(job.input).inscribed(frame, job.input, way.kept->shownSize()) : frame;
    way.kept->save(job.output, drawn, way.markers, &replacements, way.route.threads, around, way.route.streamed);
}

// Loads the whole picture, frames it and saves it, through the module.
void saveWhole(const Job& job, const BatchOptions& options, const QByteArray& standardInput,
    ReplacementBatch& replacements, const FileStep& around)
{
    // The picture is loaded and framed before process() returns, so those failures throw before
    // the output is touched.
    const FileFiller fill = picturesFor(nameOf(job.input)).process(job, wholeJobOf(options), standardInput);
    // `around` may be empty, so it is tested before it wraps the filler.
    if (job.output == StandardStream)
        writeStandardOutput(around ? around(fill) : fill);
    else
        saveFilled(job.output, fill, &replacements, around);
}

}

GainMapStep gainMapOf(const Job& job, const BatchOptions& options, const QByteArray& standardInput)
{
    if (job.input != StandardStream)
        return GainMapStep(job.input, job.format, options.strip);
    // This buffer ends with the function, so the step must take what it needs from it while being
    // built.
    QBuffer bytes;
    bytes.setData(standardInput);
    bytes.open(QIODevice::ReadOnly);
    return GainMapStep(bytes, nameOf(job.input), job.format, options.strip);
}

const bevel::Frame& frameOf(const Candidates& way, const BatchOptions& coded)
{
    return way.kept ? way.kept->frame() : coded.frame;
}

void saveByRoute(const Candidates& way, const Job& job, const BatchOptions& coded, const QByteArray& standardInput,
    ReplacementBatch& replacements, const RowProgress& progress, GainMapStep& gainMap)
{
    // The blocks kept keep the picture stored turned; the other ways write it upright.
    const FileStep around = gainMap.framedAs(frameOf(way, coded), way.route.way == Way::KeptBlocks);
    // There is no default: a new Way without a case here would return with nothing saved.
    switch (way.route.way) {
    case Way::KeptBlocks:
        return saveKeepingBlocks(way, job, replacements, around);
    case Way::Strips:
        return saveInStrips(way, job, coded, replacements, progress, around);
    case Way::Whole:
        return saveWhole(job, coded, standardInput, replacements, around);
    }
}
