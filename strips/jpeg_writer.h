#pragma once

#include "strips/row_writer.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// A JPEG written a strip of rows at a time by libjpeg-turbo with the settings Qt's writer uses (baseline, colours
// at half resolution, the same quality scale and resolution), so that it decodes to the same pixels as the
// picture Qt would write whole.
class JpegWriter : public RowWriter {
public:
    JpegWriter(QIODevice& device, QSize size, int quality, int dotsPerMeterX, int dotsPerMeterY);
    ~JpegWriter() override;

    // Before the first rows: a marker segment (JPEG_APP0 + n, JPEG_COM) with its contents, and a colour profile.
    bool writeMarker(int marker, const QByteArray& contents);
    bool writeIccProfile(const QByteArray& profile);
    bool writeRows(const QRgb* pixels, int rows) override;
    bool finish() override;
    QString errorString() const override;

    struct Encoder;

private:
    std::unique_ptr<Encoder> m_encoder;
};
