#include "blocks/jpeg_objects.h"

#include <QFile>
#include <QIODevice>

#include <cstdlib>

#include <jerror.h>
#include <sys/stat.h>
#include <unistd.h>

namespace blocks {

namespace {

    QString messageOf(j_common_ptr info)
    {
        char message[JMSG_LENGTH_MAX] {};
        info->err->format_message(info, message);
        return QString::fromLocal8Bit(message);
    }

    // libjpeg is built with unwind tables on this platform, so its frames pass an exception on.
    [[noreturn]] void throwError(j_common_ptr info) { throw JpegFailure { messageOf(info), false }; }

    void throwOnWarning(j_common_ptr info, int level)
    {
        // Negative levels are warnings of corrupt data; the others are trace messages and are
        // dropped.
        if (level < 0)
            throw JpegFailure { messageOf(info), true };
    }

}

Decompressor::Decompressor()
{
    // The error manager goes in first, as jpeg_create_decompress() may already report through it.
    info.err = jpeg_std_error(&m_errors);
    m_errors.error_exit = throwError;
    m_errors.emit_message = throwOnWarning;
    jpeg_create_decompress(&info);
}

Decompressor::~Decompressor()
{
    jpeg_destroy_decompress(&info);
    if (m_file)
        std::fclose(m_file);
}

bool Decompressor::openFile(const QString& path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    // libjpeg asks for 4 KB at a time: from a buffer of a megabyte, far fewer reads reach the system.
    if (m_file)
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    unsigned char start[3] {};
    if (!m_file || std::fread(start, 1, 3, m_file) != 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF)
        return false;
    std::rewind(m_file);
    // Blocks of the size libjpeg's own file source reads: it decodes some data that breaks the standard depending on
    // how much of its buffer is left.
    m_source.attach(info, m_file, 4096);
    return true;
}

void Decompressor::readBytes(const QByteArray& bytes)
{
    // libjpeg holds only a pointer to the data, so the member keeps it alive.
    m_bytes = bytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(m_bytes.constData()), (unsigned long)m_bytes.size());
}

QByteArray Decompressor::wholeInput() const
{
    if (!m_file)
        return m_bytes;
    // pread() leaves the file's offset, which the stdio buffer libjpeg reads through relies on, where it is.
    const int handle = fileno(m_file);
    struct stat status { };
    if (fstat(handle, &status) != 0 || status.st_size <= 0)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    // pread() may return less than asked; a read that fails or ends early gives nothing rather
    // than a part.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t got = pread(handle, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got <= 0)
            return {};
        done += got;
    }
    return bytes;
}

// A block that goes to the device whenever it fills.
struct Compressor::Destination {
    jpeg_destination_mgr manager {};
    QIODevice* device = nullptr;
    Compressor* owner = nullptr;
    std::vector<JOCTET> block = std::vector<JOCTET>(64 * 1024);

    // The callbacks get only `info`; its client_data leads back to this object.
    static Destination& of(j_compress_ptr info) { return *static_cast<Destination*>(info->client_data); }

    static void start(j_compress_ptr info)
    {
        Destination& destination = of(info);
        info->dest->next_output_byte = destination.block.data();
        info->dest->free_in_buffer = destination.block.size();
    }

    static void write(j_compress_ptr info, size_t bytes)
    {
        Destination& destination = of(info);
        if (destination.device->write(reinterpret_cast<const char*>(destination.block.data()), qint64(bytes))
            != qint64(bytes)) {
            // Stored before ERREXIT, which throws and does not return.
            destination.owner->m_deviceFailure = destination.device->errorString();
            ERREXIT(info, JERR_FILE_WRITE);
        }
    }

    static boolean empty(j_compress_ptr info)
    {
        // By libjpeg's rule the whole block is written here, whatever free_in_buffer says; TRUE
        // tells it that there is room again.
        write(info, of(info).block.size());
        start(info);
        return TRUE;
    }

    // Just the filled part: with 60000 of 65536 bytes free, 5536 are written.
    static void end(j_compress_ptr info) { write(info, of(info).block.size() - info->dest->free_in_buffer); }
};

Compressor::Compressor()
{
    info.err = jpeg_std_error(&m_errors);
    m_errors.error_exit = throwError;
    jpeg_create_compress(&info);
}

Compressor::~Compressor()
{
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest() leaves its buffer to the caller; where none was made, free() accepts the
    // null.
    std::free(m_memory);
}

// libjpeg keeps the addresses of both members and sets them when compression finishes.
void Compressor::writeToMemory() { jpeg_mem_dest(&info, &m_memory, &m_memorySize); }

QByteArray Compressor::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(m_memory), qsizetype(m_memorySize));
}

void Compressor::writeTo(QIODevice& device)
{
    m_destination = std::make_unique<Destination>();
    m_destination->device = &device;
    m_destination->owner = this;
    m_destination->manager.init_destination = Destination::start;
    m_destination->manager.empty_output_buffer = Destination::empty;
    m_destination->manager.term_destination = Destination::end;
    info.client_data = m_destination.get();
    info.dest = &m_destination->manager;
}

JBLOCKROW blockRow(j_common_ptr owner, jvirt_barray_ptr array, JDIMENSION row, bool writable)
{
    // Asking for a writable row marks it as changed, so that it is kept if libjpeg swaps the array
    // out; use the pointer before the array is next accessed.
    return owner->mem->access_virt_barray(owner, array, row, 1, writable ? TRUE : FALSE)[0];
}

}
