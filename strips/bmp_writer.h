#pragma once

#include "strips/row_writer.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QSize>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;

// The uncompressed 24-bit BMP that savePicture() writes, laid out for writing a strip of rows at a time: rows are
// stored bottom up, each padded to 4 bytes.
class BmpLayout {
public:
    BmpLayout(QSize size, int dotsPerMeterX, int dotsPerMeterY);

    // The file and information headers, as the first bytes of the file.
    const QByteArray& header() const { return m_header; }
    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    qint64 rowBytes() const { return m_rowBytes; }
    // Where row y (0 at the top) starts in the file.
    qint64 rowOffset(qint64 y) const { return m_header.size() + (m_height - 1 - y) * m_rowBytes; }

    // Writes a row of Format_RGB32 pixels as the file stores them, padding included, into rowBytes() bytes.
    void pack(const QRgb* pixels, uchar* out) const;

private:
    qint64 m_width, m_height, m_rowBytes;
    QByteArray m_header;
};

// The BMP that savePicture() writes, written as its rows come, top down or a strip anywhere, into the file that holds
// them bottom up: rows that follow each other gathered into bands of about a megabyte, since the kernel takes a large
// write in a fraction of the time of the small ones it is made of.
class BmpWriter : public RowWriter {
public:
    // With `bandTops`, the first row of each band of rows after the first: each band's rows are gathered apart, so
    // that threads may write the bands at once. The thread that makes it goes first to the file: the others' rows
    // fill the time it leaves, so that they never hold up the rows it waits to write.
    BmpWriter(QIODevice& device, QSize size, int dotsPerMeterX, int dotsPerMeterY, const QList<qint64>& bandTops = {});

    // The memory the gathered rows take for a picture of `size`.
    static qint64 memory(QSize size, const QList<qint64>& bandTops = {});

    bool writeRows(const QRgb* pixels, int rows) override;
    bool writeRowsAt(qint64 top, const QRgb* pixels, int rows) override;
    bool finish() override;
    QString errorString() const override;

private:
    struct Gathered {
        std::vector<uchar> rows;
        // The first row gathered, how many are, and how many it holds.
        qint64 top = 0, count = 0, capacity = 0;
    };

    static qint64 gatheredRows(const BmpLayout& layout, const QList<qint64>& bandTops, size_t band);
    bool gather(Gathered& gathered, const QRgb* pixels, int rows);
    bool write(Gathered& gathered);

    QIODevice& m_device;
    const BmpLayout m_layout;
    const QList<qint64> m_bandTops;
    std::vector<Gathered> m_gathered;
    const std::thread::id m_first;
    // Who holds the file, and whether the first thread waits for it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false, m_firstWaits = false, m_started = false;
};
