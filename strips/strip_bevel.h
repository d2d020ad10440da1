#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

class JpegStrips;

// A picture bevelled as it passes, a strip of rows at a time, in a few megabytes whatever its size.
class StripBevel {
public:
    // The input opened for strips when it and `format` (the output's) allow it: a JPEG as JpegStrips takes it, to
    // a BMP whose pixels need no conversion (no colour profile, or sRGB). Null: load the whole picture instead.
    static std::unique_ptr<StripBevel> open(const QString& input, const QByteArray& format);
    ~StripBevel();

    QSize size() const;
    // The memory the bevel takes while it runs.
    qint64 memory(bool decodeAhead) const;

    // Bevels the picture (Bevel, Style and VL as for Image3D) into `output`, saved as savePicture() saves; with
    // `decodeAhead`, decoding runs on a second thread beside the writing. Throws CommandError; a failure leaves
    // nothing behind.
    void save(const QString& output, qint32 Bevel, qint16 Style, double VL, bool decodeAhead);

private:
    explicit StripBevel(std::unique_ptr<JpegStrips> input);

    std::unique_ptr<JpegStrips> m_input;
};
