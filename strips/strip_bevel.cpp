#include "strips/strip_bevel.h"

#include "bevel/caption_text.h"
#include "bevel/frame_rows.h"
#include "core/file_save.h"
#include "core/picture_formats.h"
#include "strips/bmp_writer.h"
#include "strips/decode_ahead.h"
#include "strips/jpeg_fills.h"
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

// The order of the canvas's strips: top down, or for a writer that takes any order, the strips beside the picture
// spread evenly between those across it, so that the writer takes them while the decoder decodes the next rows.
class StripOrder {
public:
    StripOrder(const bevel::FrameGeometry& geometry, bool spread)
        : m_height(geometry.height)
        , m_rows(stripRows(geometry.width))
        , m_spread(spread)
        , m_first(geometry.picture.top / m_rows)
        , m_across((geometry.picture.bottom() + m_rows - 1) / m_rows - m_first)
        , m_beside((m_height + m_rows - 1) / m_rows - m_across)
    {
    }

    // The next strip's first row and how many rows it holds; 0 rows after the last.
    std::pair<qint64, int> next()
    {
        if (m_given == m_across + m_beside)
            return { m_height, 0 };
        qint64 strip = m_given;
        if (m_spread) {
            // Beside strips are due in proportion to the across strips given, and all of them once those are.
            const bool beside
                = m_besideGiven < (m_acrossGiven == m_across ? m_beside : m_acrossGiven * m_beside / m_across);
            strip = beside ? (m_besideGiven < m_first ? m_besideGiven : m_besideGiven + m_across)
                           : m_first + m_acrossGiven;
            ++(beside ? m_besideGiven : m_acrossGiven);
        }
        ++m_given;
        const qint64 top = strip * m_rows;
        return { top, int(std::clamp<qint64>(m_height - top, 0, m_rows)) };
    }

private:
    const qint64 m_height;
    const int m_rows;
    const bool m_spread;
    // The first strip across the picture, how many are across it and beside it.
    const qint64 m_first, m_across, m_beside;
    qint64 m_given = 0, m_acrossGiven = 0, m_besideGiven = 0;
};

// The framed canvas a strip at a time, in two steps: make() decodes the picture's rows straight into their place in
// the strip and draws the rows beside the picture, on the decoding thread, which has time to spare while the writer
// takes those; finish() draws the frame over the rows across the picture, on the writing thread, which has time to
// spare while the decoder gives them.
class FramedStrips {
public:
    FramedStrips(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry, bool spread)
        : m_input(input)
        , m_frame(frame)
        , m_geometry(geometry)
        , m_order(geometry, spread)
        , m_besideFirst(!frame.drawsInOrder())
    {
    }

    // The next strip in the order into `pixels`, and how many rows it holds; 0 after the last, and where the picture
    // ends early.
    int make(QRgb* pixels)
    {
        const qint64 width = m_geometry.width;
        const bevel::Box& own = m_geometry.picture;
        const auto [top, count] = m_order.next();
        const qint64 end = top + count, first = std::clamp(own.top, top, end),
                     last = std::clamp(own.bottom(), top, end);
        for (qint64 y = first; y < last;) {
            const int got = m_input.read(pixels + (y - top) * width + own.left, int(last - y), width);
            if (got == 0)
                return 0;
            y += got;
        }
        if (m_besideFirst)
            for (qint64 y = top; y < end; ++y)
                if (y < first || y >= last)
                    m_frame.draw(y, nullptr, pixels + (y - top) * width);
        return count;
    }

    // The strip of `rows` rows from canvas row `top` that make() gave.
    void finish(qint64 top, int rows, QRgb* pixels) const
    {
        const bevel::Box& own = m_geometry.picture;
        for (qint64 y = top; y < top + rows; ++y) {
            QRgb* canvas = pixels + (y - top) * m_geometry.width;
            if (y >= own.top && y < own.bottom())
                m_frame.draw(y, canvas + own.left, canvas);
            else if (!m_besideFirst)
                m_frame.draw(y, nullptr, canvas);
        }
    }

    static qint64 stripPixels(const bevel::FrameGeometry& geometry)
    {
        return geometry.width * stripRows(geometry.width);
    }

    // How many strips are worth making ahead of the writer: three, or where the writer takes them top down, as many
    // as lie above the picture, up to 8 MB, so that decoding starts while the writer takes those. Not for a canvas too
    // wide for strips of 16 rows: the coders' own rows already take that room there, and 8 MB would hold a sliver of
    // what lies above.
    static int ahead(const bevel::FrameGeometry& geometry, bool spread)
    {
        constexpr qint64 MostBytes = 8 << 20;
        const int rows = stripRows(geometry.width);
        const qint64 above = spread || rows < 16 ? 0 : (geometry.picture.top + rows - 1) / rows;
        return int(std::clamp<qint64>(std::min(above, MostBytes / (stripPixels(geometry) * 4)), 3, 64));
    }

private:
    JpegStrips& m_input;
    const bevel::FrameRows& m_frame;
    const bevel::FrameGeometry& m_geometry;
    StripOrder m_order;
    // Whether make() draws the rows beside the picture; else finish() draws every row, top down.
    const bool m_besideFirst;
};

// Hands each framed strip to the writer, in the order it was made; false when the writer cannot take it, or the
// picture ended early.
bool writeStrips(DecodeAhead& strips, const FramedStrips& framed, const bevel::FrameGeometry& geometry, bool spread,
    RowWriter& writer, const RowProgress& progress)
{
    StripOrder order(geometry, spread);
    const bevel::Box& own = geometry.picture;
    qint64 written = 0, pictureRows = 0;
    QRgb* pixels = nullptr;
    for (int rows; (rows = strips.next(pixels)) > 0;) {
        const qint64 top = order.next().first;
        framed.finish(top, rows, pixels);
        if (!writer.writeRowsAt(top, pixels, rows))
            return false;
        written += rows;
        pictureRows += std::max<qint64>(std::min(top + rows, own.bottom()) - std::max(top, own.top), 0);
        if (progress)
            progress(pictureRows);
    }
    return written == geometry.height && writer.finish();
}

// Frames the picture into the writer; decoding and framing run on a second thread with `decodeAhead`.
bool writeAll(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry, bool decodeAhead,
    RowWriter& writer, const RowProgress& progress, QString& reason)
{
    const bool spread = writer.takesAnyOrder() && !frame.drawsInOrder();
    FramedStrips framed(input, frame, geometry, spread);
    DecodeAhead strips(
        FramedStrips::stripPixels(geometry), FramedStrips::ahead(geometry, spread),
        [&](QRgb* pixels) { return framed.make(pixels); }, decodeAhead);
    if (writeStrips(strips, framed, geometry, spread, writer, progress))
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
    // and encoder's own rows; the metadata segments as read, edited and written; the fills taken from the picture and
    // the captions' text.
    const bevel::FrameGeometry geometry = frame.geometry(size(), m_input->path());
    return 2
        * (DecodeAhead::memory(FramedStrips::stripPixels(geometry), FramedStrips::ahead(geometry, false), decodeAhead)
            + BmpWriter::memory(QSize(int(geometry.width), int(geometry.height))))
        + 3 * m_input->metadataBytes() + bevel::fillMemory(frame, geometry)
        + bevel::captionMemory(frame, geometry, size());
}

void StripBevel::save(const StripOutput& output, const bevel::Frame& frame, bool decodeAhead,
    ReplacementBatch* replacements, const RowProgress& progress)
{
    // The geometry refuses a canvas beyond 32 bits a side.
    const bevel::FrameGeometry geometry = frame.geometry(this->size(), m_input->path());
    const QSize size(int(geometry.width), int(geometry.height));
    // A frame that leaves corners see-through keeps them so where the format keeps alpha (a PNG).
    const bool alpha = pictureFormat(output.format).keepsAlpha && frame.mayAddAlpha();
    // Fills taken from the picture come from its eighth, decoded before the strips start.
    const std::optional<bevel::FillSource> fills = bevel::takesFillSource(frame)
        ? jpegFillSource(m_input->path(), bevel::takesSmallPicture(frame))
        : std::nullopt;
    const bevel::FrameRows framed(frame, geometry, alpha, fills ? &*fills : nullptr);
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
