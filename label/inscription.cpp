#include "label/inscription.h"

#include "bevel/caption_text.h"
#include "core/executor.h"
#include "label/logo.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <future>

namespace label {

namespace {

    QFont fontOf(const QString& family, int pixels)
    {
        QFont font(family);
        font.setPixelSize(pixels);
        font.setStyleStrategy(QFont::PreferAntialias);
        return font;
    }

    // Each line's origin, its first on the baseline at 0, the others a line's spacing below, aligned as `align` says
    // within the widest.
    QList<std::pair<QPointF, QString>> laidLines(const QFont& font, const QString& text, Qt::Alignment align)
    {
        const QFontMetricsF metrics(font);
        const QStringList lines = text.split(QLatin1Char('\n'));
        double widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const double shift = align & Qt::AlignLeft ? 0 : align & Qt::AlignRight ? 1 : 0.5;
        QList<std::pair<QPointF, QString>> laid;
        for (qsizetype i = 0; i < lines.size(); ++i)
            laid.append(
                { QPointF((widest - metrics.horizontalAdvance(lines.at(i))) * shift, double(i) * metrics.lineSpacing()),
                    lines.at(i) });
        return laid;
    }

    // What the text covers around its first line's origin on the baseline: its lines' height and advance, and
    // whatever their shaped glyphs' outlines reach beyond them (marks stacked high, which the font's metrics leave
    // out), with a pixel for the anti-aliased edges.
    QRectF extent(const QFont& font, const QString& text, Qt::Alignment align)
    {
        const QFontMetricsF metrics(font);
        QRectF box;
        for (const auto& [origin, line] : laidLines(font, text, align)) {
            QPainterPath outline;
            outline.addText(origin, font, line);
            box = box.united(QRectF(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(line),
                metrics.ascent() + metrics.descent())
                                 .united(outline.boundingRect()));
        }
        return box.adjusted(-1, -1, 1, 1);
    }

    bool fits(const QSize& size, const QSize& room)
    {
        return size.width() <= room.width() && size.height() <= room.height();
    }

    // The size the font gives the text, shrunk by what it overflows the room, and by a pixel at least where hinting
    // rounds it back, until it fits.
    void shrink(QFont& font, const QString& text, Qt::Alignment align, const QSize& room)
    {
        QRectF box = extent(font, text, align);
        while (!fits(QSize(int(std::ceil(box.width())), int(std::ceil(box.height()))), room) && font.pixelSize() > 1) {
            const double scale = std::min(room.width() / box.width(), room.height() / box.height());
            font.setPixelSize(std::clamp(int(std::floor(font.pixelSize() * scale)), 1, font.pixelSize() - 1));
            box = extent(font, text, align);
        }
    }

    // Where the image holds ink.
    QRect inkOf(const QImage& image)
    {
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            const uchar* first = std::find_if(line, line + image.width(), [](uchar share) { return share > 0; });
            if (first == line + image.width())
                continue;
            const uchar* last = line + image.width() - 1;
            while (*last == 0)
                --last;
            left = std::min(left, int(first - line));
            right = std::max(right, int(last - line));
            top = std::min(top, y);
            bottom = y;
        }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    // The text drawn whole, cut to its ink and a clear pixel around it: drawn with a margin for what its glyphs reach
    // beyond its line (marks stacked high), wider until no ink reaches the margin's edge. Null with no ink.
    QImage drawnWhole(const QFont& font, const QString& text, Qt::Alignment align)
    {
        const QRectF box = extent(font, text, align);
        for (int margin = font.pixelSize();; margin *= 2) {
            QImage image(int(std::ceil(box.width())) + 2 * margin, int(std::ceil(box.height())) + 2 * margin,
                QImage::Format_Alpha8);
            image.fill(0);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font);
            painter.setPen(Qt::black);
            for (const auto& [origin, line] : laidLines(font, text, align))
                painter.drawText(origin + QPointF(margin - box.left(), margin - box.top()), line);
            painter.end();
            const QRect ink = inkOf(image);
            if (ink.isNull())
                return {};
            const bool reaches = ink.left() == 0 || ink.top() == 0 || ink.right() == image.width() - 1
                || ink.bottom() == image.height() - 1;
            if (!reaches || margin >= 8 * font.pixelSize())
                return image.copy(ink.adjusted(-1, -1, 1, 1));
        }
    }

    // Lines towards a corner keep to its side; the others are centred.
    Qt::Alignment alignmentOf(bevel::Gravity gravity)
    {
        using bevel::Gravity;
        if (gravity == Gravity::NorthWest || gravity == Gravity::SouthWest)
            return Qt::AlignLeft;
        if (gravity == Gravity::NorthEast || gravity == Gravity::SouthEast)
            return Qt::AlignRight;
        return Qt::AlignHCenter;
    }

}

QString fontUsed(const QString& family) { return QFontInfo(fontOf(family, 12)).family(); }

QStringList fontWarnings(const bevel::Frame& frame)
{
    // fontconfig's generic names, which name no family of their own and are always replaced.
    static const QStringList generic { QStringLiteral("serif"), QStringLiteral("sans-serif"), QStringLiteral("sans"),
        QStringLiteral("monospace"), QStringLiteral("mono"), QStringLiteral("cursive"), QStringLiteral("fantasy"),
        QStringLiteral("system-ui") };
    static QMutex mutex;
    static QSet<QString> warned;
    QStringList warnings;
    for (const bevel::Layer& layer : frame.layers) {
        if (layer.kind != bevel::Layer::Kind::Caption)
            continue;
        const QString& family = layer.caption.family;
        if (QFontDatabase::hasFamily(family) || generic.contains(family, Qt::CaseInsensitive))
            continue;
        const QString used = fontUsed(family);
        const QMutexLocker lock(&mutex);
        if (warned.contains(family))
            continue;
        warned.insert(family);
        warnings.append(QCoreApplication::translate(
            "Captions", "the font \"%1\" is not installed: captions in it are drawn in \"%2\", fontconfig's nearest.")
                            .arg(family, used));
    }
    return warnings;
}

std::shared_ptr<const bevel::Inscription> inscription(
    const QString& text, const QString& family, int pixels, const QSize& room, Qt::Alignment align)
{
    if (text.isEmpty() || room.isEmpty())
        return nullptr;
    QFont font = fontOf(family, std::max(pixels, 1));
    QImage image;
    QSize shown;
    // The font's metrics give the size first; the ink drawn may reach beyond them, and shrinks the font again. A text
    // too large to keep whole in a megabyte is drawn smaller and shown scaled up.
    while (true) {
        shrink(font, text, align, room);
        const QRectF box = extent(font, text, align);
        QFont drawnFont = font;
        const double area = box.width() * box.height(), most = double(bevel::MostDrawnPixels);
        if (area > most)
            drawnFont.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * std::sqrt(most / area)))));
        image = drawnWhole(drawnFont, text, align);
        if (image.isNull())
            return nullptr;
        const double scale = double(font.pixelSize()) / drawnFont.pixelSize();
        shown = QSize(int(std::ceil(image.width() * scale)), int(std::ceil(image.height() * scale)));
        if (fits(shown, room) || font.pixelSize() == 1)
            break;
        const double scaled = std::min(double(room.width()) / shown.width(), double(room.height()) / shown.height());
        font.setPixelSize(std::clamp(int(std::floor(font.pixelSize() * scaled)), 1, font.pixelSize() - 1));
    }
    // Scaled down, it keeps a clear pixel around it where the room has one to spare.
    if (!fits(shown, room)) {
        const int clear = room.width() > 2 && room.height() > 2 ? 1 : 0;
        image = image.scaled(room - QSize(2 * clear, 2 * clear), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Alpha8);
        image = image.copy(image.rect().adjusted(-clear, -clear, clear, clear));
        shown = image.size();
    }
    auto drawn = std::make_shared<bevel::Inscription>();
    drawn->width = shown.width();
    drawn->height = shown.height();
    drawn->drawnWidth = image.width();
    drawn->drawnHeight = image.height();
    drawn->coverage.resize(size_t(drawn->drawnWidth) * size_t(drawn->drawnHeight));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width(), drawn->coverage.begin() + qsizetype(y) * image.width());
    return drawn;
}

namespace {

    QSize roomOf(const bevel::FrameGeometry& geometry, qsizetype layer)
    {
        const bevel::Box& room = geometry.layers.at(layer).room;
        return QSize(int(room.width), int(room.height));
    }

    // Logos are drawn on the caller, as the picture starts: a file that cannot be read fails it there.
    void drawLogos(bevel::Frame& frame, const bevel::FrameGeometry& geometry)
    {
        for (qsizetype i = 0; i < frame.layers.size(); ++i)
            if (bevel::Layer& layer = frame.layers[i]; layer.kind == bevel::Layer::Kind::Logo)
                layer.caption.drawn = drawnLogo(layer, roomOf(geometry, i));
    }

    void drawCaptions(
        bevel::Frame& frame, const bevel::FrameGeometry& geometry, const QSize& picture, const PhotoFields& fields)
    {
        for (qsizetype i = 0; i < frame.layers.size(); ++i)
            if (bevel::Layer& layer = frame.layers[i]; layer.kind == bevel::Layer::Kind::Caption)
                layer.caption.drawn = inscription(bevel::captionText(layer.caption.text, fields), layer.caption.family,
                    bevel::captionPixels(layer.caption, picture), roomOf(geometry, i), alignmentOf(layer.gravity));
    }

}

bevel::Frame inscribed(const bevel::Frame& frame, const QSize& picture, const PhotoFields& fields)
{
    bevel::Frame framed = frame;
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    drawLogos(framed, geometry);
    drawCaptions(framed, geometry, picture, fields);
    return framed;
}

bevel::Frame inscribedLater(const bevel::Frame& frame, const QSize& picture, const std::function<PhotoFields()>& fields)
{
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    const std::shared_future<bevel::Frame> drawn = Executor::shared()
                                                       .later([frame, geometry, picture, fields] {
                                                           bevel::Frame framed = frame;
                                                           drawCaptions(framed, geometry, picture, fields());
                                                           return framed;
                                                       })
                                                       .share();
    bevel::Frame later = frame;
    drawLogos(later, geometry);
    for (qsizetype i = 0; i < later.layers.size(); ++i)
        if (later.layers[i].kind == bevel::Layer::Kind::Caption)
            later.layers[i].caption.later = std::async(std::launch::deferred, [drawn, i] {
                return drawn.get().layers.at(i).caption.drawn;
            }).share();
    return later;
}

}
