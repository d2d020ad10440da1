#pragma once

#include "bevel/frame.h"
#include "core/file_save.h"
#include "strips/colour_profile.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class JpegStrips;

// Where a picture bevelled in strips goes, and what goes with it.
struct StripOutput {
    QString path;
    // One that StripBevel::open() took.
    QByteArray format;
    // For a JPEG: 0 to 100, -1 the writer's default.
    int quality = -1;
    // Leaves the input's colour profile out.
    bool strip = false;
    // For a JPEG: marker segments (JPEG_APP0 + n, contents) written after its header, such as the photo's metadata.
    // A PNG carries none.
    QList<std::pair<int, QByteArray>> markers;
};

// The threads the strips take, as the route chose them.
struct StripThreads {
    // Decoding on a thread beside the writer's, the Huffman codes on a third, the fills' source made beside them.
    bool decodeAhead = false;
    // Lanes a side, each on a thread of its own, for the rows above and below the picture (lanesASide); 0 none.
    // Never where the rows must be drawn top down (an edge fill), nor into a PNG, which takes its rows in order.
    int lanes = 0;
};

// The lanes a side that the rows above and below the picture are written in, into `format`: a JPEG's bands are
// joined with restart markers, a BMP's rows go to their place, a PNG takes its rows top down (0).
int lanesASide(const QByteArray& format);

// Told the rows written so far, after each strip.
using RowProgress = std::function<void(qint64 rows)>;

// Whether the file at a path holds EXIF, XMP or IPTC.
using MetadataProbe = std::function<bool(const QString& path)>;

// A picture bevelled as it passes, a strip of rows at a time, in a few megabytes whatever its size: the same file
// as loading it whole, bevelling it and saving it would write.
class StripBevel {
public:
    // Whether a picture can go in strips (the route chooses whether it does): the input opened for strips when it and
    // the output allow it, with any frame. That is a JPEG as JpegStrips takes it, with no colour profile or one that
    // can be read, into a format with a row writer: to a BMP whose pixels need no conversion (no colour profile, or
    // sRGB), or to a JPEG or PNG without comments unless `strip` (which keep the profile unless `strip`), and to a PNG
    // only when it is not to carry metadata that `holdsMetadata` finds (its row writer writes none). Null: load the
    // whole picture instead, and `whyNot` (if given) says why. A profile is read with `readProfile`.
    static std::unique_ptr<StripBevel> open(const QString& input, const QByteArray& format, bool strip,
        const ProfileReader& readProfile = readColourProfile, const MetadataProbe& holdsMetadata = {},
        QString* whyNot = nullptr);
    ~StripBevel();

    QSize size() const;
    // Whether the input holds segments that may carry EXIF, XMP or IPTC; without them it carries none.
    bool mayCarryMetadata() const;
    // The memory framing it takes while it runs.
    qint64 memory(const bevel::Frame& frame, bool decodeAhead) const;

    // Bevels the picture with `frame` into the output, saved as savePicture() saves, on `threads`; with
    // `replacements`, a replacement waits for the disk with those; `progress` hears of the rows as they are written.
    // The file is written through `around` where given (an HDR gain map after a JPEG's picture). Throws CommandError;
    // a failure leaves nothing behind.
    void save(const StripOutput& output, const bevel::Frame& frame, const StripThreads& threads,
        ReplacementBatch* replacements = nullptr, const RowProgress& progress = {}, const FileStep& around = {});

private:
    StripBevel(std::unique_ptr<JpegStrips> input, ColourProfile profile);

    std::unique_ptr<JpegStrips> m_input;
    const ColourProfile m_profile;
};
