#include "strips/strip_bevel.h"

#include "bevel/caption_text.h"
#include "bevel/frame_rows.h"
#include "core/file_save.h"
#include "core/jpeg_layout.h"
#include "core/picture_formats.h"
#include "strips/bmp_writer.h"
#include "strips/decode_ahead.h"
#include "strips/jpeg_fills.h"
#include "strips/jpeg_strips.h"
#include "strips/jpeg_writer.h"
#include "strips/png_writer.h"
#include "strips/row_writer.h"
#include "strips/side_lanes.h"

#include <QIODevice>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The band across the picture, a strip at a time, in two steps: make() decodes the picture's rows straight into their
// place in the strip and draws the rows beside the picture, on the decoding thread, which has time to spare while the
// writer takes those; finish() draws the frame over the rows across the picture, on the writing thread, which has
// time to spare while the decoder gives them.
class FramedStrips {
public:
    FramedStrips(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry,
        const Bands& bands, EdgeStrip* topEdge, EdgeStrip* bottomEdge)
        : m_input(input)
        , m_frame(frame)
        , m_geometry(geometry)
        , m_next(bands.top)
        , m_end(bands.bottom)
        , m_besideFirst(!frame.drawsInOrder())
        , m_topEdge(topEdge)
        , m_bottomEdge(bottomEdge)
    {
    }

    // The next strip into `pixels`, and how many rows it holds; 0 after the last, and where the picture ends early.
    // The picture's rows in the edge strips go there, before the first strip and after the last.
    int make(QRgb* pixels)
    {
        if (EdgeStrip* edge = std::exchange(m_topEdge, nullptr))
            fillEdge(*edge);
        if (m_next == m_end) {
            if (EdgeStrip* edge = std::exchange(m_bottomEdge, nullptr))
                fillEdge(*edge);
            return 0;
        }
        const qint64 width = m_geometry.width;
        const bevel::Box& own = m_geometry.picture;
        const qint64 top = m_next, end = std::min(m_end, top + stripRows(width));
        m_next = end;
        const qint64 first = std::clamp(own.top, top, end), last = std::clamp(own.bottom(), top, end);
        if (!decode(top, end, pixels))
            return 0;
        if (m_besideFirst)
            for (qint64 y = top; y < end; ++y)
                if (y < first || y >= last)
                    m_frame.draw(y, nullptr, pixels + (y - top) * width);
        return int(end - top);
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

    // How many strips are worth making ahead of the writer: three, or where the band holds rows above the picture,
    // as many as those up to 8 MB, so that decoding starts while the writer takes those. Not for a canvas too wide
    // for strips of 16 rows: the coders' own rows already take that room there, and 8 MB would hold a sliver of what
    // lies above.
    static int ahead(const bevel::FrameGeometry& geometry, const Bands& bands)
    {
        constexpr qint64 MostBytes = 8 << 20;
        const int rows = stripRows(geometry.width);
        const qint64 above = rows < 16 ? 0 : (std::max(geometry.picture.top - bands.top, qint64(0)) + rows - 1) / rows;
        return int(std::clamp<qint64>(std::min(above, MostBytes / (stripPixels(geometry) * 4)), 3, 64));
    }

private:
    // The picture's rows among canvas rows `top` to `end` into their place in `pixels`, which holds those rows;
    // false where the picture ends early.
    bool decode(qint64 top, qint64 end, QRgb* pixels)
    {
        const qint64 width = m_geometry.width;
        const bevel::Box& own = m_geometry.picture;
        const qint64 last = std::clamp(own.bottom(), top, end);
        for (qint64 y = std::clamp(own.top, top, end); y < last;) {
            const int got = m_input.read(pixels + (y - top) * width + own.left, int(last - y), width);
            if (got == 0)
                return false;
            y += got;
        }
        return true;
    }

    void fillEdge(EdgeStrip& edge)
    {
        try {
            edge.give(decode(edge.top, edge.end, edge.pixels()));
        } catch (...) {
            edge.give(false);
            throw;
        }
    }

    JpegStrips& m_input;
    const bevel::FrameRows& m_frame;
    const bevel::FrameGeometry& m_geometry;
    qint64 m_next;
    const qint64 m_end;
    // Whether make() draws the rows beside the picture; else finish() draws every row, top down.
    const bool m_besideFirst;
    // The edge strips whose rows are yet to be decoded.
    EdgeStrip* m_topEdge;
    EdgeStrip* m_bottomEdge;
};

// Hands each framed strip across the picture to the writer, in order; false when the writer cannot take it, or the
// picture ended early.
bool writeStrips(DecodeAhead& strips, const FramedStrips& framed, const bevel::FrameGeometry& geometry,
    const Bands& bands, RowWriter& writer, const RowProgress& progress)
{
    const bevel::Box& own = geometry.picture;
    // The picture's rows in the edge strip above, decoded before the first strip.
    qint64 top = bands.top, pictureRows = std::max<qint64>(bands.top - own.top, 0);
    QRgb* pixels = nullptr;
    for (int rows; (rows = strips.next(pixels)) > 0; top += rows) {
        framed.finish(top, rows, pixels);
        if (!writer.writeRowsAt(top, pixels, rows))
            return false;
        pictureRows += std::max<qint64>(std::min(top + rows, own.bottom()) - std::max(top, own.top), 0);
        if (progress)
            progress(pictureRows);
    }
    return top == bands.bottom;
}

// Frames the picture into the writer, in `bands` where `lanes` are asked and start; decoding and framing run on a
// second thread with `decodeAhead`, and the Huffman codes on a third.
bool writeAll(JpegStrips& input, const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry,
    const Bands& bands, bool lanesAsked, bool decodeAhead, RowWriter& writer, const RowProgress& progress,
    QString& reason)
{
    if (decodeAhead)
        input.decodeEntropyAhead();
    const Bands whole(geometry, false);
    SideLanes lanes(frame, geometry, lanesAsked ? bands : whole, writer);
    const Bands& used = lanes.running() ? bands : whole;
    FramedStrips framed(input, frame, geometry, used, lanes.topEdge(), lanes.bottomEdge());
    const bool written = [&] {
        DecodeAhead strips(
            FramedStrips::stripPixels(geometry), FramedStrips::ahead(geometry, used),
            [&](QRgb* pixels) { return framed.make(pixels); }, decodeAhead);
        return writeStrips(strips, framed, geometry, used, writer, progress);
    }();
    if (!written)
        writer.abandon();
    if (lanes.finish() && written && writer.finish())
        return true;
    reason = writer.errorString();
    return false;
}

}

std::unique_ptr<StripBevel> StripBevel::open(const QString& input, const QByteArray& format, bool strip,
    const ProfileReader& readProfile, const MetadataProbe& holdsMetadata, QString* whyNot)
{
    const auto refused = [whyNot](const QString& reason) {
        if (whyNot)
            *whyNot = reason;
        return nullptr;
    };
    const PictureFormat kind = pictureFormat(format);
    if (!kind.rowWriter)
        return refused(
            QStringLiteral("pictures of the kind \"%1\" are written whole").arg(QString::fromLatin1(format)));
    QString inRows;
    std::unique_ptr<JpegStrips> jpeg = JpegStrips::open(input, 1, &inRows);
    if (!jpeg)
        return refused(inRows);
    // The whole picture would carry comments into the output as its text, unless stripped.
    if (kind.carriesMetadata && !strip && jpeg->hasComments())
        return refused(QStringLiteral("its comments go along as the picture's text"));
    const ColourProfile profile = jpeg->iccProfile().isEmpty() ? ColourProfile() : readProfile(jpeg->iccProfile());
    // Where the profile does not go along, the loaded pixels would be converted to sRGB first; one that cannot be read
    // is left out by the loader, which says so.
    if ((!kind.carriesMetadata || strip) && profile.valid && !profile.sRgb)
        return refused(QStringLiteral("its colours are converted to sRGB"));
    if (!jpeg->iccProfile().isEmpty() && !profile.valid)
        return refused(QStringLiteral("its colour profile cannot be read"));
    // Exiv2 writes a PNG's metadata into the whole file.
    if (kind.is("png") && !strip && jpeg->mayCarryMetadata() && holdsMetadata && holdsMetadata(input))
        return refused(QStringLiteral("its metadata goes into a PNG written whole"));
    return std::unique_ptr<StripBevel>(new StripBevel(std::move(jpeg), profile));
}

StripBevel::StripBevel(std::unique_ptr<JpegStrips> input, ColourProfile profile)
    : m_input(std::move(input))
    , m_profile(std::move(profile))
{
}

StripBevel::~StripBevel() = default;

int lanesASide(const QByteArray& format)
{
    const PictureFormat kind = pictureFormat(format);
    return kind.is("jpeg") ? 3 : kind.is("bmp") ? 1 : 0;
}

QSize StripBevel::size() const { return m_input->size(); }

bool StripBevel::mayCarryMetadata() const { return m_input->mayCarryMetadata(); }

qint64 StripBevel::memory(const bevel::Frame& frame, bool decodeAhead) const
{
    // The framed strips and the rows gathered for writing (at most a BMP's bands), and as much again for the decoder's
    // and encoder's own rows; the strips of the bands beside the picture and the bytes they wait with; the metadata
    // segments as read, edited and written; the fills taken from the picture and the captions' text; the Huffman codes
    // decoded ahead.
    const bevel::FrameGeometry geometry = frame.geometry(size(), m_input->path());
    const QSize canvas(int(geometry.width), int(geometry.height));
    const qint64 strip = FramedStrips::stripPixels(geometry);
    const QList<qint64> tops = Bands(geometry, true, lanesASide("jpeg")).tops();
    return 2
        * (DecodeAhead::memory(strip, FramedStrips::ahead(geometry, Bands(geometry, false)), decodeAhead)
            + BmpWriter::memory(canvas, tops))
        + qint64(tops.size()) * strip * qint64(sizeof(QRgb)) + JpegWriter::memory(tops) + 3 * m_input->metadataBytes()
        + bevel::fillMemory(frame, geometry) + bevel::captionMemory(frame, geometry, size())
        + (decodeAhead ? m_input->entropyAheadMemory() : 0);
}

void StripBevel::save(const StripOutput& output, const bevel::Frame& frame, const StripThreads& threads,
    ReplacementBatch* replacements, const RowProgress& progress, const FileStep& around)
{
    const bool decodeAhead = threads.decodeAhead;
    // The geometry refuses a canvas beyond 32 bits a side.
    const bevel::FrameGeometry geometry = frame.geometry(this->size(), m_input->path());
    const QSize size(int(geometry.width), int(geometry.height));
    // A frame that leaves corners see-through keeps them so where the format keeps alpha (a PNG).
    const bool alpha = pictureFormat(output.format).keepsAlpha && frame.mayAddAlpha();
    // Fills taken from the picture come from its eighth: decoded beside the strips where there are threads to spare,
    // so that rows that show no fill need not wait for it, else before the strips start.
    const bool filled = bevel::takesFillSource(frame), small = bevel::takesSmallPicture(frame);
    const std::optional<bevel::FillSource> fills
        = filled && !decodeAhead ? jpegFillSource(m_input->path(), small) : std::nullopt;
    const bevel::FrameRows framed = filled && decodeAhead
        ? bevel::FrameRows(frame, geometry, alpha, jpegFillSourceLater(m_input->path(), small))
        : bevel::FrameRows(frame, geometry, alpha, fills ? &*fills : nullptr);
    const int dotsPerMeterX = m_input->dotsPerMeterX(), dotsPerMeterY = m_input->dotsPerMeterY();
    // The bands follow from the frame and the format alone, so that a JPEG has the same restart markers on any
    // number of cores; their lanes run on threads of their own where the route gave them.
    const int aSide = lanesASide(output.format);
    const Bands bands(geometry, aSide > 0 && !framed.drawsInOrder(), aSide);
    const bool lanes = threads.lanes > 0 && decodeAhead;

    saveFilled(
        output.path,
        [&](QIODevice& device, QString& reason) {
            const PictureFormat kind = pictureFormat(output.format);
            if (kind.is("jpeg")) {
                JpegWriter writer(device, size, output.quality, dotsPerMeterX, dotsPerMeterY, bands.tops());
                const bool started
                    = std::all_of(output.markers.cbegin(), output.markers.cend(),
                          [&](const auto& marker) { return writer.writeMarker(marker.first, marker.second); })
                    && (output.strip || !m_profile.valid || writer.writeIccProfile(m_profile.icc));
                if (!started) {
                    reason = writer.errorString();
                    return false;
                }
                return writeAll(*m_input, framed, geometry, bands, lanes, decodeAhead, writer, progress, reason);
            }
            if (kind.is("png")) {
                PngWriter writer(device, size, output.strip || !m_profile.valid ? nullptr : &m_profile, dotsPerMeterX,
                    dotsPerMeterY, alpha);
                return writeAll(*m_input, framed, geometry, bands, lanes, decodeAhead, writer, progress, reason);
            }

            BmpWriter writer(device, size, dotsPerMeterX, dotsPerMeterY, bands.tops());
            return writeAll(*m_input, framed, geometry, bands, lanes, decodeAhead, writer, progress, reason);
        },
        replacements, around);
    if (m_input->lacksEndMarker())
        qWarning("%s", qUtf8Printable(missingEndMarker(m_input->path())));
}
