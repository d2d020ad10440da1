#pragma once

#include <QRgb>
#include <QString>

// A picture file written a strip of rows at a time, top down unless it takes bands. Every call gives false once a
// write has failed.
class RowWriter {
public:
    RowWriter() = default;
    virtual ~RowWriter() = default;
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Rows of the picture's width laid out as in Format_RGB32; alpha is not written.
    virtual bool writeRows(const QRgb* pixels, int rows) = 0;
    // The rows from row `top` on. One made with bands of rows takes each band's top down, the bands from threads of
    // their own at once; one without takes them as the next.
    virtual bool writeRowsAt(qint64 top, const QRgb* pixels, int rows)
    {
        Q_UNUSED(top);
        return writeRows(pixels, rows);
    }
    // Ends the writing on every thread: one waiting in it for another's rows gives false.
    virtual void abandon() { }
    // After the last row; one made with bands after every band's last row.
    virtual bool finish() = 0;
    // Why a call gave false.
    virtual QString errorString() const = 0;
};
