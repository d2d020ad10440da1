#include "bevel/resample.h"
#include "tests/support/resample_reference.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

// The row resampler against the direct two-dimensional Lanczos sum, and fine patterns shrunk without aliasing.
class tst_Resample : public QObject {
    Q_OBJECT

private slots:
    void matchesTheDirectSum_data();
    void matchesTheDirectSum();
    void stripesDoNotAlias_data();
    void stripesDoNotAlias();
};

namespace {

// Noise over a gradient, so that every weight shows; with `alpha` of every opacity.
QImage noise(const QSize& size, bool alpha)
{
    QRandomGenerator random(7);
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int g = size.width() > 1 ? 255 * x / (size.width() - 1) : 128;
            image.setPixel(x, y,
                qRgba(int(random.bounded(256)), g, (g + int(random.bounded(64))) % 256,
                    alpha ? int(random.bounded(256)) : 255));
        }
    return image;
}

// The most two pictures differ in a channel; colours where alpha is 0 do not count.
int difference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max(most, std::abs(qAlpha(p) - qAlpha(q)));
            if (qAlpha(p) > 0 && qAlpha(q) > 0)
                for (const int d : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q) })
                    most = std::max(most, std::abs(d));
        }
    return most;
}

// Black and white stripes a pixel wide, across or down.
QImage stripes(const QSize& size, bool across)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ((across ? x : y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

}

void tst_Resample::matchesTheDirectSum_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("shrunk 5 times") << QSize(100, 60) << QSize(20, 12) << false;
    QTest::newRow("shrunk by an odd ratio") << QSize(97, 61) << QSize(41, 23) << false;
    QTest::newRow("enlarged 3 times") << QSize(20, 14) << QSize(60, 42) << false;
    QTest::newRow("enlarged across, shrunk down") << QSize(30, 90) << QSize(70, 20) << false;
    QTest::newRow("the same size") << QSize(17, 9) << QSize(17, 9) << false;
    QTest::newRow("to one pixel") << QSize(13, 9) << QSize(1, 1) << false;
    QTest::newRow("from one pixel") << QSize(1, 1) << QSize(5, 3) << false;
    QTest::newRow("from a row of two") << QSize(2, 1) << QSize(9, 4) << false;
    QTest::newRow("see-through, shrunk") << QSize(40, 30) << QSize(17, 13) << true;
    QTest::newRow("see-through, enlarged") << QSize(9, 7) << QSize(31, 22) << true;
}

// Rows in, rows out: the same pixels as the slow sum, within rounding.
void tst_Resample::matchesTheDirectSum()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, alpha);
    const QImage picture = noise(from, alpha);
    const QImage scaled = bevel::resampled(picture, to);
    QCOMPARE(scaled.size(), to);
    QCOMPARE(scaled.format(), picture.format());
    const QImage expected = resampleReference::scaled(picture, to.width(), to.height());
    const int most = difference(scaled.convertToFormat(QImage::Format_ARGB32), expected);
    // Float sums against doubles, and an alpha near 0 that magnifies its colours' rounding.
    QVERIFY2(most <= (alpha ? 3 : 1), qPrintable(QString::number(most)));
}

void tst_Resample::stripesDoNotAlias_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("across");

    QTest::newRow("across, 5 times") << QSize(500, 40) << QSize(100, 8) << true;
    QTest::newRow("down, 5 times") << QSize(40, 500) << QSize(8, 100) << false;
    QTest::newRow("across, 3 times") << QSize(300, 30) << QSize(100, 10) << true;
    QTest::newRow("across, 7.3 times") << QSize(730, 20) << QSize(100, 3) << true;
    QTest::newRow("across, 2.5 times") << QSize(250, 20) << QSize(100, 8) << true;
}

// Stripes at the picture's Nyquist frequency lie above the output's at any shrinking: a filter that passes none of
// them gives an even grey, where a box of 5 pixels folds them to stripes 51 levels apart. What the output holds off
// its zero frequency (its deviation from its mean, away from the edges where the filter is cut) is that folded energy.
void tst_Resample::stripesDoNotAlias()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, across);
    const QImage scaled = bevel::resampled(stripes(from, across), to);
    const int edge = 3;
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x) {
            const bool inside = across ? x >= edge && x < to.width() - edge : y >= edge && y < to.height() - edge;
            if (!inside)
                continue;
            const double value = qGreen(scaled.pixel(x, y));
            sum += value;
            squares += value * value;
            ++count;
        }
    const double mean = sum / count, deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
    QVERIFY2(std::abs(mean - 127.5) < 2, qPrintable(QString::number(mean)));
    QVERIFY2(deviation < 1, qPrintable(QStringLiteral("%1 levels off the mean").arg(deviation)));
}

QTEST_APPLESS_MAIN(tst_Resample)
#include "tst_resample.moc"
