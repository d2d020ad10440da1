#include "app/framed_photo.h"

#include "app/photo_save.h"

#include "bevel/bevel_engine.h"
#include "label/inscription.h"
#include "metadata/maker_notes.h"
#include "strips/jpeg_fills.h"

#include <QFile>
#include <QFileInfo>

PhotoFields photoFieldsOf(const PhotoSource& source)
{
    QFile photo(source.path);
    if (source.path.isEmpty() || !photo.open(QIODevice::ReadOnly))
        return {};
    return photoFieldsWithMakerNotes(photo, QFileInfo(source.path).fileName());
}

bevel::Frame drawPhotoFrame(
    QImage& photo, const PhotoSource& source, const PhotoFields& fields, const bevel::Frame& frame)
{
    const QSize drawnOn = photo.size();
    const bevel::Frame drawn = frame.hasText() ? label::inscribed(frame, drawnOn, fields) : frame;
    // Fills take a JPEG's eighth, as Save As and the batch take it; the picture shown converted to sRGB, its own.
    const bool asStored = !source.colours.isValid() || source.colours == QColorSpace::SRgb;
    const std::optional<bevel::FillSource> fills
        = asStored && !source.path.isEmpty() ? loadedJpegFills(source.path, photo, drawn) : std::nullopt;
    bevel::drawFrame(photo, drawn, drawn.geometry(drawnOn), true, fills ? &*fills : nullptr);
    return drawn;
}

void FramedPhoto::setPhoto(const QImage& photo, const PhotoSource& source)
{
    m_photo = photo;
    m_source = source;
    m_fields = photoFieldsOf(source);
    m_smaller.clear();
}

bevel::Frame FramedPhoto::asSaved(const bevel::Frame& frame) const { return frameKeepingBlocks(m_source.path, frame); }

QImage FramedPhoto::framed(const bevel::Frame& frame) const
{
    QImage framed = m_photo;
    drawPhotoFrame(framed, m_source, m_fields, asSaved(frame));
    return framed;
}

QImage FramedPhoto::framedWithin(const bevel::Frame& frame, const QSize& most) const
{
    if (m_photo.isNull())
        return {};
    const QSize size = m_photo.size()
                           .scaled(most.boundedTo(m_photo.size()).expandedTo(QSize(1, 1)), Qt::KeepAspectRatio)
                           .expandedTo(QSize(1, 1));
    if (size == m_photo.size())
        return framed(frame);
    // Drawn over the smaller picture, its shares of a side are of that picture's; its pixels scale with it.
    QImage framed = smaller(size);
    bevel::Frame scaled = asSaved(frame).scaled(m_photo.size(), double(size.width()) / m_photo.width());
    // A fit keeps the framed picture's shape: made smaller, it is shown at the view's scale instead of scaled up to
    // the output's size first (a story's 1080 x 1920 for each preset's picture).
    if (scaled.fit())
        scaled.layers.removeLast();
    const bevel::Frame drawn = scaled.hasText() ? label::inscribed(scaled, size, m_fields) : scaled;
    bevel::drawFrame(framed, drawn, drawn.geometry(size));
    return framed;
}

// Made from the smallest copy at least twice its size where there is one, so that the presets' pictures cost a
// fraction of one scaling of the photo.
const QImage& FramedPhoto::smaller(const QSize& size) const
{
    for (const QImage& copy : m_smaller)
        if (copy.size() == size)
            return copy;
    const QImage* from = &m_photo;
    for (const QImage& copy : m_smaller)
        if (copy.width() >= 2 * size.width() && copy.height() >= 2 * size.height() && copy.width() < from->width())
            from = &copy;
    const QImage made = from->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_smaller.size() == 3)
        m_smaller.removeFirst();
    m_smaller.append(made);
    return m_smaller.last();
}
