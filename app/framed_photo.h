#pragma once

#include "app/photo_save.h"
#include "bevel/frame.h"
#include "core/photo_fields.h"

#include <QImage>
#include <QList>

// The fields a caption reads of the photo `source` was loaded from; none for a picture from no file.
PhotoFields photoFieldsOf(const PhotoSource& source);

// Draws `frame` over `photo`, loaded from `source`, as Save writes it: its captions from `fields`, its fills from a
// JPEG's eighth as every route takes them. Gives the frame drawn, its captions' texts in it. Throws CommandError.
bevel::Frame drawPhotoFrame(
    QImage& photo, const PhotoSource& source, const PhotoFields& fields, const bevel::Frame& frame);

// A photo and frames drawn over it: at its own size, as Save writes it, or made smaller to fit a view or a preset's
// picture, the frame's pixel lengths scaled likewise, so that a 24-megapixel photo stays quick to show.
class FramedPhoto {
public:
    void setPhoto(const QImage& photo, const PhotoSource& source);
    const QImage& photo() const { return m_photo; }
    const PhotoSource& source() const { return m_source; }
    const PhotoFields& fields() const { return m_fields; }
    bool holds(const QImage& photo, const PhotoSource& source) const
    {
        return photo.cacheKey() == m_photo.cacheKey() && source.path == m_source.path;
    }

    // `frame` as Save writes it over the photo: a JPEG's shares rounded to keep its blocks (frameKeepingBlocks).
    bevel::Frame asSaved(const bevel::Frame& frame) const;
    // At the photo's own size: what Save writes. Throws CommandError.
    QImage framed(const bevel::Frame& frame) const;
    // The photo made smaller to fit `most` pixels (never larger than it is), framed at that scale: at its own size,
    // the same as framed(). Throws CommandError.
    QImage framedWithin(const bevel::Frame& frame, const QSize& most) const;

private:
    const QImage& smaller(const QSize& size) const;

    QImage m_photo;
    PhotoSource m_source;
    PhotoFields m_fields;
    // The photo made smaller for the sizes asked last: the view's and the presets' pictures.
    mutable QList<QImage> m_smaller;
};
