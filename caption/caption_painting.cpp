#include "caption/caption_control.h"

#include "caption/icon_image.h"
#include "caption/line_pixels.h"
#include "caption/screen_layer.h"
#include "caption/text_in_pieces.h"
#include "caption/theme_colour.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor MidGrey(128, 128, 128);
const QColor LightGrey(224, 224, 224);

}

void Caption::clearSurface()
{
    if (m_layer.size() != size())
        m_layer = QImage(size(), QImage::Format_RGB32);
    m_layer.fill(resolveColour(m_BackColor, palette()));
    m_screen->clear(resolveColour(m_BackColor, palette()), size());
}

void Caption::print(const QString& text, double x, double y)
{
    QFont drawingFont = font();
    drawingFont.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&m_layer);
    painter.setFont(drawingFont);
    painter.setPen(m_foreground);
    const QPointF baseline(toPixels(x), toPixels(y) + QFontMetricsF(drawingFont).ascent());
    drawTextInPieces(painter, baseline, text);
    m_screen->text(drawingFont, m_foreground, baseline, text);
}

// Paints the start point and every pixel up to, but not including, the end point, as the border tables expect.
void Caption::line(double x1, double y1, double x2, double y2, qint32 colour)
{
    const int px1 = toPixels(x1), py1 = toPixels(y1), px2 = toPixels(x2), py2 = toPixels(y2);
    if (px1 == px2 && py1 == py2)
        return;
    const QRgb rgb = resolveColour(colour, palette()).rgb();
    m_screen->line(px1, py1, px2, py2, rgb);
    // Straight into the layer's rows: a long caption draws its border lines once per letter.
    uchar* const rows = m_layer.bits();
    const qsizetype stride = m_layer.bytesPerLine();
    const int width = m_layer.width(), height = m_layer.height();
    forEachLinePixel(px1, py1, px2, py2, [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            reinterpret_cast<QRgb*>(rows + y * stride)[x] = rgb;
    });
}

// Drawn a letter at a time, a vertical caption would draw its border lines twice and build its mask once for every
// letter, work that grows with the square of its length. A letter's text and an opaque icon replace the pixels they
// cover whatever was there, and no mask but the last is ever shown. So the border lines drawn before each letter
// repeat those just drawn after the one before; those after each letter are drawn over again, before the mask is
// built, after the last but one; and only the last letter builds the mask. A see-through icon is blended with what
// lies under it, so with one every step stays.
Caption::TextRun Caption::letterRun(qsizetype letter, qsizetype letters) const
{
    const bool blendingIcon = m_IconIm->holdsPicture() && m_IconIm->picture().hasAlphaChannel();
    return { letter == 0 || blendingIcon, letter >= letters - 2 || blendingIcon, letter == letters - 1 };
}

void Caption::DrawCaption()
{
    clearSurface();
    if (m_CaptionGradientTyp != 0)
        DrawGradient(m_CaptionGradientchangeColor);
    const double x0 = m_MarginLeft, y0 = m_MarginTop;
    double yv = m_MarginTop + m_OutlineExtra;
    const double sw = scaleWidth();
    const qsizetype length = m_Caption.size();
    switch (m_DisplayType) {
    case 0:
        DrawCaptionText(m_Caption, float(x0), float(y0), TextRun());
        break;
    case 1: {
        QString reversed;
        for (qsizetype i = 0; i < length; ++i)
            reversed += m_Caption.at(length - 1 - i);
        DrawCaptionText(reversed, float(x0), float(y0), TextRun());
        break;
    }
    case 2:
    case 3:
        for (qsizetype i = 0; i < length; ++i) {
            const QString ch = m_Caption.at(m_DisplayType == 2 ? i : length - 1 - i);
            DrawCaptionText(ch, float(std::trunc(sw / 2 - textWidthOf(ch) / 2)), float(yv), letterRun(i, length));
            yv += textHeightOf(ch);
        }
        break;
    default:
        break;
    }
    m_TextAreaLeft = m_MarginLeft;
    m_TextAreaTop = m_MarginTop;
    m_TextAreaWidth = sw - 2 * m_MarginLeft;
    m_TextAreaHeight = scaleHeight() - 2 * m_MarginTop;
    update();
}

void Caption::DrawCaptionText(const QString& text, float x, float y, const TextRun& run)
{
    const QColor remembered = m_foreground;
    const double w = m_IconIm->holdsPicture() ? m_IconIm->widthTwips() : 0;
    if (run.bordersBefore)
        DrawBorders();

    const double sw = scaleWidth(), sh = scaleHeight();
    const double tw = textWidthOf(text), th = textHeightOf(text);
    double X, Y;
    if (m_DisplayVertikal) {
        X = x + w;
        Y = y;
    } else if (m_CaptionAligmend == 0) {
        X = x + w;
        Y = std::trunc(sh / 2 - th / 2);
    } else if (m_CaptionAligmend == 1 && !m_CaptionShadowed) {
        X = std::trunc(sw / 2 - tw / 2) + w / 2;
        Y = std::trunc(sh / 2 - th / 2);
    } else if (m_CaptionAligmend == 1) {
        X = std::trunc((sw - 45) / 2 - tw / 2) + w / 2;
        Y = std::trunc((sh - 30) / 2 - th / 2);
    } else if (m_CaptionAligmend == 2 && !m_CaptionShadowed) {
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
        m_foreground = MidGrey;
        print(text, X + 45, Y + 45);
    }
    if (m_CaptionOutlined) {
        if (!m_DisplayVertikal) {
            X += 15;
            Y += 15;
        }
        m_foreground = outline;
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
        const double top = m_MarginTop + sh / 2 - ih / 2;
        const QRect target(toPixels(m_MarginLeft), toPixels(top), toPixels(iw), toPixels(ih));
        QPainter(&m_layer).drawImage(target, m_IconIm->picture());
        m_screen->picture(target, m_IconIm->picture());
    }

    // MaskInColor marks the back-colour pixels, which a widget mask then leaves out.
    if (run.mask) {
        if (m_Transparent)
            setMask(QBitmap::fromImage(
                m_layer.createMaskFromColor(resolveColour(m_BackColor, palette()).rgb(), Qt::MaskInColor)));
        else
            clearMask();
    }

    m_foreground = remembered;
    if (run.bordersAfter)
        DrawBorders();
}

void Caption::DrawGradient(const bool& swap)
{
    m_TextAreaWidth = scaleWidth() - 2 * m_MarginLeft;
    m_TextAreaHeight = scaleHeight() - 2 * m_MarginTop;
    qint32 c1 = m_CaptionGradientStart, c2 = m_CaptionGradientEnds;
    if (swap)
        std::swap(c1, c2);
    const auto [r1, g1, b1] = splitColour(c1);
    const auto [r2, g2, b2] = splitColour(c2);

    const bool downwards = m_CaptionGradientTyp == 2;
    const double n = downwards ? m_TextAreaHeight : m_TextAreaWidth;
    const double d = downwards ? m_TextAreaTop + m_TextAreaHeight : m_TextAreaLeft + m_TextAreaWidth;
    if (n < 1)
        return;
    const double redStep = (r2 - r1) / d, greenStep = (g2 - g1) / d;
    const float blueStep = float((b2 - b1) / d);
    for (double i = 1; i <= n; i += 15) {
        const double red = std::nearbyint(r1 + redStep * i), green = std::nearbyint(g1 + greenStep * i);
        const double blue = std::nearbyint(float(b1) + blueStep * float(i));
        const qint32 colour = qint32(red + 256 * green + 65536 * blue);
        if (downwards)
            line(m_TextAreaLeft, m_TextAreaTop + i, m_TextAreaLeft + m_TextAreaWidth, m_TextAreaTop + i, colour);
        else
            line(m_TextAreaLeft + i, m_TextAreaTop, m_TextAreaLeft + i, m_TextAreaTop + m_TextAreaHeight, colour);
    }
}

// At a scale factor above 1 the layer's pixels would be blown up: the screen gets the same drawing at its own pixels.
void Caption::paintEvent(QPaintEvent*)
{
    const double ratio = devicePixelRatioF();
    QPainter(this).drawImage(0, 0, ratio == 1 ? m_layer : m_screen->at(ratio));
}
