/*
 * Checks which text is shown for a photo's EXIF fields and which fields are left out. The fixtures
 * build EXIF blocks entry by entry, and photoFields turns a block into a map from field name to
 * text. read() covers how ordinary values are written, hostileValuesRead() covers texts with odd
 * bytes, lengths and counts, and foundInAFile() splices a block into a real JPEG to go through
 * photoFieldsOf. A value that cannot be shown must leave its field absent, not present and empty.
 */
#include "core/photo_fields.h"
#include "tests/support/exif_fixtures.h"

#include <QBuffer>
#include <QTest>

using namespace exifFixtures;

class tst_PhotoFields : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void hostileValuesRead_data();
    void hostileValuesRead();
    void foundInAFile();
};

void tst_PhotoFields::read_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<QString>("field");
    // Empty: absent.
    QTest::addColumn<QString>("text");
    // Puts one entry into the block's second list. The make goes into the first list instead, as
    // the rows that call exifBlock directly show.
    const auto exif = [](const Entry& entry) { return exifBlock({}, { entry }); };
    QTest::newRow("make") << cameraExif() << "Make"
                          << "Canon";
    QTest::newRow("model") << cameraExif() << "Model"
                           << "EOS R5";
    QTest::newRow("aperture, one decimal") << cameraExif() << "FNumber"
                                           << "2.8";
    QTest::newRow("aperture, whole") << exif(rational(0x829D, 80, 10)) << "FNumber"
                                     << "8";
    // 1414/1000 is 1.414, shown with one decimal as 1.4.
    QTest::newRow("aperture rounded to a tenth") << exif(rational(0x829D, 1414, 1000)) << "FNumber"
                                                 << "1.4";
    QTest::newRow("exposure as a fraction") << cameraExif() << "ExposureTime"
                                            << "1/250";
    // 10/2500 is the same time as 1/250 and must read the same, so the fraction is brought to a
    // numerator of 1.
    QTest::newRow("exposure of a fraction not over 1") << exif(rational(0x829A, 10, 2500)) << "ExposureTime"
                                                       << "1/250";
    // 15/10 is over a second, so it is shown as the decimal 1.5 and not as a fraction.
    QTest::newRow("exposure of seconds") << exif(rational(0x829A, 15, 10)) << "ExposureTime"
                                         << "1.5";
    QTest::newRow("exposure of whole seconds") << exif(rational(0x829A, 30, 1)) << "ExposureTime"
                                               << "30";
    QTest::newRow("focal length in mm") << cameraExif() << "FocalLength"
                                        << "50 mm";
    QTest::newRow("focal length with a decimal") << exif(rational(0x920A, 245, 10)) << "FocalLength"
                                                 << "24.5 mm";
    QTest::newRow("ISO") << cameraExif() << "ISOSpeedRatings"
                         << "100";
    QTest::newRow("the date as people write it") << cameraExif() << "DateTimeOriginal"
                                                 << "2024-05-01 12:30:00";
    QTest::newRow("a field the photo lacks") << cameraExif() << "LensModel"
                                             << "";
    // 28/0 has no value: the field is left out, and nothing may be divided by that 0.
    QTest::newRow("a fraction over 0") << exif(rational(0x829D, 28, 0)) << "FNumber"
                                       << "";
    QTest::newRow("an aperture of 0") << exif(rational(0x829D, 0, 10)) << "FNumber"
                                      << "";
    QTest::newRow("a date of no date") << exif(ascii(0x9003, "    :  :     :  :  ")) << "DateTimeOriginal"
                                       << "";
    QTest::newRow("a text of blanks") << exifBlock({ ascii(0x010F, "   ") }) << "Make"
                                      << "";
    // The entry's type counts as well as its tag: the 7 must not be shown as a text.
    QTest::newRow("a number where a text goes") << exifBlock({ shortValue(0x010F, 7) }) << "Make"
                                                << "";
    QTest::newRow("no TIFF structure") << QByteArray("not exif") << "Make"
                                       << "";
}

void tst_PhotoFields::read()
{
    QFETCH(QByteArray, exif);
    QFETCH(QString, field);
    QFETCH(QString, text);
    const PhotoFields fields = photoFields(exif, {});
    QCOMPARE(fields.value(field), text);
    // Checked apart from the text, since value() gives an empty text both for a missing field and
    // for one stored empty.
    QCOMPARE(fields.contains(field), !text.isEmpty());
}

void tst_PhotoFields::hostileValuesRead_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<QString>("make");
    QTest::newRow("UTF-8 kept") << exifBlock({ ascii(0x010F, "Sony Ελλάδα 日本") }) << "Sony Ελλάδα 日本";
    // 0xE9 followed by a blank is not valid UTF-8, so the whole text is read as Latin-1, where the
    // bytes E9, FF and FE are é, ÿ and þ.
    QTest::newRow("no UTF-8: Latin-1") << exifBlock({ ascii(0x010F, "Caf\xe9 \xff\xfe") }) << "Café ÿþ";
    // The two control characters after the a become one blank, as do the line end with its tab,
    // and the delete character with the two blanks after it. The visible rest of the escape
    // sequence, [31m, stays as plain text.
    QTest::newRow("control characters gone, blanks collapse")
        << exifBlock({ ascii(0x010F, "a\x01\x1b[31m\r\n\tb\x7f  c") }) << "a [31m b c";
    QTest::newRow("a line separator") << exifBlock({ ascii(0x010F, "a\u2028b") }) << "a b";
    // The length of 8 is given because QByteArray would otherwise stop at the NUL itself, and the
    // bytes behind it would never reach the reader.
    QTest::newRow("up to its first NUL") << exifBlock({ { 0x010F, 2, 8, QByteArray("ab\0cdefg", 8) } }) << "ab";
    // With no NUL to stop at, the entry's count of 6 is what ends the text.
    QTest::newRow("without its NUL") << exifBlock({ { 0x010F, 2, 6, QByteArray("abcdef") } }) << "abcdef";
    QTest::newRow("the longest kept") << exifBlock({ ascii(0x010F, QByteArray(MostFieldCharacters, 'x')) })
                                      << QString(MostFieldCharacters, 'x');
    // One character over the limit drops the whole field; it is not shortened to fit.
    QTest::newRow("a longer one absent") << exifBlock({ ascii(0x010F, QByteArray(MostFieldCharacters + 1, 'x')) })
                                         << "";
    QTest::newRow("sixty thousand characters absent") << exifBlock({ ascii(0x010F, QByteArray(60000, 'x')) }) << "";
    QByteArray beyond = exifBlock({ ascii(0x010F, "Canon Canon") });
    // The entry's count stays as it was while the block loses its last four bytes, so the text it
    // claims now runs past the end.
    QTest::newRow("values beyond the block") << beyond.left(beyond.size() - 4) << "";
    QByteArray counted = exifBlock({ ascii(0x010F, "Canon Canon") });
    // The count follows the 8-byte TIFF header, the 2-byte number of entries and the entry's 4
    // bytes of tag and type. Added to an offset in 32 bits, 0xFFFFFFFF would wrap round to one
    // less than the offset and so seem to fit.
    qToLittleEndian(quint32(0xFFFFFFFF), counted.data() + 8 + 2 + 4);
    QTest::newRow("a count beyond 32 bits of bytes") << counted << "";
}

// Whatever bytes the photo holds, a field is shown text or absent, never more than the longest.
void tst_PhotoFields::hostileValuesRead()
{
    QFETCH(QByteArray, exif);
    QFETCH(QString, make);
    QCOMPARE(photoFields(exif, {}).value("Make"), make);
}

void tst_PhotoFields::foundInAFile()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "jpg"));
    const QByteArray segment = QByteArray("Exif\0\0", 6) + cameraExif();
    // The EXIF segment goes right behind the JPEG's first two bytes, its start marker, and the
    // rest of the file follows unchanged.
    QByteArray file = jpeg.left(2) + QByteArray("\xFF\xE1", 2);
    // A segment's length is big-endian and counts its own two bytes: 300 bytes of content are
    // written as 302, that is 01 2E.
    file += char((segment.size() + 2) >> 8);
    file += char((segment.size() + 2) & 0xFF);
    file += segment + jpeg.mid(2);
    QBuffer photo(&file);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    const PhotoFields fields = photoFieldsOf(photo, QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(fields.value("Model"), QStringLiteral("EOS R5"));
    // A buffer has no name, so this text can only come from the argument.
    QCOMPARE(fields.value("FileName"), QStringLiteral("IMG_0001.JPG"));
}

QTEST_GUILESS_MAIN(tst_PhotoFields)
#include "tst_photo_fields.moc"
