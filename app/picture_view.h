#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include <optional>

// A large view of a picture: fitted to the view, or at a zoom level in screen pixels per picture pixel, so that 100 %
// shows one picture pixel on each pixel of the screen at any scale factor. Ctrl+wheel steps through the levels.
class PictureView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);

    // Keeps the zoom: a fitted view fits the new picture, a zoom level stays.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

    // Screen pixels per picture pixel as the picture is drawn now.
    double zoom() const;
    bool fits() const { return m_fits; }

    void fitToView();
    void actualPixels();
    // `steps` levels up (larger) or down, from the zoom shown now.
    void zoomBy(int steps);

    // The picture's pixel under `at`, in the viewport's coordinates; none off the picture.
    std::optional<QPoint> pictureAt(const QPoint& at) const;

    // The levels Ctrl+wheel steps through, 100 % among them.
    static const QList<double>& zoomLevels();

signals:
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void stepZoom(int steps, const QPointF& anchor);
    void setZoom(double zoom, const QPointF& anchor);
    double fittingZoom() const;
    // The viewport's size in screen pixels.
    QSizeF deviceSize() const;
    // Where the picture's top left corner is drawn, in screen pixels of the viewport.
    QPointF origin() const;
    void updateScrollBars();

    QImage m_picture;
    // The picture made smaller for a zoom below 100 %, smoothed once rather than at each paint.
    mutable QImage m_smaller;
    bool m_fits = true;
    double m_zoom = 1;
};
