#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// EXIF blocks built entry by entry: IFD0, and an Exif directory when it has entries.
namespace exifFixtures {

struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    // As the block stores them, little-endian.
    QByteArray values;
};

inline Entry ascii(quint16 tag, const QByteArray& text) { return { tag, 2, quint32(text.size() + 1), text + '\0' }; }

inline Entry rational(quint16 tag, quint32 numerator, quint32 denominator)
{
    QByteArray values(8, '\0');
    qToLittleEndian(numerator, values.data());
    qToLittleEndian(denominator, values.data() + 4);
    return { tag, 5, 1, values };
}

inline Entry shortValue(quint16 tag, quint16 value)
{
    QByteArray values(2, '\0');
    qToLittleEndian(value, values.data());
    return { tag, 3, 1, values };
}

// A little-endian TIFF structure: IFD0 of `ifd0` and, where `exif` has entries, a pointer to an Exif directory of
// them; values longer than 4 bytes after both.
inline QByteArray exifBlock(const QList<Entry>& ifd0, const QList<Entry>& exif = {})
{
    QList<Entry> first = ifd0;
    const qint64 exifAt = 8 + 2 + 12 * (ifd0.size() + (exif.isEmpty() ? 0 : 1)) + 4;
    if (!exif.isEmpty()) {
        QByteArray pointer(4, '\0');
        qToLittleEndian(quint32(exifAt), pointer.data());
        first.append({ 0x8769, 4, 1, pointer });
    }
    qint64 valuesAt = exifAt + (exif.isEmpty() ? 0 : 2 + 12 * exif.size() + 4);
    QByteArray block("II*\0\x08\0\0\0", 8), values;
    const auto directory = [&](const QList<Entry>& entries) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(quint16(entries.size()), bytes.data());
        for (const Entry& entry : entries) {
            QByteArray field(12, '\0');
            qToLittleEndian(entry.tag, field.data());
            qToLittleEndian(entry.type, field.data() + 2);
            qToLittleEndian(entry.count, field.data() + 4);
            if (entry.values.size() <= 4) {
                field.replace(8, entry.values.size(), entry.values);
            } else {
                qToLittleEndian(quint32(valuesAt + values.size()), field.data() + 8);
                values += entry.values;
            }
            bytes += field;
        }
        return bytes + QByteArray(4, '\0');
    };
    block += directory(first);
    if (!exif.isEmpty())
        block += directory(exif);
    return block + values;
}

// A camera's usual fields: Canon EOS R5, 50 mm, f/2.8, 1/250 s, ISO 100, taken 2024-05-01 12:30:00.
inline QByteArray cameraExif()
{
    return exifBlock({ ascii(0x010F, "Canon"), ascii(0x0110, "EOS R5") },
        { rational(0x829A, 1, 250), rational(0x829D, 28, 10), shortValue(0x8827, 100),
            ascii(0x9003, "2024:05:01 12:30:00"), rational(0x920A, 50, 1) });
}

}
