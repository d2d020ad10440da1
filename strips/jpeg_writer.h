#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// A JPEG written a strip of rows at a time by libjpeg-turbo with the settings Qt's writer uses (baseline, colours
// at half resolution, the same quality scale and resolution), so that it decodes to the same pixels as the
// picture Qt would write whole. Every call gives false once a write has failed; errorString() says why.
class JpegWriter {
public:
    JpegWriter(QIODevice& device, QSize size, int quality, int dotsPerMeterX, int dotsPerMeterY);
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // Before the first rows: a marker segment (JPEG_APP0 + n, JPEG_COM) with its contents, and a colour profile.
    bool writeMarker(int marker, const QByteArray& contents);
    bool writeIccProfile(const QByteArray& profile);
    // Rows of size().width() pixels laid out as in Format_RGB32; alpha is not written.
    bool writeRows(const QRgb* pixels, int rows);
    // After the last row.
    bool finish();
    QString errorString() const;

    struct Encoder;

private:
    std::unique_ptr<Encoder> m_encoder;
};
