#pragma once

#include "bevel/frame.h"
#include "core/file_save.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

// An HDR gain map as phones store it in a JPEG: a second JPEG after the first's end, which the first's MPF index
// points to and whose XMP holds the hdrgm fields that say how its values brighten the picture. Kept through a frame as
// the second picture of the output: framed to the same canvas at its own scale, the frame's area at the value that
// brightens nothing, the picture's area as it was.
class GainMap {
public:
    // The gain map of the JPEG in `file`, open at its start, which messages name `input`. None where it holds none,
    // and where its index or the gain map is damaged, `problem` then saying why.
    static std::optional<GainMap> find(QIODevice& file, const QString& input, QString& problem);

    // The memory framing it takes for `frame`.
    qint64 memory(const bevel::Frame& frame) const;
    // The picture's framed canvas as shown.
    QSize canvas(const bevel::Frame& frame) const;

    // The gain map framed as `frame` frames the picture as shown, as a JPEG with the gain map's own tables and XMP:
    // upright, or with `keepsTurn` stored turned as the picture is. Throws CommandError where it cannot be decoded.
    QByteArray framed(const bevel::Frame& frame, bool keepsTurn) const;

    // The encoded value of each channel (1 or 3), 0 to 1, for which the hdrgm fields of `xmp` give a gain of 1 (log2
    // gain 0, clamped to what the fields can give); none where `xmp` holds no hdrgm:Version, and where the fields
    // cannot be read, `problem` then saying why ("hdrgm fields cannot be read").
    static std::optional<QList<double>> neutralValues(const QByteArray& xmp, QString& problem);

    // The whole output: the JPEG `primary` writes with the MPF index after its header's APPn segments (its XMP's
    // GContainer item for the gain map then says the length of `framed`), followed by `framed`.
    FileFiller around(const FileFiller& primary, const QByteArray& framed) const;

private:
    // A size as stored, as the picture is shown.
    QSize shown(QSize stored) const;

    QString m_input;
    QByteArray m_jpeg;
    // The primary picture and the gain map as stored, and their EXIF orientation.
    QSize m_picture, m_gain;
    int m_orientation = 1;
    // Each channel's value that brightens nothing, 0 to 1 (neutralValues()).
    QList<double> m_neutral;
    // The attributes of the two pictures' entries in the index, kept.
    quint32 m_primaryAttribute = 0, m_attribute = 0;
};

// What one output does with its input's gain map: a JPEG not stripped keeps it, any other output leaves it out.
class GainMapStep {
public:
    // None to keep: for a picture that comes from no file, or changed otherwise than by frames.
    GainMapStep() = default;
    // For the input in `file`, open at its start and named `input` in messages, into `format`; a damaged index or gain
    // map that a JPEG would keep is warned of here.
    GainMapStep(QIODevice& file, const QString& input, const QByteArray& format, bool strip);
    // The same for the file at `path`; none for what is not a regular file.
    GainMapStep(const QString& path, const QByteArray& format, bool strip);

    qint64 memory(const bevel::Frame& frame) const { return m_kept ? m_kept->memory(frame) : 0; }
    // Leaves the gain map out where framing it with `frame` takes more than `room` bytes (what --memory leaves of the
    // picture's share): it never keeps the picture from being framed.
    void keepWithin(const bevel::Frame& frame, qint64 room);

    // The step around the output's bytes that adds the gain map framed with `frame` (as GainMap::framed); none where
    // it is left out. A gain map that cannot be decoded is warned of, and left out; so is one whose picture's canvas
    // under `frame` is not `canvas`, where that is given (a picture that changed otherwise).
    FileStep framedAs(const bevel::Frame& frame, bool keepsTurn, const QSize& canvas = {});

    // What -v says of it after the route's reason: ", its HDR gain map kept", or why it was left out; empty where the
    // input holds none.
    const QString& note() const { return m_note; }

private:
    QString m_input;
    std::optional<GainMap> m_kept;
    QString m_note;
};
