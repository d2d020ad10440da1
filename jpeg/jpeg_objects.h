#pragma once

#include "core/errors.h"
#include "jpeg/jpeg_source.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

class QIODevice;

// What libjpeg reports, as the project's error: its message for the user names the file, `reason()` is libjpeg's own
// words (or the device's, where a write beneath it failed). `damaged()` where the data itself is broken: a warning,
// which libjpeg would paper over with grey.
class JpegError : public CommandError {
public:
    JpegError(const QString& message, const QString& reason, bool damaged)
        : CommandError(message)
        , m_reason(reason)
        , m_damaged(damaged)
    {
    }

    const QString& reason() const { return m_reason; }
    bool damaged() const { return m_damaged; }

private:
    QString m_reason;
    bool m_damaged;
};

// How libjpeg's errors travel, decided here alone for every compressor and decompressor: its call back throws
// JpegError, through libjpeg's frames (built with unwind tables on the platforms this builds for), so that every
// object on the way out is destroyed and the caller catches it as any CommandError. A warning throws too, as damage,
// or is ignored, or printed as libjpeg prints it (a compressor's, which it hardly gives). What a libjpeg object's `err`
// points to; copyable, for a copy of a decompressor's state that decodes on another thread.
struct JpegErrors : jpeg_error_mgr {
    enum class Warnings { AreDamage, Ignored, Printed };
    enum class Side { Loading, Saving };
    explicit JpegErrors(Side side, Warnings warnings = Warnings::AreDamage);

    // The file as messages name it.
    QString name;
    // What failed beneath libjpeg, given as the reason in place of libjpeg's words.
    QString cause;
    Side side;
};

// A decompressor whose errors, and warnings unless they are ignored, throw JpegError naming `name`; reading a file, or
// bytes in memory.
class JpegDecompressor {
public:
    explicit JpegDecompressor(const QString& name, JpegErrors::Warnings warnings = JpegErrors::Warnings::AreDamage);
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    // False where the file cannot be opened or does not start as a JPEG. It is read in blocks of `blockSize`: libjpeg
    // decodes some data that breaks the standard depending on how much of its buffer is left, and its own file source
    // and Qt's reader take 4 KB.
    bool openFile(const QString& path, size_t blockSize = 4096);
    void readBytes(const QByteArray& bytes);
    // All it reads, from the start: the file read again without moving libjpeg's place in it, or the bytes. Empty
    // where the file cannot be read.
    QByteArray wholeInput() const;
    // The file ended before libjpeg found its end marker, and libjpeg was given one without a warning: a scan cut
    // short still fails on its own warning.
    bool endedWithoutMarker() const { return m_source.ended; }
    // The file as its messages name it.
    const QString& name() const { return m_errors.name; }
    // As its errors travel, for a copy of its state.
    const JpegErrors& errors() const { return m_errors; }

    jpeg_decompress_struct info {};

private:
    JpegErrors m_errors;
    FILE* m_file = nullptr;
    JpegFileSource m_source;
    QByteArray m_bytes;
};

// A compressor whose errors throw JpegError naming `name`, as a save fails, or as loading fails where it serves the
// reading of a picture; writing into memory, or into a device a block at a time.
class JpegCompressor {
public:
    explicit JpegCompressor(const QString& name = {}, JpegErrors::Side side = JpegErrors::Side::Saving);
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    void writeToMemory();
    // The bytes written into memory, once finished.
    QByteArray bytes() const;
    // A write the device refuses fails with the device's own reason.
    void writeTo(QIODevice& device);

    jpeg_compress_struct info {};

    struct Destination;

private:
    JpegErrors m_errors;
    unsigned char* m_memory = nullptr;
    unsigned long m_memorySize = 0;
    std::unique_ptr<Destination> m_destination;
};
