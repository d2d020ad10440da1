/*
 * Shows a picture at a zoom that either follows the view's size or stays as set, with scroll bars
 * for what does not fit. Sizes and scroll positions are in screen pixels, while mouse positions
 * arrive in Qt's independent ones and are multiplied by the device pixel ratio. Zoom steps from
 * the wheel or zoomBy() go through stepZoom() to setZoom(), which ends the fitting until
 * fitToView(). Whatever changes the picture, the zoom or the view's size has to call
 * updateScrollBars(), since origin() reads the bars.
 */
#include "app/picture_view.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PictureView::PictureView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// In rising order, which the binary searches in stepZoom() rely on.
const QList<double>& PictureView::zoomLevels()
{
    static const QList<double> levels { 1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.5, 2, 3, 4,
        6, 8, 12, 16 };
    return levels;
}

void PictureView::setPicture(const QImage& picture)
{
    m_picture = picture;
    // paintEvent() compares only the size of this copy, so a new picture of the same size would
    // otherwise show the old one.
    m_smaller = QImage();
    updateScrollBars();
    viewport()->update();
    if (m_fits)
        emit zoomChanged();
}

double PictureView::zoom() const { return m_fits ? fittingZoom() : m_zoom; }

void PictureView::fitToView()
{
    m_fits = true;
    updateScrollBars();
    viewport()->update();
    emit zoomChanged();
}

void PictureView::actualPixels() { setZoom(1, viewport()->rect().center()); }

void PictureView::zoomBy(int steps) { stepZoom(steps, viewport()->rect().center()); }

// The first level above (below) the zoom shown, then one level further for each further step.
void PictureView::stepZoom(int steps, const QPointF& anchor)
{
    // Zero would take the second branch below and move a zoom between two levels up to the next.
    if (steps == 0)
        return;
    const QList<double>& levels = zoomLevels();
    const double now = zoom();
    // From 0.4, one step up finds 1/2 and one down 1/3; from 1 they give 1.5 and 2/3. The tiny
    // margins let a zoom that differs from a level by rounding count as that level.
    const qsizetype index = steps > 0
        ? std::upper_bound(levels.cbegin(), levels.cend(), now * (1 + 1e-9)) - levels.cbegin() + steps - 1
        : std::lower_bound(levels.cbegin(), levels.cend(), now * (1 - 1e-9)) - levels.cbegin() + steps;
    setZoom(levels.at(std::clamp<qsizetype>(index, 0, levels.size() - 1)), anchor);
}

// Keeps the picture pixel under `anchor` (viewport coordinates) where it is.
void PictureView::setZoom(double zoom, const QPointF& anchor)
{
    const double ratio = devicePixelRatioF();
    const double before = this->zoom();
    const QPointF device = anchor * ratio;
    // Worked out before the zoom and the bars change. With a bar at 100 and the anchor at 50, zoom
    // 1 gives picture position 150; at zoom 2 the bar goes to 150 * 2 - 50 = 250.
    const QPointF pictureAt(
        (horizontalScrollBar()->value() + device.x()) / before, (verticalScrollBar()->value() + device.y()) / before);
    m_fits = false;
    m_zoom = zoom;
    // The new ranges come first, because setValue() cuts a value to the range the bar has.
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(pictureAt.x() * zoom - device.x())));
    verticalScrollBar()->setValue(int(std::lround(pictureAt.y() * zoom - device.y())));
    viewport()->update();
    emit zoomChanged();
}

double PictureView::fittingZoom() const
{
    if (m_picture.isNull())
        return 1;
    const QSizeF area = deviceSize();
    // The tighter side decides: 4000 by 3000 in 1000 by 600 gives 0.2. The lower limit keeps the
    // zoom above zero in a view without area, as other methods divide by it.
    return std::max(1e-6, std::min(area.width() / m_picture.width(), area.height() / m_picture.height()));
}

// A picture smaller than the view lies in its middle, on whole pixels.
QPointF PictureView::origin() const
{
    const QSizeF area = deviceSize();
    const QSizeF shown = QSizeF(m_picture.size()) * zoom();
    // Each direction is settled by itself: 300 pixels in a view of 801 start at 250, while a side
    // that fills the view starts at minus its bar's value.
    return QPointF(
        shown.width() < area.width() ? std::floor((area.width() - shown.width()) / 2) : -horizontalScrollBar()->value(),
        shown.height() < area.height() ? std::floor((area.height() - shown.height()) / 2)
                                       : -verticalScrollBar()->value());
}

std::optional<QPoint> PictureView::pictureAt(const QPoint& at) const
{
    const QPointF pixel = (QPointF(at) * devicePixelRatioF() - origin()) / zoom();
    // Rounding down, not towards zero: a point just left of the picture, at -0.5, becomes -1 and
    // falls outside.
    const QPoint whole(int(std::floor(pixel.x())), int(std::floor(pixel.y())));
    if (m_picture.isNull() || !m_picture.rect().contains(whole))
        return std::nullopt;
    return whole;
}

QSizeF PictureView::deviceSize() const { return QSizeF(viewport()->size()) * devicePixelRatioF(); }

// The scroll bars count screen pixels, so that a picture at 100 % moves by whole pixels.
void PictureView::updateScrollBars()
{
    const QSizeF area = deviceSize();
    const double zoom = this->zoom();
    const auto range = [](QScrollBar* bar, double picture, double view) {
        // Rounded up so that a last part of a pixel can be reached: 1000.4 in a view of 800
        // scrolls to 201. A side that fits gets the range 0 to 0.
        bar->setRange(0, std::max(0, int(std::ceil(picture - view))));
        bar->setPageStep(std::max(1, int(view)));
        bar->setSingleStep(std::max(1, int(view / 10)));
    };
    range(horizontalScrollBar(), m_picture.width() * zoom, area.width());
    range(verticalScrollBar(), m_picture.height() * zoom, area.height());
}

void PictureView::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(viewport());
    // In screen pixels: at 100 % each picture pixel lands on one of them, whatever the scale factor.
    const double ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    const double zoom = this->zoom();
    const QSizeF shown = QSizeF(m_picture.size()) * zoom;
    const QPointF corner = origin();
    const double left = corner.x(), top = corner.y();
    // Smoothed when made smaller; enlarged, each pixel stays a sharp square.
    if (zoom < 1) {
        const QSize smaller(
            std::max(1, int(std::lround(shown.width()))), std::max(1, int(std::lround(shown.height()))));
        // Scaling is slow for a large picture, so the copy is kept while its size holds; scrolling
        // only moves it.
        if (m_smaller.size() != smaller)
            m_smaller = m_picture.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPointF(left, top), m_smaller);
        return;
    }
    // Moved before it is scaled, so that the corner counts in screen pixels and not in picture
    // pixels.
    painter.translate(left, top);
    painter.scale(zoom, zoom);
    painter.drawImage(0, 0, m_picture);
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // While fitting, a new view size is a new zoom.
    if (m_fits)
        emit zoomChanged();
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A usual wheel notch is 120, so 240 goes two levels; the pixel under the mouse is the anchor.
    stepZoom(event->angleDelta().y() / 120, event->position());
    event->accept();
}
