#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <QString>

#include <memory>

// A JPEG decoded a strip of rows at a time by libjpeg-turbo, straight into 32-bit pixels: what loadPicture() gives
// for the same file, row for row, without ever holding the whole picture.
class JpegStrips {
public:
    // Opens `path` when it is a JPEG that decodes row by row into what the loader gives: sequential, in one scan,
    // grey, RGB or YCbCr, stored upright. Null otherwise, and for anything that is not a regular file: the caller then
    // loads the whole picture, which names any reason. Throws CommandError for a JPEG whose header is damaged. With
    // `scale` 2, 4 or 8, it decodes the picture at 1 / `scale` of its size by the DCT, a pixel for each started block,
    // as it is stored: progressive and turned too. Where null, `whyNot` (if given) says why, for a reader of -v. With
    // `eighths` below 8 it decodes at that many eighths of its size by the DCT, for a picture scaled down after.
    static std::unique_ptr<JpegStrips> open(
        const QString& path, int scale = 1, QString* whyNot = nullptr, int eighths = 8);
    ~JpegStrips();
    JpegStrips(const JpegStrips&) = delete;
    JpegStrips& operator=(const JpegStrips&) = delete;

    // The size it is decoded at, and the picture's own.
    QSize size() const;
    QSize pictureSize() const;
    const QString& path() const { return m_path; }
    // The EXIF orientation the picture is stored with, 1 to 8.
    int orientation() const { return m_orientation; }
    // The file's colour profile, its chunks in their numbered order; empty when it has none.
    const QByteArray& iccProfile() const { return m_iccProfile; }
    // Whether the file holds comments (COM markers), which the loader gives the picture as its text.
    bool hasComments() const { return m_hasComments; }
    // Whether the file holds segments that may carry EXIF, XMP or IPTC (APP1, APP13); without them it holds none.
    bool mayCarryMetadata() const { return m_mayCarryMetadata; }
    // The bytes of those segments.
    qint64 metadataBytes() const { return m_metadataBytes; }
    // The resolution the loaded picture would carry.
    int dotsPerMeterX() const { return m_dotsPerMeterX; }
    int dotsPerMeterY() const { return m_dotsPerMeterY; }

    // Decodes the next rows, at most `rows`, into `pixels` (rows of size().width() pixels laid out as in
    // Format_RGB32, each `stride` pixels after the one before) and gives how many; 0 once every row is read. Throws
    // CommandError naming the damage.
    int read(QRgb* pixels, int rows, qint64 stride);
    // Once every row is read: the file ended without its end marker, and was read as it was.
    bool lacksEndMarker() const;

    // From here on the Huffman codes are decoded on a thread of their own, ahead of the rows, where one starts: for
    // a caller with cores to spare. Before the first row is read.
    void decodeEntropyAhead();
    // What that takes.
    qint64 entropyAheadMemory() const;

    struct Decoder;

private:
    JpegStrips(const QString& path, std::unique_ptr<Decoder> decoder);

    QString m_path;
    std::unique_ptr<Decoder> m_decoder;
    QByteArray m_iccProfile;
    bool m_hasComments = false;
    bool m_mayCarryMetadata = false;
    qint64 m_metadataBytes = 0;
    int m_dotsPerMeterX = 0, m_dotsPerMeterY = 0;
    int m_orientation = 1;
};
