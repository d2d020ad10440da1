#include "strips/strip_bevel.h"

#include "bevel/caption_text.h"
#include "bevel/frame_rows.h"
#include "core/file_save.h"
#include "core/picture_formats.h"
#include "strips/bmp_writer.h"
#include "strips/decode_ahead.h"
#include "strips/jpeg_strips.h"
#include "strips/jpeg_writer.h"
#include "strips/png_writer.h"
#include "strips/row_writer.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace {

// Rows decoded, bevelled and written together: 16, enough for large writes, or fewer where a strip would pass a
// megabyte, so that a picture of any width stays in a few megabytes.
int stripRows(qint64 width) { return int(std::clamp<qint64>((1 << 20) / (width * 4), 1, 16)); }

// The picture's strips as the frame's rows need them, a row at a time.
class PictureRows {
public:
    PictureRows(DecodeAhead& strips, qint64 width)
        : m_strips(strips)
        , m_width(width)
    {
    }

    const QRgb* next()
    {
        if (m_row == m_rows) {
            m_rows = m_strips.next(m_pixels);
            m_row = 0;
        }
        return m_rows > 0 ? m_pixels + m_width * m_row++ : nullptr;
    }

private:
    DecodeAhead& m_strips;
    const qint64 m_width;
    QRgb* m_pixels = nullptr;
    int m_rows = 0, m_row = 0;
};

// Frames each strip as it is decoded and hands it to the writer; false when the writer cannot take it. A frame drawn
// in place draws over the decoded strips; one that grows the canvas draws its rows into strips of its own.
bool writeStrips(DecodeAhead& strips, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry,
    RowWriter& writer, const RowProgress& progress)
{
    qint64 top = 0;
    QRgb* pixels = nullptr;
    if (geometry.inPlace()) {
        for (int rows; (rows = strips.next(pixels)) > 0;) {
            for (int row = 0; row < rows; ++row)
                frame.draw(top + row, pixels + row * geometry.width, pixels + row * geometry.width);
            if (!writer.writeRows(pixels, rows))
                return false;
            top += rows;
            if (progress)
                progress(top);
        }
        return writer.finish();
    }
    const int rows = stripRows(geometry.width);
    std::vector<QRgb> canvas(size_t(geometry.width) * size_t(rows));
    PictureRows picture(strips, geometry.picture.width);
    const bevel::Box& own = geometry.picture;
    for (; top < geometry.height;) {
        const int count = int(std::min<qint64>(rows, geometry.height - top));
        for (int row = 0; row < count; ++row) {
            const qint64 y = top + row;
            const bool crosses = y >= own.top && y < own.bottom();
            const QRgb* source = crosses ? picture.next() : nullptr;
            if (crosses && !source)
                return false;
            frame.draw(y, source, canvas.data() + size_t(row) * size_t(geometry.width));
        }
        if (!writer.writeRows(canvas.data(), count))
            return false;
        top += count;
        if (progress)
            progress(std::clamp<qint64>(top - own.top, 0, own.height));
    }
    return writer.finish();
}

bool writeAll(DecodeAhead& strips, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry,
    RowWriter& writer, const RowProgress& progress, QString& reason)
{
    if (writeStrips(strips, frame, geometry, writer, progress))
        return true;
    reason = writer.errorString();
    return false;
}

}

std::unique_ptr<StripBevel> StripBevel::open(const QString& input, const QByteArray& format, bool strip,
    const ProfileReader& readProfile, const MetadataProbe& holdsMetadata)
{
    const PictureFormat kind = pictureFormat(format);
    if (!kind.rowWriter)
        return nullptr;
    std::unique_ptr<JpegStrips> jpeg = JpegStrips::open(input);
    // The whole picture would carry comments into the output as its text, unless stripped.
    if (!jpeg || (kind.carriesMetadata && !strip && jpeg->hasComments()))
        return nullptr;
    const ColourProfile profile = jpeg->iccProfile().isEmpty() ? ColourProfile() : readProfile(jpeg->iccProfile());
    // Where the profile does not go along, the loaded pixels would be converted to sRGB first; one that cannot be read
    // is left out by the loader, which says so.
    if (((!kind.carriesMetadata || strip) && profile.valid && !profile.sRgb)
        || (!jpeg->iccProfile().isEmpty() && !profile.valid))
        return nullptr;
    // Exiv2 writes a PNG's metadata into the whole file.
    if (kind.is("png") && !strip && jpeg->mayCarryMetadata() && holdsMetadata && holdsMetadata(input))
        return nullptr;
    return std::unique_ptr<StripBevel>(new StripBevel(std::move(jpeg), profile));
}

StripBevel::StripBevel(std::unique_ptr<JpegStrips> input, ColourProfile profile)
    : m_input(std::move(input))
    , m_profile(std::move(profile))
{
}

StripBevel::~StripBevel() = default;

QSize StripBevel::size() const { return m_input->size(); }

bool StripBevel::mayCarryMetadata() const { return m_input->mayCarryMetadata(); }

qint64 StripBevel::memory(const bevel::Frame& frame, bool decodeAhead) const
{
    // The decoded strips, the framed canvas's strip and the rows gathered for writing (at most a BMP's band), and as
    // much again for the decoder's and encoder's own rows; the metadata segments as read, edited and written; the
    // captions' text.
    const qint64 width = size().width();
    const bevel::FrameGeometry geometry = frame.geometry(size(), m_input->path());
    const qint64 canvas = geometry.inPlace() ? 0 : geometry.width * stripRows(geometry.width) * 4;
    return 2
        * (DecodeAhead::memory(width, stripRows(width), decodeAhead) + canvas
            + BmpWriter::memory(QSize(int(geometry.width), int(geometry.height))))
        + 3 * m_input->metadataBytes() + bevel::captionMemory(frame, geometry, size());
}

void StripBevel::save(const StripOutput& output, const bevel::Frame& frame, bool decodeAhead,
    ReplacementBatch* replacements, const RowProgress& progress)
{
    // The geometry refuses a canvas beyond 32 bits a side.
    const bevel::FrameGeometry geometry = frame.geometry(this->size(), m_input->path());
    const QSize size(int(geometry.width), int(geometry.height));
    const int rows = stripRows(this->size().width());
    // A frame that leaves corners see-through keeps them so where the format keeps alpha (a PNG).
    const bool alpha = pictureFormat(output.format).keepsAlpha && frame.mayAddAlpha();
    const bevel::FrameRows framed(frame, geometry, alpha);
    const int dotsPerMeterX = m_input->dotsPerMeterX(), dotsPerMeterY = m_input->dotsPerMeterY();

    saveFilled(
        output.path,
        [&](QIODevice& device, QString& reason) {
            const PictureFormat kind = pictureFormat(output.format);
            if (kind.is("jpeg")) {
                JpegWriter writer(device, size, output.quality, dotsPerMeterX, dotsPerMeterY);
                const bool started
                    = std::all_of(output.markers.cbegin(), output.markers.cend(),
                          [&](const auto& marker) { return writer.writeMarker(marker.first, marker.second); })
                    && (output.strip || !m_profile.valid || writer.writeIccProfile(m_profile.icc));
                if (!started) {
                    reason = writer.errorString();
                    return false;
                }
                DecodeAhead strips(*m_input, rows, decodeAhead);
                return writeAll(strips, framed, geometry, writer, progress, reason);
            }
            if (kind.is("png")) {
                PngWriter writer(device, size, output.strip || !m_profile.valid ? nullptr : &m_profile, dotsPerMeterX,
                    dotsPerMeterY, alpha);
                DecodeAhead strips(*m_input, rows, decodeAhead);
                return writeAll(strips, framed, geometry, writer, progress, reason);
            }

            BmpWriter writer(device, size, dotsPerMeterX, dotsPerMeterY);
            DecodeAhead strips(*m_input, rows, decodeAhead);
            return writeAll(strips, framed, geometry, writer, progress, reason);
        },
        replacements);
}
