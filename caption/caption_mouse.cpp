/*
 * Turns Qt mouse events into the banner's own signals, with buttons and modifiers packed into bit
 * masks and positions scaled from pixels to twips.
 */
#include "caption/caption_control.h"

#include <QMouseEvent>

namespace {

qint16 buttonMask(Qt::MouseButtons buttons)
{
    return qint16((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
        | (buttons & Qt::MiddleButton ? 4 : 0));
}

qint16 shiftMask(Qt::KeyboardModifiers modifiers)
{
    return qint16((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0));
}

}

// A release reports the button let go, which buttons() no longer holds; a press or move reports
// those held, so right pressed while left is down gives 3.
void Caption::forwardMouse(QMouseEvent* event, QPoint origin, void (Caption::*signal)(qint16, qint16, float, float))
{
    const QPointF left = QPointF(origin) * twipsPerPixel(), position = event->position() * twipsPerPixel();
    (this->*signal)(buttonMask(event->type() == QEvent::MouseButtonRelease ? event->button() : event->buttons()),
        shiftMask(event->modifiers()), float(left.x() + position.x()), float(left.y() + position.y()));
}

void Caption::mousePressEvent(QMouseEvent* event) { forwardMouse(event, QPoint(), &Caption::MouseDown); }

void Caption::mouseMoveEvent(QMouseEvent* event) { forwardMouse(event, QPoint(), &Caption::MouseMove); }

void Caption::mouseReleaseEvent(QMouseEvent* event)
{
    forwardMouse(event, QPoint(), &Caption::MouseUp);
    // Click follows MouseUp when the release falls inside the banner, whichever button it was.
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

// Qt sends this in place of the second press, so a double click raises MouseDown once but MouseUp
// twice.
void Caption::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }
