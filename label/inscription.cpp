#include "label/inscription.h"

#include "bevel/caption_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace label {

namespace {

    QFont fontOf(const QString& family, int pixels)
    {
        QFont font(family);
        font.setPixelSize(pixels);
        font.setStyleStrategy(QFont::PreferAntialias);
        return font;
    }

    // What the text covers around its origin on the baseline: its line's height and advance, and whatever its glyphs
    // reach beyond them, with a pixel for the anti-aliased edges.
    QRectF extent(const QFont& font, const QString& text)
    {
        const QFontMetricsF metrics(font);
        const QRectF line(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
        return line.united(metrics.boundingRect(text)).adjusted(-1, -1, 1, 1);
    }

    bool fits(const QRectF& box, const QSize& room)
    {
        return std::ceil(box.width()) <= room.width() && std::ceil(box.height()) <= room.height();
    }

}

std::shared_ptr<const bevel::Inscription> inscription(
    const QString& text, const QString& family, int pixels, const QSize& room)
{
    if (text.isEmpty() || room.isEmpty())
        return nullptr;
    QFont font = fontOf(family, std::max(pixels, 1));
    QRectF box = extent(font, text);
    // Each try shrinks by what it overflows, and by a pixel at least, where hinting rounds it back.
    while (!fits(box, room) && font.pixelSize() > 1) {
        const double scale = std::min(room.width() / box.width(), room.height() / box.height());
        font.setPixelSize(std::clamp(int(std::floor(font.pixelSize() * scale)), 1, font.pixelSize() - 1));
        box = extent(font, text);
    }
    QImage image(int(std::ceil(box.width())), int(std::ceil(box.height())), QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(-box.left(), -box.top()), text);
    painter.end();
    if (!fits(box, room))
        image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Alpha8);
    auto drawn = std::make_shared<bevel::Inscription>();
    drawn->width = image.width();
    drawn->height = image.height();
    drawn->coverage.resize(size_t(drawn->width) * size_t(drawn->height));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width(), drawn->coverage.begin() + qsizetype(y) * image.width());
    return drawn;
}

bevel::Frame inscribed(const bevel::Frame& frame, const QSize& picture, const PhotoFields& fields)
{
    bevel::Frame framed = frame;
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    for (qsizetype i = 0; i < framed.layers.size(); ++i) {
        bevel::Layer& layer = framed.layers[i];
        if (layer.kind != bevel::Layer::Kind::Caption)
            continue;
        const bevel::Box& room = geometry.layers.at(i).room;
        layer.caption.drawn = inscription(bevel::captionText(layer.caption.text, fields), layer.caption.family,
            bevel::captionPixels(layer.caption, picture), QSize(int(room.width), int(room.height)));
    }
    return framed;
}

}
