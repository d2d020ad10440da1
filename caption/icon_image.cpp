/*
 * Sets the icon's starting geometry and keeps its twip size in step with its picture.
 */
#include "caption/icon_image.h"

#include "core/twips.h"

IconImage::IconImage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IconIm"));
    setGeometry(twipsToPixels(240), twipsToPixels(720), twipsToPixels(375), twipsToPixels(375));
}

void IconImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    // A null picture leaves the last size standing, so callers check holdsPicture before using the
    // width.
    if (!m_stretch && !picture.isNull()) {
        m_width = pixelsToTwips(picture.width());
        m_height = pixelsToTwips(picture.height());
    }
}

void IconImage::setMouse(qint16 pointer, const QImage& icon)
{
    m_mousePointer = pointer;
    m_mouseIcon = icon;
}
