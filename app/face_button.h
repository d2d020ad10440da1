#pragma once

#include <QPushButton>

// A command button whose face shows its palette's Button colour and whose caption wraps at word boundaries when
// it is wider than the button, as a tall narrow button needs. Return and Enter press it when it has the focus, as
// Space does.
class FaceButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
