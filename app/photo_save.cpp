/*
 * Decides how an edited picture goes back to disk with as much of its source photo as the target
 * format allows. PhotoSource records whether frames alone separate the picture from its file:
 * drawing extends or ends that record, clearing empties it. savePhoto reads it to choose between a
 * plain encode, a JPEG that reuses the source's blocks, and a fresh encode with metadata added.
 */
#include "app/photo_save.h"

#include "blocks/kept_blocks.h"
#include "core/file_save.h"
#include "core/picture_file.h"
#include "core/picture_formats.h"
#include "metadata/metadata.h"
#include "strips/jpeg_quality.h"

#include <QFileInfo>

void PhotoSource::cleared()
{
    // A record that has ended stays ended; only an existing one goes back to no layers.
    if (framed)
        framed = bevel::Frame {};
}

void PhotoSource::drew(const bevel::Frame& frame)
{
    // See-through corners are laid on a fill when written as a JPEG: only opaque frames are followed.
    if (framed && !frame.mayAddAlpha())
        framed->layers += frame.layers;
    else
        framed.reset();
}

QString suggestedSavePath(const PhotoSource& source)
{
    if (source.path.isEmpty())
        return {};
    const QFileInfo photo(source.path);
    const QString suffix = photo.suffix();
    const bool written = !suffix.isEmpty() && writesFormat(suffix.toLower().toLatin1());
    // IMG.a.JPG gives IMG.a-border3d.JPG: inner dots and the suffix's case are kept.
    return photo.absolutePath() + '/' + photo.completeBaseName() + QStringLiteral("-border3d.")
        + (written ? suffix : QStringLiteral("png"));
}

void savePhoto(const QImage& picture, const PhotoSource& source, const QString& path, const QByteArray& format)
{
    const PictureFormat kind = pictureFormat(format);
    int quality = kind.hasQuality ? PhotoQuality : -1;
    if (kind.is("jpeg") && !source.path.isEmpty())
        quality = jpegQuality(source.path).value_or(PhotoQuality);
    if (!kind.carriesMetadata || source.path.isEmpty()) {
        savePicture(picture, path, format, quality);
        return;
    }
    QImage written = picture;
    if (source.colours.isValid()) {
        // Naming the current space changes no pixels, but without it the conversion has no
        // starting point and does nothing.
        written.setColorSpace(QColorSpace::SRgb);
        written.convertToColorSpace(source.colours);
    }
    // A function-local static, so setUp runs once, before the first read.
    [[maybe_unused]] static const bool exiv2Ready = (Metadata::setUp(), true);
    const Metadata metadata = Metadata::readFromFile(source.path, false);
    if (kind.is("jpeg") && source.framed) {
        const auto markers
            = [&](const QSize& canvas, int orientation) { return metadata.jpegSegments(canvas, path, orientation); };
        // An empty result ends the save; any other falls through to the full encode below.
        if (blocks::saveKeepingBlocks(source.path, *source.framed, path, markers).isEmpty())
            return;
    }
    if (metadata.isEmpty())
        savePicture(written, path, format, quality);
    else
        saveFile(metadata.addedTo(encodePicture(written, format, quality, path), format, written.size(), path), path);
}
