#pragma once

#include "bevel/frame.h"
#include "blocks/kept_blocks.h"
#include "strips/strip_bevel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Which way a picture goes from its input to its output, and on how many threads: chosen here alone, for the batch
// tool and the window's Save As (docs/design.md).
enum class Way {
    // A JPEG into a JPEG as it is stored: the blocks no layer touches copied, the rest coded again.
    KeptBlocks,
    // Decoded, framed and written a strip of rows at a time.
    Strips,
    // Loaded whole, framed and written whole: every other picture; in the window, the picture it shows.
    Whole,
};

// All the choice looks at: what the ways that can take the picture found of it, and what is asked.
struct RouteFacts {
    // The input as messages name it.
    QString name;
    QByteArray format;
    // The output is a JPEG, made from a file that may be one.
    bool intoJpeg = false;
    // --quality was given: a JPEG is then coded again at `quality`.
    bool qualityGiven = false;
    int quality = -1;
    // Its blocks can be kept under the frame, taking `keptMemory`, the frame's widths rounded as `moves` says; else
    // why not, empty where it is no JPEG.
    bool keepable = false;
    QString keepRefusal;
    qint64 keptMemory = 0;
    // Whether they can be read and coded a band at a time instead, taking `streamedMemory` (KeptBlocks::streams()).
    bool streamable = false;
    qint64 streamedMemory = 0;
    QStringList moves;
    // Stored turned (1 to 8), and whether an EXIF block saying so goes along.
    int orientation = 1;
    bool exifCarried = false;
    // The JPEG's own quality estimated from its tables, where it has them; -1 none.
    int ownQuality = -1;
    // It can go in strips into its format; else why not. There a JPEG fitted smaller is decoded at that many eighths of
    // its size.
    bool stripable = false;
    int decodedEighths = 8;
    QString stripRefusal;
    // The frame's rows must be drawn top down (an edge fill): no lanes.
    bool drawsInOrder = false;
    // The frame's fit scales the framed picture: no block stays as it was.
    bool scaled = false;
    // The memory a picture may take.
    qint64 budget = 0;
    // Cores to spare beside the picture's own thread.
    bool spareCores = false;
};

struct Route {
    Way way = Way::Whole;
    // A JPEG's quality; -1 the format's own.
    int quality = -1;
    // The blocks kept: threads for their patches coded again, their count and their coding; and whether a band at a
    // time.
    int threads = 1;
    bool streamed = false;
    // The strips': decoding ahead, and lanes.
    StripThreads strips;
    // What -v says after the output's name: ", its blocks kept".
    QString reason;
};

// The one choice of a way, from the facts alone.
Route chooseRoute(const RouteFacts& facts);

// Beyond this much, a picture's blocks are read and coded a band at a time where they can be: whole they are read on
// every core in one pass, in bands twice on the saving thread, in memory that does not grow with the picture. Every
// photo a camera takes goes whole (a 24-megapixel one padded to 9:16 is counted at 910 MB; in bands it took 1.3 to
// 3 times as long), a 16384 x 16385 one in bands (its bevel is counted at 1015 MB).
constexpr qint64 WholeBlocksAtMost = qint64(960) << 20;

// What is asked of one picture from a file, for the ways to look at it.
struct RouteAsk {
    QString input;
    QString name;
    QByteArray format;
    // Why neither the blocks kept nor the strips may take it, where they may not: standard input and output are
    // read and written whole.
    QString streamed;
    // Why its blocks are not even looked at: the window's picture was changed otherwise than by frames.
    QString keepsNothing;
    // Why the strips may not take it where the blocks are not kept: the window saves the picture it shows.
    QString withoutStrips;
    bool strip = false;
    bevel::BlockRounding rounding = bevel::BlockRounding::Shares;
    bool qualityGiven = false;
    int quality = -1;
    qint64 budget = 0;
    bool spareCores = false;
    // Reads a colour profile: readColourProfile, or the batch's module's, so that the batch tool itself needs none of
    // QtGui.
    ProfileReader readProfile;
    MetadataProbe holdsMetadata;
    // The metadata a JPEG that keeps its blocks carries; none: it carries none.
    blocks::MarkersFor markersFor;
};

// The ways that can take a picture, opened, with the facts they found and the way chosen.
struct Candidates {
    std::unique_ptr<blocks::KeptBlocks> kept;
    // The metadata a JPEG carries after its header, for the canvas its way makes: the blocks kept's or the strips'.
    QList<std::pair<int, QByteArray>> markers;
    std::unique_ptr<StripBevel> strips;
    RouteFacts facts;
    Route route;
};

// Opens the ways that can take the picture at `ask.input` with `frame`, and chooses one; the others are closed.
// Throws CommandError where the frame cannot be placed on the picture.
Candidates routeFor(const RouteAsk& ask, const bevel::Frame& frame);
