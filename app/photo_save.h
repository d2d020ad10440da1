#pragma once

#include "bevel/frame.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

// What the window's picture was loaded from, for a Save As that keeps what the photo carried.
struct PhotoSource {
    // Empty for a picture from no file: the default picture, or one pasted as a picture.
    QString path;
    // The colour profile it was loaded with, before the window showed it in sRGB.
    QColorSpace colours;
    // The frames drawn on it since it was loaded, their layers in order; none once it was changed otherwise. A JPEG
    // saved from a JPEG so framed keeps the blocks no layer touched.
    std::optional<bevel::Frame> framed;

    // After the layer was cleared back to the picture, and after `frame` was drawn on it, a picture of `drawnOn`
    // pixels: its shares of a side are of that picture's, not of the photo's.
    void cleared();
    void drew(const bevel::Frame& frame, const QSize& drawnOn);
};

// `frame` as a JPEG's Save As draws it over the photo at `photo` as loaded: its shares rounded so that the photo moves
// by whole blocks and keeps them, where it can (blocks::KeptBlocks); else `frame` itself. The window draws it so, to
// show what Save As writes.
bevel::Frame frameKeepingBlocks(const QString& photo, const bevel::Frame& frame);

// Where Save As suggests saving a picture from `source`: beside it, under its name followed by "-border3d" and its
// extension, or .png where Qt does not write its kind. Empty for a picture from no file.
QString suggestedSavePath(const PhotoSource& source);

// Writes `picture`, as the window shows it in sRGB, to `path` in `format`, keeping of the photo what the batch tool
// keeps: where the format carries them, its EXIF, XMP and IPTC (turned upright, the thumbnail dropped) and its colour
// profile, the pixels converted back into it; a JPEG at the quality the photo, if a JPEG, was written at, else at
// PhotoQuality; a JPEG from a JPEG that only received frames since it was loaded keeps the blocks they did not touch.
// Throws CommandError.
void savePhoto(const QImage& picture, const PhotoSource& source, const QString& path, const QByteArray& format);
