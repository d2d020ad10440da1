// Built without BORDER3D_JPEG_INTERNALS: nothing reaches behind libjpeg's interface, and each of the internals says
// it cannot.

#include "jpeg/block_windows.h"
#include "jpeg/coded_scan.h"
#include "jpeg/entropy_ahead.h"
#include "jpeg/internals.h"

bool jpegInternals() { return false; }

struct EntropyAhead::Shim { };

std::unique_ptr<EntropyAhead> EntropyAhead::start(JpegDecompressor&) { return nullptr; }

EntropyAhead::~EntropyAhead() = default;

qint64 EntropyAhead::memory(const jpeg_decompress_struct&) { return 0; }

struct CodedScan::Controller { };

std::unique_ptr<CodedScan> CodedScan::install(j_compress_ptr, Write) { return nullptr; }

CodedScan::~CodedScan() = default;

bool BlockWindows::lend(JpegDecompressor&) { return false; }

bool BlockStream::lend(JpegDecompressor&) { return false; }
