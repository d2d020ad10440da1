#include "strips/jpeg_writer.h"

#include "jpeg/jpeg_objects.h"
#include "strips/scan_splice.h"

#include <QIODevice>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The bytes the bands may hold between them while those above them are not yet in the file: a band that would hold
// more waits, beside a block of its encoder's.
constexpr size_t MostWaiting = 16 << 20, BlockBytes = 64 * 1024;

}

// Where the bands' bytes go: to the device while their band is the current one, the first not yet all written; the
// others' wait. Only the current band's thread writes to the device.
struct JpegWriter::Output {
    QIODevice* device = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    size_t current = 0;
    std::vector<std::vector<unsigned char>> waiting;
    size_t waitingBytes = 0;
    std::vector<bool> done;
    bool abandoned = false;
    QString failure;

    // Bytes of band `band`: false once the file cannot take them.
    bool deliver(size_t band, const unsigned char* bytes, size_t count);
    // After band `band`'s last bytes.
    bool complete(size_t band);
    // Every band's writing ends, for `reason` if there is one.
    void fail(const QString& reason);

private:
    bool write(const unsigned char* bytes, size_t count, std::unique_lock<std::mutex>& lock);
};

// A band's encoder, its destination (a block handed on whenever it fills) and the first of its failures.
struct JpegWriter::Band {
    Band(Output& output, size_t index, qint64 top, qint64 rows, std::optional<ScanSplice> splice)
        : output(output)
        , index(index)
        , top(top)
        , rows(rows)
        , splice(splice)
    {
    }

    Output& output;
    const size_t index;
    const qint64 top, rows;
    qint64 written = 0;
    // Where there are several bands.
    std::optional<ScanSplice> splice;
    JpegCompressor jpeg;
    jpeg_destination_mgr destination {};
    std::vector<JOCTET> block = std::vector<JOCTET>(BlockBytes);
    std::vector<unsigned char> spliced;
    QString failure;
    bool started = false;
};

namespace {

using Band = JpegWriter::Band;

Band& bandOf(j_compress_ptr info) { return *static_cast<Band*>(info->client_data); }

// Runs `work` on the band's encoder; false, with the first failure kept, where libjpeg fails.
template <typename Work> bool guarded(Band& band, Work work)
{
    try {
        work();
        return true;
    } catch (const JpegError& error) {
        if (band.failure.isEmpty())
            band.failure = error.reason();
        return false;
    }
}

void startBlock(j_compress_ptr info)
{
    Band& band = bandOf(info);
    info->dest->next_output_byte = band.block.data();
    info->dest->free_in_buffer = band.block.size();
}

void writeBlock(j_compress_ptr info, size_t bytes)
{
    Band& band = bandOf(info);
    const unsigned char* part = band.block.data();
    if (band.splice) {
        band.spliced.clear();
        band.splice->take(band.block.data(), bytes, band.spliced);
        part = band.spliced.data();
        bytes = band.spliced.size();
    }
    if (!band.output.deliver(band.index, part, bytes))
        ERREXIT(info, JERR_FILE_WRITE);
}

boolean emptyBlock(j_compress_ptr info)
{
    writeBlock(info, bandOf(info).block.size());
    startBlock(info);
    return TRUE;
}

void endBlocks(j_compress_ptr info) { writeBlock(info, bandOf(info).block.size() - info->dest->free_in_buffer); }

// The band's rows, and once they are all there its end.
bool writeScanlines(Band& band, JSAMPROW* rows, int count)
{
    bool finished = false;
    const bool written = band.started && guarded(band, [&] {
        jpeg_write_scanlines(&band.jpeg.info, rows, JDIMENSION(count));
        band.written += count;
        finished = band.written >= band.rows;
        if (finished)
            jpeg_finish_compress(&band.jpeg.info);
    });
    return written && (!finished || band.output.complete(band.index));
}

// The bands' first rows and heights: one band for a picture JPEG cannot hold, which libjpeg refuses.
std::vector<std::pair<qint64, qint64>> bandsOf(QSize size, const QList<qint64>& bandTops)
{
    const bool banded
        = !bandTops.isEmpty() && size.width() <= JPEG_MAX_DIMENSION && size.height() <= JPEG_MAX_DIMENSION;
    std::vector<std::pair<qint64, qint64>> bands;
    qint64 top = 0;
    for (const qint64 next : banded ? bandTops : QList<qint64>()) {
        if (next > top && next < size.height()) {
            bands.push_back({ top, next - top });
            top = next;
        }
    }
    bands.push_back({ top, size.height() - top });
    return bands;
}

}

bool JpegWriter::Output::deliver(size_t band, const unsigned char* bytes, size_t count)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return abandoned || current == band || waitingBytes < MostWaiting; });
    if (abandoned)
        return false;
    if (current != band) {
        waiting[band].insert(waiting[band].end(), bytes, bytes + count);
        waitingBytes += count;
        return true;
    }
    return write(bytes, count, lock);
}

// The band that ends while current hands the device on: to the next band, after the bytes it has waiting, and past
// any that ended already.
bool JpegWriter::Output::complete(size_t band)
{
    std::unique_lock lock(mutex);
    done[band] = true;
    if (current != band)
        return !abandoned;
    for (size_t next = band + 1; next < waiting.size();) {
        if (abandoned)
            return false;
        if (!waiting[next].empty()) {
            std::vector<unsigned char> bytes;
            bytes.swap(waiting[next]);
            waitingBytes -= bytes.size();
            changed.notify_all();
            if (!write(bytes.data(), bytes.size(), lock))
                return false;
        } else if (!done[next]) {
            current = next;
            changed.notify_all();
            return true;
        } else {
            ++next;
        }
    }
    current = waiting.size();
    changed.notify_all();
    return true;
}

bool JpegWriter::Output::write(const unsigned char* bytes, size_t count, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const bool written = device->write(reinterpret_cast<const char*>(bytes), qint64(count)) == qint64(count);
    lock.lock();
    if (!written)
        fail(device->errorString());
    return written;
}

// Called with the mutex held.
void JpegWriter::Output::fail(const QString& reason)
{
    if (failure.isEmpty())
        failure = reason;
    abandoned = true;
    changed.notify_all();
}

JpegWriter::JpegWriter(
    QIODevice& device, QSize size, int quality, int dotsPerMeterX, int dotsPerMeterY, const QList<qint64>& bandTops)
    : m_output(std::make_unique<Output>())
{
    m_output->device = &device;
    const std::vector<std::pair<qint64, qint64>> bands = bandsOf(size, bandTops);
    m_output->waiting.resize(bands.size());
    m_output->done.resize(bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        const auto [top, rows] = bands[i];
        const std::optional<ScanSplice> splice = bands.size() == 1
            ? std::nullopt
            : std::optional(ScanSplice(i == 0, i + 1 == bands.size(), quint16(size.height()), top / BlockRows));
        m_bands.push_back(std::make_unique<Band>(*m_output, i, top, rows, splice));
        Band& band = *m_bands.back();
        band.jpeg.info.client_data = &band;
        band.destination.init_destination = startBlock;
        band.destination.empty_output_buffer = emptyBlock;
        band.destination.term_destination = endBlocks;
        band.jpeg.info.dest = &band.destination;
        band.jpeg.info.image_width = JDIMENSION(size.width());
        band.jpeg.info.image_height = JDIMENSION(rows);
        // Qt's writer hands libjpeg RGB; libjpeg-turbo takes the pixels as they are and converts them alike.
        band.jpeg.info.input_components = 4;
        band.jpeg.info.in_color_space = JCS_EXT_BGRX;
        band.started = guarded(band, [&] {
            jpeg_set_defaults(&band.jpeg.info);
            band.jpeg.info.density_unit = 1;
            band.jpeg.info.X_density = UINT16(std::max(1, qRound(dotsPerMeterX * 2.54 / 100)));
            band.jpeg.info.Y_density = UINT16(std::max(1, qRound(dotsPerMeterY * 2.54 / 100)));
            jpeg_set_quality(&band.jpeg.info, quality < 0 ? 75 : std::min(quality, 100), TRUE);
            if (bands.size() > 1)
                band.jpeg.info.restart_in_rows = 1;
            jpeg_start_compress(&band.jpeg.info, TRUE);
        });
        if (!band.started) {
            m_output->fail(band.failure);
            return;
        }
    }
}

JpegWriter::~JpegWriter() = default;

qint64 JpegWriter::memory(const QList<qint64>& bandTops)
{
    return bandTops.isEmpty() ? 0 : qint64(MostWaiting + bandTops.size() * BlockBytes);
}

bool JpegWriter::writeMarker(int marker, const QByteArray& contents)
{
    Band& band = *m_bands.front();
    return band.started && guarded(band, [&] {
        jpeg_write_marker(
            &band.jpeg.info, marker, reinterpret_cast<const JOCTET*>(contents.constData()), unsigned(contents.size()));
    });
}

bool JpegWriter::writeIccProfile(const QByteArray& profile)
{
    Band& band = *m_bands.front();
    return band.started && guarded(band, [&] {
        jpeg_write_icc_profile(
            &band.jpeg.info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
    });
}

bool JpegWriter::writeRows(const QRgb* pixels, int rows)
{
    const qsizetype width = m_bands.front()->jpeg.info.image_width;
    for (const std::unique_ptr<Band>& band : m_bands) {
        const int count = int(std::min<qint64>(rows, band->rows - band->written));
        if (count > 0 && !writeRowsAt(band->top + band->written, pixels, count))
            return false;
        pixels += count * width;
        rows -= count;
    }
    return true;
}

bool JpegWriter::writeRowsAt(qint64 top, const QRgb* pixels, int rows)
{
    const auto after = std::upper_bound(m_bands.cbegin(), m_bands.cend(), top,
        [](qint64 row, const std::unique_ptr<Band>& band) { return row < band->top; });
    Band& band = **std::prev(after);
    constexpr int MostRows = 64;
    const qsizetype width = band.jpeg.info.image_width;
    for (int written = 0; written < rows; written += MostRows) {
        JSAMPROW pointers[MostRows];
        const int count = std::min(MostRows, rows - written);
        for (int row = 0; row < count; ++row)
            pointers[row] = reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(pixels + (written + row) * width));
        if (!writeScanlines(band, pointers, count))
            return false;
    }
    return true;
}

void JpegWriter::abandon()
{
    const std::lock_guard lock(m_output->mutex);
    m_output->fail({});
}

bool JpegWriter::finish()
{
    std::unique_lock lock(m_output->mutex);
    m_output->changed.wait(lock, [&] { return m_output->abandoned || m_output->current == m_bands.size(); });
    return !m_output->abandoned;
}

// The device's failure before any band's: a band that could not hand on its bytes says only that it could not.
QString JpegWriter::errorString() const
{
    {
        const std::lock_guard lock(m_output->mutex);
        if (!m_output->failure.isEmpty())
            return m_output->failure;
    }
    for (const std::unique_ptr<Band>& band : m_bands)
        if (!band->failure.isEmpty())
            return band->failure;
    return {};
}
