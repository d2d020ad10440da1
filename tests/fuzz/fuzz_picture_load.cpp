// Loads any bytes as a picture file through the window's loading code and bevels whatever loads; a JPEG the batch
// tool bevels in strips must then give the same BMP, byte for byte, one that keeps its blocks a JPEG that loads, and
// one padded far above and below in strips, on their threads, a JPEG of the canvas's size.
// Input: bevel size (32-bit), style (16-bit) and light level (a double), little-endian, then the file's bytes.

#include "bevel/bevel_engine.h"
#include "bevel/recipe.h"
#include "blocks/kept_blocks.h"
#include "core/errors.h"
#include "core/heif_file.h"
#include "core/picture_file.h"
#include "strips/strip_bevel.h"
#include "tests/support/file_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QTemporaryFile>
#include <QtEndian>

#include <memory>
#include <optional>

namespace {

constexpr size_t SettingsSize = 4 + 2 + 8;

// Rewritten for every input, removed when the process ends.
QString g_scratchFile;
QString g_stripsOutput;
QString g_blocksOutput;
QString g_paddedOutput;

// The strips' BMP of what loaded, or of what the loader refused, which must not hang or crash.
void bevelInStrips(const std::optional<QImage>& loaded, qint32 bevelSize, qint16 style, double light)
{
    try {
        const bevel::Frame frame
            = bevel::Frame::bevelled({ bevelSize, std::nullopt, bevel::styleFromStored(style), light });
        const std::unique_ptr<StripBevel> strips = StripBevel::open(g_scratchFile, "bmp", false);
        if (!strips)
            return;
        strips->save({ g_stripsOutput, "bmp", -1, false, {} }, frame, {});
    } catch (const CommandError& error) {
        if (loaded)
            qFatal("strips refused what loads: %s", error.what());
        return;
    }
    if (loaded && fileContents(g_stripsOutput) != encodePicture(*loaded, "bmp", -1, g_stripsOutput))
        qFatal("strips wrote another BMP than the whole picture gives");
    QFile::remove(g_stripsOutput);
}

// The same bevel into a JPEG keeping the blocks, which must load as a picture of the input's size where it is written.
void bevelKeepingBlocks(qint32 bevelSize, qint16 style, double light)
{
    QSize size;
    try {
        const bevel::Frame frame
            = bevel::Frame::bevelled({ bevelSize, std::nullopt, bevel::styleFromStored(style), light });
        QString whyNot;
        const std::unique_ptr<blocks::KeptBlocks> kept = blocks::KeptBlocks::open(g_scratchFile, frame, {}, whyNot);
        // A claim of a huge picture would take its coefficients' memory.
        if (!kept || kept->memory() > 256 * 1024 * 1024)
            return;
        size = kept->size();
        kept->save(g_blocksOutput, kept->frame(), {});
    } catch (const CommandError&) {
        return;
    }
    try {
        if (loadPicture(g_blocksOutput).size() != size)
            qFatal("the JPEG that kept its blocks has another size");
    } catch (const CommandError& error) {
        qFatal("the JPEG that kept its blocks does not load: %s", error.what());
    }
    QFile::remove(g_blocksOutput);
}

// A frame padded far above and below the picture, blurred from it, into a JPEG on several threads: lanes beside the
// picture, edge strips that wait for the decoder, a fill made beside it. It must not hang or crash.
void padInStrips(bool loads)
{
    static const bevel::Frame frame = [] {
        bevel::RecipeError error;
        return *bevel::readRecipe(QStringLiteral("bevel 3; mat 3 #ffffff; pad 1:8 blur 5%"), error);
    }();
    QSize size;
    try {
        const std::unique_ptr<StripBevel> strips = StripBevel::open(g_scratchFile, "jpg", false);
        if (!strips)
            return;
        const bevel::FrameGeometry geometry = frame.geometry(strips->size());
        size = QSize(int(geometry.width), int(geometry.height));
        strips->save({ g_paddedOutput, "jpg", 90, false, {} }, frame, { true, 3 });
    } catch (const CommandError& error) {
        if (loads)
            qFatal("strips refused to pad what loads: %s", error.what());
        return;
    }
    if (QImageReader(g_paddedOutput).size() != size)
        qFatal("the padded JPEG has another size");
    QFile::remove(g_paddedOutput);
}

}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The JPEG reader is a plugin, found through the application.
    static QCoreApplication app(*argc, *argv);
    static QTemporaryFile scratch(QDir::temp().filePath(QStringLiteral("fuzz_picture_load-XXXXXX")));
    if (!scratch.open())
        qFatal("cannot make a scratch file");
    g_scratchFile = scratch.fileName();
    g_stripsOutput = g_scratchFile + QStringLiteral(".bmp");
    g_blocksOutput = g_scratchFile + QStringLiteral(".jpg");
    g_paddedOutput = g_scratchFile + QStringLiteral("-padded.jpg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < SettingsSize)
        return 0;
    const qint32 bevelSize = qFromLittleEndian<qint32>(data);
    const qint16 style = qFromLittleEndian<qint16>(data + 4);
    const double light = qFromLittleEndian<double>(data + 6);

    // A picture that is large but allowed decodes like a small one, only for seconds: skipped to keep the pace.
    // Claims over the limit still go through, as the loader refuses those before decoding.
    const QByteArray bytes(reinterpret_cast<const char*>(data + SettingsSize), qsizetype(size - SettingsSize));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool heif = !heifFormatOf(bytes.left(64)).isEmpty();
    const QSize claimed = heif ? lookAtHeif(buffer).size : QImageReader(&buffer).size();
    const qint64 claimedBytes = qint64(claimed.width()) * claimed.height() * 4;
    if (claimedBytes > 64 * 1024 * 1024 && claimedBytes <= qint64(PictureAllocationLimitMB) * 1024 * 1024)
        return 0;

    writeFile(g_scratchFile, bytes);

    std::optional<QImage> loaded;
    try {
        QImage image = loadPicture(g_scratchFile);
        // A HEIF of more than 8 bits loads at 16.
        const bool deep = image.format() == QImage::Format_RGBX64 || image.format() == QImage::Format_RGBA64;
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 && !(heif && deep))
            qFatal("loaded in format %d", int(image.format()));
        bevel::Image3D(image, bevelSize, style, light);
        loaded = image;
    } catch (const CommandError&) {
    }
    bevelInStrips(loaded, bevelSize, style, light);
    bevelKeepingBlocks(bevelSize, style, light);
    padInStrips(loaded.has_value());
    return 0;
}
