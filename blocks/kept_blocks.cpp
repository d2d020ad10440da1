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
#include "core/own_thread.h"
#include "core/stored_metadata.h"
#include "jpeg/block_windows.h"
#include "jpeg/coded_scan.h"
#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"
#include "strips/jpeg_fills.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <mutex>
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

    // The patches of MCU rows `top` to `bottom`, for a canvas made a band at a time: those beside the kept MCUs
    // paired, as rowsOfPatches() gives them.
    QList<QList<Patch>> patchesIn(qint64 top, qint64 bottom) const
    {
        QList<QList<Patch>> rows;
        const auto add = [&](qint64 from, qint64 to, const QList<std::pair<qint64, qint64>>& columns) {
            from = std::max(from, top);
            to = std::min(to, bottom);
            QList<Patch> row;
            for (const auto& [left, right] : columns)
                if (from < to && left < right)
                    row.append({ left, from, right, to });
            if (!row.isEmpty())
                rows.append(row);
        };
        add(0, kept.top, { { 0, mcusAcross } });
        add(kept.top, kept.bottom, { { 0, kept.left }, { kept.right, mcusAcross } });
        add(kept.bottom, mcusDown, { { 0, mcusAcross } });
        return rows;
    }

    // Whether a sequential scan may be read and coded a band at a time (KeptBlocks::streams()).
    bool streams = false;
    // The bytes of an MCU's blocks, and the picture's MCUs across and down.
    qint64 mcuBytes = 0, pictureMcusAcross = 0, pictureMcuRows = 0;
    // MCU rows of the canvas made at once, streamed: about BandBytes of its blocks.
    qint64 bandRows() const
    {
        return std::clamp<qint64>(BandBytes / std::max<qint64>(1, mcusAcross * mcuBytes), 1, 16);
    }
    static constexpr qint64 BandBytes = 2 << 20;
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
    plan.mcuBytes
        = (info.num_components == 1 ? 1 : info.max_h_samp_factor * info.max_v_samp_factor + 2) * qint64(sizeof(JBLOCK));
    plan.pictureMcusAcross = ceilDiv(info.image_width, plan.mcuWidth);
    plan.pictureMcuRows = ceilDiv(info.image_height, plan.mcuHeight);
    // Bands are read as libjpeg decodes them in turn and coded as the internals let the scan be coded; an edge fill
    // needs the picture's last row before the first band.
    plan.streams = !info.progressive_mode && info.comps_in_scan == info.num_components && jpegInternals()
        && !bevel::takesEdges(frame);
    return kept;
}

QSize KeptBlocks::size() const { return QSize(int(m_input->info.image_width), int(m_input->info.image_height)); }

QSize KeptBlocks::shownSize() const { return transposes(m_plan->orientation) ? size().transposed() : size(); }

const bevel::Frame& KeptBlocks::frame() const { return m_plan->frame; }

QSize KeptBlocks::canvasSize() const { return QSize(int(m_plan->storedWidth), int(m_plan->storedHeight)); }

int KeptBlocks::orientation() const { return m_plan->orientation; }

bool KeptBlocks::streams() const { return m_plan->streams; }

namespace {

    // What a decompressor takes of its own: its tables, buffers and the rows of an MCU.
    constexpr qint64 DecompressorMemory = 1 << 20;
    // About how many rows of patches are worked on at once, whole.
    constexpr qint64 PatchParts = 8;

    // Picture rows held in bands of `bandRows`: the band's own, an MCU row around them for upsampling's context, the
    // row being read, and a band more read ahead.
    qint64 pictureRing(qint64 bandRows) { return 2 * bandRows + 3; }

}

qint64 KeptBlocks::memory(bool streamed) const
{
    const Plan& plan = *m_plan;
    qint64 markers = 0;
    for (jpeg_saved_marker_ptr marker = m_input->info.marker_list; marker; marker = marker->next)
        markers += marker->original_length;
    const qint64 frameMemory = 3 * markers + bevel::fillMemory(plan.frame, plan.geometry)
        + bevel::captionMemory(plan.frame, plan.geometry, shownSize());
    if (streamed && plan.streams) {
        // The rings of the picture's rows and the canvas's, and the widest band of patches with their context, as
        // decoded, framed and coded, as much again for libjpeg's own, and once more where the threads' heaps hold
        // what they freed.
        const qint64 band = plan.bandRows();
        qint64 patchPixels = 0;
        for (qint64 top = 0; top < plan.mcusDown; top += band) {
            qint64 pixels = 0;
            for (const QList<Patch>& row : plan.patchesIn(top, std::min(top + band, plan.mcusDown)))
                for (const Patch& patch : row)
                    pixels += (patch.right - patch.left + 2) * plan.mcuWidth * (patch.bottom - patch.top + 2)
                        * plan.mcuHeight;
            patchPixels = std::max(patchPixels, pixels);
        }
        // A band's scan coded, as much again as its room grows, and the two decompressors of the passes.
        const qint64 codedBand = 2 * ceilDiv(QFileInfo(m_path).size() * band, std::max<qint64>(1, plan.pictureMcuRows));
        return (pictureRing(band) * plan.pictureMcusAcross + (band + 1) * plan.mcusAcross) * plan.mcuBytes
            + 5 * 4 * patchPixels + codedBand + 2 * DecompressorMemory + frameMemory;
    }
    const qint64 mcuBlocks = plan.mcuBytes / qint64(sizeof(JBLOCK));
    const qint64 pictureMcus = plan.pictureMcusAcross * plan.pictureMcuRows;
    const qint64 canvasMcus = plan.geometry.inPlace() ? 0 : plan.mcusAcross * plan.mcusDown;
    // The patches' pixels as decoded with their context, framed and coded, and as much again for libjpeg's own.
    qint64 patchPixels = 0;
    // As saving cuts them, each with its context.
    for (const QList<Patch>& row : plan.rowsOfPatches(PatchParts))
        for (const Patch& patch : row)
            patchPixels
                += (patch.right - patch.left + 2) * plan.mcuWidth * (patch.bottom - patch.top + 2) * plan.mcuHeight;
    // The fills' eighth is decoded beside, and for a progressive picture libjpeg holds its blocks for that once more.
    const qint64 progressiveEighth = m_input->info.progressive_mode && bevel::takesSmallPicture(plan.frame)
        ? pictureMcus * mcuBlocks * qint64(sizeof(JBLOCK))
        : 0;
    return (pictureMcus + canvasMcus) * mcuBlocks * qint64(sizeof(JBLOCK)) + 4 * 4 * patchPixels + frameMemory
        + progressiveEighth + readingMemory(m_input->info, QFileInfo(m_path).size());
}

namespace {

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

    // A row of patches' pixels as stored: each row of the canvas as shown that crosses any of them drawn once from the
    // picture's pixels as shown, the framed pixels put back where they are stored. Each patch's own columns of the
    // picture take its own source's pixels, decoded with the context around them.
    template <int Orientation>
    void framePatches(const QList<Patch>& patches, const QList<Pixels>& sources, const bevel::FrameRows& frameRows,
        const KeptBlocks::Plan& plan, std::vector<Pixels>& framed)
    {
        const bevel::FrameGeometry& geometry = plan.geometry;
        const bevel::Box& own = geometry.picture;
        const qint64 pictureWidth = plan.storedPicture.width, pictureHeight = plan.storedPicture.height;
        std::vector<bevel::Box> shown(size_t(patches.size())), decoded(size_t(patches.size()));
        qint64 top = geometry.height, bottom = 0;
        framed.resize(size_t(patches.size()));
        for (qsizetype b = 0; b < patches.size(); ++b) {
            Pixels& pixels = framed[size_t(b)];
            const Patch& patch = patches[b];
            pixels.left = patch.left * plan.mcuWidth;
            pixels.top = patch.top * plan.mcuHeight;
            pixels.width = std::min(patch.right * plan.mcuWidth, plan.storedWidth) - pixels.left;
            pixels.height = std::min(patch.bottom * plan.mcuHeight, plan.storedHeight) - pixels.top;
            pixels.data.resize(size_t(pixels.width) * size_t(pixels.height));
            shown[size_t(b)] = storedBox(inverse(Orientation), { pixels.left, pixels.top, pixels.width, pixels.height },
                geometry.width, geometry.height);
            // All that was decoded, the MCU around the patch too: an edge fill stretches what is inside beside it.
            const Pixels& source = sources[b];
            decoded[size_t(b)] = storedBox(
                inverse(Orientation), { source.left, source.top, source.width, source.height }, own.width, own.height);
            top = std::min(top, shown[size_t(b)].top);
            bottom = std::max(bottom, shown[size_t(b)].bottom());
        }
        std::vector<QRgb> canvasRow(size_t(geometry.width));
        // Framed in place, the picture's row is the canvas's.
        std::vector<QRgb> pictureRow(geometry.inPlace() ? 0 : size_t(geometry.picture.width));
        QRgb* const pictureRowData = geometry.inPlace() ? canvasRow.data() : pictureRow.data();
        // Columns `from` to `to` of the picture's row as shown from patch `b`'s source, where it holds them.
        const auto fromSource = [&](size_t b, qint64 y, qint64 from, qint64 to) {
            const Pixels& source = sources[qsizetype(b)];
            const bevel::Box& box = decoded[b];
            if (source.data.empty() || y - own.top < box.top || y - own.top >= box.bottom())
                return;
            for (qint64 x = std::max(from, own.left + box.left); x < std::min(to, own.left + box.right()); ++x) {
                const auto [sx, sy] = stored<Orientation>(x - own.left, y - own.top, pictureWidth, pictureHeight);
                pictureRowData[x - own.left]
                    = source.data[size_t(sy - source.top) * size_t(source.width) + size_t(sx - source.left)];
            }
        };
        for (qint64 y = top; y < bottom; ++y) {
            const bool crosses = y >= own.top && y < own.bottom();
            if (crosses) {
                for (size_t b = 0; b < shown.size(); ++b)
                    fromSource(b, y, own.left, own.right());
                for (size_t b = 0; b < shown.size(); ++b)
                    fromSource(b, y, shown[b].left, shown[b].right());
            }
            frameRows.draw(y, crosses ? pictureRowData : nullptr, canvasRow.data());
            for (size_t b = 0; b < shown.size(); ++b) {
                if (y < shown[b].top || y >= shown[b].bottom())
                    continue;
                Pixels& pixels = framed[b];
                for (qint64 x = shown[b].left; x < shown[b].right(); ++x) {
                    const auto [sx, sy] = stored<Orientation>(x, y, plan.storedWidth, plan.storedHeight);
                    pixels.data[size_t(sy - pixels.top) * size_t(pixels.width) + size_t(sx - pixels.left)]
                        = canvasRow[size_t(x)];
                }
            }
        }
    }

    // The blocks of an MCU of one colour, a block a component, coded once for every MCU of that colour: the same
    // blocks as coding it among others, as each block is coded from its own pixels alone and sampling and edges
    // only repeat the colour. Shared by the threads saving a picture.
    class FlatBlocks {
    public:
        const std::vector<JBLOCK>& of(QRgb colour, jpeg_decompress_struct& input, const KeptBlocks::Plan& plan)
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_blocks.find(colour);
            if (found != m_blocks.end())
                return found->second;
            Pixels pixels;
            pixels.width = plan.mcuWidth;
            pixels.height = plan.mcuHeight;
            pixels.data.assign(size_t(pixels.width * pixels.height), colour);
            JpegDecompressor coded(QString {});
            coded.readBytes(codedAgain(input, pixels));
            jpeg_read_header(&coded.info, TRUE);
            jvirt_barray_ptr* blocks = jpeg_read_coefficients(&coded.info);
            std::vector<JBLOCK> first(size_t(input.num_components));
            for (int c = 0; c < input.num_components; ++c)
                std::memcpy(&first[size_t(c)],
                    blockRow(reinterpret_cast<j_common_ptr>(&coded.info), blocks[c], 0, false)[0], sizeof(JBLOCK));
            return m_blocks.emplace(colour, std::move(first)).first->second;
        }

    private:
        std::mutex m_mutex;
        std::map<QRgb, std::vector<JBLOCK>> m_blocks;
    };

    // The colour of an MCU of `pixels` whose every pixel has it (the alpha left out, as coding leaves it), or none.
    std::optional<QRgb> flatColour(const Pixels& pixels, qint64 left, qint64 top, qint64 width, qint64 height)
    {
        const QRgb* first = pixels.data.data() + size_t(top) * size_t(pixels.width) + size_t(left);
        const QRgb colour = *first & RGB_MASK;
        for (qint64 y = 0; y < height; ++y) {
            const QRgb* row = first + size_t(y) * size_t(pixels.width);
            for (qint64 x = 0; x < width; ++x)
                if ((row[x] & RGB_MASK) != colour)
                    return std::nullopt;
        }
        return colour;
    }

    // A framed patch's blocks into the canvas: its MCUs of one colour each the blocks of that colour, the rectangle
    // around the rest coded again.
    void codeInto(const QString& name, const Patch& patch, const Pixels& framed, jpeg_decompress_struct& input,
        const KeptBlocks::Plan& plan, const BlockRows& canvas, FlatBlocks& flats)
    {
        const qint64 across = patch.right - patch.left, down = patch.bottom - patch.top;
        std::vector<std::optional<QRgb>> colours(size_t(across * down));
        Patch rest { across, down, 0, 0 };
        for (qint64 y = 0; y < down; ++y)
            for (qint64 x = 0; x < across; ++x) {
                const qint64 left = x * plan.mcuWidth, top = y * plan.mcuHeight;
                std::optional<QRgb>& colour = colours[size_t(y * across + x)];
                colour = flatColour(framed, left, top, std::min(plan.mcuWidth, framed.width - left),
                    std::min(plan.mcuHeight, framed.height - top));
                if (!colour)
                    rest = { std::min(rest.left, x), std::min(rest.top, y), std::max(rest.right, x + 1),
                        std::max(rest.bottom, y + 1) };
            }
        const auto put = [&](int c, qint64 x, qint64 y, const JBLOCK& block) {
            const jpeg_component_info& component = input.comp_info[c];
            for (int v = 0; v < component.v_samp_factor; ++v)
                for (int h = 0; h < component.h_samp_factor; ++h)
                    std::memcpy(canvas[size_t(c)][size_t((patch.top + y) * component.v_samp_factor + v)]
                                      [(patch.left + x) * component.h_samp_factor + h],
                        block, sizeof(JBLOCK));
        };
        for (qint64 y = 0; y < down; ++y)
            for (qint64 x = 0; x < across; ++x) {
                const std::optional<QRgb>& colour = colours[size_t(y * across + x)];
                if (!colour || (x >= rest.left && x < rest.right && y >= rest.top && y < rest.bottom))
                    continue;
                const std::vector<JBLOCK>& blocks = flats.of(*colour, input, plan);
                for (int c = 0; c < input.num_components; ++c)
                    put(c, x, y, blocks[size_t(c)]);
            }
        if (rest.isEmpty())
            return;
        Pixels pixels;
        const qint64 left = rest.left * plan.mcuWidth, top = rest.top * plan.mcuHeight;
        pixels.width = std::min(rest.right * plan.mcuWidth, framed.width) - left;
        pixels.height = std::min(rest.bottom * plan.mcuHeight, framed.height) - top;
        pixels.data.resize(size_t(pixels.width) * size_t(pixels.height));
        for (qint64 y = 0; y < pixels.height; ++y)
            std::memcpy(pixels.row(y), framed.data.data() + size_t(top + y) * size_t(framed.width) + size_t(left),
                size_t(pixels.width) * sizeof(QRgb));
        JpegDecompressor coded(name);
        coded.readBytes(codedAgain(input, pixels));
        jpeg_read_header(&coded.info, TRUE);
        jvirt_barray_ptr* blocks = jpeg_read_coefficients(&coded.info);
        for (int c = 0; c < input.num_components; ++c) {
            const jpeg_component_info& component = input.comp_info[c];
            for (qint64 row = 0; row < (rest.bottom - rest.top) * component.v_samp_factor; ++row)
                std::memcpy(canvas[size_t(c)][size_t((patch.top + rest.top) * component.v_samp_factor + row)]
                        + (patch.left + rest.left) * component.h_samp_factor,
                    blockRow(reinterpret_cast<j_common_ptr>(&coded.info), blocks[c], JDIMENSION(row), false),
                    size_t((rest.right - rest.left) * component.h_samp_factor) * sizeof(JBLOCK));
        }
    }

    // A row of patches framed, coded again and its blocks put into the canvas.
    void frameInto(const QString& name, const QList<Patch>& patches, QList<Pixels>& sources,
        jpeg_decompress_struct& input, const bevel::FrameRows& frameRows, const KeptBlocks::Plan& plan,
        const BlockRows& canvas, FlatBlocks& flats)
    {
        std::vector<Pixels> framed;
        withOrientation(plan.orientation,
            [&](auto turn) { framePatches<decltype(turn)::value>(patches, sources, frameRows, plan, framed); });
        for (qsizetype b = 0; b < patches.size(); ++b)
            codeInto(name, patches[b], framed[size_t(b)], input, plan, canvas, flats);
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

    // The output's frame as the input's: its tables and sampling, restart interval and progression.
    void setUpOutput(jpeg_compress_struct& info, jpeg_decompress_struct& input, const KeptBlocks::Plan& plan)
    {
        jpeg_copy_critical_parameters(&input, &info);
        info.image_width = JDIMENSION(plan.storedWidth);
        info.image_height = JDIMENSION(plan.storedHeight);
        info.restart_interval = input.restart_interval;
        if (input.progressive_mode)
            jpeg_simple_progression(&info);
        // A sequential scan gets the tables counted here, in one pass; libjpeg optimizes a progressive one.
        info.optimize_coding = input.progressive_mode;
    }

    // The canvas's blocks handed to libjpeg, then the markers after the header: the metadata, the colour profile and
    // the comments unless stripped.
    void writeHeader(jpeg_compress_struct& info, jvirt_barray_ptr* arrays,
        const QList<std::pair<int, QByteArray>>& markers, const KeptBlocks::Plan& plan, bool strip)
    {
        jpeg_write_coefficients(&info, arrays);
        for (const auto& [marker, contents] : markers)
            jpeg_write_marker(
                &info, marker, reinterpret_cast<const JOCTET*>(contents.constData()), unsigned(contents.size()));
        if (plan.profile.valid && !strip)
            jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(plan.profile.icc.constData()),
                unsigned(plan.profile.icc.size()));
        if (!strip)
            for (const QByteArray& comment : plan.comments)
                jpeg_write_marker(
                    &info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.constData()), unsigned(comment.size()));
    }

    // Saves `output` as `write` writes and finishes it in a compressor set up as the input is (setUpOutput); nothing
    // where it fails.
    void saveAsInput(const QString& output, jpeg_decompress_struct& input, const KeptBlocks::Plan& plan,
        ReplacementBatch* replacements, const FileStep& around,
        const std::function<void(jpeg_compress_struct& info)>& write)
    {
        saveFilled(
            output,
            [&](QIODevice& device, QString& reason) {
                JpegCompressor writer(output);
                try {
                    writer.writeTo(device);
                    setUpOutput(writer.info, input, plan);
                    write(writer.info);
                    return true;
                } catch (const JpegError& error) {
                    reason = error.reason();
                    return false;
                }
            },
            replacements, around);
    }

    // The picture's blocks read a few MCU rows at a time, and its canvas made from them a band of MCU rows at a time
    // in order: the memory of a few bands whatever the picture's size. Both are held in rings whose rows are reached
    // as the whole arrays' are, each row of every component in a BlockRows, those in the ring in place; so a patch is
    // cut out, framed and coded again as it is whole, and the canvas's scan counted and coded as it is.
    class CanvasBands {
    public:
        CanvasBands(const QString& name, jpeg_decompress_struct& input, const KeptBlocks::Plan& plan,
            const bevel::FrameRows& frameRows, int threads)
            : m_name(name)
            , m_input(input)
            , m_plan(plan)
            , m_frameRows(frameRows)
            , m_threads(threads)
            , m_bandRows(plan.bandRows())
            , m_pictureTop(plan.storedPicture.top / plan.mcuHeight)
            , m_pictureLeft(plan.storedPicture.left / plan.mcuWidth)
        {
            for (int c = 0; c < input.num_components; ++c) {
                const jpeg_component_info& component = input.comp_info[c];
                const qint64 v = component.v_samp_factor, h = component.h_samp_factor;
                m_picture.emplace_back(size_t(plan.pictureMcuRows * v));
                m_canvas.emplace_back(size_t(plan.mcusDown * v));
                m_pictureRing.emplace_back(size_t(pictureRing(m_bandRows) * v * plan.pictureMcusAcross * h));
                m_canvasRing.emplace_back(size_t((m_bandRows + 1) * v * plan.mcusAcross * h));
            }
        }

        const BlockRows& canvas() const { return m_canvas; }

        // Reads the picture from `decoder`, after jpeg_read_header(), and makes each band of the canvas in turn,
        // handing it to `made(top, bottom)` with the MCU row before it still in place. A later pass checks that the
        // bands are made as the first made them.
        void pass(JpegDecompressor& decoder, const std::function<void(qint64 top, qint64 bottom)>& made)
        {
            m_made = made;
            m_bandTop = 0;
            m_band = 0;
            m_next.fill(0);
            BlockStream stream;
            stream.components = m_input.num_components;
            stream.rows = [this](int c, JDIMENSION first, JDIMENSION count) { return handOut(c, first, count); };
            // KeptBlocks::streams() asks for the internals.
            if (!stream.lend(decoder))
                throw CommandError(QStringLiteral("Cannot read %1 a band at a time.").arg(m_name));
            m_read = 0;
            m_readerDone = false;
            m_failure = nullptr;
            // Where there are threads, libjpeg reads the rows on one of its own a band ahead of those that make the
            // bands; else the bands are made as it hands out the rows.
            {
                OwnThread reader;
                m_reader = m_threads > 1 ? &reader : nullptr;
                if (m_reader && reader.start([&] { read(decoder); }))
                    makeAsRead();
                else {
                    m_reader = nullptr;
                    makeReady(0);
                    jpeg_read_coefficients(&decoder.info);
                }
            }
            if (m_failure)
                std::rethrow_exception(m_failure);
            makeReady(m_plan.pictureMcuRows);
            m_checking = true;
        }

    private:
        // On the reader's thread: every row, then the word that they are.
        void read(JpegDecompressor& decoder)
        {
            try {
                jpeg_read_coefficients(&decoder.info);
            } catch (...) {
                m_failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(m_reader->mutex);
            m_readerDone = true;
            m_read = m_plan.pictureMcuRows;
            m_reader->changed.notify_all();
        }

        // Makes each band once its rows are read; a failure to make one stops the reader.
        void makeAsRead()
        {
            try {
                while (m_bandTop < m_plan.mcusDown) {
                    {
                        std::unique_lock<std::mutex> lock(m_reader->mutex);
                        m_reader->changed.wait(lock, [&] { return m_readerDone || m_read >= needs(); });
                        if (m_failure)
                            return;
                    }
                    const qint64 bottom = std::min(m_bandTop + m_bandRows, m_plan.mcusDown);
                    make(m_bandTop, bottom);
                    const std::lock_guard<std::mutex> lock(m_reader->mutex);
                    m_bandTop = bottom;
                    m_reader->changed.notify_all();
                }
            } catch (...) {
                m_reader->stop();
                throw;
            }
        }

        // The picture's MCU rows the next band needs read, with those around.
        qint64 needs() const
        {
            const qint64 bottom = std::min(m_bandTop + m_bandRows, m_plan.mcusDown);
            return std::clamp<qint64>(bottom - m_pictureTop + 1, 0, m_plan.pictureMcuRows);
        }

        // libjpeg asks for each component's rows of an MCU row in turn; once it asks for the next row of the first
        // component, every component's rows before it are read.
        JBLOCKARRAY handOut(int c, JDIMENSION first, JDIMENSION count)
        {
            if (c < 0 || c >= m_input.num_components)
                return nullptr;
            const jpeg_component_info& component = m_input.comp_info[c];
            const JDIMENSION v = JDIMENSION(component.v_samp_factor);
            const JDIMENSION row = first / v;
            if (first != m_next[size_t(c)] * v || count != v || row >= JDIMENSION(m_plan.pictureMcuRows))
                return nullptr;
            const qint64 ring = pictureRing(m_bandRows);
            if (c == 0 && !m_reader)
                makeReady(row);
            else if (c == 0) {
                // The row in its slot is given up once no band left to make needs it.
                std::unique_lock<std::mutex> lock(m_reader->mutex);
                m_read = row;
                m_reader->changed.notify_all();
                m_reader->changed.wait(
                    lock, [&] { return m_reader->stopping || qint64(row) - ring < m_bandTop - m_pictureTop - 1; });
                if (m_reader->stopping)
                    return nullptr;
            }
            const size_t across = size_t(m_plan.pictureMcusAcross * component.h_samp_factor);
            const size_t slot = size_t(row % JDIMENSION(ring));
            for (JDIMENSION y = 0; y < v; ++y) {
                JBLOCKROW blocks = m_pictureRing[size_t(c)].data() + (slot * v + y) * across;
                std::memset(blocks, 0, across * sizeof(JBLOCK));
                m_picture[size_t(c)][size_t(first + y)] = blocks;
            }
            ++m_next[size_t(c)];
            return m_picture[size_t(c)].data() + first;
        }

        // Makes every band whose picture rows, with those around, are among the first `read`.
        void makeReady(qint64 read)
        {
            while (m_bandTop < m_plan.mcusDown && needs() <= read) {
                const qint64 bottom = std::min(m_bandTop + m_bandRows, m_plan.mcusDown);
                make(m_bandTop, bottom);
                m_bandTop = bottom;
            }
        }

        void make(qint64 top, qint64 bottom)
        {
            const KeptBlocks::Plan& plan = m_plan;
            const Patch& kept = plan.kept;
            for (int c = 0; c < m_input.num_components; ++c) {
                const qint64 v = m_input.comp_info[c].v_samp_factor, h = m_input.comp_info[c].h_samp_factor;
                const size_t across = size_t(plan.mcusAcross * h);
                for (qint64 row = top * v; row < bottom * v; ++row)
                    m_canvas[size_t(c)][size_t(row)]
                        = m_canvasRing[size_t(c)].data() + size_t(row % ((m_bandRows + 1) * v)) * across;
                for (qint64 row = std::max(top, kept.top) * v; row < std::min(bottom, kept.bottom) * v; ++row)
                    std::memcpy(m_canvas[size_t(c)][size_t(row)] + kept.left * h,
                        m_picture[size_t(c)][size_t(row - m_pictureTop * v)] + (kept.left - m_pictureLeft) * h,
                        size_t((kept.right - kept.left) * h) * sizeof(JBLOCK));
            }
            const QList<QList<Patch>> patches = plan.patchesIn(top, bottom);
            forEachRow(patches, m_threads, [&](qsizetype r) {
                QList<Pixels> sources = decodedFor(m_name, patches.at(r), m_input, m_picture, plan, false);
                frameInto(m_name, patches.at(r), sources, m_input, m_frameRows, plan, m_canvas, m_flats);
            });
            const std::uint64_t sum = sumOf(top, bottom);
            if (!m_checking)
                m_sums.push_back(sum);
            else if (m_band >= m_sums.size() || m_sums[m_band] != sum)
                throw CommandError(QStringLiteral("Cannot read %1: it changed while it was read.").arg(m_name));
            ++m_band;
            m_made(top, bottom);
        }

        // A sum of a band's blocks, for a later pass to make the same.
        std::uint64_t sumOf(qint64 top, qint64 bottom) const
        {
            std::uint64_t sum = 0;
            for (int c = 0; c < m_input.num_components; ++c) {
                const qint64 v = m_input.comp_info[c].v_samp_factor;
                const size_t words = size_t(m_plan.mcusAcross * m_input.comp_info[c].h_samp_factor) * sizeof(JBLOCK)
                    / sizeof(std::uint64_t);
                for (qint64 row = top * v; row < bottom * v; ++row) {
                    const auto* data = reinterpret_cast<const std::uint64_t*>(m_canvas[size_t(c)][size_t(row)]);
                    for (size_t i = 0; i < words; ++i)
                        sum = (sum ^ data[i]) * 0x100000001B3ull;
                }
            }
            return sum;
        }

        const QString& m_name;
        jpeg_decompress_struct& m_input;
        const KeptBlocks::Plan& m_plan;
        const bevel::FrameRows& m_frameRows;
        const int m_threads;
        const qint64 m_bandRows, m_pictureTop, m_pictureLeft;
        BlockRows m_picture, m_canvas;
        std::vector<std::vector<JBLOCK>> m_pictureRing, m_canvasRing;
        std::array<JDIMENSION, MAX_COMPONENTS> m_next {};
        std::function<void(qint64, qint64)> m_made;
        qint64 m_bandTop = 0;
        size_t m_band = 0;
        std::vector<std::uint64_t> m_sums;
        bool m_checking = false;
        FlatBlocks m_flats;
        // Where libjpeg reads on a thread of its own: under its mutex, the MCU rows read, and whether it is done.
        OwnThread* m_reader = nullptr;
        qint64 m_read = 0;
        bool m_readerDone = false;
        std::exception_ptr m_failure;
    };

}

void KeptBlocks::save(const QString& output, const bevel::Frame& drawn,
    const QList<std::pair<int, QByteArray>>& markers, ReplacementBatch* replacements, int threads,
    const FileStep& around, bool streamed)
{
    if (streamed && streams()) {
        saveStreamed(output, drawn, markers, replacements, threads, around);
        return;
    }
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

    saveAsInput(output, input, plan, replacements, around, [&](jpeg_compress_struct& info) {
        std::vector<jvirt_barray_ptr> canvasArrays;
        if (!plan.geometry.inPlace())
            for (int c = 0; c < input.num_components; ++c) {
                const jpeg_component_info& component = input.comp_info[c];
                canvasArrays.push_back(info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                    TRUE, JDIMENSION(plan.mcusAcross * component.h_samp_factor),
                    JDIMENSION(plan.mcusDown * component.v_samp_factor), JDIMENSION(component.v_samp_factor)));
            }
        jvirt_barray_ptr* arrays = plan.geometry.inPlace() ? picture : canvasArrays.data();
        writeHeader(info, arrays, markers, plan, m_strip);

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
        FlatBlocks flats;
        // Placed anew: where a caption's text goes depends on the text drawn.
        const bevel::FrameRows frameRows(drawn, drawn.geometry(shownSize(), m_path), false, filled ? &fills : nullptr);
        std::vector<SymbolCount::Parts> patchSymbols(size_t(rows.size()));
        forEachRow(rows, threads, [&](qsizetype r) {
            frameInto(m_path, rows.at(r), decoded[r], input, frameRows, plan, canvas, flats);
            // Their room is the coded scan's, later.
            decoded[r] = {};
            if (counting)
                for (const Patch& patch : rows.at(r))
                    for (SymbolCount::Part& part : symbols->counted(JDIMENSION(patch.left), JDIMENSION(patch.top),
                             JDIMENSION(patch.right), JDIMENSION(patch.bottom), true))
                        patchSymbols[size_t(r)].push_back(std::move(part));
        });
        if (counting) {
            keptCounted.get();
            for (const SymbolCount::Parts& counted : patchSymbols)
                symbols->add(counted);
            symbols->addFirstDc(JDIMENSION(kept.left), JDIMENSION(kept.top), JDIMENSION(kept.bottom));
            for (const QList<Patch>& row : rows)
                for (const Patch& patch : row)
                    symbols->addFirstDc(JDIMENSION(patch.left), JDIMENSION(patch.top), JDIMENSION(patch.bottom));
            symbols->setTables(&info);
        }
        // libjpeg codes a sequential scan on one thread, with its SIMD faster than ours; ours on several where the
        // internals let it take libjpeg's place, and libjpeg writes it.
        std::optional<ScanEncoder> encoder;
        const std::unique_ptr<CodedScan> coded = counting && threads > 1
            ? CodedScan::install(&info, [&](j_compress_ptr compressor) { encoder->write(compressor); })
            : nullptr;
        if (coded) {
            encoder.emplace(&info, canvas);
            encoder->encode(*symbols);
        }
        jpeg_finish_compress(&info);
    });
}

void KeptBlocks::saveStreamed(const QString& output, const bevel::Frame& drawn,
    const QList<std::pair<int, QByteArray>>& markers, ReplacementBatch* replacements, int threads,
    const FileStep& around)
{
    const Plan& plan = *m_plan;
    jpeg_decompress_struct& input = m_input->info;
    std::optional<bevel::FillSource> fills;
    if (bevel::takesFillSource(drawn) && bevel::takesSmallPicture(drawn))
        fills = jpegEighth(m_path);
    const bevel::FrameRows frameRows(drawn, drawn.geometry(shownSize(), m_path), false, fills ? &*fills : nullptr);
    // libjpeg is handed none of the canvas's blocks, whose scan is coded here: a block a component stands in.
    const auto standIns = [&](jpeg_compress_struct& info) {
        std::vector<jvirt_barray_ptr> arrays;
        for (int c = 0; c < input.num_components; ++c)
            arrays.push_back(
                info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE, 1, 1, 1));
        return arrays;
    };

    // The first pass counts the symbols for the tables, as reading the picture does, failing as loading it fails;
    // the second codes them with those tables, the bands made again.
    CanvasBands bands(m_path, input, plan, frameRows, threads);
    JpegCompressor counter(m_path, JpegErrors::Side::Loading);
    counter.writeToMemory();
    setUpOutput(counter.info, input, plan);
    std::vector<jvirt_barray_ptr> counted = standIns(counter.info);
    jpeg_write_coefficients(&counter.info, counted.data());
    SymbolCount symbols(counter.info, bands.canvas());
    const JDIMENSION across = JDIMENSION(plan.mcusAcross);
    bands.pass(*m_input, [&](qint64 top, qint64 bottom) {
        symbols.add(0, JDIMENSION(top), across, JDIMENSION(bottom), false, threads);
    });
    if (m_input->endedWithoutMarker())
        qWarning("%s", qUtf8Printable(missingEndMarker(m_path)));

    saveAsInput(output, input, plan, replacements, around, [&](jpeg_compress_struct& info) {
        std::vector<jvirt_barray_ptr> arrays = standIns(info);
        writeHeader(info, arrays.data(), markers, plan, m_strip);
        symbols.setTables(&info);
        ScanEncoder encoder(&info, bands.canvas());
        const std::unique_ptr<CodedScan> coded = CodedScan::install(&info, [&](j_compress_ptr) {
            JpegDecompressor again(m_path);
            if (!again.openFile(m_path))
                throw CommandError(QStringLiteral("Cannot read %1: it changed while it was read.").arg(m_path));
            jpeg_read_header(&again.info, TRUE);
            bands.pass(
                again, [&](qint64 top, qint64 bottom) { encoder.writeRows(JDIMENSION(top), JDIMENSION(bottom)); });
        });
        jpeg_finish_compress(&info);
    });
}

bool holdsExif(const QList<std::pair<int, QByteArray>>& markers)
{
    return std::any_of(markers.cbegin(), markers.cend(), [](const auto& marker) {
        return marker.first == ExifMarker && marker.second.startsWith(QByteArrayView("Exif\0\0", 6));
    });
}

}
