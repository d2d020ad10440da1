/*
 * Checks that jpegQuality gives back the setting a JPEG was written with, and nothing for bytes or
 * paths that give it no JPEG tables. Each test runs once per row of its _data slot, writing the
 * row's file into one shared temporary folder, over the file the row before left there.
 */
#include "strips/jpeg_quality.h"
#include "tests/support/file_fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

class tst_JpegQuality : public QObject {
    Q_OBJECT

private slots:
    void writtenQuality_data();
    void writtenQuality();
    void noJpeg_data();
    void noJpeg();

private:
    QTemporaryDir m_folder;
};

void tst_JpegQuality::writtenQuality_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    for (const int quality : { 1, 10, 50, 75, 92, 99, 100 })
        QTest::addRow("colour at %d", quality) << quality << false << false;
    // A grey JPEG has no chrominance, so the estimate must come from the luminance table alone.
    QTest::newRow("grey, one table") << 80 << true << false;
    QTest::newRow("progressive") << 60 << false << true;
}

// Qt writes through libjpeg: the estimate gives back what it was told.
void tst_JpegQuality::writtenQuality()
{
    QFETCH(int, quality);
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    const QImage picture = grey ? quadrants(64, 48).convertToFormat(QImage::Format_Grayscale8) : quadrants(64, 48);
    const QString path = m_folder.filePath("written.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    QVERIFY(writer.write(picture));
    QCOMPARE(jpegQuality(path), std::optional<int>(quality));
}

void tst_JpegQuality::noJpeg_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buffer, "jpeg").write(quadrants(8, 8)));
    QTest::newRow("a PNG") << encoded(quadrants(8, 8), "png");
    // Four bytes hold the start marker, FF D8, and the two bytes of the next marker: the file
    // begins as a JPEG does, but no quantisation table follows.
    QTest::newRow("a JPEG cut before its tables") << jpeg.left(4);
    QTest::newRow("empty") << QByteArray();
}

void tst_JpegQuality::noJpeg()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_folder.filePath("other");
    writeFile(path, bytes);
    QCOMPARE(jpegQuality(path), std::nullopt);
    // Nothing here creates this file, so a path that cannot be opened must give nothing too.
    QCOMPARE(jpegQuality(m_folder.filePath("missing.jpg")), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_JpegQuality)
#include "tst_jpeg_quality.moc"
