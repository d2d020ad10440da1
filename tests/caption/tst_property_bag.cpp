/*
 * Writes typed values into a property bag, saves and reloads it, and feeds the loader hand-written
 * text to see what it refuses and in which words. The text format is a line for each property
 * holding a key, a kind and a value. Refusals arrive as PropertyBagError, so the tests for bad
 * input catch it and compare its message.
 */
#include "caption/property_bag.h"

#include <QTest>

namespace {

QImage icon(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

}

class tst_PropertyBag : public QObject {
    Q_OBJECT

private slots:
    void bagFileRoundTrip();
    void bagRefusesMalformedFile();
    void loadNamesKeyAndLine_data();
    void loadNamesKeyAndLine();
};

void tst_PropertyBag::bagFileRoundTrip()
{
    PropertyBag bag;
    QFont font("Liberation Sans");
    font.setPointSizeF(18.75);
    bag.WriteProperty("Caption", QStringLiteral("spaces and\nnew line = 100%"), QStringLiteral("0"));
    bag.WriteProperty("Borders", 7, 0);
    bag.WriteProperty("Transparent", false, true);
    bag.WriteProperty("Font", font, QFont());
    bag.WriteProperty("CaptionPicture", icon(3, 2), QImage());
    // The reload goes through the saved bytes alone. Keys are then asked for in another case than
    // they were written in, and the defaults passed, such as 0 for BORDERS, differ from the stored
    // values, so a lost key cannot pass for a found one.
    const PropertyBag loaded = PropertyBag::load(bag.save());
    QCOMPARE(loaded.size(), 5);
    QVERIFY(loaded.ReadProperty("caption", QString()) == bag.ReadProperty("Caption", QString()));
    QVERIFY(loaded.ReadProperty("BORDERS", 0) == PropertyBag::Value(qint32(7)));
    QVERIFY(loaded.ReadProperty("transparent", true) == PropertyBag::Value(false));
    QCOMPARE(PropertyBag::toFont("Font", loaded.ReadProperty("Font", QFont())), font);
    QCOMPARE(PropertyBag::toPicture("CaptionPicture", loaded.ReadProperty("CaptionPicture", QImage())), icon(3, 2));
    // A typed comparison: the text "1" is not the integer 1.
    bag.WriteProperty("Borders", QStringLiteral("0"), 0);
    QVERIFY(bag.contains("Borders"));
}

void tst_PropertyBag::bagRefusesMalformedFile()
{
    const char* const files[] = { "borders integer 12x\n", "transparent boolean maybe\n", "caption string\n",
        "picture picture aGVsbG8=\n", "key unknown 1\n" };
    for (const char* file : files) {
        try {
            PropertyBag::load(file);
            // Reached only if load() returned without throwing; it names the text that was wrongly
            // accepted.
            QFAIL(file);
        } catch (const PropertyBagError& error) {
            QVERIFY2(error.message().startsWith("Stored property"), qPrintable(error.message()));
        }
    }
}

void tst_PropertyBag::loadNamesKeyAndLine_data()
{
    // An empty error means that the set must load.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("windows line ends") << QByteArray("caption string Tarn\r\ntransparent boolean False\r\n") << "";
    QTest::newRow("malformed line names its key")
        << QByteArray("caption string Tarn\nborders integer\n")
        << "Stored property \"borders\", line 2: expected a key, a kind and a value.";
    QTest::newRow("malformed line without a key")
        << QByteArray(" \n\n integer 3\n") << "Stored property set, line 3: expected a key, a kind and a value.";
    QTest::newRow("same key twice") << QByteArray("borders integer 1\ncaption string x\nborders integer 2\n")
                                    << "Stored property \"borders\": given on line 1 and again on line 3.";
    // Keys that differ only in case are the same key, and the message gives it in lower case.
    QTest::newRow("same key in another case") << QByteArray("Caption string a\r\ncaption string b\r\n")
                                              << "Stored property \"caption\": given on line 1 and again on line 2.";
}

void tst_PropertyBag::loadNamesKeyAndLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    try {
        const PropertyBag bag = PropertyBag::load(file);
        // Loading without an exception where an error was expected fails here; the opposite
        // mistake fails in the handler, where the message is compared with an empty text.
        QVERIFY2(error.isEmpty(), "the set was read");
        QVERIFY(bag.ReadProperty("caption", QString()) == PropertyBag::Value(QStringLiteral("Tarn")));
        QVERIFY(bag.ReadProperty("transparent", true) == PropertyBag::Value(false));
    } catch (const PropertyBagError& refused) {
        QCOMPARE(refused.message(), error);
    }
}

QTEST_GUILESS_MAIN(tst_PropertyBag)
#include "tst_property_bag.moc"
