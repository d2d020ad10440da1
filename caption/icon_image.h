#pragma once

#include <QImage>
#include <QWidget>

// The image control inside the banner that holds its icon. The banner paints the icon itself; this one keeps the
// picture, its natural size in twips, the mouse pointer and icon, and hands its mouse actions to the banner.
class IconImage : public QWidget {
    Q_OBJECT

public:
    explicit IconImage(QWidget* parent = nullptr);

    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    bool holdsPicture() const { return !m_picture.isNull(); }
    // Twips. Without stretching the size follows the picture's.
    double widthTwips() const { return m_width; }
    double heightTwips() const { return m_height; }
    void setWidthTwips(double width) { m_width = width; }
    void setStretch(bool stretch) { m_stretch = stretch; }
    qint16 mousePointer() const { return m_mousePointer; }
    QImage mouseIcon() const { return m_mouseIcon; }
    void setMouse(qint16 pointer, const QImage& icon);

signals:
    void pressed(QMouseEvent* event);
    void moved(QMouseEvent* event);
    void released(QMouseEvent* event);
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override { emit pressed(event); }
    void mouseMoveEvent(QMouseEvent* event) override { emit moved(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { emit released(event); }
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }

private:
    QImage m_picture;
    double m_width = 0;
    double m_height = 375;
    bool m_stretch = false;
    qint16 m_mousePointer = 0;
    QImage m_mouseIcon;
};
