#pragma once

#include "strips/row_writer.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// A JPEG written a strip of rows at a time by libjpeg-turbo with the settings Qt's writer uses (baseline, colours
// at half resolution, the same quality scale and resolution), so that it decodes to the same pixels as the
// picture Qt would write whole.
//
// Made with bands, it codes each band of rows with an encoder of its own, so that threads may write the bands at
// once, and joins them into one scan with a restart marker after each row of blocks (the pixels are the same; the
// bytes are not). A band's bytes wait, up to 16 MB between the bands, until those above it are in the file.
class JpegWriter : public RowWriter {
public:
    // Rows in a row of blocks: where bands may start.
    static constexpr int BlockRows = 16;

    // `bandTops`: the first row of each band after the first, multiples of BlockRows in increasing order; bands are
    // taken only for a picture that fits a JPEG.
    JpegWriter(QIODevice& device, QSize size, int quality, int dotsPerMeterX, int dotsPerMeterY,
        const QList<qint64>& bandTops = {});
    ~JpegWriter() override;

    // The memory the bands' bytes may wait in.
    static qint64 memory(const QList<qint64>& bandTops);

    // Before the first rows: a marker segment (JPEG_APP0 + n, JPEG_COM) with its contents, and a colour profile.
    bool writeMarker(int marker, const QByteArray& contents);
    bool writeIccProfile(const QByteArray& profile);
    bool writeRows(const QRgb* pixels, int rows) override;
    // Rows within one band, each band's top down; each band from one thread, the bands from several at once.
    bool writeRowsAt(qint64 top, const QRgb* pixels, int rows) override;
    void abandon() override;
    // Waits for every band's rows from the other threads.
    bool finish() override;
    QString errorString() const override;

    struct Band;
    struct Output;

private:
    std::unique_ptr<Output> m_output;
    std::vector<std::unique_ptr<Band>> m_bands;
};
