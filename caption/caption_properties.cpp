/*
 * Changes the control's properties at run time and wires up the mouse actions of its icon. A
 * typical setter stores the value, calls PropertyChanged, calls AdjustSize if the value can affect
 * the size, and redraws with DrawCaption, which reads the stored fields. setDisplayVertikal and
 * setDisplayType call each other to keep the direction flag and the display type in step. The
 * picture itself is kept in the IconImage child, while the mouse pointer and mouse icon are held
 * by both the control and that child.
 */
#include "caption/caption_control.h"

#include "caption/icon_image.h"
#include "caption/screen_layer.h"
#include "caption/theme_colour.h"

#include <QMouseEvent>

#include <stdexcept>

namespace {

bool fitsIn16Bits(qint32 value) { return value >= INT16_MIN && value <= INT16_MAX; }

}

// The icon is a child widget, so Qt deletes it with the caption. It covers part of the banner and
// receives the mouse events there, which is why they are passed on from here.
Caption::Caption(QWidget* parent)
    : QWidget(parent)
    , m_IconIm(new IconImage(this))
    , m_screen(std::make_shared<ScreenLayer>())
{
    connect(m_IconIm, &IconImage::pressed, this,
        [this](QMouseEvent* event) { forwardMouse(event, m_IconIm->pos(), &Caption::MouseDown); });
    connect(m_IconIm, &IconImage::moved, this,
        [this](QMouseEvent* event) { forwardMouse(event, m_IconIm->pos(), &Caption::MouseMove); });
    // MouseUp goes out before Click, and Click only if the button is released inside the icon. The
    // position and rect() are both in the icon's own coordinates, so no offset is added for the
    // test.
    connect(m_IconIm, &IconImage::released, this, [this](QMouseEvent* event) {
        forwardMouse(event, m_IconIm->pos(), &Caption::MouseUp);
        if (m_IconIm->rect().contains(event->position().toPoint()))
            emit Click();
    });
    connect(m_IconIm, &IconImage::doubleClicked, this, &Caption::DblClick);
}

QImage Caption::captionPicture() const { return m_IconIm->picture(); }

void Caption::setCaption(const QString& New_Caption)
{
    m_Caption = New_Caption;
    PropertyChanged(QStringLiteral("Caption"));
    AdjustSize();
    DrawCaption();
}

void Caption::setBorders(qint32 New_Borders)
{
    m_Borders = New_Borders;
    PropertyChanged(QStringLiteral("Borders"));
    DrawBorders();
    AdjustSize();
    UserControl_Resize();
}

void Caption::setTransparent(bool New_Transparent)
{
    m_Transparent = New_Transparent;
    PropertyChanged(QStringLiteral("Transparent"));
    UserControl_Resize();
}

void Caption::setAutoSize(bool New_AutoSize)
{
    m_AutoSize = New_AutoSize;
    PropertyChanged(QStringLiteral("AutoSize"));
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
    // DrawCaptionText sets its own colours while it prints and then puts m_foreground back, so the
    // colour kept between drawings has to be changed here.
    m_foreground = resolveColour(New_CaptionINColor, palette());
    DrawCaption();
}

void Caption::setCaptionOUTColor(qint32 New_CaptionOUTColor)
{
    m_CaptionOUTColor = New_CaptionOUTColor;
    PropertyChanged(QStringLiteral("CaptionOUTColor"));
    DrawCaption();
}

// When on, the letters are printed in the back colour; if m_Transparent is on as well, the mask
// leaves them out and the text becomes holes in the banner.
void Caption::setCaptionTransparent(bool New_CaptionTransparent)
{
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
        // In twips: twice the 15 by which DrawCaptionText shifts the outline copies to either
        // side. DrawCaption also starts vertical text this much lower.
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

// The flag is stored before setDisplayType is called, which ends the mutual calls: switching type
// 0 to vertical calls setDisplayType(2), which finds the flag already true and does not call back.
// Types 0 and 2 run forwards, 1 and 3 reversed, so the change of direction keeps the reading
// order.
void Caption::setDisplayVertikal(bool New_DisplayVertikal)
{
    m_DisplayVertikal = New_DisplayVertikal;
    PropertyChanged(QStringLiteral("DisplayVertikal"));
    m_VerticalTextHeight = 0;
    m_VerticalTextWidth = 0;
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

// The type is stored first for the same reason: setDisplayType(3) on a horizontal caption calls
// setDisplayVertikal(true), which sees type 3 and leaves it alone. A type outside 0 to 3 does not
// touch the flag, and DrawCaption prints no text for it.
void Caption::setDisplayType(qint32 New_DisplayType)
{
    m_DisplayType = New_DisplayType;
    PropertyChanged(QStringLiteral("DisplayType"));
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
    applyMousePointer();
    PropertyChanged(QStringLiteral("MouseIcon"));
    // Only the image is replaced; the icon keeps the pointer number it already has.
    m_IconIm->setMouse(m_IconIm->mousePointer(), m_MouseIcon);
}

void Caption::setMousePointer(qint32 New_MousePointer)
{
    // Checked before anything is stored, so a refused number leaves the pointer and the icon
    // unchanged.
    if (!fitsIn16Bits(New_MousePointer))
        throw std::overflow_error("MousePointer: " + std::to_string(New_MousePointer) + " does not fit in 16 bits.");
    m_MousePointer = qint16(New_MousePointer);
    applyMousePointer();
    PropertyChanged(QStringLiteral("MousePointer"));
    m_IconIm->setMouse(m_MousePointer, m_IconIm->mouseIcon());
}

// For callers that must not get an exception over the range: 40000, above the limit of 32767, is
// logged and the old pointer stays.
void Caption::writeMousePointer(qint32 New_MousePointer)
{
    if (!fitsIn16Bits(New_MousePointer)) {
        qWarning("Caption: MousePointer %d does not fit in 16 bits; it stays %d.", New_MousePointer, m_MousePointer);
        return;
    }
    setMousePointer(New_MousePointer);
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

// Swaps the two colours only inside DrawGradient; the stored start and end colours stay as they
// are.
void Caption::setCaptionGradientchangeColor(bool New_CaptionGradientchangeColor)
{
    m_CaptionGradientchangeColor = New_CaptionGradientchangeColor;
    PropertyChanged(QStringLiteral("CaptionGradientchangeColor"));
    DrawCaption();
}

// 0 draws no gradient, 2 runs it from top to bottom, and any other number from left to right.
void Caption::setCaptionGradientTyp(qint32 New_CaptionGradientTyp)
{
    m_CaptionGradientTyp = New_CaptionGradientTyp;
    PropertyChanged(QStringLiteral("CaptionGradientTyp"));
    DrawCaption();
}

// Disabled text is printed light grey with a mid-grey outline and without its shadow, so the
// caption has to be drawn again.
void Caption::setCaptionEnabled(bool New_Enabled)
{
    setEnabled(New_Enabled);
    PropertyChanged(QStringLiteral("Enabled"));
    DrawCaption();
}

// For horizontal text, 0 is left, 1 centred and 2 right; other numbers place it at the margins.
// Vertical text ignores it.
void Caption::setCaptionAligmend(qint32 New_CaptionAligmend)
{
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

// The picture goes in first because it changes the icon's size, which the later steps can then
// use.
void Caption::setCaptionPicture(const QImage& New_CaptionPicture)
{
    m_IconIm->setPicture(New_CaptionPicture);
    PropertyChanged(QStringLiteral("CaptionPicture"));
    AdjustSize();
    DrawCaption();
}

// Pointer shapes by number; 99 is the mouse icon.
void Caption::applyMousePointer()
{
    static const Qt::CursorShape shapes[]
        = { Qt::ArrowCursor, Qt::ArrowCursor, Qt::CrossCursor, Qt::IBeamCursor, Qt::ArrowCursor, Qt::SizeAllCursor,
              Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,
              Qt::WaitCursor, Qt::ForbiddenCursor, Qt::BusyCursor, Qt::WhatsThisCursor, Qt::SizeAllCursor };
    // Numbers 1 to 15 index the table. 0, negative numbers, numbers past the table and 99 without
    // an icon image fall through to the inherited cursor.
    if (m_MousePointer == 99 && !m_MouseIcon.isNull())
        setCursor(QCursor(QPixmap::fromImage(m_MouseIcon)));
    else if (m_MousePointer > 0 && m_MousePointer < qint16(std::size(shapes)))
        setCursor(shapes[m_MousePointer]);
    else
        unsetCursor();
    // Once set, the icon has a cursor of its own and no longer inherits the banner's, so each
    // change must be copied to it.
    m_IconIm->setCursor(cursor());
}
