#include "app/photo_save.h"

#include "bevel/fills.h"
#include "blocks/route.h"
#include "core/file_save.h"
#include "core/picture_file.h"
#include "core/picture_formats.h"
#include "metadata/metadata.h"
#include "strips/colour_profile.h"
#include "strips/gain_map.h"

#include <QFileInfo>
#include <QThread>

#include <limits>

void PhotoSource::cleared()
{
    // A record that has ended stays ended; only an existing one goes back to no layers.
    if (framed)
        framed = bevel::Frame {};
}

void PhotoSource::drew(const bevel::Frame& frame, const QSize& drawnOn)
{
    // See-through corners are laid on a fill when written as a JPEG: only opaque frames are followed. Fills from the
    // picture drawn over a frame took what the window showed, which the photo's own fill would not give.
    if (framed && !frame.mayAddAlpha() && (framed->layers.isEmpty() || !bevel::takesFillSource(frame)))
        framed->layers += frame.inPixels(drawnOn).layers;
    else
        framed.reset();
}

bevel::Frame frameKeepingBlocks(const QString& photo, const bevel::Frame& frame)
{
    // A fit scales every block: Save As codes the picture again.
    if (photo.isEmpty() || frame.fit())
        return frame;
    QString whyNot;
    const std::unique_ptr<blocks::KeptBlocks> kept = blocks::KeptBlocks::open(photo, frame, {}, whyNot);
    return kept ? kept->frame() : frame;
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

namespace {

// The way Save As takes: the blocks kept of a JPEG from a JPEG that only received frames since it was loaded, else the
// picture the window shows; chosen as the batch tool chooses.
Candidates saveAsRoute(
    const PhotoSource& source, const QString& path, const QByteArray& format, const Metadata& metadata)
{
    RouteAsk ask;
    ask.input = source.path;
    ask.name = source.path;
    ask.format = format;
    if (source.path.isEmpty())
        ask.streamed = QStringLiteral("it comes from no file");
    else if (!source.framed)
        ask.keepsNothing = QStringLiteral("it was changed otherwise than by frames since it was loaded");
    ask.withoutStrips = QStringLiteral("the window saves the picture it shows");
    ask.budget = std::numeric_limits<qint64>::max();
    ask.spareCores = QThread::idealThreadCount() > 1;
    ask.readProfile = readColourProfile;
    ask.markersFor
        = [&](const QSize& canvas, int orientation) { return metadata.jpegSegments(canvas, path, orientation); };
    return routeFor(ask, source.framed.value_or(bevel::Frame {}));
}

}

void savePhoto(const QImage& picture, const PhotoSource& source, const QString& path, const QByteArray& format)
{
    const PictureFormat kind = pictureFormat(format);
    [[maybe_unused]] static const bool exiv2Ready = (Metadata::setUp(), true);
    const Metadata metadata
        = kind.carriesMetadata && !source.path.isEmpty() ? Metadata::readFromFile(source.path, false) : Metadata();
    const Candidates way = saveAsRoute(source, path, format, metadata);
    // A photo's HDR gain map is framed as the picture was, where it only received frames.
    GainMapStep gainMap = source.framed ? GainMapStep(source.path, format, false) : GainMapStep();
    if (way.route.way == Way::KeptBlocks) {
        way.kept->save(path, way.kept->frame(), way.markers, nullptr, way.route.threads,
            gainMap.framedAs(way.kept->frame(), true), way.route.streamed);
        return;
    }
    const FileStep around = source.framed ? gainMap.framedAs(*source.framed, false, picture.size()) : FileStep();
    const int quality = !kind.hasQuality ? -1 : way.route.quality > 0 ? way.route.quality : kind.photoQuality;
    if (!kind.carriesMetadata || source.path.isEmpty()) {
        savePicture(picture, path, format, quality);
        return;
    }
    QImage written = picture;
    if (source.colours.isValid()) {
        written.setColorSpace(QColorSpace::SRgb);
        written.convertToColorSpace(source.colours);
    }
    if (metadata.isEmpty() && !around)
        savePicture(written, path, format, quality);
    else if (kind.heif)
        saveFile(encodePicture(written, format, quality, path, metadata.heifBlocks(written.size(), path)), path);
    else
        saveFilled(
            path,
            [bytes = metadata.addedTo(encodePicture(written, format, quality, path), format, written.size(), path)](
                QIODevice& device, QString&) { return device.write(bytes) == bytes.size(); },
            nullptr, around);
}
