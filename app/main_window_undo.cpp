/*
 * Lets the user step back and forth through the box's states. Each state joins background, layer
 * and source, and all three are put back together, so that Save As matches the picture shown.
 * Stepping bypasses runCommand, which would record the step as a new change.
 */
#include "app/main_window.h"

#include "app/picture_box.h"

#include <QAction>

// Ctrl+Z and Ctrl+Shift+Z wherever the focus is but in a box, which keeps them for its own text.
void MainWindow::addUndo()
{
    const auto command = [this](const QString& text, const QKeySequence& key, void (MainWindow::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    // Redo is prepended first, so Undo ends up ahead of it.
    m_viewActions.prepend(command(tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &MainWindow::redo));
    m_viewActions.prepend(command(tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::undo));
}

BoxPictures MainWindow::boxPictures() const
{
    return { m_Picture1->backgroundPicture(), m_Picture1->snapshot(), m_source };
}

void MainWindow::undo() { stepThroughHistory(&PictureHistory::canUndo, &PictureHistory::undo); }

void MainWindow::redo() { stepThroughHistory(&PictureHistory::canRedo, &PictureHistory::redo); }

void MainWindow::stepThroughHistory(
    bool (PictureHistory::*can)() const, BoxPictures (PictureHistory::*step)(const BoxPictures&))
{
    clearMessage();
    if (!(m_history.*can)())
        return;
    // The present state is handed over in exchange, so that the opposite step can return to it.
    const BoxPictures pictures = (m_history.*step)(boxPictures());
    m_Picture1->setPictures(pictures.background, pictures.layer);
    m_source = pictures.source;
}
