#pragma once

#include <QRgb>
#include <QString>

// A picture file written a strip of rows at a time, top down. Every call gives false once a write has failed.
class RowWriter {
public:
    RowWriter() = default;
    virtual ~RowWriter() = default;
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Rows of the picture's width laid out as in Format_RGB32; alpha is not written.
    virtual bool writeRows(const QRgb* pixels, int rows) = 0;
    // After the last row.
    virtual bool finish() = 0;
    // Why a call gave false.
    virtual QString errorString() const = 0;
};
