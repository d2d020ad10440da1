#pragma once

#include "bevel/block_rounding.h"
#include "bevel/frame.h"
#include "core/picture_formats.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Room for a 50000 x 50000 picture framed (2.5 gigapixels, 3.3 with the instant preset's mats), the largest JPEG
// (65500 x 65500) with a broad frame, and a BMP of 30 GB; a recipe asking for more (a pad of 1000 x 1000 cm at 10000
// dpi is 15 million megapixels) is refused before it fills the disk.
constexpr qint64 DefaultMaxMegapixels = 10000;

// What one run of the batch tool is asked to do.
struct BatchOptions {
    // What every picture gets.
    bevel::Frame frame = bevel::Frame::bevelled({});

    // Where outputs go, exactly one of: `output` ("-" is standard output), `directory`, `inPlace` (each replaces its
    // input), `outputSuffix` (beside each input, named after it with the suffix; with `directory` too, in it).
    QString output;
    QString directory;
    bool inPlace = false;
    QString outputSuffix;
    // With `inPlace`: each original is kept beside it, its name followed by this; empty, not kept.
    QString backupSuffix;
    // For every output; empty: from the output's name, or with -d the input's own format where Qt writes it.
    QByteArray format;
    int quality = PhotoQuality;
    // --quality was given: a JPEG made from a JPEG is coded again at it, never keeping its blocks.
    bool qualityGiven = false;
    // Which widths a JPEG framed into a JPEG may have rounded so that it keeps its blocks: shares, unless
    // --exact-widths (none) or --align-blocks (pixels too).
    bevel::BlockRounding blockRounding = bevel::BlockRounding::Shares;
    bool strip = false;
    // --strip-gps: only where the photo was taken is left out.
    bool stripLocation = false;
    bool noClobber = false;

    // "-" is standard input. Inputs listed in `filesFrom` ("-": standard input) follow these, one a line or, with
    // `nulSeparated`, one per NUL byte.
    QStringList inputs;
    QString filesFrom;
    bool nulSeparated = false;
    // This run takes the inputs whose position in the whole list, from 0, is shard - 1 modulo shards.
    int shard = 1;
    int shards = 1;

    // Names given on the command line whose bytes are no UTF-8, as escapedName() shows them: Qt names files in
    // Unicode, so such a file cannot be opened, and these are refused by name.
    QSet<QString> undecodable;

    int jobs = 1;
    // The most memory the pictures being processed may take together, in MB; 0: half the machine's memory.
    qint64 memoryMB = 0;
    // The most pixels a framed picture may have, in millions.
    qint64 maxMegapixels = DefaultMaxMegapixels;
    bool quiet = false;
    bool verbose = false;
};

// Reads the command line, without reading any file. Prints --help and --version itself and gives exitCode 0, or a
// usage error and exitCode 2; otherwise gives the options.
struct ParsedArguments {
    std::optional<BatchOptions> options;
    int exitCode = 0;
};
ParsedArguments parseArguments(const QStringList& arguments);

// Bevels every input into its output, `jobs` at a time. Each failure is reported on stderr and the other inputs
// go on. Returns 0 when every output was written or skipped, 1 when some input failed, 2 when the list of inputs
// cannot be read.
int runBatch(const BatchOptions& options);
