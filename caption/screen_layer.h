#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QPointF>
#include <QRect>
#include <QString>

#include <vector>

// What the banner drew on its layer since the layer was last cleared, drawn again at a screen's pixel ratio: the
// letters at the screen's own resolution, each layer pixel of a line as the block of screen pixels it covers.
class ScreenLayer {
public:
    void clear(const QColor& background, const QSize& size);
    void line(int x1, int y1, int x2, int y2, QRgb colour);
    void text(const QFont& font, const QColor& colour, const QPointF& baseline, const QString& text);
    void picture(const QRect& target, const QImage& picture);

    // The drawing at `ratio` screen pixels to a layer pixel, kept until the next step.
    const QImage& at(double ratio);

private:
    struct Step {
        enum class Kind { Line, Text, Picture } kind;
        QLine line;
        QRect target;
        QColor colour;
        QFont font;
        QPointF baseline;
        QString text;
        QImage picture;
    };

    std::vector<Step> m_steps;
    QColor m_background;
    QSize m_size;
    QImage m_drawn;
    bool m_stale = true;
};
