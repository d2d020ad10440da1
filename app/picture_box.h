#pragma once

#include <QFrame>
#include <QImage>

// A picture box with a persistent drawing layer over a background picture. The layer is what bevels, snapshots and
// saves see; the screen shows it only after refresh() (or a clear, which shows at once). The layer takes the size
// of each background picture; a picture larger than the box is shown scaled down to fit, never up.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The layer becomes the background again, and shows.
    void clear();
    // Shows the current layer.
    void refresh();
    // The picture, drawn at the top-left on the box's background colour, becomes the background; layer and box
    // show it. A picture with a colour profile is first converted to sRGB, the screen's and the BMP file's.
    void setBackgroundPicture(const QImage& picture);
    QImage snapshot() const { return m_layer; }
    const QImage& backgroundPicture() const { return m_background; }
    // Both pictures at once, as an undo brings them back; the box shows the layer.
    void setPictures(const QImage& background, const QImage& layer);
    // The layer as the last refresh showed it, at its own size.
    QImage shownPicture() const { return m_shownLayer; }

    // The drawing layer itself, Format_RGB32, for the bevel engine.
    QImage& layer() { return m_layer; }

signals:
    // The box shows another layer.
    void shown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_background;
    QImage m_layer;
    QImage m_shownLayer;
    QImage m_shown;
};
