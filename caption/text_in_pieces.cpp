#include "caption/text_in_pieces.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Marks, format characters and separators are laid out differently on a text layout's line than by one drawText; and
// one drawText draws the lines under, over or through a text a script run at a time, to the end of its spacing: such
// a text, and a decorated one that is spaced or runs right to left, is drawn from drawText's own outline instead.
bool drawnAlikeInPieces(const QFont& font, const QString& text)
{
    const bool decorated = font.underline() || font.overline() || font.strikeOut();
    const auto rightToLeft = [](QChar c) {
        const QChar::Direction direction = c.direction();
        return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirRLE
            || direction == QChar::DirRLO || direction == QChar::DirRLI;
    };
    if (decorated
        && (font.letterSpacing() != 0 || font.wordSpacing() != 0
            || std::any_of(text.cbegin(), text.cend(), rightToLeft)))
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    });
}

// Qt fills a text in a large font as one outline, in time that grows with the square of its length (500 letters at
// 100 px: a minute). The same glyphs at the same positions, filled a few at a time, give the same pixels.
void drawInPieces(QPainter& painter, const QFont& font, const QString& text, const QPointF& baseline)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(painter.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // The glyphs' positions are on the line's baseline.
    const QPointF origin = baseline - QPointF(0, line.ascent());
    constexpr qsizetype GlyphsPerFill = 16;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype first = 0; first < glyphs.size(); first += GlyphsPerFill) {
            QGlyphRun part = run;
            part.setGlyphIndexes(glyphs.mid(first, GlyphsPerFill));
            part.setPositions(positions.mid(first, GlyphsPerFill));
            painter.drawGlyphRun(origin, part);
        }
        if (glyphs.isEmpty() || !(font.underline() || font.overline() || font.strikeOut()))
            continue;
        // The lines under, over and through a run span its glyphs, from the leftmost to the right edge of the
        // rightmost: drawn with those two glyphs only, filled once more where they already are.
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        qsizetype leftmost = 0, rightmost = 0;
        for (qsizetype i = 1; i < glyphs.size(); ++i) {
            if (positions.at(i).x() < positions.at(leftmost).x())
                leftmost = i;
            if (positions.at(i).x() + advances.at(i).x() > positions.at(rightmost).x() + advances.at(rightmost).x())
                rightmost = i;
        }
        QGlyphRun ends = run;
        ends.setGlyphIndexes({ glyphs.at(leftmost), glyphs.at(rightmost) });
        ends.setPositions({ positions.at(leftmost), positions.at(rightmost) });
        ends.setUnderline(font.underline());
        ends.setOverline(font.overline());
        ends.setStrikeOut(font.strikeOut());
        painter.drawGlyphRun(origin, ends);
    }
}

// What one drawText hands a paint engine that draws text as outlines: each script run's glyphs as one path, and the
// lines under, over and through it, with the painter's state of the moment.
class OutlineRecorder : public QPaintEngine {
public:
    struct Drawn {
        QPainterPath path;
        QTransform transform;
        QPen pen;
        QBrush brush;
    };

    OutlineRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }

    void drawPath(const QPainterPath& path) override { drawn.push_back({ path, m_transform, m_pen, m_brush }); }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon(count);
        std::copy(points, points + count, polygon.begin());
        QPainterPath path;
        path.addPolygon(polygon);
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawn.push_back({ path, m_transform, m_pen, mode == PolylineMode ? QBrush() : m_brush });
    }

    // Coloured glyphs (emoji) come as pictures: such a text is drawn as it is.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { drewPictures = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        drewPictures = true;
    }

    std::vector<Drawn> drawn;
    bool drewPictures = false;

private:
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

// A device of the picture's resolution whose engine records.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QPaintDevice& like)
        : m_like(like)
    {
    }

    QPaintEngine* paintEngine() const override { return &m_recorder; }
    OutlineRecorder& recorder() { return m_recorder; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_like.width();
        case PdmHeight:
            return m_like.height();
        case PdmWidthMM:
            return m_like.widthMM();
        case PdmHeightMM:
            return m_like.heightMM();
        case PdmNumColors:
            return m_like.colorCount();
        case PdmDepth:
            return m_like.depth();
        case PdmDpiX:
            return m_like.logicalDpiX();
        case PdmDpiY:
            return m_like.logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like.physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like.physicalDpiY();
        case PdmDevicePixelRatio:
            return int(m_like.devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return int(m_like.devicePixelRatio() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QPaintDevice& m_like;
    mutable OutlineRecorder m_recorder;
};

struct Contour {
    QPainterPath path;
    QRectF box;
    double area = 0;
};

double signedArea(const QPolygonF& polygon)
{
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF p = polygon.at(i), q = polygon.at((i + 1) % polygon.size());
        twice += p.x() * q.y() - q.x() * p.y();
    }
    return twice / 2;
}

std::vector<Contour> contoursOf(const QPainterPath& path)
{
    std::vector<Contour> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            contours.emplace_back();
            contours.back().path.moveTo(element);
        } else if (contours.empty()) {
            return {};
        } else if (element.isLineTo()) {
            contours.back().path.lineTo(element);
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            contours.back().path.cubicTo(element, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
        }
    }
    for (Contour& contour : contours) {
        const QList<QPolygonF> polygons = contour.path.toSubpathPolygons();
        contour.area = polygons.isEmpty() ? 0 : signedArea(polygons.first());
        contour.box = contour.path.controlPointRect();
    }
    return contours;
}

// Splits a text's outline into pieces whose fills together are the fill of the whole: every contour turning the way
// the largest does is a glyph's outside, every other a hole, and a hole stays in one piece with every outside whose
// box holds it, one of which is its own. A font's outsides all turn one way, so each piece adds to the winding with
// the same sign, and a pixel is filled by the whole exactly when some piece fills it. Empty when a hole has no
// outside near it: the whole is then filled as it is.
std::vector<QPainterPath> piecesOf(const QPainterPath& path)
{
    const std::vector<Contour> contours = contoursOf(path);
    if (contours.empty())
        return {};
    const auto largest = std::max_element(contours.cbegin(), contours.cend(),
        [](const Contour& a, const Contour& b) { return std::abs(a.area) < std::abs(b.area); });
    const bool outsidesPositive = largest->area > 0;
    // A contour without area (a glyph drawn as nothing) covers no pixel, wherever it goes.
    const auto isOutside
        = [&](const Contour& contour) { return contour.area == 0 || (contour.area > 0) == outsidesPositive; };
    // A glyph's contours come together; its hole's outsides are among the next and previous few dozen.
    constexpr qsizetype Near = 64;
    const qsizetype count = qsizetype(contours.size());
    // For each contour, the last one its piece must reach.
    std::vector<qsizetype> reach(contours.size());
    for (qsizetype i = 0; i < count; ++i)
        reach[size_t(i)] = i;
    for (qsizetype hole = 0; hole < count; ++hole) {
        if (isOutside(contours[size_t(hole)]))
            continue;
        qsizetype first = hole, last = hole;
        for (qsizetype other = std::max<qsizetype>(0, hole - Near); other < std::min(count, hole + Near + 1); ++other)
            if (other != hole && isOutside(contours[size_t(other)])
                && contours[size_t(other)].box.contains(contours[size_t(hole)].box)) {
                first = std::min(first, other);
                last = std::max(last, other);
            }
        if (first == hole && last == hole)
            return {};
        reach[size_t(first)] = std::max(reach[size_t(first)], last);
    }
    constexpr qsizetype ContoursPerFill = 32;
    std::vector<QPainterPath> pieces;
    QPainterPath piece;
    qsizetype inPiece = 0, mustReach = 0;
    for (qsizetype i = 0; i < count; ++i) {
        piece.addPath(contours[size_t(i)].path);
        mustReach = std::max(mustReach, reach[size_t(i)]);
        if (++inPiece >= ContoursPerFill && mustReach <= i) {
            piece.setFillRule(path.fillRule());
            pieces.push_back(piece);
            piece = QPainterPath();
            inPiece = 0;
        }
    }
    if (inPiece > 0) {
        piece.setFillRule(path.fillRule());
        pieces.push_back(piece);
    }
    return pieces;
}

// Qt fills glyphs as outlines only above this size; below it draws them from its glyph cache, and fast.
constexpr int LargestCachedGlyph = 64;

// The outline one drawText would fill, recorded and filled a piece at a time. False when the text's look cannot be
// drawn so (pictures of glyphs, an outline that cannot be split): nothing is drawn then.
bool drawOutlineInPieces(QPainter& painter, const QPointF& baseline, const QString& text)
{
    RecordingDevice device(*painter.device());
    {
        QPainter recording(&device);
        recording.setFont(painter.font());
        recording.setPen(painter.pen());
        recording.setLayoutDirection(painter.layoutDirection());
        recording.drawText(baseline, text);
    }
    const OutlineRecorder& recorder = device.recorder();
    if (recorder.drewPictures)
        return false;
    std::vector<std::vector<QPainterPath>> pieces;
    for (const OutlineRecorder::Drawn& drawn : recorder.drawn) {
        pieces.push_back(
            drawn.brush.style() == Qt::NoBrush ? std::vector<QPainterPath> { drawn.path } : piecesOf(drawn.path));
        if (pieces.back().empty())
            return false;
    }
    painter.save();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const OutlineRecorder::Drawn& drawn = recorder.drawn[i];
        painter.setTransform(drawn.transform);
        painter.setPen(drawn.pen);
        painter.setBrush(drawn.brush);
        for (const QPainterPath& piece : pieces[i])
            painter.drawPath(piece);
    }
    painter.restore();
    return true;
}

}

void drawTextInPieces(QPainter& painter, const QPointF& baseline, const QString& text)
{
    const QFont& font = painter.font();
    if (drawnAlikeInPieces(font, text))
        drawInPieces(painter, font, text, baseline);
    else if (QFontInfo(font).pixelSize() <= LargestCachedGlyph + 1 || !drawOutlineInPieces(painter, baseline, text))
        painter.drawText(baseline, text);
}
