#pragma once

#include "bevel/block_rounding.h"
#include "bevel/frame.h"
#include "core/file_save.h"
#include "strips/colour_profile.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class JpegDecompressor;

namespace blocks {

// What decides whether a JPEG keeps its blocks.
struct Choices {
    // The output is to carry no colour profile, comments or metadata.
    bool strip = false;
    // Which widths of the frame may be rounded so that the picture moves by whole MCUs and its blocks keep their
    // places.
    bevel::BlockRounding rounding = bevel::BlockRounding::Shares;
    ProfileReader readProfile = readColourProfile;
};

// A JPEG framed into a JPEG as it is stored: the 8 x 8 blocks of coefficients that no layer of the frame touches are
// copied as they are, and only the MCUs a layer touches are decoded, framed with the same engine as every other path
// and coded again with the file's own quantization tables and sampling. Huffman tables optimal for the whole output,
// progressive stays progressive, the restart interval and JFIF density are kept. A photo stored turned (EXIF
// orientation) stays so: the frame goes on the picture as it is shown, onto the canvas as it is stored.
class KeptBlocks {
public:
    // Opens `path` when its blocks can be kept under `frame`. Null otherwise, with `whyNot` saying why for a JPEG
    // ("it is arithmetic-coded"), empty for a file that is no JPEG or whose header cannot be read (the other paths name
    // the damage). Throws CommandError where the frame cannot be placed on the picture.
    static std::unique_ptr<KeptBlocks> open(
        const QString& path, const bevel::Frame& frame, const Choices& choices, QString& whyNot);
    ~KeptBlocks();
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;

    QSize size() const;
    // The picture as it is shown, turned upright.
    QSize shownSize() const;
    // The frame as it is drawn: the one given, its widths rounded so that the picture moves by whole MCUs.
    const bevel::Frame& frame() const;
    // The framed canvas, as it is stored.
    QSize canvasSize() const;
    // The EXIF orientation the picture is stored with, 1 to 8, which its output keeps: the frame goes on the picture
    // as shown, and the canvas is stored turned as the picture was.
    int orientation() const;
    // Whether the input holds segments that may carry EXIF, XMP or IPTC.
    bool mayCarryMetadata() const { return m_mayCarryMetadata; }
    // What the rounding moved, as -v says it ("the mat's left widened by 3 px"); none where nothing moved.
    const QStringList& moves() const { return m_moves; }
    // Whether saving can read and code it a band of MCU rows at a time: a sequential JPEG of one scan, without an
    // edge fill (which needs the picture's last row first), where the internals code the scan (jpeg/coded_scan.h).
    bool streams() const;
    // The memory saving takes: whole, every coefficient, the canvas's where it grows, the touched patches' pixels,
    // and the file where its scan is read in slices; `streamed`, a few bands of MCU rows of the picture and the
    // canvas and one band's patches, whatever the picture's size.
    qint64 memory(bool streamed = false) const;

    // Frames the picture with `drawn`, which is frame() with its captions' text drawn for the picture as shown, into
    // `output` with `markers` (JPEG_APP0 + n, contents: the metadata as the batch tool carries it) after its header,
    // then its colour profile and comments unless stripped, on up to `threads` threads besides about 8 for the patches
    // where it is more than 1. Fills from the picture take its eighth as every route takes a JPEG's (jpegEighth).
    // The file is written through `around` where given (an HDR gain map after the picture). `streamed` where it
    // streams(): the scan read twice a band at a time, once to count the symbols for the Huffman tables and once to
    // code them, the same bytes as whole. Throws CommandError naming the damage or the failure; a failure leaves
    // nothing behind.
    void save(const QString& output, const bevel::Frame& drawn, const QList<std::pair<int, QByteArray>>& markers,
        ReplacementBatch* replacements = nullptr, int threads = 8, const FileStep& around = {}, bool streamed = false);

    struct Plan;

private:
    KeptBlocks(const QString& path, std::unique_ptr<JpegDecompressor> input);
    void saveStreamed(const QString& output, const bevel::Frame& drawn,
        const QList<std::pair<int, QByteArray>>& markers, ReplacementBatch* replacements, int threads,
        const FileStep& around);

    const QString m_path;
    std::unique_ptr<JpegDecompressor> m_input;
    std::unique_ptr<Plan> m_plan;
    bool m_mayCarryMetadata = false;
    bool m_strip = false;
    QStringList m_moves;
};

// Whether `markers` (as save() takes them) hold an EXIF block: without one a picture stored turned shows as stored.
bool holdsExif(const QList<std::pair<int, QByteArray>>& markers);

// The metadata segments a framed JPEG carries, as save() takes them, for its canvas as stored and its orientation.
using MarkersFor = std::function<QList<std::pair<int, QByteArray>>(const QSize& canvas, int orientation)>;

}
