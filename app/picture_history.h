#pragma once

#include "app/photo_save.h"

#include <QImage>
#include <QList>

// The two pictures of the picture box that commands change, and where they came from.
struct BoxPictures {
    QImage background;
    QImage layer;
    // The file they came from, so that Save As after a step back keeps that photo's metadata.
    PhotoSource source;

    bool operator==(const BoxPictures& other) const { return background == other.background && layer == other.layer; }
};

// The steps back and forward through what commands did to the box's pictures, holding at most `mostBytes` of
// pictures beyond those the box holds now: the oldest steps go first. Pictures that steps share with each other or
// with the box (Qt shares a copy until either is changed) count once.
class PictureHistory {
public:
    // Four layers of a 24-megapixel photo (about 96 MB each at four bytes a pixel).
    static constexpr qint64 DefaultMostBytes = qint64(384) << 20;

    void setMostBytes(qint64 bytes) { m_mostBytes = bytes; }

    // A command turned `before` into `now`: a step back, when they differ, and no steps forward.
    void record(const BoxPictures& before, const BoxPictures& now);

    bool canUndo() const { return !m_back.isEmpty(); }
    bool canRedo() const { return !m_forward.isEmpty(); }
    qsizetype stepsBack() const { return m_back.size(); }
    qsizetype stepsForward() const { return m_forward.size(); }

    // What the box shows after a step back or forward from `now`, which becomes the step the other way.
    BoxPictures undo(const BoxPictures& now);
    BoxPictures redo(const BoxPictures& now);

    // The bytes of the pictures the steps hold beyond those of `now`.
    qint64 bytes(const BoxPictures& now) const;

private:
    QList<BoxPictures> m_back;
    QList<BoxPictures> m_forward;
    qint64 m_mostBytes = DefaultMostBytes;
};
