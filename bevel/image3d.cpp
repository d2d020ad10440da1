#include "bevel/bevel_engine.h"
#include "bevel/fills.h"
#include "bevel/frame_rows.h"
#include "core/errors.h"
#include "core/picture_file.h"

#include <QColorSpace>
#include <QImage>

// Apart from the row bevel, so that a program bevelling only rows needs none of QImage's library.
namespace bevel {

void Image3D(QImage& image, qint32 Bevel, qint16 Style, double VL)
{
    const Frame frame = Frame::bevelled({ Bevel, std::nullopt, styleFromStored(Style), VL });
    drawFrame(image, frame, frame.geometry(image.size()));
}

namespace {

    // The engine draws 8 bits a sample. A deeper picture (a HEIF of 10 bits) is framed as its 8-bit copy, and every
    // pixel of the picture that the frame left as the copy had it takes its deeper value again: the picture keeps its
    // depth wherever the frame does not change it, and what the frame draws is as exact as on any other picture.
    void drawDeepFrame(
        QImage& image, const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, const FillSource* source)
    {
        const QImage shallow
            = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QImage framed = shallow.copy();
        drawFrame(framed, frame, geometry, keepsAlpha, source);
        QImage deep = framed.convertToFormat(framed.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        const Box& picture = geometry.picture;
        for (int y = 0; y < shallow.height(); ++y) {
            const auto* before = reinterpret_cast<const QRgb*>(shallow.constScanLine(y));
            const auto* after
                = reinterpret_cast<const QRgb*>(framed.constScanLine(int(picture.top) + y)) + picture.left;
            const auto* own = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
            auto* to = reinterpret_cast<QRgba64*>(deep.scanLine(int(picture.top) + y)) + picture.left;
            for (int x = 0; x < shallow.width(); ++x)
                if (after[x] == before[x])
                    to[x] = own[x];
        }
        deep.setColorSpace(image.colorSpace());
        image = deep;
    }

}

void drawFrame(
    QImage& image, const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, const FillSource* source)
{
    if (image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBX64) {
        drawDeepFrame(image, frame, geometry, keepsAlpha, source);
        return;
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return;
    std::optional<FillSource> own;
    if (!source && takesFillSource(frame)) {
        own = boxedFillSource(image.width(), image.height(),
            [&](qint64 y) { return reinterpret_cast<const QRgb*>(image.constScanLine(int(y))); });
        source = &*own;
    }
    const FrameRows rows(frame, geometry, keepsAlpha, source);
    const bool addsAlpha = keepsAlpha && frame.mayAddAlpha();
    if (geometry.inPlace()) {
        if (addsAlpha)
            image.convertTo(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            rows.draw(y, line, line);
        }
        return;
    }
    // A canvas beyond what a loaded picture may take, or that Qt cannot hold (it gives a null picture then), is
    // refused: the picture stays as it was.
    checkFramedSize(geometry.width, geometry.height, QStringLiteral("the picture"));
    QImage canvas(int(geometry.width), int(geometry.height),
        addsAlpha || image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (canvas.isNull())
        throw CommandError(QStringLiteral(
            "Cannot bevel the picture: framed it would be %1 x %2 pixels, more than there is memory for.")
                               .arg(geometry.width)
                               .arg(geometry.height));
    const Box& picture = geometry.picture;
    for (int y = 0; y < canvas.height(); ++y) {
        const bool crosses = y >= picture.top && y < picture.bottom();
        rows.draw(y, crosses ? reinterpret_cast<const QRgb*>(image.constScanLine(int(y - picture.top))) : nullptr,
            reinterpret_cast<QRgb*>(canvas.scanLine(y)));
    }
    // The framed picture states what the picture did.
    canvas.setColorSpace(image.colorSpace());
    canvas.setDotsPerMeterX(image.dotsPerMeterX());
    canvas.setDotsPerMeterY(image.dotsPerMeterY());
    for (const QString& key : image.textKeys())
        canvas.setText(key, image.text(key));
    image = canvas;
}

}
