#pragma once

#include "strips/row_writer.h"

#include <QSize>
#include <QString>

#include <memory>

class QIODevice;
struct ColourProfile;

// A PNG written a strip of rows at a time by libpng with the chunks and settings Qt's writer uses for an opaque
// picture (8-bit RGB, its colour profile, its resolution), so that the file is the one Qt would write whole.
class PngWriter : public RowWriter {
public:
    // `profile`: null for none.
    PngWriter(QIODevice& device, QSize size, const ColourProfile* profile, int dotsPerMeterX, int dotsPerMeterY);
    ~PngWriter() override;

    bool writeRows(const QRgb* pixels, int rows) override;
    bool finish() override;
    QString errorString() const override;

    struct Encoder;

private:
    std::unique_ptr<Encoder> m_encoder;
};
