#include "strips/strip_bevel.h"

#include "bevel/bevel_engine.h"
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

namespace {

// Rows decoded, bevelled and written together: 16, enough for large writes, or fewer where a strip would pass a
// megabyte, so that a picture of any width stays in a few megabytes.
int stripRows(qint64 width) { return int(std::clamp<qint64>((1 << 20) / (width * 4), 1, 16)); }

// Bevels each strip as it is decoded and hands it to the writer; false when the writer cannot take it.
bool writeStrips(
    DecodeAhead& strips, const bevel::RowBevel& bevel, qint64 width, RowWriter& writer, const RowProgress& progress)
{
    qint64 top = 0;
    QRgb* pixels = nullptr;
    for (int rows; (rows = strips.next(pixels)) > 0;) {
        for (int row = 0; row < rows; ++row)
            bevel.apply(pixels + row * width, top + row);
        if (!writer.writeRows(pixels, rows))
            return false;
        top += rows;
        if (progress)
            progress(top);
    }
    return writer.finish();
}

bool writeAll(DecodeAhead& strips, const bevel::RowBevel& bevel, qint64 width, RowWriter& writer,
    const RowProgress& progress, QString& reason)
{
    if (writeStrips(strips, bevel, width, writer, progress))
        return true;
    reason = writer.errorString();
    return false;
}

}

std::unique_ptr<StripBevel> StripBevel::open(const QString& input, const QByteArray& format, const bevel::Frame& frame,
    bool strip, const ProfileReader& readProfile, const MetadataProbe& holdsMetadata)
{
    const PictureFormat kind = pictureFormat(format);
    if (!kind.rowWriter || frame.outside)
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

qint64 StripBevel::memory(bool decodeAhead) const
{
    // The decoded strips and the rows gathered for writing (at most a BMP's band), and as much again for the
    // decoder's and encoder's own rows; the metadata segments as read, edited and written.
    const qint64 width = size().width();
    return 2 * (DecodeAhead::memory(width, stripRows(width), decodeAhead) + BmpWriter::memory(size()))
        + 3 * m_input->metadataBytes();
}

void StripBevel::save(const StripOutput& output, const bevel::Frame& frame, bool decodeAhead,
    ReplacementBatch* replacements, const RowProgress& progress)
{
    const QSize size = this->size();
    const qint64 width = size.width();
    const int rows = stripRows(width);
    const bevel::RowBevel bevel(frame.geometry(size, m_input->path()), frame.bevel);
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
                return writeAll(strips, bevel, width, writer, progress, reason);
            }
            if (kind.is("png")) {
                PngWriter writer(device, size, output.strip || !m_profile.valid ? nullptr : &m_profile, dotsPerMeterX,
                    dotsPerMeterY);
                DecodeAhead strips(*m_input, rows, decodeAhead);
                return writeAll(strips, bevel, width, writer, progress, reason);
            }

            BmpWriter writer(device, size, dotsPerMeterX, dotsPerMeterY);
            DecodeAhead strips(*m_input, rows, decodeAhead);
            return writeAll(strips, bevel, width, writer, progress, reason);
        },
        replacements);
}
