/*
 * Ties libjpeg's compressor and decompressor to objects that free what they use and turn libjpeg's
 * failures into exceptions. Each constructor sets info.err before it creates the libjpeg object,
 * since creation can itself fail through it. An error then reaches fail(), which builds its
 * message from the name, side and cause kept in JpegErrors. Input comes from a file or from bytes
 * held here; output goes to memory or, through Destination, to a device.
 */
#include "jpeg/jpeg_objects.h"

#include "core/file_save.h"

#include <QFile>
#include <QIODevice>

#include <cstdlib>

#include <jerror.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The downcast holds because both constructors below point err at a JpegErrors.
JpegErrors& errorsOf(j_common_ptr info) { return *static_cast<JpegErrors*>(info->err); }

// The words Qt's JPEG reader gives the same failure, so that every route refuses a picture alike.
[[noreturn]] void fail(j_common_ptr info, bool damaged)
{
    const JpegErrors& errors = errorsOf(info);
    QString reason = errors.cause;
    // A cause is set where a device refused a write; libjpeg's own text is formatted only without
    // one.
    if (reason.isEmpty()) {
        char message[JMSG_LENGTH_MAX] {};
        info->err->format_message(info, message);
        reason = QString::fromLocal8Bit(message);
    }
    QString text;
    if (errors.side == JpegErrors::Side::Saving)
        text = cannotSaveMessage(errors.name, reason);
    else if (damaged)
        text = QStringLiteral("Cannot load %1: the file is damaged (%2).").arg(errors.name, reason);
    else
        text = QStringLiteral("Cannot load %1: Unable to read image data (%2)").arg(errors.name, reason);
    throw JpegError(text, reason, damaged);
}

[[noreturn]] void failOnError(j_common_ptr info) { fail(info, false); }

void failOnWarning(j_common_ptr info, int level)
{
    // libjpeg gives warnings level -1 and trace messages 0 or more; the latter are dropped here.
    if (level < 0)
        fail(info, true);
}

void ignoreWarning(j_common_ptr, int) { }

}

JpegErrors::JpegErrors(Side side, Warnings warnings)
    : jpeg_error_mgr()
    , side(side)
{
    // This fills in all the handlers, so the overrides have to follow it.
    jpeg_std_error(this);
    error_exit = failOnError;
    if (warnings != Warnings::Printed)
        emit_message = warnings == Warnings::AreDamage ? failOnWarning : ignoreWarning;
}

JpegDecompressor::JpegDecompressor(const QString& name, JpegErrors::Warnings warnings)
    : m_errors(JpegErrors::Side::Loading, warnings)
{
    m_errors.name = name;
    info.err = &m_errors;
    jpeg_create_decompress(&info);
}

JpegDecompressor::~JpegDecompressor()
{
    jpeg_destroy_decompress(&info);
    if (m_file)
        std::fclose(m_file);
}

bool JpegDecompressor::openFile(const QString& path, size_t blockSize)
{
    // The e closes the descriptor on exec, so that a program started meanwhile does not inherit
    // it.
    m_file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    // libjpeg asks for a block at a time: from a buffer of a megabyte, far fewer reads reach the system.
    if (m_file)
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    unsigned char start[3] {};
    // The start marker and the 0xFF that opens the next one; a file of fewer than three bytes is
    // refused too.
    if (!m_file || std::fread(start, 1, 3, m_file) != 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF)
        return false;
    // libjpeg reads the start marker itself, so the bytes tested have to be given again.
    std::rewind(m_file);
    m_source.attach(info, m_file, blockSize);
    return true;
}

void JpegDecompressor::readBytes(const QByteArray& bytes)
{
    // jpeg_mem_src() keeps only the pointer, so the member holds the data while libjpeg reads it.
    m_bytes = bytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(m_bytes.constData()), (unsigned long)m_bytes.size());
}

QByteArray JpegDecompressor::wholeInput() const
{
    if (!m_file)
        return m_bytes;
    // pread() leaves the file's offset, which the stdio buffer libjpeg reads through relies on, where it is.
    const int handle = fileno(m_file);
    struct stat status { };
    if (fstat(handle, &status) != 0 || status.st_size <= 0)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    // pread() may give less than asked, so each turn goes on from what has come; a file that ends
    // early gives an empty result, not a partial one.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t got = pread(handle, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got <= 0)
            return {};
        done += got;
    }
    return bytes;
}

// A block that goes to the device whenever it fills.
struct JpegCompressor::Destination : jpeg_destination_mgr {
    QIODevice* device = nullptr;
    std::vector<JOCTET> block = std::vector<JOCTET>(64 * 1024);

    static Destination& of(j_compress_ptr info) { return *static_cast<Destination*>(info->dest); }

    static void start(j_compress_ptr info)
    {
        Destination& destination = of(info);
        destination.next_output_byte = destination.block.data();
        destination.free_in_buffer = destination.block.size();
    }

    static void write(j_compress_ptr info, size_t bytes)
    {
        Destination& destination = of(info);
        if (destination.device->write(reinterpret_cast<const char*>(destination.block.data()), qint64(bytes))
            != qint64(bytes)) {
            // Set before ERREXIT, which throws by way of fail(), where it is read.
            errorsOf(reinterpret_cast<j_common_ptr>(info)).cause = destination.device->errorString();
            ERREXIT(info, JERR_FILE_WRITE);
        }
    }

    static boolean empty(j_compress_ptr info)
    {
        // libjpeg asks for this with the block full, and free_in_buffer need not be up to date
        // then, so the whole size is written.
        write(info, of(info).block.size());
        start(info);
        return TRUE;
    }

    // Only the filled part is left to write: of 65536 bytes with 65000 free, 536.
    static void end(j_compress_ptr info) { write(info, of(info).block.size() - of(info).free_in_buffer); }
};

JpegCompressor::JpegCompressor(const QString& name, JpegErrors::Side side)
    : m_errors(side, JpegErrors::Warnings::Printed)
{
    m_errors.name = name;
    info.err = &m_errors;
    jpeg_create_compress(&info);
}

JpegCompressor::~JpegCompressor()
{
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest() leaves its malloc() buffer to the caller; the pointer stays null where
    // memory was not written to, which free() accepts.
    std::free(m_memory);
}

// libjpeg keeps the addresses of both members and fills them in when compression finishes, so
// bytes() has its result only after that.
void JpegCompressor::writeToMemory() { jpeg_mem_dest(&info, &m_memory, &m_memorySize); }

QByteArray JpegCompressor::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(m_memory), qsizetype(m_memorySize));
}

void JpegCompressor::writeTo(QIODevice& device)
{
    m_destination = std::make_unique<Destination>();
    m_destination->device = &device;
    m_destination->init_destination = Destination::start;
    m_destination->empty_output_buffer = Destination::empty;
    m_destination->term_destination = Destination::end;
    info.dest = m_destination.get();
}
