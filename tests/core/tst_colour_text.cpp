/*
 * Checks that colour text is read into the exact QRgb it stands for, or refused. forms() runs once
 * for each row of forms_data() and hands colourFromText a small namer of its own, so both the
 * forms spelt in digits and the names passed to a callback are covered. svgNamesAsQtReadsThem()
 * goes past that parser and holds svgColour against Qt's own table of names. The tests share no
 * state and run without an application object.
 */
#include "core/colour_text.h"
#include "core/svg_colours.h"

#include <QColor>

#include <QTest>

class tst_ColourText : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void svgNamesAsQtReadsThem();
};

void tst_ColourText::forms_data()
{
    QTest::addColumn<QString>("text");
    // 0: no colour.
    QTest::addColumn<uint>("colour");
    QTest::newRow("three digits") << "#abc" << uint(qRgb(0xAA, 0xBB, 0xCC));
    QTest::newRow("six digits, upper case") << "#A0B1C2" << uint(qRgb(0xA0, 0xB1, 0xC2));
    // The text puts alpha last while QRgb keeps it in the top byte: this must come out as
    // 0x80102030, where Qt's own #AARRGGBB reading would take 0x10 for the alpha.
    QTest::newRow("eight digits, alpha last") << "#10203080" << uint(qRgba(0x10, 0x20, 0x30, 0x80));
    QTest::newRow("rgb()") << "rgb(10,20,30)" << uint(qRgb(10, 20, 30));
    QTest::newRow("rgb() with spaces") << " rgb( 10 , 20 , 30 ) " << uint(qRgb(10, 20, 30));
    // 0.5 of 255 is 127.5, expected rounded up to 128.
    QTest::newRow("rgba() with a fraction") << "rgba(10,20,30,0.5)" << uint(qRgba(10, 20, 30, 128));
    // A grey is a percentage of 255. 50 gives 127.5, expected as 127, while 30 gives 76.5,
    // expected as 77: neither cutting off the fraction nor rounding halves up meets both rows.
    QTest::newRow("grey50, as ImageMagick has it") << "grey50" << uint(qRgb(127, 127, 127));
    QTest::newRow("grey30, as ImageMagick has it") << "grey30" << uint(qRgb(77, 77, 77));
    QTest::newRow("gray100 is white") << "Gray100" << uint(qRgb(255, 255, 255));
    QTest::newRow("grey0 is black") << "grey0" << uint(qRgb(0, 0, 0));
    QTest::newRow("another name, as the namer reads it") << "brandblue" << uint(qRgb(0, 0, 128));
    QTest::newRow("an SVG name, without the namer") << "SteelBlue" << uint(qRgb(70, 130, 180));
    QTest::newRow("five digits") << "#12345" << 0u;
    QTest::newRow("not hexadecimal") << "#ggg" << 0u;
    QTest::newRow("a channel beyond 255") << "rgb(300,0,0)" << 0u;
    QTest::newRow("rgb() with an alpha") << "rgb(1,2,3,0.5)" << 0u;
    QTest::newRow("rgba() without one") << "rgba(1,2,3)" << 0u;
    QTest::newRow("alpha beyond 1") << "rgba(1,2,3,2)" << 0u;
    QTest::newRow("grey beyond 100") << "grey101" << 0u;
    QTest::newRow("an unknown name") << "sky" << 0u;
    QTest::newRow("nothing") << "" << 0u;
}

void tst_ColourText::forms()
{
    QFETCH(QString, text);
    QFETCH(uint, colour);
    const auto namer = [](const QString& name) -> std::optional<QRgb> {
        if (name == "brandblue")
            return qRgb(0, 0, 128);
        return std::nullopt;
    };
    const std::optional<QRgb> read = colourFromText(text, namer);
    // 0 can stand for "no colour" because the colours expected here have some alpha: even black is
    // 0xFF000000.
    if (colour == 0) {
        QVERIFY2(!read, qPrintable(QString::number(read.value_or(0), 16)));
        return;
    }
    QVERIFY(read);
    QCOMPARE(*read, QRgb(colour));
}

// Every name Qt's colours know reads as Qt reads it, opaque, and the table knows no other.
void tst_ColourText::svgNamesAsQtReadsThem()
{
    const QStringList names = QColor::colorNames();
    QCOMPARE(names.size(), 148);
    for (const QString& name : names) {
        const std::optional<QRgb> read = svgColour(name);
        QVERIFY2(read, qPrintable(name));
        // rgb() gives the colour with alpha 255 whatever alpha Qt holds for the name, so both
        // sides are opaque.
        QCOMPARE(*read, QColor::fromString(name).rgb());
    }
    // A letter too few or too many catches a lookup that matches by prefix, and grey50 belongs to
    // colourFromText, not to this table.
    for (const QString& other : QStringList { "", "whit", "whitee", "grey50", "steel blue", "navyblue" })
        QVERIFY2(!svgColour(other), qPrintable(other));
}

QTEST_APPLESS_MAIN(tst_ColourText)
#include "tst_colour_text.moc"
