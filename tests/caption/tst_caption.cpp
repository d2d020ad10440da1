/*
 * Drives a Caption widget through its setters, its Qt properties and its stored property set, then
 * checks getters, change marks, geometry and the exact pixels it paints. Each test starts from a
 * new host window holding one banner with its initial properties set, so no test depends on
 * another. Functions ending in _data supply the rows for the test of the same name. What the
 * public interface does not show, such as the drawing layer, the margin and the icon widget, is
 * read through CaptionInternals. Lengths in the banner's own arithmetic are twips, 15 to a pixel,
 * while widget sizes and layer positions are pixels.
 */
#include "caption/caption_control.h"
#include "caption/caption_control_p.h"
#include "caption/icon_image.h"
#include "caption/property_bag.h"
#include "caption/theme_colour.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Takes the first argument of every recorded emission in the order it was sent, so a comparison
// with a list checks names, order and repeats at once.
QStringList marks(const QSignalSpy& spy)
{
    QStringList keys;
    for (const QList<QVariant>& call : spy)
        keys.append(call.at(0).toString());
    return keys;
}

// RGB32 has no alpha, so the picture is fully opaque. The size is in pixels: 20 by 32 counts as
// 300 by 480 twips in the banner's arithmetic.
QImage icon(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

int pixels(double twips) { return int(std::floor(twips / 15 + 0.5)); }

}

// Qt Test calls the private slots by itself: init and cleanup run around every test function and,
// for tests with data, around every row. A row therefore never sees what the row before it set.
class tst_Caption : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newInstance();
    void properties_data();
    void properties();
    void defaultsAreLeftOut();
    void coupledWrites_data();
    void coupledWrites();
    void readTakesPairAsStoredAndMarksMouseIcon();
    void readStopsAtBadValue();
    void mousePointerOverflow();
    void propertyWriteRefusesWithWarning_data();
    void propertyWriteRefusesWithWarning();
    void hWndReadMakesNoNativeWindow();
    void mouseForwarding();

    void autoSize_data();
    void autoSize();
    void autoSizeCountsMarginsFromTheSecondSizing();
    void autoSizeStaysWithinReach();

    void borderPixels_data();
    void borderPixels();
    void unknownBorderKeepsMargins();
    void gradientExample();
    void alignmentAnchors_data();
    void alignmentAnchors();
    void disabledLook();
    void emptyVerticalCaptionDrawsNothing();
    void seeThroughBackground();
    void verticalCaptionPaintsAsEveryStep_data();
    void verticalCaptionPaintsAsEveryStep();
    void textPaintsAsInOnePiece_data();
    void textPaintsAsInOnePiece();

private:
    // Resolves against the banner's palette at the moment of the call, so a test that changes the
    // palette has to do so before asking for an expected colour.
    QColor theme(qint32 value) const { return resolveColour(value, m_caption->palette()); }
    // Takes pixel coordinates, not twips, and reads the layer the banner draws into rather than a
    // grab of the window.
    QColor pixel(int x, int y) const { return CaptionInternals::drawingLayer(*m_caption).pixelColor(x, y); }

    // Owns the banner as well, through Qt's parent and child relation.
    std::unique_ptr<QWidget> m_host;
    // Borrowed from m_host: it dangles after cleanup until the next init assigns it again.
    Caption* m_caption = nullptr;
};

void tst_Caption::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(400, 200);
    m_caption = new Caption(m_host.get());
    // The name has to be set before UserControl_InitProperties, because newInstance expects it
    // back as the initial caption.
    m_caption->setObjectName("Caption1");
    // Several tests count on this size: 305 by 33 pixels are 4575 by 495 twips, from which the
    // anchors and the gradient heights are worked out.
    m_caption->setGeometry(8, 0, 305, 33);
    m_caption->UserControl_InitProperties();
    m_host->show();
    // A failure here makes Qt Test skip the test function for this row, so tests may take the
    // window as shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// Deleting the host deletes the banner with it. Copies that tests create on the stack under the
// same host are gone by then, having detached themselves from it when their scope ended.
void tst_Caption::cleanup() { m_host.reset(); }

void tst_Caption::newInstance()
{
    QCOMPARE(m_caption->caption(), QStringLiteral("Caption1"));
    QCOMPARE(m_caption->captionFont(), m_host->font());
    QCOMPARE(m_caption->captionOutlined(), true);
    // A new instance has no outline extra although captionOutlined is already true. After a read
    // from a bag it is 30, as defaultsAreLeftOut checks, so the flag alone does not tell the
    // value.
    QCOMPARE(CaptionInternals::outlineExtra(*m_caption), qint16(0));
    QCOMPARE(m_caption->transparent(), true);
    QCOMPARE(m_caption->captionINColor(), 0x00FFFFFF);
    QCOMPARE(m_caption->captionGradientEnds(), 0x00404040);
    QCOMPARE(m_caption->backColor(), qint32(0x8000000F));
    // An empty text has no advance of its own, so these 30 twips are a fixed addition. The next
    // check finds the same 30 on top of the font's line height.
    QCOMPARE(m_caption->TextWidth(""), 30.0f);
    QCOMPARE(m_caption->TextHeight("") - 30, float(QFontMetricsF(m_caption->font()).height() * 15));
}

// Each row gives a property, a value to write and the names propertyChanged must send for the
// first write. Values must differ from the stored defaults, since a default is left out of the bag
// and the check for the name there would fail.
void tst_Caption::properties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("marked");

    QFont font("Liberation Serif");
    font.setPointSizeF(12.5);
    QTest::newRow("Caption") << "Caption" << QVariant("Hello") << QStringList { "Caption" };
    QTest::newRow("Borders") << "Borders" << QVariant(qint32(3)) << QStringList { "Borders" };
    // A border style outside the known range is neither clamped nor refused: it must read back and
    // survive storing as -9.
    QTest::newRow("Borders out of range") << "Borders" << QVariant(qint32(-9)) << QStringList { "Borders" };
    QTest::newRow("Transparent") << "Transparent" << QVariant(false) << QStringList { "Transparent" };
    QTest::newRow("AutoSize") << "AutoSize" << QVariant(true) << QStringList { "AutoSize" };
    QTest::newRow("Font") << "Font" << QVariant(font) << QStringList { "Font" };
    QTest::newRow("CaptionINColor") << "CaptionINColor" << QVariant(qint32(0x00123456))
                                    << QStringList { "CaptionINColor" };
    QTest::newRow("CaptionOUTColor") << "CaptionOUTColor" << QVariant(qint32(0x80000014))
                                     << QStringList { "CaptionOUTColor" };
    QTest::newRow("CaptionTransparent") << "CaptionTransparent" << QVariant(true)
                                        << QStringList { "CaptionTransparent" };
    QTest::newRow("CaptionOutlined") << "CaptionOutlined" << QVariant(false) << QStringList { "CaptionOutlined" };
    QTest::newRow("BackColor") << "BackColor" << QVariant(qint32(0x00C0C0C0)) << QStringList { "BackColor" };
    // Going vertical also moves the display type, so a second mark follows. The DisplayType row
    // below leaves the banner horizontal and gets by with one.
    QTest::newRow("DisplayVertikal") << "DisplayVertikal" << QVariant(true)
                                     << QStringList { "DisplayVertikal", "DisplayType" };
    QTest::newRow("DisplayType") << "DisplayType" << QVariant(qint32(1)) << QStringList { "DisplayType" };
    QTest::newRow("MouseIcon") << "MouseIcon" << QVariant(icon(16, 16)) << QStringList { "MouseIcon" };
    QTest::newRow("MousePointer") << "MousePointer" << QVariant(qint32(11)) << QStringList { "MousePointer" };
    QTest::newRow("CaptionGradientStart")
        << "CaptionGradientStart" << QVariant(qint32(0x000000FF)) << QStringList { "CaptionGradientStart" };
    QTest::newRow("CaptionGradientEnds") << "CaptionGradientEnds" << QVariant(qint32(0x00FF0000))
                                         << QStringList { "CaptionGradientEnds" };
    QTest::newRow("CaptionGradientchangeColor")
        << "CaptionGradientchangeColor" << QVariant(true) << QStringList { "CaptionGradientchangeColor" };
    QTest::newRow("CaptionGradientTyp") << "CaptionGradientTyp" << QVariant(qint32(2))
                                        << QStringList { "CaptionGradientTyp" };
    QTest::newRow("Enabled") << "Enabled" << QVariant(false) << QStringList { "Enabled" };
    QTest::newRow("CaptionAligmend") << "CaptionAligmend" << QVariant(qint32(2)) << QStringList { "CaptionAligmend" };
    QTest::newRow("CaptionShadowed") << "CaptionShadowed" << QVariant(false) << QStringList { "CaptionShadowed" };
    QTest::newRow("CaptionPicture") << "CaptionPicture" << QVariant(icon(24, 20)) << QStringList { "CaptionPicture" };
}

void tst_Caption::properties()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QStringList, marked);
    const QByteArray property = name.toLatin1();

    QSignalSpy spy(m_caption, &Caption::propertyChanged);
    // setProperty returns false for a name that is not a declared property, so a misspelt row
    // fails here instead of quietly creating a dynamic property.
    QVERIFY(m_caption->setProperty(property, value));
    QCOMPARE(m_caption->property(property), value);
    QCOMPARE(marks(spy), marked);

    // No "unchanged" shortcut: the same value marks again.
    spy.clear();
    QVERIFY(m_caption->setProperty(property, value));
    // Only the first mark is compared: by the second write a coupled property has already settled
    // and sends nothing. DisplayVertikal marks two names the first time and one the second.
    QCOMPARE(marks(spy).first(), name);

    PropertyBag bag;
    m_caption->UserControl_WriteProperties(bag);
    QVERIFY(bag.contains(name));
    Caption copy(m_host.get());
    // Goes through save and load rather than handing over the bag itself, so the value also has to
    // survive its stored form.
    copy.UserControl_ReadProperties(PropertyBag::load(bag.save()));
    QCOMPARE(copy.property(property), value);
}

void tst_Caption::defaultsAreLeftOut()
{
    // A new banner's caption is its object name, while the stored default is "0". Without this
    // line the caption would be written and the bag would not be empty.
    m_caption->setCaption("0");
    PropertyBag bag;
    m_caption->UserControl_WriteProperties(bag);
    QCOMPARE(bag.size(), 0);

    Caption copy(m_host.get());
    copy.UserControl_ReadProperties(bag);
    QCOMPARE(copy.caption(), QStringLiteral("0"));
    // Reading sets up the outline extra even when the bag holds nothing, unlike
    // UserControl_InitProperties, which leaves it at 0.
    QCOMPARE(CaptionInternals::outlineExtra(copy), qint16(30));
}

// The written property is marked first, and its partner follows only if its value really changed.
// Switching vertical on moves type 0 to 2 but leaves 2 and 7 alone; switching it off moves 3 to 1.
// Writing type 3 turns vertical on, writing 1 turns it off, and writing 7 leaves it as it was.
void tst_Caption::coupledWrites_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<qint32>("typeBefore");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint32>("typeAfter");
    QTest::addColumn<bool>("verticalAfter");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("vertical on from 0") << "DisplayVertikal" << 0 << QVariant(true) << 2 << true
                                        << QStringList { "DisplayVertikal", "DisplayType" };
    QTest::newRow("vertical on from 2") << "DisplayVertikal" << 2 << QVariant(true) << 2 << true
                                        << QStringList { "DisplayVertikal" };
    QTest::newRow("vertical on from 7") << "DisplayVertikal" << 7 << QVariant(true) << 7 << true
                                        << QStringList { "DisplayVertikal" };
    QTest::newRow("vertical off from 3") << "DisplayVertikal" << 3 << QVariant(false) << 1 << false
                                         << QStringList { "DisplayVertikal", "DisplayType" };
    QTest::newRow("type 3") << "DisplayType" << 0 << QVariant(qint32(3)) << 3 << true
                            << QStringList { "DisplayType", "DisplayVertikal" };
    QTest::newRow("type 1 while vertical")
        << "DisplayType" << 2 << QVariant(qint32(1)) << 1 << false << QStringList { "DisplayType", "DisplayVertikal" };
    QTest::newRow("type 7") << "DisplayType" << 2 << QVariant(qint32(7)) << 7 << true << QStringList { "DisplayType" };
}

void tst_Caption::coupledWrites()
{
    QFETCH(QString, property);
    QFETCH(qint32, typeBefore);
    QFETCH(QVariant, value);
    QFETCH(qint32, typeAfter);
    QFETCH(bool, verticalAfter);
    QFETCH(QStringList, marked);

    // Set before the spy exists, so that the marks of this preparation are not counted.
    m_caption->setDisplayType(typeBefore);
    QSignalSpy spy(m_caption, &Caption::propertyChanged);
    m_caption->setProperty(property.toLatin1(), value);
    QCOMPARE(m_caption->displayType(), typeAfter);
    QCOMPARE(m_caption->displayVertikal(), verticalAfter);
    QCOMPARE(marks(spy), marked);
}

void tst_Caption::readTakesPairAsStoredAndMarksMouseIcon()
{
    PropertyBag bag;
    // Only half of the pair is stored. A property write would have moved type 0 to 2 along with
    // it, but a read takes each value as it stands and so leaves vertical on with type 0.
    bag.WriteProperty("DisplayVertikal", true, false);
    QSignalSpy spy(m_caption, &Caption::propertyChanged);
    m_caption->UserControl_ReadProperties(bag);
    QCOMPARE(m_caption->displayVertikal(), true);
    QCOMPARE(m_caption->displayType(), 0);
    // The values just read are not marked as changed; the mouse icon is the one exception, though
    // the bag does not even contain it.
    QCOMPARE(marks(spy), QStringList { "MouseIcon" });
}

void tst_Caption::readStopsAtBadValue()
{
    // Set to true so that the false in the bag would show if the read got that far.
    m_caption->setCaptionShadowed(true);
    const QSize size = m_caption->size();
    PropertyBag bag;
    bag.WriteProperty("Caption", QStringLiteral("read"), QStringLiteral("0"));
    // Text that is no number stops the read at this property. There is no rollback: Caption, read
    // earlier, keeps its new value, while AutoSize and CaptionShadowed keep their old ones and the
    // banner is not resized.
    bag.WriteProperty("Borders", QStringLiteral("abc"), 0);
    bag.WriteProperty("AutoSize", true, false);
    bag.WriteProperty("CaptionShadowed", false, true);
    try {
        m_caption->UserControl_ReadProperties(bag);
        QFAIL("the read did not fail");
    } catch (const PropertyBagError& error) {
        QVERIFY2(error.message().contains("\"Borders\""), qPrintable(error.message()));
    }
    QCOMPARE(m_caption->caption(), QStringLiteral("read"));
    QCOMPARE(m_caption->autoSize(), false);
    QCOMPARE(m_caption->captionShadowed(), true);
    QCOMPARE(m_caption->size(), size);
}

void tst_Caption::mousePointerOverflow()
{
    m_caption->setMousePointer(3);
    QSignalSpy spy(m_caption, &Caption::propertyChanged);
    // 40000 is above 32767, the largest 16-bit value. The direct setter throws before it changes
    // anything: the stored value, the icon widget's pointer and the change signal must all be
    // untouched.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, m_caption->setMousePointer(40000));
    QCOMPARE(m_caption->mousePointer(), 3);
    QCOMPARE(CaptionInternals::iconImage(*m_caption)->mousePointer(), qint16(3));
    QVERIFY(spy.isEmpty());
}

// The accepted range is -32768 to 32767, and the rows stand on both sides of each end. An empty
// warning means that the value is taken.
void tst_Caption::propertyWriteRefusesWithWarning_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint32>("after");
    QTest::addColumn<QByteArray>("warning");
    // The closing 3 is the pointer the test sets before writing, so the two must be changed
    // together. The %1 is replaced with the row's value.
    const QByteArray kept = "Caption: MousePointer %1 does not fit in 16 bits; it stays 3.";
    QTest::newRow("the form's 40000") << QVariant(qint32(40000)) << 3 << kept;
    QTest::newRow("just past 16 bits") << QVariant(qint32(32768)) << 3 << kept;
    QTest::newRow("just below 16 bits") << QVariant(qint32(-32769)) << 3 << kept;
    QTest::newRow("the least 32-bit value") << QVariant(qint32(INT32_MIN)) << 3 << kept;
    QTest::newRow("text that converts") << QVariant(QStringLiteral("40000")) << 3 << kept;
    QTest::newRow("a 64-bit number") << QVariant(qint64(70000)) << 3 << kept;
    QTest::newRow("16 bits' largest is taken") << QVariant(qint32(32767)) << 32767 << QByteArray();
    QTest::newRow("16 bits' least is taken") << QVariant(qint32(-32768)) << -32768 << QByteArray();
}

// The same refusal as in mousePointerOverflow, but through the Qt property, where no exception
// comes out: the write is dropped with a warning and the old pointer stays.
void tst_Caption::propertyWriteRefusesWithWarning()
{
    QFETCH(QVariant, value);
    QFETCH(qint32, after);
    QFETCH(QByteArray, warning);

    m_caption->setMousePointer(3);
    QSignalSpy spy(m_caption, &Caption::propertyChanged);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.replace("%1", value.toByteArray()).constData());
    // True for refused values too, so a caller cannot tell a refusal from the return value and has
    // to read the property back.
    QVERIFY(m_caption->setProperty("MousePointer", value));
    QCOMPARE(m_caption->mousePointer(), after);
    QCOMPARE(CaptionInternals::iconImage(*m_caption)->mousePointer(), qint16(after));
    if (warning.isEmpty()) {
        QCOMPARE(marks(spy), QStringList { "MousePointer" });
        return;
    }
    QVERIFY(spy.isEmpty());
    // Pointer 3 shows as the text cursor, which must also survive the refused write.
    QCOMPARE(m_caption->cursor().shape(), Qt::IBeamCursor);
}

void tst_Caption::hWndReadMakesNoNativeWindow()
{
    const QMetaObject* meta = m_caption->metaObject();
    const QMetaProperty hWnd = meta->property(meta->indexOfProperty("hWnd"));
    QVERIFY(!hWnd.isDesignable());
    QVERIFY(!hWnd.isStored());

    QCOMPARE(m_caption->property("hWnd"), QVariant(qint32(0)));
    QVERIFY(!m_caption->testAttribute(Qt::WA_NativeWindow));
    // The host is checked as well, because asking a child widget for its window id by default
    // makes its ancestors native too.
    QVERIFY(!m_host->testAttribute(Qt::WA_NativeWindow));

    // Once the banner has a window of its own, that is the answer.
    const WId window = m_caption->winId();
    QVERIFY(window != 0);
    QCOMPARE(m_caption->property("hWnd"), QVariant(qint32(window)));
}

void tst_Caption::mouseForwarding()
{
    QSignalSpy down(m_caption, &Caption::MouseDown);
    QSignalSpy click(m_caption, &Caption::Click);
    IconImage* iconIm = CaptionInternals::iconImage(*m_caption);
    const QPointF at(10.0 / 15, 20.0 / 15);
    // Built by hand because QTest::mousePress takes whole pixels, and this position is a fraction
    // of one: 10 and 20 twips from the icon widget's corner.
    QMouseEvent press(QEvent::MouseButtonPress, at, iconIm->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(iconIm, &press);
    QCOMPARE(down.size(), 1);
    QCOMPARE(down.at(0).at(0).value<qint16>(), qint16(1));
    // The modifiers add up as bits: Shift 1 and Control 2 give 3, and Alt below gives 4. The
    // buttons are 1 for left and 2 for right.
    QCOMPARE(down.at(0).at(1).value<qint16>(), qint16(3));
    // The position on the icon widget is moved by a fixed amount before it is passed on: 10 + 240
    // = 250 across and 20 + 720 = 740 down, an offset of 16 and 48 pixels.
    QCOMPARE(down.at(0).at(2).toFloat(), 250.0f);
    QCOMPARE(down.at(0).at(3).toFloat(), 740.0f);

    QTest::mousePress(m_caption, Qt::RightButton, Qt::AltModifier, QPoint(4, 2));
    QCOMPARE(down.size(), 2);
    QCOMPARE(down.at(1).at(0).value<qint16>(), qint16(2));
    QCOMPARE(down.at(1).at(1).value<qint16>(), qint16(4));
    // A press on the banner itself is only converted, with no offset: 4 pixels are 60 twips and 2
    // pixels are 30.
    QCOMPARE(down.at(1).at(2).toFloat(), 60.0f);
    QCOMPARE(down.at(1).at(3).toFloat(), 30.0f);
    QTest::mouseRelease(m_caption, Qt::RightButton, Qt::AltModifier, QPoint(4, 2));
    // One click for two presses: the press on the icon had no release, and the right button's
    // press and release count as a click.
    QCOMPARE(click.size(), 1);
}

void tst_Caption::autoSize_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("outlined");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<bool>("shadowed");
    QTest::newRow("horizontal plain") << false << false << false << false;
    QTest::newRow("horizontal outlined") << false << true << false << false;
    QTest::newRow("horizontal shadowed without icon") << false << false << false << true;
    QTest::newRow("horizontal icon shadowed") << false << false << true << true;
    QTest::newRow("vertical outlined") << true << true << false << false;
    QTest::newRow("vertical icon") << true << false << true << false;
}

void tst_Caption::autoSize()
{
    QFETCH(bool, vertical);
    QFETCH(bool, outlined);
    QFETCH(bool, withIcon);
    QFETCH(bool, shadowed);

    const QString text = vertical ? QStringLiteral("W") : QStringLiteral("Tarnwick");
    m_caption->setCaptionOutlined(outlined);
    m_caption->setCaptionShadowed(shadowed);
    m_caption->setCaption(text);
    if (withIcon)
        m_caption->setCaptionPicture(icon(20, 32));
    if (vertical)
        m_caption->setDisplayType(2);
    m_caption->setAutoSize(true);

    const QFontMetricsF metrics(m_caption->font());
    const double tw = metrics.horizontalAdvance(text) * 15, th = metrics.height() * 15;
    // All in twips: the outline adds 2 pixels, and the 20 by 32 pixel icon is 300 by 480.
    const double oe = outlined ? 30 : 0, iw = withIcon ? 300 : 0, ih = withIcon ? 480 : 0;
    double width, height;
    if (vertical) {
        // The outline counts twice across but once down. With an icon the text width cancels out,
        // so the banner is as wide as the icon: tw + 300 - tw = 300 twips, 20 pixels.
        width = tw + 2 * oe + (withIcon ? iw - tw : 0);
        height = th + oe + ih;
    } else {
        width = tw + oe + iw;
        // With an icon, the icon and not the text gives the height, and only then does the shadow
        // add its 45 twips.
        height = withIcon ? ih + oe + (shadowed ? 45 : 0) : th + oe;
    }
    QCOMPARE(m_caption->size(), QSize(pixels(width), pixels(height)));
    // A check that does not depend on the font: 480 + 45 = 525 twips, which are 35 pixels.
    if (withIcon && !vertical && shadowed)
        QCOMPARE(m_caption->height(), 35);
}

void tst_Caption::autoSizeCountsMarginsFromTheSecondSizing()
{
    PropertyBag bag;
    bag.WriteProperty("AutoSize", true, false);
    bag.WriteProperty("Borders", 1, 0);
    // The outline is on by default and would add its own 30 twips, blurring the effect of the
    // margin.
    bag.WriteProperty("CaptionOutlined", false, true);
    bag.WriteProperty("Caption", QStringLiteral("Tarnwick"), QStringLiteral("0"));
    m_caption->UserControl_ReadProperties(bag);
    const QFontMetricsF metrics(m_caption->font());
    const QSize plain(pixels(metrics.horizontalAdvance("Tarnwick") * 15), pixels(metrics.height() * 15));
    // The sizing during the read leaves the border margin out. Sizing again adds it on both sides:
    // style 1 has a margin of 30 twips, or 2 pixels a side, hence 4 more pixels each way.
    QCOMPARE(m_caption->size(), plain);
    m_caption->setAutoSize(true);
    QCOMPARE(m_caption->size(), plain + QSize(4, 4));
}

// A stored set of a huge font's vertical text (found by fuzzing: 4.6 GB) sizes the banner no larger than 8192 pixels
// a side, and it paints.
void tst_Caption::autoSizeStaysWithinReach()
{
    PropertyBag bag;
    bag.WriteProperty("AutoSize", true, false);
    bag.WriteProperty("DisplayVertikal", true, false);
    bag.WriteProperty("Caption", QString(60, 'W'), QStringLiteral("0"));
    QFont huge(QStringLiteral("Liberation Serif"));
    huge.setPointSize(1499);
    bag.WriteProperty("Font", huge, QFont());
    m_caption->UserControl_ReadProperties(bag);
    // Sixty characters set vertically at 1499 points run far past the limit, so the height must be
    // exactly 8192. The width comes from a single column and need only stay within it.
    QVERIFY2(m_caption->height() == 8192 && m_caption->width() <= 8192,
        qPrintable(QStringLiteral("%1 x %2").arg(m_caption->width()).arg(m_caption->height())));
    QVERIFY(!m_caption->grab().isNull());
}

// The margin grows by 15 twips for each pixel of frame, so style 5 with its single line has 15 and
// style 4 with its fourth ring has 60.
void tst_Caption::borderPixels_data()
{
    QTest::addColumn<qint32>("style");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<qint32>("colour");
    QTest::addColumn<qint16>("margin");
    // Positions from the far edges are given as negative numbers: -1 is the last column or row.
    QTest::newRow("1 top right corner is 3D highlight") << 1 << QPoint(-1, 0) << qint32(0x80000014) << qint16(30);
    QTest::newRow("1 bottom left stays button shadow") << 1 << QPoint(0, -1) << qint32(0x80000010) << qint16(30);
    QTest::newRow("1 inner top") << 1 << QPoint(100, 1) << qint32(0x80000015) << qint16(30);
    QTest::newRow("1 inner right") << 1 << QPoint(-2, 10) << qint32(0x80000016) << qint16(30);
    QTest::newRow("2 line 8 ends short") << 2 << QPoint(-1, -2) << qint32(0x80000015) << qint16(30);
    QTest::newRow("2 outer left") << 2 << QPoint(0, 10) << qint32(0x80000014) << qint16(30);
    QTest::newRow("3 shadow ring") << 3 << QPoint(100, 1) << qint32(0x80000010) << qint16(45);
    QTest::newRow("3 inner left stops early") << 3 << QPoint(2, -3) << qint32(0x80000014) << qint16(45);
    QTest::newRow("4 fourth ring top") << 4 << QPoint(100, 3) << qint32(0x80000015) << qint16(60);
    QTest::newRow("5 single dark line") << 5 << QPoint(-1, 10) << qint32(0x80000015) << qint16(15);
    QTest::newRow("6 light inside") << 6 << QPoint(2, 10) << qint32(0x80000016) << qint16(45);
    QTest::newRow("7 lightest inside") << 7 << QPoint(100, -4) << qint32(0x80000014) << qint16(60);
    QTest::newRow("0 no frame") << 0 << QPoint(0, 0) << qint32(0x8000000F) << qint16(0);
}

void tst_Caption::borderPixels()
{
    QFETCH(qint32, style);
    QFETCH(QPoint, position);
    QFETCH(qint32, colour);
    QFETCH(qint16, margin);

    // Distinct theme colours, so that each line's colour can be told apart.
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::Dark, QColor(1, 0, 0));
    palette.setColor(QPalette::Light, QColor(2, 0, 0));
    palette.setColor(QPalette::Shadow, QColor(3, 0, 0));
    palette.setColor(QPalette::Midlight, QColor(4, 0, 0));
    palette.setColor(QPalette::Button, QColor(5, 0, 0));
    m_caption->setPalette(palette);
    // Without text no letter can cover the pixel under test.
    m_caption->setCaption("");
    m_caption->setBorders(style);

    // For the 305 pixel wide banner, -1 becomes column 304 and -2 becomes 303.
    const int x = position.x() < 0 ? m_caption->width() + position.x() : position.x();
    const int y = position.y() < 0 ? m_caption->height() + position.y() : position.y();
    QCOMPARE(pixel(x, y), theme(colour));
    QCOMPARE(CaptionInternals::margin(*m_caption), margin);
}

void tst_Caption::unknownBorderKeepsMargins()
{
    m_caption->setCaption("");
    m_caption->setBorders(3);
    // Neither 8 nor -1 is a known style. No frame is drawn, so the corner shows the back colour,
    // yet the margin of 45 twips and the text area stay as style 3 left them.
    for (qint32 style : { 8, -1 }) {
        m_caption->setBorders(style);
        QCOMPARE(CaptionInternals::margin(*m_caption), qint16(45));
        QCOMPARE(pixel(0, 0), theme(qint32(0x8000000F)));
        QCOMPARE(CaptionInternals::textAreaLeft(*m_caption), 45.0);
    }
}

void tst_Caption::gradientExample()
{
    m_caption->setCaption("");
    m_caption->setTransparent(false);
    m_caption->setBorders(1);
    QCOMPARE(CaptionInternals::textAreaTop(*m_caption), 30.0);
    m_caption->setCaptionGradientStart(0x00FFFFFF);
    m_caption->setCaptionGradientEnds(0x00404040);
    m_caption->setCaptionGradientTyp(2);
    // The banner's 495 twips less a margin of 30 at top and bottom.
    QCOMPARE(CaptionInternals::textAreaHeight(*m_caption), 435.0);

    // Lines at 30 + 1, 16, ... 421 twips: pixel rows 2 to 30, one per line, from 255 down to 82.
    QList<int> channels;
    for (int row = 2; row <= 30; ++row)
        channels.append(pixel(150, row).red());
    // The line at offset p has the value 255 - 191 * p / 465, where 191 is 255 - 64 and 465 is the
    // area's height plus 30. Offset 1 gives 254.6, so 255; 16 gives 248.4; 31 gives 242.3; the
    // last, 421, gives 82.1. The gradient thus stops short of its end colour of 64.
    QCOMPARE(channels.size(), 29);
    QCOMPARE(channels.first(), 255);
    QCOMPARE(channels.at(1), 248);
    QCOMPARE(channels.at(2), 242);
    QCOMPARE(channels.last(), 82);

    m_caption->setCaptionGradientchangeColor(true);
    // With the ends swapped, the same first line at offset 1 starts from 64 and has risen by only
    // 0.4.
    QCOMPARE(pixel(150, 2).red(), 64 + qRound(191.0 / 465));
}

void tst_Caption::alignmentAnchors_data()
{
    QTest::addColumn<qint32>("alignment");
    QTest::addColumn<bool>("shadowed");
    for (const qint32 alignment : { 0, 1, 2, 7 })
        for (const bool shadowed : { false, true })
            QTest::addRow("alignment %d%s", alignment, shadowed ? ", shadowed" : "") << alignment << shadowed;
}

// Computes the anchor separately, paints the text there on a blank image and compares whole
// images, so a shift of a single pixel in any direction fails.
void tst_Caption::alignmentAnchors()
{
    QFETCH(qint32, alignment);
    QFETCH(bool, shadowed);

    m_caption->setTransparent(false);
    m_caption->setCaptionOutlined(false);
    m_caption->setCaptionShadowed(shadowed);
    m_caption->setCaptionINColor(0x00000000);
    m_caption->setCaption("Tarn");
    m_caption->setCaptionAligmend(alignment);

    // The anchor table, in twips; no icon and no border, so x = y = W = 0.
    const QFontMetricsF metrics(m_caption->font());
    const double sw = 305 * 15, sh = 33 * 15, tw = metrics.horizontalAdvance("Tarn") * 15, th = metrics.height() * 15;
    double x = 0, y = 0;
    switch (alignment) {
    case 0:
        y = std::trunc(sh / 2 - th / 2);
        break;
    case 1:
        // Fractions are cut off, not rounded. For a text 600 twips wide the plain anchor is 2287.5
        // - 300, cut to 1987; with a shadow, 45 twips are first taken from the width and it is
        // 1965. The height gives up only 30 for the shadow.
        x = shadowed ? std::trunc((sw - 45) / 2 - tw / 2) : std::trunc(sw / 2 - tw / 2);
        y = shadowed ? std::trunc((sh - 30) / 2 - th / 2) : std::trunc(sh / 2 - th / 2);
        break;
    case 2:
        x = std::trunc(sw - tw) - (shadowed ? 45 : 0);
        y = std::trunc(sh / 2 - th / 2) - (shadowed ? 30 : 0);
        break;
    }

    QImage expected(m_caption->size(), QImage::Format_RGB32);
    expected.fill(theme(qint32(0x8000000F)));
    QFont font = m_caption->font();
    // The images must match exactly, so the reference has to be drawn without smoothed edges, as
    // the banner draws its text.
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&expected);
    painter.setFont(font);
    const auto print = [&](double left, double top, const QColor& colour) {
        painter.setPen(colour);
        // drawText wants the baseline while the anchor is the top of the line, so the ascent is
        // added after the top has been rounded to a pixel.
        painter.drawText(QPointF(pixels(left), pixels(top) + QFontMetricsF(font).ascent()), "Tarn");
    };
    // The shadow goes first, 3 pixels to the right and down, so that the text covers it where they
    // overlap.
    if (shadowed)
        print(x + 45, y + 45, QColor(128, 128, 128));
    print(x, y, Qt::black);
    painter.end();
    QCOMPARE(CaptionInternals::drawingLayer(*m_caption), expected);
}

void tst_Caption::disabledLook()
{
    m_caption->setCaptionINColor(0x00FFFFFF);
    // The lowest byte is red, which is why the pixel looked for below is qRgb(255, 0, 0).
    m_caption->setCaptionOUTColor(0x000000FF);
    m_caption->setCaption("WWW");
    const QColor foreground = CaptionInternals::foregroundColour(*m_caption);
    m_caption->setCaptionEnabled(false);
    QSet<QRgb> colours;
    const QImage& layer = CaptionInternals::drawingLayer(*m_caption);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            colours.insert(layer.pixel(x, y));
    QVERIFY(colours.contains(qRgb(128, 128, 128)));
    QVERIFY(colours.contains(qRgb(224, 224, 224)));
    QVERIFY(!colours.contains(qRgb(255, 0, 0)));
    QVERIFY(!colours.contains(qRgb(255, 255, 255)));
    // The greys are used for painting only and must not replace the banner's own foreground
    // colour.
    QCOMPARE(CaptionInternals::foregroundColour(*m_caption), foreground);
}

void tst_Caption::emptyVerticalCaptionDrawsNothing()
{
    m_caption->setBorders(5);
    m_caption->setDisplayType(2);
    m_caption->setCaption("");
    const QImage& layer = CaptionInternals::drawingLayer(*m_caption);
    // Not even the frame is drawn, although style 5 is set. A horizontal banner with an empty
    // caption does draw its frame, as borderPixels relies on.
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            QCOMPARE(layer.pixelColor(x, y), theme(qint32(0x8000000F)));
}

void tst_Caption::seeThroughBackground()
{
    QPalette hostPalette = m_host->palette();
    hostPalette.setColor(QPalette::Window, QColor(255, 0, 255));
    m_host->setPalette(hostPalette);
    m_host->setAutoFillBackground(true);
    m_caption->setCaption("W");
    // In the host's coordinates and one pixel inside the banner's last column and row: (311, 31),
    // a spot that the single letter at the other end leaves free.
    const QPoint corner = m_caption->geometry().bottomRight() - QPoint(1, 1);
    QCOMPARE(m_host->grab().toImage().pixelColor(corner), QColor(255, 0, 255));

    m_caption->setTransparent(false);
    QCOMPARE(m_host->grab().toImage().pixelColor(corner), theme(qint32(0x8000000F)));
}

void tst_Caption::verticalCaptionPaintsAsEveryStep_data()
{
    QTest::addColumn<qint32>("borders");
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("gradient");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("hollow");
    QImage seeThrough(12, 40, QImage::Format_ARGB32);
    seeThrough.fill(qRgba(200, 20, 20, 90));
    for (qint32 borders = 0; borders <= 7; ++borders)
        QTest::addRow("border style %d", borders) << borders << 2 << 0 << true << QImage() << false;
    // Letters in the back colour over the border lines: the mask shows which of them were drawn over again.
    for (qint32 borders : { 1, 4, 7 })
        QTest::addRow("hollow letters, border style %d", borders) << borders << 2 << 0 << true << QImage() << true;
    QTest::newRow("reversed, gradient, solid") << 4 << 3 << 2 << false << QImage() << false;
    QTest::newRow("across gradient, hollow") << 7 << 2 << 1 << true << QImage() << true;
    QTest::newRow("opaque icon") << 3 << 2 << 0 << true << icon(12, 40) << true;
    QTest::newRow("see-through icon") << 6 << 3 << 0 << true << seeThrough << true;
    // The test looks for this row's name to choose a one-letter caption, so renaming the row would
    // silently give it the longer text.
    QTest::newRow("one letter") << 5 << 2 << 0 << true << QImage() << true;
}

void tst_Caption::verticalCaptionPaintsAsEveryStep()
{
    QFETCH(qint32, borders);
    QFETCH(qint32, type);
    QFETCH(qint32, gradient);
    QFETCH(bool, transparent);
    QFETCH(QImage, picture);
    QFETCH(bool, hollow);
    // Narrower than its letters, so that they cover the border lines.
    m_caption->setGeometry(8, 0, 14, 260);
    m_caption->setCaptionOutlined(true);
    m_caption->setCaptionShadowed(true);
    m_caption->setTransparent(transparent);
    m_caption->setCaptionGradientTyp(gradient);
    m_caption->setBorders(borders);
    m_caption->setCaptionPicture(picture);
    m_caption->setCaptionTransparent(hollow);
    m_caption->setCaption(QTest::currentDataTag() == QByteArray("one letter") ? "W" : "WMWIW");
    m_caption->setDisplayType(type);

    // A real copy is needed, because paintVerticalEveryStep paints into the same layer and the
    // comparison would otherwise be of the layer with itself.
    const QImage painted = CaptionInternals::drawingLayer(*m_caption).copy();
    const QRegion mask = m_caption->mask();
    CaptionInternals::paintVerticalEveryStep(*m_caption);
    QCOMPARE(painted, CaptionInternals::drawingLayer(*m_caption));
    // The mask is compared too, since the layer can be identical while a different part of the
    // banner is left visible.
    QCOMPARE(mask, m_caption->mask());
}

void tst_Caption::textPaintsAsInOnePiece_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    const QFont large("Liberation Sans", 75), small("Liberation Serif", 14);
    QFont spaced("Liberation Sans", 30, QFont::Bold, true);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    spaced.setWordSpacing(11);
    QFont decorated("Liberation Serif", 30, QFont::Normal, true);
    decorated.setUnderline(true);
    decorated.setStrikeOut(true);
    decorated.setOverline(true);
    QFont decoratedSpaced = spaced;
    decoratedSpaced.setUnderline(true);
    QFont underlinedLarge = large;
    underlinedLarge.setUnderline(true);
    // At 75 points this text runs well past the 2400 pixels of the test's banner, so drawing cut
    // off at the edge is covered as well.
    QTest::newRow("long, large font") << QString(120, 'W') << large << Qt::LeftToRight;
    QTest::newRow("kerning and ligatures") << "AVATAR To office ffl fi" << small << Qt::LeftToRight;
    QTest::newRow("bold italic, letter and word spacing")
        << "Spaced words, longer than one fill" << spaced << Qt::LeftToRight;
    QTest::newRow("underlined, struck out, overlined")
        << "Decorated words, longer than one fill" << decorated << Qt::LeftToRight;
    QTest::newRow("underlined, long, large font") << QString(60, 'W') + " end " << underlinedLarge << Qt::LeftToRight;
    QTest::newRow("underlined, right to left")
        << QString::fromUtf8("abc \u05e9\u05dc\u05d5\u05dd def ghi jkl mno pqr") << decorated << Qt::LeftToRight;
    QTest::newRow("underlined, spaced") << "Spaced and underlined words" << decoratedSpaced << Qt::LeftToRight;
    // In a large font these are drawn from drawText's own outline, in pieces.
    QFont underlinedSpacedLarge = underlinedLarge;
    underlinedSpacedLarge.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QTest::newRow("marks, soft hyphen, line separator, holes, large font")
        << QString::fromUtf8("OBA8@e\u0301\u00adg\u2028Qa\u0308&%") << large << Qt::LeftToRight;
    QTest::newRow("underlined, spaced, large font") << "WoBdWe8" << underlinedSpacedLarge << Qt::LeftToRight;
    QTest::newRow("underlined, right to left, large font")
        << QString::fromUtf8("ab \u05e9\u05dc\u05d5\u05dd cd") << underlinedLarge << Qt::RightToLeft;
    QTest::newRow("right to left among left to right")
        << QString::fromUtf8("abc \u05e9\u05dc\u05d5\u05dd 123 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 def") << small
        << Qt::LeftToRight;
    QTest::newRow("right-to-left painter")
        << QString::fromUtf8("abc \u05e9\u05dc\u05d5\u05dd def") << small << Qt::RightToLeft;
    QTest::newRow("tab, line end, control") << QString::fromUtf8("a\tb\nc\x01d\re") << small << Qt::LeftToRight;
    // The emoji takes two UTF-16 units that form one character, so a split of the text between
    // them would change what is drawn.
    QTest::newRow("surrogate pair, other font")
        << QString::fromUtf8("emoji \U0001F600 \u4e2d\u6587 text") << small << Qt::LeftToRight;
    // The accent is a character of its own that is drawn onto the e before it, so the pair must
    // not be separated either.
    QTest::newRow("combining mark, soft hyphen, line separator")
        << QString::fromUtf8("e\u0301\u00ad b\u2028c e\u0301") << small << Qt::LeftToRight;
    QTest::newRow("empty") << QString() << small << Qt::LeftToRight;
}

// One drawText over the whole text is the reference the faster painting must match.
void tst_Caption::textPaintsAsInOnePiece()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(Qt::LayoutDirection, direction);
    m_caption->setAutoSize(false);
    m_caption->setGeometry(0, 0, 2400, 160);
    m_caption->setFont(font);
    QGuiApplication::setLayoutDirection(direction);
    // The direction belongs to the whole application. The guard also restores it when a failed
    // comparison returns early, so later rows are not affected.
    const auto restoreDirection = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    // The reference starts from what the layer already shows and has to be copied before print
    // adds the text.
    QImage expected = CaptionInternals::drawingLayer(*m_caption).copy();
    // Deliberately not multiples of 15, so rounding takes part: 157 twips give pixel 10 and 97
    // give pixel 6.
    const double x = 157, y = 97;

    CaptionInternals::print(*m_caption, text, x, y);

    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&expected);
    painter.setFont(font);
    painter.setPen(CaptionInternals::foregroundColour(*m_caption));
    painter.drawText(QPointF(pixels(x), pixels(y) + QFontMetricsF(font).ascent()), text);
    painter.end();
    QCOMPARE(CaptionInternals::drawingLayer(*m_caption), expected);
}

// Supplies main with the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Caption)
#include "tst_caption.moc"
