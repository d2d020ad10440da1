#include "blocks/kept_blocks.h"

#include "bevel/caption_text.h"
#include "bevel/fills.h"
#include "bevel/frame_rows.h"
#include "blocks/huffman_tables.h"
#include "blocks/parallel_read.h"
#include "blocks/scan_encoder.h"
#include "core/errors.h"
#include "core/executor.h"
#include "core/exif_block.h"
#include "core/file_save.h"
#include "core/jpeg_layout.h"
#include "core/orientation.h"
#include "core/stored_metadata.h"
#include "jpeg/coded_scan.h"
#include "jpeg/jpeg_objects.h"
#include "strips/jpeg_fills.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

namespace blocks {

namespace {

    using orientation::inverse;
    using orientation::stored;
    using orientation::transposes;
    using orientation::withOrientation;

    constexpr int ExifMarker = JPEG_APP0 + 1, IccMarker = JPEG_APP0 + 2, IptcMarker = JPEG_APP0 + 13;

    qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

    // A rectangle of whole MCUs of the canvas: one the frame codes again, or those it keeps.
    struct Patch {
        qint64 left = 0, top = 0, right = 0, bottom = 0;
        bool isEmpty() const { return right <= left || bottom <= top; }
    };

    // Pixels of a rectangle, rows of `width`, at `left`, `top` in the picture's or the canvas's pixels.
    struct Pixels {
        qint64 left = 0, top = 0, width = 0, height = 0;
        std::vector<QRgb> data;
        QRgb* row(qint64 y) { return data.data() + size_t(y) * size_t(width); }
    };

    bool isGrey(QRgb colour) { return qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour); }

    // Whether a frame over a grey picture gives grey pixels, which its one component can hold.
    bool staysGrey(const bevel::Frame& frame)
    {
        if (frame.mayAddAlpha() && !isGrey(frame.fill))
            return false;
        return std::all_of(frame.layers.cbegin(), frame.layers.cend(), [](const bevel::Layer& layer) {
            const bool coloured = layer.kind != bevel::Layer::Kind::Bevel || layer.outside;
            return !coloured || isGrey(layer.colour);
        });
    }

    // The box `box` of a picture shown as `orientation` turns it, where it lies as stored `width` x `height`.
    bevel::Box storedBox(int orientation, const bevel::Box& box, qint64 width, qint64 height)
    {
        if (box.width <= 0 || box.height <= 0)
            return {};
        std::pair<qint64, qint64> a, b;
        withOrientation(orientation, [&](auto turn) {
            a = stored<decltype(turn)::value>(box.left, box.top, width, height);
            b = stored<decltype(turn)::value>(box.right() - 1, box.bottom() - 1, width, height);
        });
        const qint64 left = std::min(a.first, b.first), top = std::min(a.second, b.second);
        return { left, top, std::max(a.first, b.first) + 1 - left, std::max(a.second, b.second) + 1 - top };
    }

    QList<JpegSegment> segmentsOf(const jpeg_decompress_struct& info)
    {
        QList<JpegSegment> segments;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            segments.append({ marker->marker,
                QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length)) });
        return segments;
    }

    // Why the blocks of a file with this header cannot be kept; empty where they can.
    QString refusalOf(const jpeg_decompress_struct& info)
    {
        if (info.arith_code)
            return QStringLiteral("it is arithmetic-coded");
        const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
        if (info.data_precision != 8 || !(grey || (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3)))
            return QStringLiteral("it is neither 8-bit YCbCr nor grey");
        const jpeg_component_info* components = info.comp_info;
        const auto plain = [](const jpeg_component_info& c) { return c.h_samp_factor == 1 && c.v_samp_factor == 1; };
        if (grey ? !plain(components[0])
                 : !(plain(components[1]) && plain(components[2]) && components[0].h_samp_factor <= 2
                     && components[0].v_samp_factor <= 2))
            return QStringLiteral("its colours are sampled in an unusual way");
        // Decoding multiplies by the tables, coding divides by them: a zero a decoder takes would end the coder.
        for (int c = 0; c < info.num_components; ++c) {
            // A table the header names beyond the four is damage, which libjpeg reports once it reads the blocks.
            const int number = components[c].quant_tbl_no;
            const JQUANT_TBL* table = number >= 0 && number < NUM_QUANT_TBLS ? info.quant_tbl_ptrs[number] : nullptr;
            if (table
                && std::find(std::begin(table->quantval), std::end(table->quantval), 0) != std::end(table->quantval))
                return QStringLiteral("its quantization tables hold a zero");
        }
        return {};
    }

    // The coefficients of MCUs `mcus` of the picture `name`, as a JPEG of their own with standard Huffman tables,
    // which libjpeg then decodes as it would the whole file: part of reading the picture, which fails as it does.
    QByteArray cutOut(const QString& name, jpeg_decompress_struct& input, const BlockRows& picture, const Patch& mcus,
        qint64 width, qint64 height)
    {
        JpegCompressor cut(name, JpegErrors::Side::Loading);
        cut.writeToMemory();
        jpeg_copy_critical_parameters(&input, &cut.info);
        const qint64 mcuWidth = input.max_h_samp_factor * DCTSIZE, mcuHeight = input.max_v_samp_factor * DCTSIZE;
        cut.info.image_width = JDIMENSION(std::min(width, mcus.right * mcuWidth) - mcus.left * mcuWidth);
        cut.info.image_height = JDIMENSION(std::min(height, mcus.bottom * mcuHeight) - mcus.top * mcuHeight);
        std::vector<jvirt_barray_ptr> arrays;
        const auto common = reinterpret_cast<j_common_ptr>(&cut.info);
        for (int c = 0; c < input.num_components; ++c) {
            const jpeg_component_info& component = input.comp_info[c];
            arrays.push_back(cut.info.mem->request_virt_barray(common, JPOOL_IMAGE, FALSE,
                JDIMENSION((mcus.right - mcus.left) * component.h_samp_factor),
                JDIMENSION((mcus.bottom - mcus.top) * component.v_samp_factor), JDIMENSION(component.v_samp_factor)));
        }
        jpeg_write_coefficients(&cut.info, arrays.data());
        for (int c = 0; c < input.num_components; ++c) {
            const jpeg_component_info& component = input.comp_info[c];
            const qint64 rows = (mcus.bottom - mcus.top) * component.v_samp_factor;
            for (qint64 row = 0; row < rows; ++row)
                std::memcpy(blockRow(common, arrays[size_t(c)], JDIMENSION(row), true),
                    picture[size_t(c)][size_t(mcus.top * component.v_samp_factor + row)]
                        + mcus.left * component.h_samp_factor,
                    size_t((mcus.right - mcus.left) * component.h_samp_factor) * sizeof(JBLOCK));
        }
        jpeg_finish_compress(&cut.info);
        return cut.bytes();
    }

    void decodeInto(const QString& name, const QByteArray& jpeg, Pixels& pixels)
    {
        JpegDecompressor decoder(name);
        decoder.readBytes(jpeg);
        jpeg_read_header(&decoder.info, TRUE);
        decoder.info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&decoder.info);
        pixels.width = decoder.info.output_width;
        pixels.height = decoder.info.output_height;
        pixels.data.resize(size_t(pixels.width) * size_t(pixels.height));
        while (decoder.info.output_scanline < decoder.info.output_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.row(decoder.info.output_scanline));
            jpeg_read_scanlines(&decoder.info, &row, 1);
        }
        jpeg_finish_decompress(&decoder.info);
    }

    // `pixels` coded with the input's quantization tables and sampling, and their blocks read back.
    QByteArray codedAgain(jpeg_decompress_struct& input, Pixels& pixels)
    {
        JpegCompressor coder;
        coder.writeToMemory();
        jpeg_copy_critical_parameters(&input, &coder.info);
        coder.info.image_width = JDIMENSION(pixels.width);
        coder.info.image_height = JDIMENSION(pixels.height);
        coder.info.in_color_space = JCS_EXT_BGRX;
        coder.info.input_components = 4;
        jpeg_start_compress(&coder.info, TRUE);
        while (coder.info.next_scanline < coder.info.image_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.row(coder.info.next_scanline));
            jpeg_write_scanlines(&coder.info, &row, 1);
        }
        jpeg_finish_compress(&coder.info);
        return coder.bytes();
    }

}

// Where the picture's blocks go on the canvas, and which MCUs of the canvas are coded again.
struct KeptBlocks::Plan {
    bevel::Frame frame;
    bevel::FrameGeometry geometry;
    ColourProfile profile;
    QList<QByteArray> comments;
    qint64 mcuWidth = 8, mcuHeight = 8;
    // The EXIF orientation, 1 to 8: the frame goes on the picture as shown, the canvas is stored as the picture was.
    int orientation = 1;
    qint64 storedWidth = 0, storedHeight = 0;
    bevel::Box storedPicture;
    // The canvas's MCUs, and those whose blocks are the picture's as they are.
    qint64 mcusAcross = 0, mcusDown = 0;
    Patch kept;

    // The patches coded again: above and below the kept MCUs the whole width, beside them the rest. Each patch is cut
    // into rows of about `parts`-th of all their MCUs, those beside the kept ones paired, so that the rows can be
    // done at once; a row of patches is drawn from the same canvas rows.
    QList<QList<Patch>> rowsOfPatches(qint64 parts = 1) const
    {
        const qint64 touched = mcusAcross * mcusDown - (kept.right - kept.left) * (kept.bottom - kept.top);
        const qint64 most = std::max<qint64>(1, ceilDiv(touched, parts));
        QList<QList<Patch>> rows;
        const auto cut = [&](qint64 top, qint64 bottom, const QList<std::pair<qint64, qint64>>& columns) {
            qint64 across = 0;
            for (const auto& [left, right] : columns)
                across += right - left;
            const qint64 step = std::max<qint64>(1, most / std::max<qint64>(1, across));
            for (qint64 from = top; from < bottom; from += step) {
                QList<Patch> row;
                for (const auto& [left, right] : columns)
                    if (right > left)
                        row.append({ left, from, right, std::min(bottom, from + step) });
                if (!row.isEmpty())
                    rows.append(row);
            }
        };
        cut(0, kept.top, { { 0, mcusAcross } });
        cut(kept.top, kept.bottom, { { 0, kept.left }, { kept.right, mcusAcross } });
        cut(kept.bottom, mcusDown, { { 0, mcusAcross } });
        return rows;
    }
};

KeptBlocks::KeptBlocks(const QString& path, std::unique_ptr<JpegDecompressor> input)
    : m_path(path)
    , m_input(std::move(input))
    , m_plan(std::make_unique<Plan>())
{
}

KeptBlocks::~KeptBlocks() = default;

std::unique_ptr<KeptBlocks> KeptBlocks::open(
    const QString& path, const bevel::Frame& frame, const Choices& choices, QString& whyNot)
{
    whyNot.clear();
    auto input = std::make_unique<JpegDecompressor>(path);
    if (!QFileInfo(path).isFile() || !input->openFile(path))
        return nullptr;
    jpeg_decompress_struct& info = input->info;
    for (const int marker : { ExifMarker, IccMarker, int(JPEG_COM) })
        jpeg_save_markers(&info, marker, 0xFFFF);
    // Only whether there are any.
    jpeg_save_markers(&info, IptcMarker, 1);
    try {
        jpeg_read_header(&info, TRUE);
    } catch (const JpegError&) {
        return nullptr;
    }
    std::unique_ptr<KeptBlocks> kept(new KeptBlocks(path, std::move(input)));
    Plan& plan = *kept->m_plan;
    kept->m_strip = choices.strip;
    whyNot = refusalOf(info);
    if (!whyNot.isEmpty())
        return nullptr;
    // libjpeg smooths the blocks of a progressive file whose last scans are missing: kept, and written as a complete
    // progression, they would show other pixels.
    QFile file(path);
    if (info.progressive_mode && (!file.open(QIODevice::ReadOnly) || !jpegLayout(file).complete)) {
        whyNot = QStringLiteral("its progression lacks its last scans, which a decoder smooths over");
        return nullptr;
    }
    const StoredMetadata stored = storedInJpeg(segmentsOf(info));
    plan.orientation = std::clamp(exif::orientation(stored.exif), 1, 8);
    // Without its EXIF the picture would show as it is stored.
    if (plan.orientation > 1 && choices.strip) {
        whyNot = QStringLiteral("it is stored turned and --strip leaves its orientation out");
        return nullptr;
    }
    if (!stored.icc.isEmpty()) {
        plan.profile = choices.readProfile(stored.icc);
        // A profile that cannot be read is left out, as the loader leaves it out, the pixels taken as sRGB; where a
        // profile is not kept, the pixels would be converted.
        if (!plan.profile.valid)
            qWarning("%s",
                qUtf8Printable(
                    QStringLiteral("%1: its colour profile cannot be read; its colours are taken as sRGB.").arg(path)));
        else if (choices.strip && !plan.profile.sRgb) {
            whyNot = QStringLiteral("its colours are converted to sRGB");
            return nullptr;
        }
    }
    if (info.num_components == 1 && !staysGrey(frame)) {
        whyNot = QStringLiteral("it is grey and the frame has colours");
        return nullptr;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        kept->m_mayCarryMetadata
            = kept->m_mayCarryMetadata || marker->marker == ExifMarker || marker->marker == IptcMarker;
        if (marker->marker == JPEG_COM)
            plan.comments.append(
                QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length)));
    }

    plan.mcuWidth = info.max_h_samp_factor * DCTSIZE;
    plan.mcuHeight = info.max_v_samp_factor * DCTSIZE;
    const QSize size = transposes(plan.orientation) ? kept->size().transposed() : kept->size();
    // Rounded so that the picture lies on whole MCUs, or as given where it cannot be, which the message names.
    const bevel::RoundedFrame rounded = bevel::roundedToBlocks(
        frame, size, { plan.mcuWidth, plan.mcuHeight, plan.orientation }, choices.rounding, path);
    plan.frame = rounded.frame;
    plan.geometry = plan.frame.geometry(size, path);
    const bool across = transposes(plan.orientation);
    plan.storedWidth = across ? plan.geometry.height : plan.geometry.width;
    plan.storedHeight = across ? plan.geometry.width : plan.geometry.height;
    plan.storedPicture = storedBox(plan.orientation, plan.geometry.picture, plan.storedWidth, plan.storedHeight);
    if (!rounded.onBlocks) {
        whyNot = QStringLiteral("the frame moves it by %1 x %2 pixels, not whole blocks of %3 x %4%5")
                     .arg(plan.storedPicture.left)
                     .arg(plan.storedPicture.top)
                     .arg(plan.mcuWidth)
                     .arg(plan.mcuHeight)
                     .arg(choices.rounding == bevel::BlockRounding::Exact       ? QStringLiteral(" (--exact-widths)")
                             : choices.rounding == bevel::BlockRounding::Shares ? QStringLiteral(" (--align-blocks)")
                                                                                : QString());
        return nullptr;
    }
    kept->m_moves = rounded.moves;
    plan.mcusAcross = ceilDiv(plan.storedWidth, plan.mcuWidth);
    plan.mcusDown = ceilDiv(plan.storedHeight, plan.mcuHeight);
    const bevel::Sides touched = plan.geometry.touched();
    const bevel::Box untouched = storedBox(plan.orientation,
        { touched.left, touched.top, plan.geometry.width - touched.left - touched.right,
            plan.geometry.height - touched.top - touched.bottom },
        plan.storedWidth, plan.storedHeight);
    plan.kept = { ceilDiv(untouched.left, plan.mcuWidth), ceilDiv(untouched.top, plan.mcuHeight),
        untouched.right() / plan.mcuWidth, untouched.bottom() / plan.mcuHeight };
    // Nothing is kept: every MCU is coded again, in the patch across the top.
    if (plan.kept.isEmpty())
        plan.kept = { 0, plan.mcusDown, 0, plan.mcusDown };
    return kept;
}

QSize KeptBlocks::size() const { return QSize(int(m_input->info.image_width), int(m_input->info.image_height)); }

QSize KeptBlocks::shownSize() const { return transposes(m_plan->orientation) ? size().transposed() : size(); }

const bevel::Frame& KeptBlocks::frame() const { return m_plan->frame; }

QSize KeptBlocks::canvasSize() const { return QSize(int(m_plan->storedWidth), int(m_plan->storedHeight)); }

int KeptBlocks::orientation() const { return m_plan->orientation; }

qint64 KeptBlocks::memory() const
{
    const Plan& plan = *m_plan;
    const qint64 mcuBlocks
        = m_input->info.num_components == 1 ? 1 : m_input->info.max_h_samp_factor * m_input->info.max_v_samp_factor + 2;
    const qint64 pictureMcus = ceilDiv(size().width(), plan.mcuWidth) * ceilDiv(size().height(), plan.mcuHeight);
    const qint64 canvasMcus = plan.geometry.inPlace() ? 0 : plan.mcusAcross * plan.mcusDown;
    // The patches' pixels as decoded with their context, framed and coded, and as much again for libjpeg's own.
    qint64 patchPixels = 0;
    for (const QList<Patch>& row : plan.rowsOfPatches())
        for (const Patch& patch : row)
            patchPixels
                += (patch.right - patch.left + 2) * plan.mcuWidth * (patch.bottom - patch.top + 2) * plan.mcuHeight;
    qint64 markers = 0;
    for (jpeg_saved_marker_ptr marker = m_input->info.marker_list; marker; marker = marker->next)
        markers += marker->original_length;
    // The fills' eighth is decoded beside, and for a progressive picture libjpeg holds its blocks for that once more.
    const qint64 fills = bevel::fillMemory(plan.frame, plan.geometry)
        + (m_input->info.progressive_mode && bevel::takesSmallPicture(plan.frame)
                ? pictureMcus * mcuBlocks * qint64(sizeof(JBLOCK))
                : 0);
    return (pictureMcus + canvasMcus) * mcuBlocks * qint64(sizeof(JBLOCK)) + 4 * 4 * patchPixels + 3 * markers + fills
        + bevel::captionMemory(plan.frame, plan.geometry, shownSize())
        + readingMemory(m_input->info, QFileInfo(m_path).size());
}

namespace {

    // About how many rows of patches are worked on at once.
    constexpr qint64 PatchParts = 8;

    // The picture's MCUs that hold `box` of its pixels as stored, with an MCU around them where the picture goes on,
    // so that upsampling at the box's edges sees what it sees in the whole picture.
    Patch mcusAround(const bevel::Box& box, const KeptBlocks::Plan& plan)
    {
        const bevel::Box& picture = plan.storedPicture;
        return { std::max<qint64>(0, box.left / plan.mcuWidth - 1), std::max<qint64>(0, box.top / plan.mcuHeight - 1),
            std::min(ceilDiv(picture.width, plan.mcuWidth), ceilDiv(box.right(), plan.mcuWidth) + 1),
            std::min(ceilDiv(picture.height, plan.mcuHeight), ceilDiv(box.bottom(), plan.mcuHeight) + 1) };
    }

    // What of the picture a patch of the canvas needs, with an MCU around it where the picture goes on, so that
    // upsampling at its edges sees what it sees in the whole picture; empty where the patch lies outside the picture.
    // With `edges`, a patch beside the picture takes the picture's nearest pixels too: an edge fill stretches them.
    Patch pictureMcusFor(const Patch& patch, const KeptBlocks::Plan& plan, bool edges)
    {
        const bevel::Box& picture = plan.storedPicture;
        // The patch's span along one side within the picture's, or with `edges` the picture's pixel nearest to it.
        const auto within = [edges](qint64 from, qint64 to, qint64 start, qint64 end) -> std::pair<qint64, qint64> {
            if (edges && to <= start)
                return { start, start + 1 };
            if (edges && from >= end)
                return { end - 1, end };
            return { std::max(from, start), std::min(to, end) };
        };
        const auto [left, right]
            = within(patch.left * plan.mcuWidth, patch.right * plan.mcuWidth, picture.left, picture.right());
        const auto [top, bottom]
            = within(patch.top * plan.mcuHeight, patch.bottom * plan.mcuHeight, picture.top, picture.bottom());
        if (right <= left || bottom <= top)
            return {};
        return mcusAround({ left - picture.left, top - picture.top, right - left, bottom - top }, plan);
    }

    // The picture's pixels that a row of patches needs, each patch's own.
    QList<Pixels> decodedFor(const QString& name, const QList<Patch>& patches, jpeg_decompress_struct& input,
        const BlockRows& picture, const KeptBlocks::Plan& plan, bool edges)
    {
        QList<Pixels> pieces;
        for (const Patch& patch : patches) {
            const Patch mcus = pictureMcusFor(patch, plan, edges);
            Pixels pixels;
            if (!mcus.isEmpty()) {
                decodeInto(name,
                    cutOut(name, input, picture, mcus, plan.storedPicture.width, plan.storedPicture.height), pixels);
                pixels.left = mcus.left * plan.mcuWidth;
                pixels.top = mcus.top * plan.mcuHeight;
            }
            pieces.append(std::move(pixels));
        }
        return pieces;
    }

    // The picture's row `y` as shown, decoded from its blocks with an MCU around them as the whole picture decodes it:
    // an edge fill's first and last rows.
    std::vector<QRgb> shownRow(const QString& name, jpeg_decompress_struct& input, const BlockRows& picture,
        const KeptBlocks::Plan& plan, qint64 y)
    {
        const qint64 width = plan.geometry.picture.width;
        const qint64 storedWidth = plan.storedPicture.width, storedHeight = plan.storedPicture.height;
        const Patch mcus = mcusAround(storedBox(plan.orientation, { 0, y, width, 1 }, storedWidth, storedHeight), plan);
        Pixels pixels;
        decodeInto(name, cutOut(name, input, picture, mcus, storedWidth, storedHeight), pixels);
        const qint64 left = mcus.left * plan.mcuWidth, top = mcus.top * plan.mcuHeight;
        std::vector<QRgb> row(static_cast<size_t>(width));
        withOrientation(plan.orientation, [&](auto turn) {
            for (qint64 x = 0; x < width; ++x) {
                const auto [sx, sy] = stored<decltype(turn)::value>(x, y, storedWidth, storedHeight);
                row[size_t(x)] = pixels.data[size_t(sy - top) * size_t(pixels.width) + size_t(sx - left)];
            }
        });
        return row;
    }

    // One patch's pixels as stored: each row of the canvas as shown that crosses it drawn from the picture's pixels
    // as shown, the framed pixels put back where they are stored.
    template <int Orientation>
    void framePatch(const Patch& patch, const Pixels& source, const bevel::FrameRows& frameRows,
        const KeptBlocks::Plan& plan, Pixels& framed)
    {
        const bevel::FrameGeometry& geometry = plan.geometry;
        framed.left = patch.left * plan.mcuWidth;
        framed.top = patch.top * plan.mcuHeight;
        framed.width = std::min(patch.right * plan.mcuWidth, plan.storedWidth) - framed.left;
        framed.height = std::min(patch.bottom * plan.mcuHeight, plan.storedHeight) - framed.top;
        framed.data.resize(size_t(framed.width) * size_t(framed.height));
        const bevel::Box shown = storedBox(inverse(Orientation),
            { framed.left, framed.top, framed.width, framed.height }, geometry.width, geometry.height);
        std::vector<QRgb> canvasRow(size_t(geometry.width));
        // Framed in place, the picture's row is the canvas's.
        std::vector<QRgb> pictureRow(geometry.inPlace() ? 0 : size_t(geometry.picture.width));
        QRgb* const pictureRowData = geometry.inPlace() ? canvasRow.data() : pictureRow.data();
        const bevel::Box& own = geometry.picture;
        const qint64 pictureWidth = plan.storedPicture.width, pictureHeight = plan.storedPicture.height;
        // All that was decoded, the MCU around the patch too: an edge fill stretches what is inside beside it.
        const bevel::Box decoded = storedBox(
            inverse(Orientation), { source.left, source.top, source.width, source.height }, own.width, own.height);
        for (qint64 y = shown.top; y < shown.bottom(); ++y) {
            const bool crosses = y >= own.top && y < own.bottom();
            if (crosses && !source.data.empty() && y - own.top >= decoded.top && y - own.top < decoded.bottom())
                for (qint64 x = own.left + decoded.left; x < own.left + decoded.right(); ++x) {
                    const auto [sx, sy] = stored<Orientation>(x - own.left, y - own.top, pictureWidth, pictureHeight);
                    pictureRowData[x - own.left]
                        = source.data[size_t(sy - source.top) * size_t(source.width) + size_t(sx - source.left)];
                }
            frameRows.draw(y, crosses ? pictureRowData : nullptr, canvasRow.data());
            for (qint64 x = shown.left; x < shown.right(); ++x) {
                const auto [sx, sy] = stored<Orientation>(x, y, plan.storedWidth, plan.storedHeight);
                framed.data[size_t(sy - framed.top) * size_t(framed.width) + size_t(sx - framed.left)]
                    = canvasRow[size_t(x)];
            }
        }
    }

    // A row of patches framed, coded again and its blocks put into the canvas.
    void frameInto(const QString& name, const QList<Patch>& patches, QList<Pixels>& sources,
        jpeg_decompress_struct& input, const bevel::FrameRows& frameRows, const KeptBlocks::Plan& plan,
        const BlockRows& canvas)
    {
        for (qsizetype b = 0; b < patches.size(); ++b) {
            Pixels framed;
            withOrientation(plan.orientation,
                [&](auto turn) { framePatch<decltype(turn)::value>(patches[b], sources[b], frameRows, plan, framed); });
            JpegDecompressor coded(name);
            coded.readBytes(codedAgain(input, framed));
            jpeg_read_header(&coded.info, TRUE);
            jvirt_barray_ptr* blocks = jpeg_read_coefficients(&coded.info);
            const Patch& patch = patches[b];
            for (int c = 0; c < input.num_components; ++c) {
                const jpeg_component_info& component = input.comp_info[c];
                const qint64 rows = (patch.bottom - patch.top) * component.v_samp_factor;
                for (qint64 row = 0; row < rows; ++row)
                    std::memcpy(canvas[size_t(c)][size_t(patch.top * component.v_samp_factor + row)]
                            + patch.left * component.h_samp_factor,
                        blockRow(reinterpret_cast<j_common_ptr>(&coded.info), blocks[c], JDIMENSION(row), false),
                        size_t((patch.right - patch.left) * component.h_samp_factor) * sizeof(JBLOCK));
            }
        }
    }

    // A new canvas's kept blocks, copied into their places from the picture's.
    void copyKept(const BlockRows& picture, const BlockRows& canvas, const jpeg_decompress_struct& input,
        const KeptBlocks::Plan& plan)
    {
        const qint64 mcuLeft = plan.storedPicture.left / plan.mcuWidth,
                     mcuTop = plan.storedPicture.top / plan.mcuHeight;
        for (int c = 0; c < input.num_components; ++c) {
            const qint64 h = input.comp_info[c].h_samp_factor, v = input.comp_info[c].v_samp_factor;
            for (qint64 row = plan.kept.top * v; row < plan.kept.bottom * v; ++row)
                std::memcpy(canvas[size_t(c)][size_t(row)] + plan.kept.left * h,
                    picture[size_t(c)][size_t(row - mcuTop * v)] + (plan.kept.left - mcuLeft) * h,
                    size_t((plan.kept.right - plan.kept.left) * h) * sizeof(JBLOCK));
        }
    }

    // Where saving runs on more than its own thread, a piece of work for the executor's threads; else on the caller's
    // when it is waited for.
    template <typename Work> std::future<void> started(int threads, Work work)
    {
        return threads > 1 ? Executor::shared().later(work) : std::async(std::launch::deferred, work);
    }

    // Runs `work` for each row of patches, and waits for all; the first failure is thrown again.
    template <typename Work> void forEachRow(const QList<QList<Patch>>& rows, int threads, Work work)
    {
        if (threads > 1) {
            Executor::shared().runParts(int(rows.size()), [&](int r) { work(qsizetype(r)); });
            return;
        }
        for (qsizetype r = 0; r < rows.size(); ++r)
            work(r);
    }

}

void KeptBlocks::save(const QString& output, const bevel::Frame& drawn,
    const QList<std::pair<int, QByteArray>>& markers, ReplacementBatch* replacements, int threads,
    const FileStep& around)
{
    const Plan& plan = *m_plan;
    jpeg_decompress_struct& input = m_input->info;
    // Fills from the picture take its eighth as every other route takes it, decoded while the blocks are read.
    const bool filled = bevel::takesFillSource(drawn);
    std::optional<bevel::FillSource> eighth;
    std::future<void> eighthDecoded;
    if (filled && bevel::takesSmallPicture(drawn))
        eighthDecoded = started(threads, [&] { eighth = jpegEighth(m_path); });
    bevel::FillSource fills;
    // Holds the picture's arrays where they are not the input's, until the output is written. What fails from here
    // to the output's first byte fails as loading the picture does, naming it.
    const JDIMENSION mcuRows = JDIMENSION(ceilDiv(plan.storedPicture.height, plan.mcuHeight));
    const Coefficients read = readCoefficients(*m_input, ScanEncoder::segmentsFor(mcuRows, threads));
    if (read.endMarkerMissing)
        qWarning("%s", qUtf8Printable(missingEndMarker(m_path)));
    jvirt_barray_ptr* const picture = read.arrays;
    const BlockRows pictureRows
        = rowsOf(reinterpret_cast<j_common_ptr>(&input), picture, input.comp_info, input.num_components, mcuRows);
    if (filled) {
        if (eighthDecoded.valid())
            eighthDecoded.get();
        if (eighth)
            fills = std::move(*eighth);
        fills.firstRow = shownRow(m_path, input, pictureRows, plan, 0);
        fills.lastRow = shownRow(m_path, input, pictureRows, plan, plan.geometry.picture.height - 1);
    }
    const QList<QList<Patch>> rows = plan.rowsOfPatches(PatchParts);

    saveFilled(
        output,
        [&](QIODevice& device, QString& reason) {
            JpegCompressor writer(output);
            try {
                writer.writeTo(device);
                jpeg_compress_struct& info = writer.info;
                jpeg_copy_critical_parameters(&input, &info);
                info.image_width = JDIMENSION(plan.storedWidth);
                info.image_height = JDIMENSION(plan.storedHeight);
                info.restart_interval = input.restart_interval;
                if (input.progressive_mode)
                    jpeg_simple_progression(&info);
                // A sequential scan gets the tables counted below, in one pass; libjpeg optimizes a progressive one.
                info.optimize_coding = input.progressive_mode;
                std::vector<jvirt_barray_ptr> canvasArrays;
                if (!plan.geometry.inPlace())
                    for (int c = 0; c < input.num_components; ++c) {
                        const jpeg_component_info& component = input.comp_info[c];
                        canvasArrays.push_back(info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                            JPOOL_IMAGE, TRUE, JDIMENSION(plan.mcusAcross * component.h_samp_factor),
                            JDIMENSION(plan.mcusDown * component.v_samp_factor), JDIMENSION(component.v_samp_factor)));
                    }
                jvirt_barray_ptr* arrays = plan.geometry.inPlace() ? picture : canvasArrays.data();
                jpeg_write_coefficients(&info, arrays);
                for (const auto& [marker, contents] : markers)
                    jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET*>(contents.constData()),
                        unsigned(contents.size()));
                if (plan.profile.valid && !m_strip)
                    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(plan.profile.icc.constData()),
                        unsigned(plan.profile.icc.size()));
                if (!m_strip)
                    for (const QByteArray& comment : plan.comments)
                        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.constData()),
                            unsigned(comment.size()));

                const BlockRows canvas = plan.geometry.inPlace()
                    ? pictureRows
                    : rowsOf(reinterpret_cast<j_common_ptr>(&info), arrays, input.comp_info, input.num_components,
                        JDIMENSION(plan.mcusDown));
                if (!plan.geometry.inPlace())
                    copyKept(pictureRows, canvas, input, plan);
                // A sequential scan's kept blocks are counted while the patches are made, each patch's own by its
                // thread; all but the DC of each row's first MCU, which the blocks before it predict.
                const bool counting = !input.progressive_mode;
                std::optional<SymbolCount> symbols;
                if (counting)
                    symbols.emplace(info, canvas, ScanEncoder::segmentsFor(JDIMENSION(plan.mcusDown), threads));
                const Patch& kept = plan.kept;
                std::future<void> keptCounted;
                if (counting)
                    keptCounted = started(threads, [&] {
                        symbols->add(JDIMENSION(kept.left), JDIMENSION(kept.top), JDIMENSION(kept.right),
                            JDIMENSION(kept.bottom), true, threads);
                    });
                // Every patch's pixels are decoded before any block changes: a patch's context is another's blocks.
                QList<QList<Pixels>> decoded(rows.size());
                const bool edges = bevel::takesEdges(drawn);
                forEachRow(rows, threads,
                    [&](qsizetype r) { decoded[r] = decodedFor(m_path, rows.at(r), input, pictureRows, plan, edges); });
                // Placed anew: where a caption's text goes depends on the text drawn.
                const bevel::FrameRows frameRows(
                    drawn, drawn.geometry(shownSize(), m_path), false, filled ? &fills : nullptr);
                std::vector<SymbolCount::Parts> patchSymbols(size_t(rows.size()));
                forEachRow(rows, threads, [&](qsizetype r) {
                    frameInto(m_path, rows.at(r), decoded[r], input, frameRows, plan, canvas);
                    // Their room is the coded scan's, later.
                    decoded[r] = {};
                    if (counting)
                        for (const Patch& patch : rows.at(r))
                            for (SymbolCount::Part& part : symbols->counted(JDIMENSION(patch.left),
                                     JDIMENSION(patch.top), JDIMENSION(patch.right), JDIMENSION(patch.bottom), true))
                                patchSymbols[size_t(r)].push_back(std::move(part));
                });
                if (counting) {
                    keptCounted.get();
                    for (const SymbolCount::Parts& counted : patchSymbols)
                        symbols->add(counted);
                    symbols->addFirstDc(JDIMENSION(kept.left), JDIMENSION(kept.top), JDIMENSION(kept.bottom));
                    for (const QList<Patch>& row : rows)
                        for (const Patch& patch : row)
                            symbols->addFirstDc(
                                JDIMENSION(patch.left), JDIMENSION(patch.top), JDIMENSION(patch.bottom));
                    symbols->setTables(&info);
                }
                // libjpeg codes a sequential scan on one thread; ours on several where the internals let it take
                // libjpeg's place, and libjpeg writes it.
                std::optional<ScanEncoder> encoder;
                const std::unique_ptr<CodedScan> coded = counting
                    ? CodedScan::install(&info, [&](j_compress_ptr compressor) { encoder->write(compressor); })
                    : nullptr;
                if (coded) {
                    encoder.emplace(&info, canvas);
                    encoder->encode(*symbols);
                }
                jpeg_finish_compress(&info);
                return true;
            } catch (const JpegError& error) {
                reason = error.reason();
                return false;
            }
        },
        replacements, around);
}

bool holdsExif(const QList<std::pair<int, QByteArray>>& markers)
{
    return std::any_of(markers.cbegin(), markers.cend(), [](const auto& marker) {
        return marker.first == ExifMarker && marker.second.startsWith(QByteArrayView("Exif\0\0", 6));
    });
}

}
