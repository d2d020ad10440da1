/*
 * Implements a label widget that composes text, outline, shadow, gradient, frame and icon in an
 * off-screen image, m_layer, which paintEvent merely copies to the screen. Property setters store
 * a value, announce it through PropertyChanged and then measure or redraw as the change requires.
 * AdjustSize derives the widget's size from text, margins and icon, and DrawCaption rebuilds the
 * image, calling DrawCaptionText for the whole text or for one character at a time. Lengths are
 * kept in twips and rounded to pixels on reaching the image or the widget. Mouse events of the
 * widget and of its icon child leave as signals in twips.
 */
#include "caption_control.h"

#include "property_bag.h"
#include "theme_colour.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

// These literals exceed the signed 32-bit range, hence the casts; the stored numbers are negative.
// They are looked up through resolveColour and are not RGB values themselves.
constexpr qint32 ButtonShadow = qint32(0x80000010);
constexpr qint32 Highlight3D = qint32(0x80000014);
constexpr qint32 DarkShadow3D = qint32(0x80000015);
constexpr qint32 Light3D = qint32(0x80000016);
// Used for the shadow of an enabled caption and for the outline of a disabled one.
const QColor MidGrey(128, 128, 128);
const QColor LightGrey(224, 224, 224);

// A border line's end: `offset` twips from the near edge, or from the far edge (W or H) when `far`.
struct Coord {
    bool far;
    int offset;
    // The far edge is measured backwards: for a height of 600 twips, F(30) lies at 570 and N(30)
    // at 30.
    double at(double extent) const { return far ? extent - offset : offset; }
};
constexpr Coord N(int offset) { return { false, offset }; }
constexpr Coord F(int offset) { return { true, offset }; }

// The second point is exclusive, so a line that should reach the last pixel has to end at F(0).
struct BorderLine {
    Coord x1, y1, x2, y2;
    qint32 colour;
};

struct BorderStyle {
    // Space in twips that the frame takes on each side, and so the distance by which the text is
    // moved inwards.
    qint16 margin;
    std::initializer_list<BorderLine> lines;
};

// The eight styles, each line in drawing order: later lines paint over earlier ones at the corners.
const BorderStyle& borderStyle(int style)
{
    // The order of the entries is the meaning of the Borders property; saved values rely on it.
    static const BorderStyle styles[] = {
        { 0, {} },
        { 30,
            { { N(0), N(0), F(0), N(0), ButtonShadow }, { N(0), N(15), F(0), N(15), DarkShadow3D },
                { N(0), N(0), N(0), F(0), ButtonShadow }, { N(15), N(15), N(15), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), Highlight3D }, { F(30), N(15), F(30), F(0), Light3D },
                { N(15), F(15), F(15), F(15), Highlight3D }, { N(30), F(30), F(30), F(30), Light3D } } },
        { 30,
            { { N(0), N(0), F(15), N(0), Highlight3D }, { N(0), N(15), F(15), N(15), DarkShadow3D },
                { N(0), N(0), N(0), F(15), Highlight3D }, { N(15), N(15), N(15), F(15), DarkShadow3D },
                { F(30), N(0), F(30), F(15), Highlight3D }, { F(15), N(0), F(15), F(0), DarkShadow3D },
                { N(0), F(15), F(0), F(15), DarkShadow3D }, { N(30), F(30), F(15), F(30), Highlight3D } } },
        { 45,
            { { N(0), N(0), F(0), N(0), Highlight3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), DarkShadow3D }, { N(0), N(0), N(0), F(0), Highlight3D },
                { N(15), N(15), N(15), F(0), ButtonShadow }, { N(30), N(30), N(30), F(45), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Highlight3D }, { N(0), F(15), F(15), F(15), DarkShadow3D },
                { N(30), F(30), F(30), F(30), ButtonShadow }, { N(30), F(45), F(45), F(45), Highlight3D } } },
        { 60,
            { { N(0), N(0), F(0), N(0), Highlight3D }, { N(0), N(15), F(0), N(15), Light3D },
                { N(0), N(30), F(0), N(30), ButtonShadow }, { N(0), N(45), F(0), N(45), DarkShadow3D },
                { N(0), N(0), N(0), F(0), Highlight3D }, { N(15), N(15), N(15), F(0), Light3D },
                { N(30), N(30), N(30), F(0), ButtonShadow }, { N(45), N(45), N(45), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { F(60), N(45), F(60), F(0), Highlight3D },
                { N(0), F(15), F(15), F(15), DarkShadow3D }, { N(15), F(30), F(30), F(30), ButtonShadow },
                { N(30), F(45), F(45), F(45), Light3D }, { N(45), F(60), F(60), F(60), Highlight3D } } },
        { 15,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(0), N(0), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { N(15), F(15), F(15), F(15), DarkShadow3D } } },
        { 45,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), Light3D }, { N(0), N(0), N(0), F(0), DarkShadow3D },
                { N(15), N(15), N(15), F(0), ButtonShadow }, { N(30), N(30), N(30), F(0), Light3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { N(15), F(15), F(15), F(15), DarkShadow3D },
                { N(30), F(30), F(30), F(30), ButtonShadow }, { N(45), F(45), F(45), F(45), Light3D } } },
        { 60,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), Light3D }, { N(0), N(45), F(0), N(45), Highlight3D },
                { N(0), N(0), N(0), F(0), DarkShadow3D }, { N(15), N(15), N(15), F(0), ButtonShadow },
                { N(30), N(30), N(30), F(0), Light3D }, { N(45), N(45), N(45), F(0), Highlight3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { F(60), N(45), F(60), F(0), Highlight3D },
                { N(15), F(15), F(15), F(15), DarkShadow3D }, { N(30), F(30), F(30), F(30), ButtonShadow },
                { N(45), F(45), F(45), F(45), Light3D }, { N(60), F(60), F(60), F(60), Highlight3D } } },
    };
    // Unchecked index: DrawBorders turns away anything outside 0 to 7 beforehand.
    return styles[style];
}

// Packs the buttons into bits: left 1, right 2, middle 4, so left and middle together give 5.
// Other buttons are dropped and yield 0.
qint16 buttonMask(Qt::MouseButtons buttons)
{
    return qint16((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
        | (buttons & Qt::MiddleButton ? 4 : 0));
}

// Packs the keys into bits: Shift 1, Ctrl 2, Alt 4, so Ctrl with Alt gives 6.
qint16 shiftMask(Qt::KeyboardModifiers modifiers)
{
    return qint16((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0));
}

}

IconImage::IconImage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IconIm"));
    // Twips divided by 15 to give pixels: position 16, 48 and a size of 25 by 25.
    setGeometry(240 / 15, 720 / 15, 375 / 15, 375 / 15);
}

void IconImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    // Without stretching, the picture dictates the size, at a fixed 15 twips a pixel: 32 pixels
    // become 480 twips. A null picture leaves the former size as it was, so a caller wanting zero
    // must set it.
    if (!m_stretch && !picture.isNull()) {
        m_width = picture.width() * 15.0;
        m_height = picture.height() * 15.0;
    }
}

void IconImage::setMouse(qint16 pointer, const QImage& icon)
{
    // Only stores the two values. The visible cursor is set by Caption::applyMousePointer.
    m_mousePointer = pointer;
    m_mouseIcon = icon;
}

Caption::Caption(QWidget* parent)
    : QWidget(parent)
    , m_IconIm(new IconImage(this))
{
    // The child receives its own mouse events, with positions relative to itself. Passing its
    // position as the origin turns them into the caption's coordinates, so the host sees one
    // surface.
    connect(m_IconIm, &IconImage::pressed, this,
        [this](QMouseEvent* event) { forwardMouse(event, m_IconIm->pos(), &Caption::MouseDown); });
    connect(m_IconIm, &IconImage::moved, this,
        [this](QMouseEvent* event) { forwardMouse(event, m_IconIm->pos(), &Caption::MouseMove); });
    // MouseUp goes out before Click, and Click only follows if the button was let go inside the
    // icon, as for the caption itself.
    connect(m_IconIm, &IconImage::released, this, [this](QMouseEvent* event) {
        forwardMouse(event, m_IconIm->pos(), &Caption::MouseUp);
        if (m_IconIm->rect().contains(event->position().toPoint()))
            emit Click();
    });
    connect(m_IconIm, &IconImage::doubleClicked, this, &Caption::DblClick);
}

// The host's font, which a new instance takes and the stored set leaves out.
QFont Caption::ambientFont() const { return parentWidget() ? parentWidget()->font() : QFont(); }

// There are 1440 twips to an inch, so 96 dpi gives 15. The horizontal resolution is used for
// heights as well.
double Caption::twipsPerPixel() const { return 1440.0 / logicalDpiX(); }

// Rounds to the nearest pixel with halves going up: at 15 twips a pixel, 22 gives 1 and 23 gives
// 2. Using floor keeps that direction for negative positions, where a plain cast would round
// towards zero.
int Caption::toPixels(double twips) const { return int(std::floor(twips / twipsPerPixel() + 0.5)); }

// Properties

void Caption::setCaption(const QString& New_Caption)
{
    m_Caption = New_Caption;
    PropertyChanged(QStringLiteral("Caption"));
    // Measuring comes before drawing because the image takes the widget's size, which AdjustSize
    // may change. AdjustSize also suppresses the redraw its own resize would cause, so the drawing
    // must be asked for here.
    AdjustSize();
    DrawCaption();
}

void Caption::setBorders(qint32 New_Borders)
{
    m_Borders = New_Borders;
    PropertyChanged(QStringLiteral("Borders"));
    // Called first for the margins it sets, which AdjustSize adds to the size. What it paints is
    // replaced by the full redraw in UserControl_Resize.
    DrawBorders();
    AdjustSize();
    UserControl_Resize();
}

void Caption::setTransparent(bool New_Transparent)
{
    m_Transparent = New_Transparent;
    PropertyChanged(QStringLiteral("Transparent"));
    // The widget mask is set or cleared while the text is drawn, so a redraw is what makes the
    // change take effect.
    UserControl_Resize();
}

void Caption::setAutoSize(bool New_AutoSize)
{
    m_AutoSize = New_AutoSize;
    PropertyChanged(QStringLiteral("AutoSize"));
    // When switched off this returns before resizing, and the widget keeps its present size.
    AdjustSize();
    DrawCaption();
}

void Caption::setCaptionFont(const QFont& New_Font)
{
    setFont(New_Font);
    PropertyChanged(QStringLiteral("Font"));
    AdjustSize();
    DrawCaption();
}

void Caption::setCaptionINColor(qint32 New_CaptionINColor)
{
    m_CaptionINColor = New_CaptionINColor;
    PropertyChanged(QStringLiteral("CaptionINColor"));
    // m_foreground is the pen colour of print(). DrawCaptionText changes it while it works and
    // puts this value back at the end.
    m_foreground = resolveColour(New_CaptionINColor, palette());
    DrawCaption();
}

void Caption::setCaptionOUTColor(qint32 New_CaptionOUTColor)
{
    m_CaptionOUTColor = New_CaptionOUTColor;
    PropertyChanged(QStringLiteral("CaptionOUTColor"));
    DrawCaption();
}

void Caption::setCaptionTransparent(bool New_CaptionTransparent)
{
    // Fills the letters with the back colour. If the widget is transparent too, the mask removes
    // those pixels and the letters become see-through.
    m_CaptionTransparent = New_CaptionTransparent;
    PropertyChanged(QStringLiteral("CaptionTransparent"));
    DrawCaption();
}

void Caption::setCaptionOutlined(bool New_CaptionOutlined)
{
    m_CaptionOutlined = New_CaptionOutlined;
    PropertyChanged(QStringLiteral("CaptionOutlined"));
    m_OutlineExtra = 0;
    if (New_CaptionOutlined) {
        // The outline copies are shifted by up to 15 twips each way, which adds 30 to the text in
        // either direction.
        m_OutlineExtra = 30;
        AdjustSize();
    }
    DrawCaption();
}

void Caption::setBackColor(qint32 New_BackColor)
{
    m_BackColor = New_BackColor;
    PropertyChanged(QStringLiteral("BackColor"));
    DrawCaption();
}

void Caption::setDisplayVertikal(bool New_DisplayVertikal)
{
    // Stored before setDisplayType is called, because the two setters call each other. With type
    // 0, switching to vertical calls setDisplayType(2), which finds the flag already set and does
    // not call back.
    m_DisplayVertikal = New_DisplayVertikal;
    PropertyChanged(QStringLiteral("DisplayVertikal"));
    m_VerticalTextHeight = 0;
    m_VerticalTextWidth = 0;
    // Types 0 and 1 are horizontal, 2 and 3 their vertical counterparts, forwards and reversed.
    // Moving by two changes the direction and keeps the order of the letters.
    if (New_DisplayVertikal) {
        if (m_DisplayType == 0)
            setDisplayType(2);
        else if (m_DisplayType == 1)
            setDisplayType(3);
    } else {
        if (m_DisplayType == 2)
            setDisplayType(0);
        else if (m_DisplayType == 3)
            setDisplayType(1);
    }
    AdjustSize();
    DrawCaption();
}

void Caption::setDisplayType(qint32 New_DisplayType)
{
    // Stored first for the same reason as the flag in setDisplayVertikal: setting type 3 on a
    // horizontal caption calls that setter, which sees 3 and leaves it alone.
    m_DisplayType = New_DisplayType;
    PropertyChanged(QStringLiteral("DisplayType"));
    // Brings the flag into line with the type. A type outside 0 to 3 matches neither test and
    // leaves the flag unchanged.
    if (m_DisplayVertikal && (New_DisplayType == 0 || New_DisplayType == 1)) {
        setDisplayVertikal(false);
        m_VerticalTextHeight = 0;
        m_VerticalTextWidth = 0;
    }
    if (!m_DisplayVertikal && (New_DisplayType == 2 || New_DisplayType == 3)) {
        setDisplayVertikal(true);
        m_VerticalTextHeight = 0;
        m_VerticalTextWidth = 0;
    }
    AdjustSize();
    DrawCaption();
}

void Caption::setMouseIcon(const QImage& New_MouseIcon)
{
    m_MouseIcon = New_MouseIcon;
    // Reads m_MouseIcon, so the new image has to be stored already.
    applyMousePointer();
    PropertyChanged(QStringLiteral("MouseIcon"));
    // Hands the icon child its own pointer number back, so that only the image changes.
    m_IconIm->setMouse(m_IconIm->mousePointer(), m_MouseIcon);
}

void Caption::setMousePointer(qint32 New_MousePointer)
{
    // The value arrives in 32 bits but is held in 16. 32767 is accepted, while 32768 throws before
    // anything has been changed or announced.
    if (New_MousePointer < INT16_MIN || New_MousePointer > INT16_MAX)
        throw std::overflow_error("MousePointer: " + std::to_string(New_MousePointer) + " does not fit in 16 bits.");
    m_MousePointer = qint16(New_MousePointer);
    applyMousePointer();
    PropertyChanged(QStringLiteral("MousePointer"));
    m_IconIm->setMouse(m_MousePointer, m_IconIm->mouseIcon());
}

void Caption::setCaptionGradientStart(qint32 New_CaptionGradientStart)
{
    m_CaptionGradientStart = New_CaptionGradientStart;
    PropertyChanged(QStringLiteral("CaptionGradientStart"));
    DrawCaption();
}

void Caption::setCaptionGradientEnds(qint32 New_CaptionGradientEnds)
{
    m_CaptionGradientEnds = New_CaptionGradientEnds;
    PropertyChanged(QStringLiteral("CaptionGradientEnds"));
    DrawCaption();
}

void Caption::setCaptionGradientchangeColor(bool New_CaptionGradientchangeColor)
{
    // The stored colours keep their places; DrawGradient swaps its local copies when this is set.
    m_CaptionGradientchangeColor = New_CaptionGradientchangeColor;
    PropertyChanged(QStringLiteral("CaptionGradientchangeColor"));
    DrawCaption();
}

void Caption::setCaptionGradientTyp(qint32 New_CaptionGradientTyp)
{
    // 0 draws no gradient, 2 runs from top to bottom, and any other value runs from left to right.
    m_CaptionGradientTyp = New_CaptionGradientTyp;
    PropertyChanged(QStringLiteral("CaptionGradientTyp"));
    DrawCaption();
}

void Caption::setCaptionEnabled(bool New_Enabled)
{
    // The enabled state is kept by QWidget itself. The redraw is needed because a disabled caption
    // has grey letters, a grey outline and no shadow.
    setEnabled(New_Enabled);
    PropertyChanged(QStringLiteral("Enabled"));
    DrawCaption();
}

void Caption::setCaptionAligmend(qint32 New_CaptionAligmend)
{
    // 0 is left, 1 centred and 2 right, each centred vertically. Other values put the text at the
    // top left, and vertical text ignores the setting.
    m_CaptionAligmend = New_CaptionAligmend;
    PropertyChanged(QStringLiteral("CaptionAligmend"));
    DrawCaption();
}

void Caption::setCaptionShadowed(bool New_CaptionShadowed)
{
    m_CaptionShadowed = New_CaptionShadowed;
    PropertyChanged(QStringLiteral("CaptionShadowed"));
    DrawCaption();
}

void Caption::setCaptionPicture(const QImage& New_CaptionPicture)
{
    // The icon must have its new picture and size before AdjustSize asks for them.
    m_IconIm->setPicture(New_CaptionPicture);
    PropertyChanged(QStringLiteral("CaptionPicture"));
    AdjustSize();
    DrawCaption();
}

// Pointer shapes by number; 99 is the mouse icon.
void Caption::applyMousePointer()
{
    // Indexed by pointer number, from 0 to 15; number 2 gives the cross, for instance.
    static const Qt::CursorShape shapes[]
        = { Qt::ArrowCursor, Qt::ArrowCursor, Qt::CrossCursor, Qt::IBeamCursor, Qt::ArrowCursor, Qt::SizeAllCursor,
              Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,
              Qt::WaitCursor, Qt::ForbiddenCursor, Qt::BusyCursor, Qt::WhatsThisCursor, Qt::SizeAllCursor };
    // Number 99 without an image lies beyond the table and ends at unsetCursor, as do 0 and
    // negative numbers; the widget then shows its parent's cursor.
    if (m_MousePointer == 99 && !m_MouseIcon.isNull())
        setCursor(QCursor(QPixmap::fromImage(m_MouseIcon)));
    else if (m_MousePointer > 0 && m_MousePointer < qint16(std::size(shapes)))
        setCursor(shapes[m_MousePointer]);
    else
        unsetCursor();
    // Copies the resulting cursor to the child, so the pointer does not change when it passes over
    // the icon.
    m_IconIm->setCursor(cursor());
}

// Persistence

void Caption::UserControl_InitProperties()
{
    // Starting values for a new instance, written straight to the fields: nothing is announced or
    // drawn here. The caption begins as the object's name, whereas loading falls back to "0".
    m_Caption = objectName();
    m_AutoSize = false;
    setFont(ambientFont());
    m_CaptionINColor = 0x00FFFFFF;
    m_CaptionOUTColor = 0;
    m_CaptionTransparent = false;
    m_CaptionOutlined = true;
    m_DisplayVertikal = false;
    m_DisplayType = 0;
    m_Transparent = true;
    m_CaptionGradientStart = 0x00FFFFFF;
    m_CaptionGradientEnds = 0x00404040;
    m_CaptionGradientchangeColor = false;
    m_CaptionGradientTyp = 0;
    m_CaptionAligmend = 0;
    m_CaptionShadowed = true;
    m_IconIm->setWidthTwips(0);
}

void Caption::UserControl_ReadProperties(const PropertyBag& PropBag)
{
    using B = PropertyBag;
    // Fields are mostly filled directly and not through their setters, so layout and drawing can
    // wait until all values are in. Each default has to match the one in
    // UserControl_WriteProperties, or a value left out on saving would come back different.
    m_OutlineExtra = 0;
    // If no picture was stored, setPicture leaves the size alone and this zero width remains.
    m_IconIm->setWidthTwips(0);
    // Must precede setPicture below, which takes over the picture's size only when stretching is
    // off.
    m_IconIm->setStretch(false);
    m_Caption = B::toString("Caption", PropBag.ReadProperty("Caption", QStringLiteral("0")));
    m_Borders = B::toInt32("Borders", PropBag.ReadProperty("Borders", 0));
    m_Transparent = B::toBool("Transparent", PropBag.ReadProperty("Transparent", true));
    m_AutoSize = B::toBool("AutoSize", PropBag.ReadProperty("AutoSize", false));
    setFont(B::toFont("Font", PropBag.ReadProperty("Font", ambientFont())));
    m_BackColor = B::toInt32("BackColor", PropBag.ReadProperty("BackColor", qint32(0x8000000F)));
    m_CaptionINColor = B::toInt32("CaptionINColor", PropBag.ReadProperty("CaptionINColor", 0x00FFFFFF));
    m_CaptionOUTColor = B::toInt32("CaptionOUTColor", PropBag.ReadProperty("CaptionOUTColor", 0));
    m_CaptionTransparent = B::toBool("CaptionTransparent", PropBag.ReadProperty("CaptionTransparent", false));
    m_CaptionOutlined = B::toBool("CaptionOutlined", PropBag.ReadProperty("CaptionOutlined", true));
    m_DisplayVertikal = B::toBool("DisplayVertikal", PropBag.ReadProperty("DisplayVertikal", false));
    m_DisplayType = B::toInt32("DisplayType", PropBag.ReadProperty("DisplayType", 0));
    m_foreground = resolveColour(m_CaptionINColor, palette());
    if (m_CaptionOutlined)
        m_OutlineExtra = 30;
    // This setter applies the pointer number held so far; the stored number is read next and
    // applied again.
    setMouseIcon(B::toPicture("MouseIcon", PropBag.ReadProperty("MouseIcon", QImage())));
    m_MousePointer = B::toInt16("MousePointer", PropBag.ReadProperty("MousePointer", 0));
    applyMousePointer();
    m_CaptionGradientStart
        = B::toInt32("CaptionGradientStart", PropBag.ReadProperty("CaptionGradientStart", 0x00FFFFFF));
    m_CaptionGradientEnds = B::toInt32("CaptionGradientEnds", PropBag.ReadProperty("CaptionGradientEnds", 0x00404040));
    m_CaptionGradientchangeColor
        = B::toBool("CaptionGradientchangeColor", PropBag.ReadProperty("CaptionGradientchangeColor", false));
    m_CaptionGradientTyp = B::toInt32("CaptionGradientTyp", PropBag.ReadProperty("CaptionGradientTyp", 0));
    setEnabled(B::toBool("Enabled", PropBag.ReadProperty("Enabled", true)));
    m_CaptionAligmend = B::toInt32("CaptionAligmend", PropBag.ReadProperty("CaptionAligmend", 0));
    m_CaptionShadowed = B::toBool("CaptionShadowed", PropBag.ReadProperty("CaptionShadowed", true));
    m_IconIm->setPicture(B::toPicture("CaptionPicture", PropBag.ReadProperty("CaptionPicture", QImage())));
    // Gives the icon child both values together, now that the number and the image are loaded.
    m_IconIm->setMouse(m_MousePointer, m_MouseIcon);
    AdjustSize();
    DrawCaption();
}

void Caption::UserControl_WriteProperties(PropertyBag& PropBag) const
{
    // Counterpart of UserControl_ReadProperties, with the same names and defaults. A property
    // added to one must be added to the other.
    PropBag.WriteProperty("Caption", m_Caption, QStringLiteral("0"));
    PropBag.WriteProperty("Borders", m_Borders, 0);
    PropBag.WriteProperty("Transparent", m_Transparent, true);
    PropBag.WriteProperty("AutoSize", m_AutoSize, false);
    // Compared with the host's font at the time of saving, so a caption using that font goes on
    // following the host.
    PropBag.WriteProperty("Font", font(), ambientFont());
    PropBag.WriteProperty("BackColor", m_BackColor, qint32(0x8000000F));
    PropBag.WriteProperty("CaptionINColor", m_CaptionINColor, 0x00FFFFFF);
    PropBag.WriteProperty("CaptionOUTColor", m_CaptionOUTColor, 0);
    PropBag.WriteProperty("CaptionTransparent", m_CaptionTransparent, false);
    PropBag.WriteProperty("CaptionOutlined", m_CaptionOutlined, true);
    PropBag.WriteProperty("DisplayVertikal", m_DisplayVertikal, false);
    PropBag.WriteProperty("DisplayType", m_DisplayType, 0);
    PropBag.WriteProperty("MouseIcon", m_MouseIcon, QImage());
    // Widened to 32 bits for storage; loading narrows it again through toInt16.
    PropBag.WriteProperty("MousePointer", qint32(m_MousePointer), 0);
    PropBag.WriteProperty("CaptionGradientStart", m_CaptionGradientStart, 0x00FFFFFF);
    PropBag.WriteProperty("CaptionGradientEnds", m_CaptionGradientEnds, 0x00404040);
    PropBag.WriteProperty("CaptionGradientchangeColor", m_CaptionGradientchangeColor, false);
    PropBag.WriteProperty("CaptionGradientTyp", m_CaptionGradientTyp, 0);
    PropBag.WriteProperty("Enabled", isEnabled(), true);
    PropBag.WriteProperty("CaptionAligmend", m_CaptionAligmend, 0);
    PropBag.WriteProperty("CaptionShadowed", m_CaptionShadowed, true);
    PropBag.WriteProperty("CaptionPicture", m_IconIm->picture(), QImage());
}

// Layout and auto-size

double Caption::scaleWidth() const { return width() * twipsPerPixel(); }
double Caption::scaleHeight() const { return height() * twipsPerPixel(); }

double Caption::textWidthOf(const QString& text) const
{
    return QFontMetricsF(font()).horizontalAdvance(text) * twipsPerPixel();
}

// The text is not looked at: the height is one line of the current font, even for an empty string.
double Caption::textHeightOf(const QString&) const { return QFontMetricsF(font()).height() * twipsPerPixel(); }

// Includes the outline's 30 twips for callers. The layout code here uses textWidthOf and adds the
// outline itself.
float Caption::TextWidth(const QString& Str) const { return float(textWidthOf(Str) + (m_CaptionOutlined ? 30 : 0)); }

float Caption::TextHeight(const QString& Str) const { return float(textHeightOf(Str) + (m_CaptionOutlined ? 30 : 0)); }

void Caption::Refresh()
{
    // The image is rebuilt between the two repaints, and the last one paints at once where
    // DrawCaption would only schedule it.
    m_IconIm->repaint();
    DrawCaption();
    repaint();
}

void Caption::MeasureVerticalText()
{
    m_VerticalTextHeight = 0;
    m_VerticalTextWidth = 0;
    if (!m_DisplayVertikal)
        return;
    // Characters are stacked, so heights add up and the widest one sets the width. Three
    // characters in a font 240 twips high make 720.
    for (const QChar ch : m_Caption) {
        m_VerticalTextHeight += textHeightOf(ch);
        m_VerticalTextWidth = std::max(m_VerticalTextWidth, textWidthOf(ch));
    }
}

void Caption::AdjustSize()
{
    MeasureVerticalText();
    if (!m_AutoSize)
        return;
    // resize() can deliver a resize event straight away. The flag keeps UserControl_Resize from
    // drawing then, as the callers draw afterwards.
    m_InAutoSize = true;
    double iw = 0, ih = 0, dw = 0, dh = 0;
    if (m_IconIm->holdsPicture()) {
        iw = m_IconIm->widthTwips();
        ih = m_IconIm->heightTwips();
        dw = iw - textWidthOf(m_Caption);
        // In the horizontal layout the text height cancels out below. With an icon of 480 and text
        // of 240, this is 240 and the sum is 480, plus margins, outline and any shadow.
        dh = ih - textHeightOf(m_Caption);
        if (m_CaptionShadowed)
            dh += 45;
    }
    const double oe = m_OutlineExtra;
    double height, width;
    if (m_DisplayVertikal) {
        height = m_VerticalTextHeight + m_MarginTop + m_MarginBottom + oe + ih;
        width = m_VerticalTextWidth + m_MarginLeft + m_MarginRight + 2 * oe + dw;
    } else {
        height = textHeightOf(m_Caption) + m_MarginTop + m_MarginBottom + oe + dh;
        width = textWidthOf(m_Caption) + m_MarginLeft + m_MarginRight + oe + iw;
    }
    // A size that is not positive cannot be applied: the smallest the widget allows stands in.
    resize(std::max(1, toPixels(float(width))), std::max(1, toPixels(float(height))));
    // Cleared only after the resize, so that later size changes from outside draw again.
    m_InAutoSize = false;
}

void Caption::UserControl_Resize()
{
    // Reached from resize events and also directly from setters that want a redraw.
    if (!m_InAutoSize)
        DrawCaption();
}

void Caption::resizeEvent(QResizeEvent*) { UserControl_Resize(); }

// Painting

void Caption::clearSurface()
{
    // The image is reallocated only when the size differs, but filled in full each time. The exact
    // back colour matters, because the transparency mask is later made from the pixels that still
    // have it.
    if (m_layer.size() != size())
        m_layer = QImage(size(), QImage::Format_RGB32);
    m_layer.fill(resolveColour(m_BackColor, palette()));
}

void Caption::print(const QString& text, double x, double y)
{
    QFont drawingFont = font();
    // Blended glyph edges would match neither the text nor the back colour, and the mask would
    // leave them standing as a fringe.
    drawingFont.setStyleStrategy(QFont::NoAntialias);
    // Lives only for this call, so the image is free again for the pixel writes in line() and for
    // the painter that draws the icon.
    QPainter painter(&m_layer);
    painter.setFont(drawingFont);
    painter.setPen(m_foreground);
    // drawText expects the baseline, so the ascent is added to let callers give the top of the
    // text.
    painter.drawText(QPointF(toPixels(x), toPixels(y) + QFontMetricsF(drawingFont).ascent()), text);
}

// Paints the start point and every pixel up to, but not including, the end point, as the border tables expect.
void Caption::line(double x1, double y1, double x2, double y2, qint32 colour)
{
    const int px1 = toPixels(x1), py1 = toPixels(y1), px2 = toPixels(x2), py2 = toPixels(y2);
    // Must come before the loop, where steps would be zero and the division would fail.
    if (px1 == px2 && py1 == py2)
        return;
    // One step for each pixel along the longer axis leaves no gaps. From 0 to 10 the loop paints 0
    // to 9.
    const int steps = std::max(std::abs(px2 - px1), std::abs(py2 - py1));
    const QRgb rgb = resolveColour(colour, palette()).rgb();
    // 64 bits: on a banner tens of thousands of pixels wide the products pass the range of int.
    for (qint64 i = 0; i < steps; ++i) {
        const int x = int(px1 + qint64(px2 - px1) * i / steps), y = int(py1 + qint64(py2 - py1) * i / steps);
        // Drops points beyond the edges, and all points while the image has not been created yet.
        if (m_layer.valid(x, y))
            m_layer.setPixel(x, y, rgb);
    }
}

void Caption::DrawCaption()
{
    clearSurface();
    // Goes onto the cleared image before the text, so letters, frame and icon lie over it.
    if (m_CaptionGradientTyp != 0)
        DrawGradient(m_CaptionGradientchangeColor);
    const double x0 = m_MarginLeft, y0 = m_MarginTop;
    double yv = m_MarginTop + m_OutlineExtra;
    const double sw = scaleWidth();
    const qsizetype length = m_Caption.size();
    switch (m_DisplayType) {
    case 0:
        // Runs for an empty caption too, since frame, icon and mask are also handled there.
        DrawCaptionText(m_Caption, float(x0), float(y0));
        break;
    case 1: {
        QString reversed;
        // Builds the text back to front, so that measuring and alignment then work on one string
        // as in type 0.
        for (qsizetype i = 0; i < length; ++i)
            reversed += m_Caption.at(length - 1 - i);
        DrawCaptionText(reversed, float(x0), float(y0));
        break;
    }
    case 2:
    case 3:
        for (qsizetype i = 0; i < length; ++i) {
            const QString ch = m_Caption.at(m_DisplayType == 2 ? i : length - 1 - i);
            // Centres each character by its own width: 120 twips wide in a widget of 1500, it
            // starts at 750 less 60, which is 690.
            DrawCaptionText(ch, float(std::trunc(sw / 2 - textWidthOf(ch) / 2)), float(yv));
            yv += textHeightOf(ch);
        }
        break;
    default:
        break;
    }
    m_TextAreaLeft = m_MarginLeft;
    m_TextAreaTop = m_MarginTop;
    // The left margin counts twice, as DrawBorders gives all sides the same one.
    m_TextAreaWidth = sw - 2 * m_MarginLeft;
    m_TextAreaHeight = scaleHeight() - 2 * m_MarginTop;
    update();
}

void Caption::DrawCaptionText(const QString& text, float x, float y)
{
    // print() takes its colour from m_foreground, which is changed several times below.
    const QColor remembered = m_foreground;
    const double w = m_IconIm->holdsPicture() ? m_IconIm->widthTwips() : 0;
    // Drawn before the mask is made from the image, so that frame pixels count as painted and are
    // not cut away.
    DrawBorders();

    const double sw = scaleWidth(), sh = scaleHeight();
    const double tw = textWidthOf(text), th = textHeightOf(text);
    double X, Y;
    // The caller has already centred the character, so only the icon's width is added.
    if (m_DisplayVertikal) {
        X = x + w;
        Y = y;
    } else if (m_CaptionAligmend == 0) {
        X = x + w;
        Y = std::trunc(sh / 2 - th / 2);
    } else if (m_CaptionAligmend == 1 && !m_CaptionShadowed) {
        // Half the icon's width moves the text to the middle of the space right of the icon. With
        // a width of 3000, text of 1000 and an icon of 400, it starts at 1200 and its middle,
        // 1700, is halfway between 400 and 3000.
        X = std::trunc(sw / 2 - tw / 2) + w / 2;
        Y = std::trunc(sh / 2 - th / 2);
    } else if (m_CaptionAligmend == 1) {
        // Leaves room for the shadow by centring in an area 45 twips narrower and 30 lower.
        X = std::trunc((sw - 45) / 2 - tw / 2) + w / 2;
        Y = std::trunc((sh - 30) / 2 - th / 2);
    } else if (m_CaptionAligmend == 2 && !m_CaptionShadowed) {
        // x is the left margin and stands for the equal right one: 3000 less 1000 less 30 starts
        // the text at 1970.
        X = std::trunc(sw - tw) - x;
        Y = std::trunc(sh / 2 - th / 2);
    } else if (m_CaptionAligmend == 2) {
        X = std::trunc(sw - tw) - x - 45;
        Y = std::trunc(sh / 2 - th / 2) - 30;
    } else {
        X = x + w;
        Y = y;
    }

    QColor outline = resolveColour(m_CaptionOUTColor, palette());
    if (!isEnabled()) {
        outline = MidGrey;
    } else if (m_CaptionShadowed) {
        // The shadow is printed first, 45 twips to the right and down, so that outline and letters
        // cover it.
        m_foreground = MidGrey;
        print(text, X + 45, Y + 45);
    }
    if (m_CaptionOutlined) {
        if (!m_DisplayVertikal) {
            // Moves horizontal text by one outline width, so the leftmost copy falls on the
            // original position and not into the margin.
            X += 15;
            Y += 15;
        }
        m_foreground = outline;
        // Eight copies around the text position; the fill printed over their middle leaves only
        // the rim visible.
        const int offsets[8][2]
            = { { -15, -15 }, { -15, 0 }, { 0, -15 }, { -15, 15 }, { 15, -15 }, { 15, 0 }, { 0, 15 }, { 15, 15 } };
        for (const auto& offset : offsets)
            print(text, X + offset[0], Y + offset[1]);
    }
    m_foreground = resolveColour(m_CaptionTransparent ? m_BackColor : m_CaptionINColor, palette());
    if (!isEnabled())
        m_foreground = LightGrey;
    print(text, X, Y);

    if (m_IconIm->holdsPicture()) {
        const double iw = m_IconIm->widthTwips(), ih = m_IconIm->heightTwips();
        // Centres the icon on the widget's height, moved down by the top margin.
        const double top = m_MarginTop + sh / 2 - ih / 2;
        // Scales the picture into the rectangle. At 120 dpi a picture of 32 pixels, held as 480
        // twips, is drawn 40 pixels wide.
        QPainter(&m_layer).drawImage(
            QRect(toPixels(m_MarginLeft), toPixels(top), toPixels(iw), toPixels(ih)), m_IconIm->picture());
    }

    // MaskInColor marks the back-colour pixels, which a widget mask then leaves out.
    if (m_Transparent)
        setMask(QBitmap::fromImage(
            m_layer.createMaskFromColor(resolveColour(m_BackColor, palette()).rgb(), Qt::MaskInColor)));
    else
        clearMask();

    m_foreground = remembered;
    // Drawn again because text, shadow or icon may have run over the frame.
    DrawBorders();
}

void Caption::DrawGradient(const bool& swap)
{
    m_TextAreaWidth = scaleWidth() - 2 * m_MarginLeft;
    m_TextAreaHeight = scaleHeight() - 2 * m_MarginTop;
    qint32 c1 = m_CaptionGradientStart, c2 = m_CaptionGradientEnds;
    if (swap)
        std::swap(c1, c2);
    // Takes one byte of the colour number, with red lowest: 0x00FF8040 splits into red 64, green
    // 128 and blue 255.
    const auto split = [](qint32 c, int shift) { return qint32(std::floor(c / std::pow(2.0, shift))) & 255; };
    const qint32 r1 = split(c1, 0), g1 = split(c1, 8), b1 = split(c1, 16);
    const qint32 r2 = split(c2, 0), g2 = split(c2, 8), b2 = split(c2, 16);

    const bool downwards = m_CaptionGradientTyp == 2;
    const double n = downwards ? m_TextAreaHeight : m_TextAreaWidth;
    const double d = downwards ? m_TextAreaTop + m_TextAreaHeight : m_TextAreaLeft + m_TextAreaWidth;
    // An area narrower than the frame gives a length below 1 and nothing to fill. Returning here
    // also keeps the divisions by d from meeting zero.
    if (n < 1)
        return;
    // Change of colour for each twip. Red going from 255 to 64 over 1500 twips changes by about
    // -0.127, so at twip 1486 it has come to 66.
    const double redStep = (r2 - r1) / d, greenStep = (g2 - g1) / d;
    const float blueStep = float((b2 - b1) / d);
    // Advances 15 twips, one pixel at 96 dpi: a length of 1500 gives 100 lines, from 1 to 1486.
    for (double i = 1; i <= n; i += 15) {
        const double red = std::nearbyint(r1 + redStep * i), green = std::nearbyint(g1 + greenStep * i);
        const double blue = std::nearbyint(float(b1) + blueStep * float(i));
        // Packs the three parts back into the byte order that split() took apart, which line()
        // then resolves.
        const qint32 colour = qint32(red + 256 * green + 65536 * blue);
        if (downwards)
            line(m_TextAreaLeft, m_TextAreaTop + i, m_TextAreaLeft + m_TextAreaWidth, m_TextAreaTop + i, colour);
        else
            line(m_TextAreaLeft + i, m_TextAreaTop, m_TextAreaLeft + i, m_TextAreaTop + m_TextAreaHeight, colour);
    }
}

void Caption::DrawBorders()
{
    if (m_Borders < 0 || m_Borders > 7)
        return;
    const double w = scaleWidth(), h = scaleHeight();
    const BorderStyle& style = borderStyle(m_Borders);
    // Refreshes the margins on every draw, although they change only with the style.
    m_MarginLeft = m_MarginTop = m_MarginRight = m_MarginBottom = style.margin;
    for (const BorderLine& l : style.lines)
        line(l.x1.at(w), l.y1.at(h), l.x2.at(w), l.y2.at(h), l.colour);
}

// Nothing is composed here, so a changed field stays invisible until DrawCaption has run.
void Caption::paintEvent(QPaintEvent*) { QPainter(this).drawImage(0, 0, m_layer); }

// Mouse actions, handed to the host in twips.

void Caption::forwardMouse(QMouseEvent* event, QPoint origin, void (Caption::*signal)(qint16, qint16, float, float))
{
    // The origin is the child's position, or zero for the caption's own events. With the icon at
    // 16, 48 and the pointer at 2, 3 inside it, 15 twips a pixel give 270 and 765.
    const QPointF left = QPointF(origin) * twipsPerPixel(), position = event->position() * twipsPerPixel();
    (this->*signal)(buttonMask(event->type() == QEvent::MouseButtonRelease ? event->button() : event->buttons()),
        shiftMask(event->modifiers()), float(left.x() + position.x()), float(left.y() + position.y()));
}

void Caption::mousePressEvent(QMouseEvent* event) { forwardMouse(event, QPoint(), &Caption::MouseDown); }

// Unless mouse tracking is on, Qt sends moves only while a button is held.
void Caption::mouseMoveEvent(QMouseEvent* event) { forwardMouse(event, QPoint(), &Caption::MouseMove); }

void Caption::mouseReleaseEvent(QMouseEvent* event)
{
    forwardMouse(event, QPoint(), &Caption::MouseUp);
    // A press that is dragged out and released elsewhere gives MouseUp without Click.
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

// Qt sends this in place of the second press, so that press gives no MouseDown, while its release
// still gives MouseUp and Click.
void Caption::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }
