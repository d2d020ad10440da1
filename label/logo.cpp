/*
 * Turns a user's logo file into pixels for its room in a band. drawnLogo reads the bytes and picks
 * the PNG or SVG path by the file's first bytes, not its name. Either path checks the file before
 * decoding it, takes the shown size from sizeIn, and draws at drawnSize, which may be smaller. The
 * pixels then go into an Inscription with both sizes. A file that cannot be used ends in refuse,
 * whose CommandError reaches the caller.
 */
#include "label/logo.h"

#include "bevel/caption_text.h"
#include "core/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace label {

namespace {

    // A logo is a small file: one larger is no logo, and is not read whole.
    constexpr qint64 MostFileBytes = 16 << 20;
    // A PNG's pixels, decoded whole (64 MB at most) before they are scaled down.
    constexpr qint64 MostPngPixels = qint64(1) << 24;

    // `reason` ends the sentence and brings its own full stop. Being noreturn, it lets the checks
    // below go on without an else.
    [[noreturn]] void refuse(const QString& file, const QString& reason)
    {
        throw CommandError(QStringLiteral("the logo \"%1\" cannot be drawn: %2").arg(file, reason));
    }

    QByteArray bytesOf(const QString& file)
    {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            refuse(file, input.errorString() + '.');
        if (input.size() > MostFileBytes)
            refuse(file, QStringLiteral("it is larger than %1 MB.").arg(MostFileBytes >> 20));
        // A pipe, or a file still growing, may hold more than size() told. Reading one byte past
        // the limit shows that without taking the rest.
        QByteArray bytes = input.read(MostFileBytes + 1);
        if (bytes.size() > MostFileBytes)
            refuse(file, QStringLiteral("it is larger than %1 MB.").arg(MostFileBytes >> 20));
        return bytes;
    }

    // What an SVG may not hold: a reference to anything but itself (another file, a site; QtSvg reads local files an
    // <image> names), or entities, whose expansion has no bound.
    QString svgFault(const QByteArray& bytes)
    {
        // The lookahead lets a fragment or embedded data through: href="#a" passes, href="a.png"
        // is found.
        static const QRegularExpression outside(
            QStringLiteral("href\\s*=\\s*[\"']\\s*(?!#|data:)|url\\(\\s*[\"']?\\s*(?!#|data:)|@import"),
            QRegularExpression::CaseInsensitiveOption);
        const QString text = QString::fromUtf8(bytes);
        if (text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
            return QStringLiteral("it defines entities.");
        if (const QRegularExpressionMatch found = outside.match(text); found.hasMatch())
            return QStringLiteral("it refers to other files (%1...): a logo is drawn from its own file alone.")
                .arg(text.mid(found.capturedStart(), 40).simplified());
        return {};
    }

    // The logo's size in its room, `aspect` its width over its height.
    QSize sizeIn(const bevel::Layer& layer, const QSize& room, double aspect)
    {
        // In a band to the side the share is of the room's width, elsewhere of its height. In a
        // room of 400 x 100 with a share of 50, an aspect of 3 gives 150 x 50. An aspect of 10
        // gives 500 x 50, which `fit` (0.8) brings to 400 x 40.
        const bevel::Gravity g = layer.gravity;
        const bool beside = g == bevel::Gravity::West || g == bevel::Gravity::East;
        const double share = layer.logo.share / 100;
        double width = beside ? room.width() * share : room.height() * share * aspect;
        double height = beside ? width / aspect : room.height() * share;
        const double fit = std::min({ 1.0, room.width() / width, room.height() / height });
        width *= fit;
        height *= fit;
        // The room must not be empty, or clamp's upper bound would fall below 1; drawnLogo returns
        // before that.
        return QSize(std::clamp(int(std::nearbyint(width)), 1, room.width()),
            std::clamp(int(std::nearbyint(height)), 1, room.height()));
    }

    // The size the colours are kept at: the shown size within MostDrawnPixels.
    QSize drawnSize(const QSize& shown)
    {
        const double area = double(shown.width()) * shown.height(), most = double(bevel::MostDrawnPixels);
        if (area <= most)
            return shown;
        // The root shares the reduction between both sides: four times the most pixels gives 0.5,
        // half the width and half the height.
        const double scale = std::sqrt(most / area);
        return QSize(std::max(1, int(shown.width() * scale)), std::max(1, int(shown.height() * scale)));
    }

    QImage svgPicture(
        const QString& file, const QByteArray& bytes, const bevel::Layer& layer, const QSize& room, QSize& shown)
    {
        // These two bytes open a gzip stream, in which svgFault could find no text, so this comes
        // first.
        if (bytes.startsWith("\x1f\x8b"))
            refuse(file, QStringLiteral("a compressed SVG is not taken: give the SVG itself."));
        // Making the renderer already parses the document, so the text is searched before.
        if (const QString fault = svgFault(bytes); !fault.isEmpty())
            refuse(file, fault);
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            refuse(file, QStringLiteral("it is neither an SVG nor a PNG."));
        // Rounding each side to whole pixels can bend the shape a little; the renderer keeps the
        // drawing's own.
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        // Only the ratio of this box counts; without a view box the document's default size gives
        // it.
        const QSizeF box = renderer.viewBoxF().isValid() ? renderer.viewBoxF().size() : QSizeF(renderer.defaultSize());
        if (!(box.width() > 0 && box.height() > 0))
            refuse(file, QStringLiteral("it has no size."));
        shown = sizeIn(layer, room, box.width() / box.height());
        QImage image(drawnSize(shown), QImage::Format_ARGB32_Premultiplied);
        // A new QImage's memory is uninitialised, and what the drawing leaves bare must be clear.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
        painter.end();
        return image;
    }

    QImage pngPicture(
        const QString& file, const QByteArray& bytes, const bevel::Layer& layer, const QSize& room, QSize& shown)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // The size comes from the header, so the pixel limit is applied before memory is taken for
        // the pixels.
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            refuse(file, QStringLiteral("it is a damaged PNG."));
        // Multiplied as qint64, since 50000 x 50000 would overflow an int.
        if (qint64(size.width()) * size.height() > MostPngPixels)
            refuse(file,
                QStringLiteral("it is %1 x %2 pixels, more than a logo takes.").arg(size.width()).arg(size.height()));
        const QImage read = reader.read();
        if (read.isNull())
            refuse(file, QStringLiteral("it is a damaged PNG (%1).").arg(reader.errorString()));
        shown = sizeIn(layer, room, double(size.width()) / size.height());
        // Premultiplied before smoothing, so that the hidden colours of clear pixels do not bleed
        // into the edges. The shape is already in `shown`, so the ratio is ignored here. The last
        // conversion makes sure of the 32-bit pixels drawnLogo copies.
        return read.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(drawnSize(shown), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

}

std::shared_ptr<const bevel::Inscription> drawnLogo(const bevel::Layer& layer, const QSize& room)
{
    const QString& file = layer.logo.file;
    // Read before the room is looked at: a missing or oversized file throws even where nothing
    // would be drawn.
    const QByteArray bytes = bytesOf(file);
    if (room.isEmpty())
        return nullptr;
    QSize shown;
    const QImage image = bytes.startsWith("\x89PNG\r\n\x1a\n") ? pngPicture(file, bytes, layer, room, shown)
                                                               : svgPicture(file, bytes, layer, room, shown);
    auto drawn = std::make_shared<bevel::Inscription>();
    drawn->width = shown.width();
    drawn->height = shown.height();
    drawn->drawnWidth = image.width();
    drawn->drawnHeight = image.height();
    // A logo fills `colours`, one premultiplied QRgb a pixel, where a caption's text fills
    // `coverage`. Rows are packed, drawnWidth apart.
    drawn->colours.resize(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy_n(line, image.width(), drawn->colours.begin() + qsizetype(y) * image.width());
    }
    return drawn;
}

}
