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
    const QSize area = contentsRect().size();
    m_shownLayer = m_layer;
    const bool fits = m_layer.width() <= area.width() && m_layer.height() <= area.height();
    m_shown = fits ? m_layer : m_layer.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    update();
    emit shown();
}

void PictureBox::setBackgroundPicture(const QImage& original)
{
    QImage picture = original;
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace::SRgb)
        picture.convertToColorSpace(QColorSpace::SRgb);
    if (picture.format() == QImage::Format_RGB32) {
        m_background = picture;
    } else {
        m_background = QImage(picture.size(), QImage::Format_RGB32);
        // The box's background colour is the theme's button face.
        m_background.fill(resolveColour(ThemeColour::ButtonFace, palette()));
        QPainter(&m_background).drawImage(0, 0, picture);
    }
    clear();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter(this).drawImage(contentsRect().topLeft(), m_shown);
}
