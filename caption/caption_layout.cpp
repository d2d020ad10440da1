/*
 * Measures the caption in twips and, with AutoSize on, sizes the widget to fit it. Font metrics
 * come in pixels and are scaled to twips; AdjustSize adds margins, outline and icon to the text,
 * then turns the sum back into pixels for resize(). A resize from elsewhere redraws the caption.
 */
#include "caption/caption_control.h"

#include "caption/icon_image.h"
#include "core/twips.h"

#include <QFontMetricsF>

#include <algorithm>

double Caption::twipsPerPixel() const { return twipsPerPixelAt(logicalDpiX()); }

int Caption::toPixels(double twips) const { return twipsToPixels(twips, twipsPerPixel()); }

double Caption::scaleWidth() const { return pixelsToTwips(width(), twipsPerPixel()); }
double Caption::scaleHeight() const { return pixelsToTwips(height(), twipsPerPixel()); }

double Caption::textWidthOf(const QString& text) const
{
    return pixelsToTwips(QFontMetricsF(font()).horizontalAdvance(text), twipsPerPixel());
}

// The text is ignored: the result is one line's height, even for an empty string.
double Caption::textHeightOf(const QString&) const
{
    return pixelsToTwips(QFontMetricsF(font()).height(), twipsPerPixel());
}

float Caption::TextWidth(const QString& Str) const { return float(textWidthOf(Str) + (m_CaptionOutlined ? 30 : 0)); }

float Caption::TextHeight(const QString& Str) const { return float(textHeightOf(Str) + (m_CaptionOutlined ? 30 : 0)); }

void Caption::Refresh()
{
    m_IconIm->repaint();
    // repaint() paints at once instead of queueing, so the drawing is rebuilt first.
    DrawCaption();
    repaint();
}

void Caption::MeasureVerticalText()
{
    m_VerticalTextHeight = 0;
    m_VerticalTextWidth = 0;
    if (!m_DisplayVertikal)
        return;
    // Letters stack, so heights add up and the widest sets the width: widths 180 and 60 with a
    // line of 240 give 480 high, 180 wide.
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
    // On a visible widget resize() delivers resizeEvent before it returns; the flag keeps
    // UserControl_Resize from drawing then.
    m_InAutoSize = true;
    double iw = 0, ih = 0, dw = 0, dh = 0;
    if (m_IconIm->holdsPicture()) {
        iw = m_IconIm->widthTwips();
        ih = m_IconIm->heightTwips();
        dw = iw - textWidthOf(m_Caption);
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
    // A size that is not positive cannot be applied: the smallest the widget allows stands in. Nor does a banner grow
    // past MaxAutoSize a side: a stored set of a huge font's vertical text would have its drawing take gigabytes.
    resize(std::clamp(toPixels(float(width)), 1, MaxAutoSize), std::clamp(toPixels(float(height)), 1, MaxAutoSize));
    m_InAutoSize = false;
}

void Caption::UserControl_Resize()
{
    if (!m_InAutoSize)
        DrawCaption();
}

void Caption::resizeEvent(QResizeEvent*) { UserControl_Resize(); }
