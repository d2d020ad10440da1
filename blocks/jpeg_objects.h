#pragma once

#include "strips/jpeg_source.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

class QIODevice;

namespace blocks {

// What libjpeg reports, as an exception: its calls back throw instead of jumping, so that every object on the way
// out is destroyed. `damaged` where the data itself is broken (a warning, which libjpeg would paper over with grey).
struct JpegFailure {
    QString message;
    bool damaged = false;
};

// A decompressor whose errors and warnings throw JpegFailure; reading a file, or bytes in memory.
class Decompressor {
public:
    Decompressor();
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // False where the file cannot be opened or does not start as a JPEG.
    bool openFile(const QString& path);
    void readBytes(const QByteArray& bytes);
    // All it reads, from the start: the file read again without moving libjpeg's place in it, or the bytes. Empty
    // where the file cannot be read.
    QByteArray wholeInput() const;
    // The file ended before libjpeg found its end marker, and libjpeg was given one without a warning: a scan cut
    // short still fails on its own warning.
    bool endedWithoutMarker() const { return m_source.ended; }

    jpeg_decompress_struct info {};

private:
    jpeg_error_mgr m_errors {};
    FILE* m_file = nullptr;
    JpegFileSource m_source;
    QByteArray m_bytes;
};

// A compressor whose errors throw JpegFailure; writing into memory, or into a device a block at a time.
class Compressor {
public:
    Compressor();
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void writeToMemory();
    // The bytes written into memory, once finished.
    QByteArray bytes() const;
    void writeTo(QIODevice& device);
    // The device's own reason where a write to it failed.
    const QString& deviceFailure() const { return m_deviceFailure; }

    jpeg_compress_struct info {};

    struct Destination;

private:
    jpeg_error_mgr m_errors {};
    unsigned char* m_memory = nullptr;
    unsigned long m_memorySize = 0;
    std::unique_ptr<Destination> m_destination;
    QString m_deviceFailure;
};

// Row `row` of a component's blocks, for reading or writing.
JBLOCKROW blockRow(j_common_ptr owner, jvirt_barray_ptr array, JDIMENSION row, bool writable);

}
