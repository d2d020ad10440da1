#pragma once

#include "strips/row_writer.h"

#include <QSize>
#include <QString>

#include <memory>

class QIODevice;
struct ColourProfile;

// A PNG written a strip of rows at a time by libpng with the chunks and settings Qt's writer uses (8-bit RGB, or RGBA
// for a picture with alpha, its colour profile, its resolution), so that the file is the one Qt would write whole.
class PngWriter : public RowWriter {
public:
    // `profile`: null for none. With `alpha`, rows are laid out as in Format_ARGB32 and their alpha is written.
    PngWriter(QIODevice& device, QSize size, const ColourProfile* profile, int dotsPerMeterX, int dotsPerMeterY,
        bool alpha = false);
    ~PngWriter() override;

    bool writeRows(const QRgb* pixels, int rows) override;
    bool finish() override;
    QString errorString() const override;

    struct Encoder;

private:
    std::unique_ptr<Encoder> m_encoder;
};
