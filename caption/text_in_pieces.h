#pragma once

class QPainter;
class QPointF;
class QString;

// Draws `text` as QPainter::drawText(baseline, text) does with the painter's font and pen, pixel for pixel, in time
// that grows with the text instead of with its square.
void drawTextInPieces(QPainter& painter, const QPointF& baseline, const QString& text);
