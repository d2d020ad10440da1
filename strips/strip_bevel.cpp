#include "strips/strip_bevel.h"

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

// Rows decoded, framed and written together: 16, enough for large writes, or fewer where a strip would pass a
// megabyte, so that a canvas of any width stays in a few megabytes.
int stripRows(qint64 width) { return int(std::clamp<qint64>((1 << 20) / (width * 4), 1, 16)); }

// The framed canvas a strip at a time, in two steps: make() decodes the picture's rows straight into their place in
// the strip and draws the rows around the picture, on the decoding thread, which has time to spare while the writer
// takes those; finish() draws the frame over the rows that cross the picture, on the writing thread, which has time
// to spare while the decoder gives them.
class FramedStrips {
public:
    FramedStrips(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry)
        : m_input(input)
        , m_frame(frame)
        , m_geometry(geometry)
        , m_rows(stripRows(geometry.width))
    {
    }

    // The next strip into `pixels`, and how many rows it holds; 0 after the last, and where the picture ends early.
    int make(QRgb* pixels)
    {
        const qint64 width = m_geometry.width;
        const bevel::Box& own = m_geometry.picture;
        const int count = int(std::min<qint64>(m_rows, m_geometry.height - m_top));
        const qint64 end = m_top + count, first = std::clamp(own.top, m_top, end),
                     last = std::clamp(own.bottom(), m_top, end);
        for (qint64 y = first; y < last;) {
            const int got = m_input.read(pixels + (y - m_top) * width + own.left, int(last - y), width);
            if (got == 0)
                return 0;
            y += got;
        }
        for (qint64 y = m_top; y < end; ++y)
            if (y < first || y >= last)
                m_frame.draw(y, nullptr, pixels + (y - m_top) * width);
        m_top = end;
        return count;
    }

    // The strip of `rows` rows from canvas row `top` that make() gave.
    void finish(qint64 top, int rows, QRgb* pixels) const
    {
        const bevel::Box& own = m_geometry.picture;
        for (qint64 y = std::max(top, own.top); y < std::min(top + rows, own.bottom()); ++y) {
            QRgb* canvas = pixels + (y - top) * m_geometry.width;
            m_frame.draw(y, canvas + own.left, canvas);
        }
    }

    static qint64 stripPixels(const bevel::FrameGeometry& geometry)
    {
        return geometry.width * stripRows(geometry.width);
    }

private:
    JpegStrips& m_input;
    const bevel::FrameRows& m_frame;
    const bevel::FrameGeometry& m_geometry;
    const int m_rows;
    qint64 m_top = 0;
};

// Hands each framed strip to the writer; false when the writer cannot take it, or the picture ended early.
bool writeStrips(DecodeAhead& strips, const FramedStrips& framed, const bevel::FrameGeometry& geometry,
    RowWriter& writer, const RowProgress& progress)
{
    qint64 top = 0;
    QRgb* pixels = nullptr;
    for (int rows; (rows = strips.next(pixels)) > 0;) {
        framed.finish(top, rows, pixels);
        if (!writer.writeRows(pixels, rows))
            return false;
        top += rows;
        if (progress)
            progress(std::clamp<qint64>(top - geometry.picture.top, 0, geometry.picture.height));
    }
    return top == geometry.height && writer.finish();
}

// Frames the picture into the writer; decoding and framing run on a second thread with `decodeAhead`.
bool writeAll(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry, bool decodeAhead,
    RowWriter& writer, const RowProgress& progress, QString& reason)
{
    FramedStrips framed(input, frame, geometry);
    DecodeAhead strips(
        FramedStrips::stripPixels(geometry), [&](QRgb* pixels) { return framed.make(pixels); }, decodeAhead);
    if (writeStrips(strips, framed, geometry, writer, progress))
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
    // The framed strips and the rows gathered for writing (at most a BMP's band), and as much again for the decoder's
    // and encoder's own rows; the metadata segments as read, edited and written.
    const bevel::FrameGeometry geometry = frame.geometry(size(), m_input->path());
    return 2
        * (DecodeAhead::memory(FramedStrips::stripPixels(geometry), decodeAhead)
            + BmpWriter::memory(QSize(int(geometry.width), int(geometry.height))))
        + 3 * m_input->metadataBytes();
}

void StripBevel::save(const StripOutput& output, const bevel::Frame& frame, bool decodeAhead,
    ReplacementBatch* replacements, const RowProgress& progress)
{
    // The geometry refuses a canvas beyond 32 bits a side.
    const bevel::FrameGeometry geometry = frame.geometry(this->size(), m_input->path());
    const QSize size(int(geometry.width), int(geometry.height));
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
                return writeAll(*m_input, framed, geometry, decodeAhead, writer, progress, reason);
            }
            if (kind.is("png")) {
                PngWriter writer(device, size, output.strip || !m_profile.valid ? nullptr : &m_profile, dotsPerMeterX,
                    dotsPerMeterY, alpha);
                return writeAll(*m_input, framed, geometry, decodeAhead, writer, progress, reason);
            }

            BmpWriter writer(device, size, dotsPerMeterX, dotsPerMeterY);
            return writeAll(*m_input, framed, geometry, decodeAhead, writer, progress, reason);
        },
        replacements);
}
