#pragma once

#include "cli/batch.h"
#include "core/file_save.h"
#include "strips/colour_profile.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Executor;
class QCoreApplication;

// One input with where it goes, or why it cannot go anywhere, or why it is left alone though nothing is wrong.
struct Job {
    QString input;
    QString output;
    QByteArray format;
    QString refusal;
    QString skipped;
};

// As an input or an output: standard input or output.
inline const QString StandardStream = QStringLiteral("-");

// An input as messages name it.
QString nameOf(const QString& input);

// Refuses the job's output, before anything is written, where its canvas of `width` x `height` has more pixels than
// `maxMegapixels` millions (--max-megapixels), or the free space of its folder cannot hold the least the file takes
// (leastFileBytes()). Throws CommandError naming the picture.
void checkOutput(const Job& job, qint64 maxMegapixels, qint64 width, qint64 height);

// What a whole picture is framed and written with: of the run's options, those the module takes.
struct WholeJob {
    bevel::Frame frame;
    // Where the output's format has a quality: --quality, or a JPEG's own that its route chose; -1 the format's
    // photoQuality.
    int quality = -1;
    bool strip = false;
    bool stripLocation = false;
    qint64 maxMegapixels = DefaultMaxMegapixels;
};

WholeJob wholeJobOf(const BatchOptions& options);

// What the batch tool does through QtGui and Exiv2: whole pictures in every format Qt reads, colour profiles, the
// formats of Qt's plugins, photos' metadata. Those libraries take longer to load than a small picture takes to bevel in
// strips, so they are in a module of their own, loaded the first time a picture needs it. Safe to call from several
// threads at once.
//
// Nothing with state crosses between the tool and the module but the tool's executor, so that the process has one
// set of threads: each keeps its own (the module Exiv2's set-up, Qt's plugins and what libraries print, the tool the
// replacements that wait for the disk, the memory budget and the module itself). The module
// only answers questions and makes output files' bytes, which the tool saves. What does cross, PictureJobs and the
// types its functions take (Job, WholeJob, bevel::Frame, ColourProfile, FileFiller), is versioned:
// PictureJobsInterface.
class PictureJobs {
public:
    virtual ~PictureJobs() = default;

    // Whether Qt writes pictures of `format` here.
    virtual bool writesFormat(const QByteArray& format) const = 0;
    // The tool's executor, which the module's work takes its threads from; told once, as the module is loaded.
    virtual void shareExecutor(Executor& tool) const = 0;
    // An opaque colour in any form Qt reads (#c0c0c0, "navy"); none when `text` is no colour.
    virtual std::optional<QRgb> readColour(const QString& text) const = 0;
    virtual ColourProfile readProfile(const QByteArray& icc) const = 0;

    // Whether the file at `path` holds EXIF, XMP or IPTC that Exiv2 reads.
    virtual bool holdsMetadata(const QString& path) const = 0;
    // The metadata of the file at `input` as a JPEG's marker segments, for its picture of `size` pixels bevelled into
    // `output`, with `withoutLocation` without where it was taken; with `orientation` for a picture stored turned as
    // before, else upright. Throws CommandError.
    virtual QList<std::pair<int, QByteArray>> jpegMetadata(
        const QString& input, QSize size, const QString& output, bool withoutLocation, int orientation = 1) const = 0;

    // The memory the job's whole picture takes while it is processed.
    virtual qint64 share(const Job& job, const WholeJob& whole, const QByteArray& standardInput) const = 0;
    // Loads the whole picture and frames it: its output file, with its metadata, as the filler the tool saves (or
    // sends to standard output). Throws CommandError.
    virtual FileFiller process(const Job& job, const WholeJob& whole, const QByteArray& standardInput) const = 0;

    // The application the tool runs in when its frame has captions, which Qt's text engine draws only under a
    // QGuiApplication: one on the offscreen platform, named `program`, which outlives it. The tool deletes its own
    // first. Throws CommandError when the platform cannot start.
    virtual QCoreApplication* textApplication(char* program) const = 0;
    // `frame` with its captions drawn for the picture at `input`, upright of `size` pixels, from the file's EXIF and
    // name: drawn beside the picture's strips, each caption's text in its `later`. Throws CommandError.
    virtual bevel::Frame inscribed(const bevel::Frame& frame, const QString& input, QSize size) const = 0;
    // Under the text application: a warning for each caption's font family of `frame` that is not installed, naming
    // the one drawn instead, each family once a run.
    virtual QStringList fontWarnings(const bevel::Frame& frame) const = 0;
    // The text of each of the frame's captions for the picture at `input` (or standard input's bytes), as drawn: its
    // lines separated by \n, empty where it draws none.
    virtual QStringList captionTexts(
        const bevel::Frame& frame, const QString& input, const QByteArray& standardInput) const = 0;
};

// The version of what crosses between the tool and its module. Raise it with any change to PictureJobs or to a type
// its functions take: a module of another version is refused, never called.
constexpr int PictureJobsInterface = 5;

// The module's, loaded on the first call. Throws CommandError when it cannot be loaded or is of another version.
const PictureJobs& pictureJobs();

// Whether the batch tool writes `format`: Qt's own writers and JPEG without the module, any other format as Qt says.
// False, with the reason printed, when the module cannot be loaded.
bool batchWritesFormat(const QByteArray& format);

// What the module gives its interface's version and its PictureJobs by. The first keeps its name and form in every
// version, so that any module can be asked.
extern "C" int border3d_picture_jobs_interface();
extern "C" const PictureJobs* border3d_picture_jobs();
