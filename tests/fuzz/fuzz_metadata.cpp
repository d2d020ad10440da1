// Writes any bytes, as a picture file, through every output the batch tool writes with metadata (JPEG in strips, with
// an HDR gain map where it holds one, and whole, PNG in strips and whole, WebP, TIFF, BMP), with the metadata kept,
// without its location, and stripped. None may crash or abort, and a stripped output may hold nothing but its picture.
// The fields a caption reads of it, its maker's notes among them, are shown text.
// Input: the file's bytes.

#include "bevel/recipe.h"
#include "cli/batch.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/file_save.h"
#include "core/photo_fields.h"
#include "core/picture_damage.h"
#include "strips/gain_map.h"
#include "strips/strip_bevel.h"
#include "tests/support/file_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Rewritten for every input, removed when the process ends.
QString g_input;
QString g_folder;

enum class Kept { All, WithoutLocation, Nothing };

BatchOptions optionsFor(Kept kept)
{
    BatchOptions options;
    options.strip = kept == Kept::Nothing;
    options.stripLocation = kept == Kept::WithoutLocation;
    return options;
}

// A stripped output holds its picture only; any output is removed again.
void check(const QString& output, Kept kept, const char* path)
{
    const QByteArray written = fileContents(output);
    QFile::remove(output);
    if (kept == Kept::Nothing && !written.isEmpty() && !metadataIn(written).isEmpty())
        qFatal("a stripped output (%s) holds %s", path, qPrintable(metadataIn(written).join(", ")));
}

// As the batch tool does for a JPEG file it bevels in strips.
void inStrips(const QByteArray& format, Kept kept)
{
    const BatchOptions options = optionsFor(kept);
    const QString output = g_folder + "/strips." + format;
    try {
        const std::unique_ptr<StripBevel> strips = StripBevel::open(
            g_input, format, options.strip, [](const QByteArray& icc) { return pictureJobs().readProfile(icc); });
        if (!strips)
            return;
        StripOutput to { output, format, format == "jpg" ? options.quality : -1, options.strip, {} };
        if (!options.strip && format == "jpg" && strips->mayCarryMetadata())
            to.markers = pictureJobs().jpegMetadata(g_input, strips->size(), output, options.stripLocation);
        GainMapStep gainMap(g_input, format, options.strip);
        strips->save(to, options.frame, {}, nullptr, {}, gainMap.framedAs(options.frame, false));
    } catch (const CommandError&) {
    }
    check(output, kept, "in strips");
}

// As the batch tool does for a whole picture: given as standard input, which never goes in strips.
void whole(const QByteArray& file, const QByteArray& format, Kept kept)
{
    const QString output = g_folder + "/whole." + format;
    try {
        saveFilled(output,
            pictureJobs().process({ StandardStream, output, format, {}, {} }, wholeJobOf(optionsFor(kept)), file));
    } catch (const CommandError&) {
    }
    check(output, kept, "whole");
}

// A caption of the fields the maker's notes may give.
const bevel::Frame& makerNotesCaption()
{
    static const bevel::Frame frame = [] {
        bevel::RecipeError error;
        return *bevel::readRecipe(
            QStringLiteral("caption \"{LensModel} {ISOSpeedRatings} {FNumber} {ExposureTime} {FocalLength}\"; mat 1"),
            error);
    }();
    return frame;
}

// The tool's warnings about what it leaves out are expected here; a failed check still ends the run.
void dropWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropWarnings);
    // The module is found beside the program, and Qt's readers through the application.
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("fuzz_metadata-XXXXXX")));
    if (!folder.isValid())
        qFatal("cannot make a scratch folder");
    g_folder = folder.path();
    g_input = folder.filePath(QStringLiteral("input"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    // A picture that is large but allowed decodes like a small one, only for longer: skipped to keep the pace. A PNG
    // whose chunks claim more than it holds is refused before its size is read.
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const bool damaged = !pngChunkDamage(buffer).isEmpty();
    buffer.close();
    const QSize claimed = damaged ? QSize() : QImageReader(&buffer).size();
    if (qint64(claimed.width()) * claimed.height() > 4 << 20)
        return 0;
    // What a caption reads of it: shown text, each field within its length.
    buffer.open(QIODevice::ReadOnly);
    const PhotoFields fields = photoFieldsOf(buffer, QStringLiteral("a.jpg"));
    for (const QString& value : fields)
        if (value.isEmpty() || value.size() > MostFieldCharacters
            || std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            qFatal("a field shown as \"%s\"", qPrintable(value.left(80)));
    buffer.close();
    // And what the module adds of the maker's notes, as the captions' texts -v says: shown text too.
    for (const QString& text : pictureJobs().captionTexts(makerNotesCaption(), StandardStream, file))
        if (text.size() > 5 * (MostFieldCharacters + 1)
            || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            qFatal("a caption of the maker's notes shown as \"%s\"", qPrintable(text.left(80)));
    writeFile(g_input, file);
    for (const Kept kept : { Kept::All, Kept::WithoutLocation, Kept::Nothing }) {
        for (const char* format : { "jpg", "png", "bmp" })
            inStrips(format, kept);
        for (const char* format : { "jpg", "png", "webp", "tif", "bmp" })
            whole(file, format, kept);
    }
    return 0;
}
