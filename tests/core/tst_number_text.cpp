/*
 * Checks how the text of number boxes becomes a double or a 32-bit integer and how a double
 * becomes text again, under several locales. textToNumber() puts each row through both
 * textToDouble and textToInt32, since a text can be a good double and still be refused as an
 * integer. Refusals arrive as CommandError, whose message quotes the box's name and the text.
 * numberToText() covers the way back through doubleToText.
 */
#include "core/errors.h"
#include "core/number_text.h"

#include <QTest>

class tst_NumberText : public QObject {
    Q_OBJECT

private slots:
    void textToNumber_data();
    void textToNumber();
    void numberToText_data();
    void numberToText();
};

void tst_NumberText::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("asDouble");
    // What the integer reader's message says after "is", or empty when the text fits. Where it is
    // set, textToInt32 has to throw and the number in the last column is a mere filler.
    QTest::addColumn<QString>("int32Error");
    QTest::addColumn<qint32>("asInt32");

    const QLocale c = QLocale::c(), german(QLocale::German, QLocale::Germany);
    QTest::newRow("whole") << "10" << c << true << 10.0 << "" << 10;
    // Halves go to the even neighbour: 10.5 gives 10, 11.5 gives 12 and -2.5 gives -2. Rounding
    // halves away from zero would give 11 here.
    QTest::newRow("half rounds down to even") << "10.5" << c << true << 10.5 << "" << 10;
    QTest::newRow("half rounds up to even") << "11.5" << c << true << 11.5 << "" << 12;
    QTest::newRow("negative half") << "-2.5" << c << true << -2.5 << "" << -2;
    QTest::newRow("spaces around") << " 7 " << c << true << 7.0 << "" << 7;
    QTest::newRow("leading zeros") << "007" << c << true << 7.0 << "" << 7;
    QTest::newRow("exponent") << "1e3" << c << true << 1000.0 << "" << 1000;
    QTest::newRow("german decimal comma") << "10,5" << german << true << 10.5 << "" << 10;
    QTest::newRow("largest int32") << "2147483647" << c << true << 2147483647.0 << "" << INT32_MAX;
    QTest::newRow("smallest int32") << "-2147483648" << c << true << -2147483648.0 << "" << INT32_MIN;
    QTest::newRow("above int32") << "2147483648" << c << true << 2147483648.0 << "outside the range" << 0;
    // The half goes to the even neighbour, 2147483648, which is one past INT32_MAX; it must be
    // refused, not cut back to 2147483647.
    QTest::newRow("rounds above int32") << "2147483647.5" << c << true << 2147483647.5 << "outside the range" << 0;
    QTest::newRow("empty") << "" << c << false << 0.0 << "not a number" << 0;
    QTest::newRow("word") << "abc" << c << false << 0.0 << "not a number" << 0;
    QTest::newRow("nan") << "nan" << c << false << 0.0 << "not a number" << 0;
    QTest::newRow("inf") << "inf" << c << false << 0.0 << "not a number" << 0;
    // A double ends near 1.8e308, so this would become infinity.
    QTest::newRow("overflow") << "1e400" << c << false << 0.0 << "not a number" << 0;
}

void tst_NumberText::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, isNumber);
    QFETCH(double, asDouble);
    QFETCH(QString, int32Error);
    QFETCH(qint32, asInt32);

    try {
        QCOMPARE(textToDouble("Box", text, locale), asDouble);
        // Refused rows hold 0.0, so a bad text read as 0 would pass the comparison above; this
        // line is what fails it.
        QVERIFY(isNumber);
    } catch (const CommandError& error) {
        QVERIFY(!isNumber);
        QCOMPARE(error.message(), QStringLiteral("Box: \"%1\" is not a number.").arg(text));
    }
    try {
        QCOMPARE(textToInt32("Box", text, locale), asInt32);
        QVERIFY(int32Error.isEmpty());
    } catch (const CommandError& error) {
        // Only the start is compared, which leaves the message free to go on after the reason.
        QVERIFY2(error.message().startsWith("Box: \"" + text + "\" is " + int32Error), qPrintable(error.message()));
    }
}

void tst_NumberText::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 8.0 << QLocale::c() << "8";
    QTest::newRow("fraction") << 3.5 << QLocale::c() << "3.5";
    QTest::newRow("german fraction") << 3.5 << QLocale(QLocale::German) << "3,5";
    // This locale would write 1,234,567 if grouping were left on.
    QTest::newRow("no group separator") << 1234567.0 << QLocale(QLocale::English, QLocale::UnitedStates) << "1234567";
}

void tst_NumberText::numberToText()
{
    QFETCH(double, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(doubleToText(value, locale), text);
}

QTEST_GUILESS_MAIN(tst_NumberText)
#include "tst_number_text.moc"
