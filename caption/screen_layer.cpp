/*
 * Records drawing steps in order and replays them onto an image at whatever pixel ratio is asked
 * for. clear() drops the steps and sets the background and size; line(), text() and picture() each
 * append one step and mark the kept image stale. at() returns that image while it is fresh and its
 * ratio matches; otherwise it draws every step again from the first.
 */
#include "caption/screen_layer.h"

#include "caption/line_pixels.h"
#include "caption/text_in_pieces.h"

#include <QPainter>

#include <cmath>

void ScreenLayer::clear(const QColor& background, const QSize& size)
{
    m_steps.clear();
    m_background = background;
    m_size = size;
    m_stale = true;
}

void ScreenLayer::line(int x1, int y1, int x2, int y2, QRgb colour)
{
    m_steps.push_back({ Step::Kind::Line, QLine(x1, y1, x2, y2), {}, QColor(colour), {}, {}, {}, {} });
    m_stale = true;
}

void ScreenLayer::text(const QFont& font, const QColor& colour, const QPointF& baseline, const QString& text)
{
    m_steps.push_back({ Step::Kind::Text, {}, {}, colour, font, baseline, text, {} });
    m_stale = true;
}

void ScreenLayer::picture(const QRect& target, const QImage& picture)
{
    m_steps.push_back({ Step::Kind::Picture, {}, target, {}, {}, {}, {}, picture });
    m_stale = true;
}

const QImage& ScreenLayer::at(double ratio)
{
    if (!m_stale && m_drawn.devicePixelRatio() == ratio)
        return m_drawn;
    m_drawn = QImage((QSizeF(m_size) * ratio).toSize(), QImage::Format_RGB32);
    m_drawn.setDevicePixelRatio(ratio);
    m_stale = false;
    // An empty size gives a null image, which no painter can open; it is returned undrawn.
    if (m_drawn.isNull())
        return m_drawn;
    // Painting is done in screen pixels, so the image's own ratio is 1 until the end; text and
    // pictures scale themselves.
    m_drawn.setDevicePixelRatio(1);
    m_drawn.fill(m_background);
    QPainter painter(&m_drawn);
    // The screen pixels a layer pixel covers, so that blocks of a fractional ratio meet without gaps.
    const auto edge = [ratio](int pixel) { return int(std::floor(pixel * ratio)); };
    for (const Step& step : m_steps) {
        switch (step.kind) {
        case Step::Kind::Line:
            forEachLinePixel(step.line.x1(), step.line.y1(), step.line.x2(), step.line.y2(), [&](int x, int y) {
                // At ratio 1.5, pixel 0 covers screen column 0 and pixel 1 columns 1 to 2; QRect's
                // corners are inclusive, hence the - 1.
                painter.fillRect(
                    QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), step.colour);
            });
            break;
        case Step::Kind::Text:
            painter.save();
            painter.scale(ratio, ratio);
            painter.setFont(step.font);
            painter.setPen(step.colour);
            drawTextInPieces(painter, step.baseline, step.text);
            painter.restore();
            break;
        case Step::Kind::Picture:
            painter.save();
            painter.scale(ratio, ratio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(step.target, step.picture);
            painter.restore();
            break;
        }
    }
    painter.end();
    m_drawn.setDevicePixelRatio(ratio);
    m_stale = false;
    return m_drawn;
}
