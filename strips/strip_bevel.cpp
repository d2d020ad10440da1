#include "strips/strip_bevel.h"

#include "bevel/bevel_engine.h"
#include "core/picture_file.h"
#include "strips/bmp_strips.h"
#include "strips/decode_ahead.h"
#include "strips/jpeg_strips.h"

#include <QColorSpace>
#include <QIODevice>

#include <vector>

namespace {

// Rows decoded, bevelled and written together: enough for large writes, few enough to stay in the caches.
constexpr int StripRows = 16;

}

std::unique_ptr<StripBevel> StripBevel::open(const QString& input, const QByteArray& format)
{
    if (format != "bmp")
        return nullptr;
    std::unique_ptr<JpegStrips> jpeg = JpegStrips::open(input);
    if (!jpeg)
        return nullptr;
    const QColorSpace space = jpeg->colorSpace();
    if (space.isValid() && space != QColorSpace::SRgb)
        return nullptr;
    return std::unique_ptr<StripBevel>(new StripBevel(std::move(jpeg)));
}

StripBevel::StripBevel(std::unique_ptr<JpegStrips> input)
    : m_input(std::move(input))
{
}

StripBevel::~StripBevel() = default;

QSize StripBevel::size() const { return m_input->size(); }

qint64 StripBevel::memory(bool ownThread) const
{
    // The decoded strips and one packed, and as much again for the decoder's own rows.
    const qint64 width = size().width();
    return 2 * (DecodeAhead::memory(width, StripRows, ownThread) + StripRows * width * 3);
}

void StripBevel::save(const QString& output, qint32 Bevel, qint16 Style, double VL, bool decodeAhead)
{
    const QSize size = this->size();
    const qint64 width = size.width();
    const BmpLayout layout(size, m_input->dotsPerMeterX(), m_input->dotsPerMeterY());
    const bevel::RowBevel bevel(width, size.height(), Bevel, Style, VL);
    std::vector<uchar> packed(size_t(layout.rowBytes() * StripRows));

    saveFilled(output, [&](QIODevice& device, QString&) {
        if (device.write(layout.header()) != layout.header().size())
            return false;
        DecodeAhead strips(*m_input, StripRows, decodeAhead);
        qint64 top = 0;
        QRgb* pixels = nullptr;
        for (int rows; (rows = strips.next(pixels)) > 0; top += rows) {
            // The file holds rows bottom up: the strip's last row comes first.
            for (int row = 0; row < rows; ++row) {
                QRgb* line = pixels + row * width;
                bevel.apply(line, top + row);
                layout.pack(line, packed.data() + (rows - 1 - row) * layout.rowBytes());
            }
            const qint64 bytes = rows * layout.rowBytes();
            if (!device.seek(layout.rowOffset(top + rows - 1))
                || device.write(reinterpret_cast<const char*>(packed.data()), bytes) != bytes)
                return false;
        }
        return true;
    });
}
