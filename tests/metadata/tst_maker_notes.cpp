/*
 * Builds small JPEGs in memory, has Exiv2 write EXIF and Canon maker notes into them, and checks
 * the photo fields read back. The table-driven test makes the whole trip through a stored file,
 * from photoWith to fieldsOf. The last test takes the EXIF block out of such a file once and hands
 * damaged forms of it straight to photoFields and withMakerNotes.
 */
#include "core/stored_metadata.h"
#include "metadata/maker_notes.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <functional>

Q_DECLARE_METATYPE(PhotoFields)

namespace {

// A small JPEG whose EXIF `edit` writes with Exiv2, as a camera would store it.
QByteArray photoWith(const std::function<void(Exiv2::ExifData&)>& edit)
{
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    edit(image->exifData());
    image->writeMetadata();
    // The rewritten file is in Exiv2's own storage, not in the array it was opened from, so it is
    // read back from there and copied into a QByteArray that outlives it.
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

PhotoFields fieldsOf(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return photoFieldsWithMakerNotes(buffer, {});
}

// A Canon's notes: its lens by number (2 with a 28 mm focal range names one lens), its ISO by Canon's own code (17 for
// 100).
void canonNotes(Exiv2::ExifData& exif)
{
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS 70D";
    exif["Exif.CanonCs.LensType"] = uint16_t(2);
    Exiv2::UShortValue lens;
    // The focal range is three numbers in one value, which assigning a single number, as for the
    // other tags, cannot give.
    lens.read("28 28 1");
    exif["Exif.CanonCs.Lens"] = lens;
    exif["Exif.CanonCs.ISOSpeed"] = uint16_t(17);
}

}

class tst_MakerNotes : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots, so Exiv2 does not fill the test's output with messages about
    // the damaged notes.
    void initTestCase() { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
    void read_data();
    void read();
    void hostileNotesGiveNothing();
};

void tst_MakerNotes::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<PhotoFields>("fields");
    QTest::newRow("the lens and the ISO from a Canon's notes")
        << photoWith(canonNotes)
        << PhotoFields { { "Make", "Canon" }, { "Model", "Canon EOS 70D" }, { "LensModel", "Canon EF 28mm f/2.8" },
               { "ISOSpeedRatings", "100" } };
    // The notes still say 100 and name another lens, so this shows which source wins where both
    // have a value.
    QTest::newRow("the EXIF's own lens first")
        << photoWith([](Exiv2::ExifData& exif) {
               canonNotes(exif);
               exif["Exif.Photo.LensModel"] = "EF28mm f/2.8 IS USM";
               exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
           })
        << PhotoFields { { "Make", "Canon" }, { "Model", "Canon EOS 70D" }, { "LensModel", "EF28mm f/2.8 IS USM" },
               { "ISOSpeedRatings", "400" } };
    // Only the lens number differs from canonNotes. The ISO from the same notes must still arrive.
    QTest::newRow("a lens the notes do not name is left out") << photoWith([](Exiv2::ExifData& exif) {
        canonNotes(exif);
        exif["Exif.CanonCs.LensType"] = uint16_t(4);
    }) << PhotoFields { { "Make", "Canon" }, { "Model", "Canon EOS 70D" }, { "ISOSpeedRatings", "100" } };
    QTest::newRow("no notes: the EXIF alone") << photoWith([](Exiv2::ExifData& exif) {
        exif["Exif.Image.Make"] = "Quenmoor";
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    }) << PhotoFields { { "Make", "Quenmoor" }, { "FNumber", "2.8" } };
}

void tst_MakerNotes::read()
{
    QFETCH(QByteArray, file);
    QFETCH(PhotoFields, fields);
    // The whole set is compared, so a field too many fails just as a missing one does.
    QCOMPARE(fieldsOf(file), fields);
}

// Notes cut short or turned to noise are read as far as they go, never beyond the block, and give no field longer than
// a caption takes.
void tst_MakerNotes::hostileNotesGiveNothing()
{
    QBuffer buffer;
    buffer.setData(photoWith(canonNotes));
    buffer.open(QIODevice::ReadOnly);
    QByteArray exif = readStoredMetadata(buffer).exif;
    // With an empty block the loops below would have nothing to go through and the test would pass
    // unnoticed.
    QVERIFY(!exif.isEmpty());
    // No fields at all is an accepted answer; a field that is present must have text and keep
    // within the limit.
    const auto bounded = [](const PhotoFields& fields) {
        return std::all_of(fields.cbegin(), fields.cend(),
            [](const QString& value) { return !value.isEmpty() && value.size() <= MostFieldCharacters; });
    };
    // Starts with the whole block and keeps seven eighths each time, as 800, 700, 612, down to a
    // single byte, where 1 * 7 / 8 is 0 and ends it.
    for (qsizetype cut = exif.size(); cut > 0; cut = cut * 7 / 8) {
        const QByteArray part = exif.left(cut);
        QVERIFY(bounded(withMakerNotes(photoFields(part, {}), part)));
    }
    // The first half stays as it was, so reading still begins on sound data. The factor is odd, so
    // the noise runs through all 256 byte values before it repeats.
    for (qsizetype at = exif.size() / 2; at < exif.size(); ++at)
        exif[at] = char(at * 131);
    QVERIFY(bounded(withMakerNotes(photoFields(exif, {}), exif)));
}

// No application object is made, as neither encoding the JPEG nor reading its metadata needs one.
QTEST_APPLESS_MAIN(tst_MakerNotes)
#include "tst_maker_notes.moc"
