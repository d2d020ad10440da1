#include "app/face_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

void FaceButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setPen(palette().color(QPalette::ButtonText));
    // The style's content margins would wrap captions that fit the face itself; a face too low for two lines keeps
    // its caption on one.
    const QRect face = rect().adjusted(2, 1, -2, -1);
    const bool roomForTwoLines = face.height() >= 2 * fontMetrics().height();
    painter.drawText(face, Qt::AlignCenter | (roomForTwoLines ? Qt::TextWordWrap : 0), caption);
}

void FaceButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
