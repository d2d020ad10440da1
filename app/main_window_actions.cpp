#include "app/main_window.h"

#include "app/picture_box.h"
#include "core/errors.h"
#include "core/picture_file.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

// The format a Save As writes: the name's extension where Qt writes that, else the kind chosen in the dialog.
QByteArray saveFormat(const MainWindow::SaveChoice& choice, const QList<SaveKind>& kinds)
{
    const QByteArray extension = QFileInfo(choice.path).suffix().toLower().toLatin1();
    if (writesFormat(extension))
        return extension;
    for (const SaveKind& kind : kinds)
        if (kind.filter == choice.filter)
            return kind.format;
    throw CommandError(
        QStringLiteral("Cannot save %1: its extension names no kind of picture that can be written.").arg(choice.path));
}

}

void MainWindow::addShortcutsAndMenu()
{
    const auto command = [this](const QString& text, const QList<QKeySequence>& keys, void (MainWindow::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    QAction* open = command(
        QStringLiteral("Open…"), QKeySequence::keyBindings(QKeySequence::Open), &MainWindow::loadpiccmd_Click);
    command(QStringLiteral("Save BMP"), QKeySequence::keyBindings(QKeySequence::Save), &MainWindow::savepic_Click);
    QAction* saveAs
        = command(QStringLiteral("Save As…"), { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }, &MainWindow::saveAs);
    QAction* copy
        = command(QStringLiteral("Copy"), QKeySequence::keyBindings(QKeySequence::Copy), &MainWindow::copyPicture);
    QAction* paste
        = command(QStringLiteral("Paste"), QKeySequence::keyBindings(QKeySequence::Paste), &MainWindow::pastePicture);
    m_Picture1->addActions({ open, saveAs, copy, paste });
    m_Picture1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::saveAs()
{
    runCommand([this] {
        const QList<SaveKind> kinds = saveKinds();
        const SaveChoice choice = m_chooseSaveFile(dialogFolder(), kinds);
        if (choice.path.isEmpty())
            return;
        rememberDialogFolder(choice.path);
        const QByteArray format = saveFormat(choice, kinds);
        savePicture(m_Picture1->snapshot(), choice.path, format, pictureFormat(format).hasQuality ? PhotoQuality : -1);
    });
}

void MainWindow::copyPicture() { QGuiApplication::clipboard()->setImage(m_Picture1->shownPicture()); }

void MainWindow::pastePicture()
{
    runCommand([this] {
        m_Picture1->clear();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // A file copied in a file manager arrives as its address.
        const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
        if (data && data->hasImage())
            showPicture(qvariant_cast<QImage>(data->imageData()));
        else if (urls.size() == 1 && urls.first().isLocalFile())
            loadPictureFile(urls.first().toLocalFile());
        else
            throw CommandError(QStringLiteral("The clipboard holds no picture."));
    });
}
