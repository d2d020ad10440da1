/*
 * Keeps the background, the layer drawn on it and the layer last shown apart, and paints from a
 * copy of the last. Changes reach the screen through refresh(), which takes the layer over and
 * asks for a repaint, so code that draws on layer() must call it afterwards.
 */
#include "app/picture_box.h"

#include "caption/theme_colour.h"

#include <QColorSpace>
#include <QPainter>

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void PictureBox::clear()
{
    m_layer = m_background;
    refresh();
}

void PictureBox::refresh()
{
    m_shownLayer = m_layer;
    // Null marks the scaled copy as stale, so that the next paint makes it from the new layer.
    m_shown = QImage();
    update();
    emit shown();
}

void PictureBox::setPictures(const QImage& background, const QImage& layer)
{
    m_background = background;
    m_layer = layer;
    refresh();
}

void PictureBox::setBackgroundPicture(const QImage& original)
{
    QImage picture = original;
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace::SRgb)
        picture.convertToColorSpace(QColorSpace::SRgb);
    if (picture.format() == QImage::Format_RGB32) {
        m_background = picture;
    } else {
        // Other formats may have transparency, so they are laid on an opaque fill.
        m_background = QImage(picture.size(), QImage::Format_RGB32);
        // The box's background colour is the theme's button face.
        m_background.fill(resolveColour(ThemeColour::ButtonFace, palette()));
        QPainter(&m_background).drawImage(0, 0, picture);
    }
    clear();
}

// Made smaller to the screen's pixels, not the box's, so that it stays sharp at a scale factor above 1.
void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QSize area = contentsRect().size();
    const double ratio = devicePixelRatioF();
    const bool fits = m_shownLayer.width() <= area.width() && m_shownLayer.height() <= area.height();
    if (fits) {
        m_shown = m_shownLayer;
    } else if (m_shown.isNull() || m_shown.devicePixelRatio() != ratio) {
        // A box area of 200 x 100 at a ratio of 1.5 allows 300 x 150 pixels: a 600 x 600 picture
        // becomes 150 x 150 and covers 100 x 100 of the box.
        m_shown = m_shownLayer.scaled(area * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_shown.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawImage(contentsRect().topLeft(), m_shown);
}
