/*
 * Checks that libjpeg's failures, met through the project's decompressor and compressor, arrive as
 * the project's exceptions with the right words. The decoding rows spoil one encoded picture in
 * several ways; each is written to a temporary file and decoded to its end, and the message and
 * damage flag are compared. Saving is tried into a device that runs full, whose own reason must
 * come through. A last check compares what jpegInternals reports at run time with the build's
 * setting.
 */
#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"
#include "tests/support/jpeg_encoding.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

// Lets the enum be a column of test data, which travels in a QVariant.
Q_DECLARE_METATYPE(JpegErrors::Warnings)

namespace {

// What decoding a file to its end gave: nothing, or the failure as the project's error.
struct Decoded {
    bool failed = false;
    QString message;
    // Stays false for a CommandError that is not a JpegError, as only that type carries the flag.
    bool damaged = false;
};

// Keeps no pixels: one row buffer is overwritten to the end. The "in.jpg" given to the decoder is
// the name its messages show, not the path that is opened. A fixture that cannot be opened aborts
// the run, so it is not mistaken for a decoding failure.
Decoded decodeAll(const QString& path, JpegErrors::Warnings warnings)
{
    Decoded decoded;
    try {
        JpegDecompressor decoder("in.jpg", warnings);
        if (!decoder.openFile(path))
            qFatal("cannot open the fixture %s", qPrintable(path));
        jpeg_read_header(&decoder.info, TRUE);
        jpeg_start_decompress(&decoder.info);
        // The output size is settled only by jpeg_start_decompress, so the row cannot be sized
        // earlier.
        std::vector<JSAMPLE> row(size_t(decoder.info.output_width) * size_t(decoder.info.output_components));
        while (decoder.info.output_scanline < decoder.info.output_height) {
            JSAMPROW rows = row.data();
            jpeg_read_scanlines(&decoder.info, &rows, 1);
        }
        // Reads on to the end marker, so trouble after the last row counts too.
        jpeg_finish_decompress(&decoder.info);
    } catch (const CommandError& error) {
        decoded.failed = true;
        decoded.message = error.message();
        const auto* jpeg = dynamic_cast<const JpegError*>(&error);
        decoded.damaged = jpeg && jpeg->damaged();
    }
    return decoded;
}

// Takes `room` bytes, then refuses the rest as a full disk does.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        // QIODevice refuses writes until it is open.
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // A write is taken whole or not at all: with 1000 left, 1001 bytes fail and the room stays
        // 1000.
        if (length > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= length;
        return length;
    }

private:
    qint64 m_room;
};

}

class tst_JpegObjects : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without _data, which then runs once for
    // each row.
    void decodingFailsAsTheProjectsError_data();
    void decodingFailsAsTheProjectsError();
    void savingFailsWithTheDevicesReason();
    void internalsWhereBuiltWithThem();

private:
    QTemporaryDir m_folder;
};

void tst_JpegObjects::decodingFailsAsTheProjectsError_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<JpegErrors::Warnings>("warnings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("damaged");
    using W = JpegErrors::Warnings;
    const QByteArray sound = encodedJpeg(pattern(300, 200), Encoding());
    const QByteArray cut = sound.left(sound.size() * 2 / 3);
    // Eight bytes replace eight halfway through, so the rest of the file keeps its place and only
    // the codes there go wrong.
    QByteArray badCode = sound;
    // Sixteen 1 bits: no Huffman code is all ones.
    badCode.replace(sound.size() / 2, 8, QByteArray::fromHex("ff00ff00ff00ff00"));
    QTest::newRow("sound") << sound << W::AreDamage << QString() << false;
    QTest::newRow("cut in its scan") << cut << W::AreDamage
                                     << "Cannot load in.jpg: the file is damaged (Corrupt JPEG data: premature end of "
                                        "data segment)."
                                     << true;
    QTest::newRow("a code no table holds")
        << badCode << W::AreDamage << "Cannot load in.jpg: the file is damaged (Corrupt JPEG data: bad Huffman code)."
        << true;
    // libjpeg fills the rest with grey and goes on.
    QTest::newRow("cut in its scan, warnings ignored") << cut << W::Ignored << QString() << false;
    // An error, not a warning, so it fails even where warnings are ignored, and it does not count
    // as damage.
    QTest::newRow("cut in its header") << sound.left(300) << W::Ignored
                                       << "Cannot load in.jpg: Unable to read image data (Invalid JPEG file structure: "
                                          "missing SOS marker)"
                                       << false;
}

// libjpeg's errors and the warnings taken as damage come through its frames as CommandError, in the loader's words.
void tst_JpegObjects::decodingFailsAsTheProjectsError()
{
    QFETCH(QByteArray, file);
    QFETCH(JpegErrors::Warnings, warnings);
    QFETCH(QString, message);
    QFETCH(bool, damaged);
    const QString path = m_folder.filePath("in.jpg");
    // The rows share one path; opening it for writing empties it, so no bytes of a longer earlier
    // file remain.
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    const Decoded decoded = decodeAll(path, warnings);
    QCOMPARE(decoded.message, message);
    // An empty message in a row means that decoding must succeed.
    QCOMPARE(decoded.failed, !message.isEmpty());
    QCOMPARE(decoded.damaged, damaged);
}

// A write the device refuses fails with the device's reason, not libjpeg's guess at it.
void tst_JpegObjects::savingFailsWithTheDevicesReason()
{
    const QImage picture = pattern(400, 300);
    FullDevice device(1000);
    try {
        JpegCompressor coder("out.jpg");
        coder.writeTo(device);
        coder.info.image_width = JDIMENSION(picture.width());
        coder.info.image_height = JDIMENSION(picture.height());
        coder.info.input_components = 4;
        coder.info.in_color_space = JCS_EXT_BGRX;
        // Chooses the file's colour space from in_color_space, so that has to be set first.
        jpeg_set_defaults(&coder.info);
        jpeg_start_compress(&coder.info, TRUE);
        while (coder.info.next_scanline < coder.info.image_height) {
            // libjpeg's row type is not const, though compressing only reads the row.
            JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(coder.info.next_scanline)));
            jpeg_write_scanlines(&coder.info, &row, 1);
        }
        jpeg_finish_compress(&coder.info);
        QFAIL("written into a full device");
    } catch (const JpegError& error) {
        QCOMPARE(error.message(), "Cannot save out.jpg: No space left on device");
        QCOMPARE(error.reason(), "No space left on device");
    }
}

// Built with them against the library it runs with, the program reaches them: the fast ways are not left unseen.
void tst_JpegObjects::internalsWhereBuiltWithThem() { QCOMPARE(jpegInternals(), bool(BORDER3D_JPEG_INTERNALS)); }

QTEST_GUILESS_MAIN(tst_JpegObjects)
#include "tst_jpeg_objects.moc"
