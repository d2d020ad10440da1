#include "app/main_window.h"

#include "app/picture_box.h"
#include "core/errors.h"
#include "core/picture_file.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

// The bytes of the picture another program put on the clipboard, in the first of the image types it offers that Qt
// reads, PNG before the others as Qt's own clipboard code takes them; empty when it offers none. Read as a file's
// bytes, they meet the window's limit and damage checks, where the picture Qt decodes for the clipboard meets Qt's
// 128 MB limit and none of the checks.
QByteArray encodedPicture(const QMimeData& data)
{
    const QList<QByteArray> readable = readableMimeTypes();
    QStringList offered;
    for (const QString& type : data.formats())
        if (readable.contains(type.toLatin1()))
            offered.append(type);
    if (offered.removeOne(QStringLiteral("image/png")))
        offered.prepend(QStringLiteral("image/png"));
    for (const QString& type : offered)
        if (const QByteArray bytes = data.data(type); !bytes.isEmpty())
            return bytes;
    return {};
}

// The format a Save As writes: the name's extension where Qt writes that, else the kind chosen in the dialog.
QByteArray saveFormat(const MainWindow::SaveChoice& choice, const QList<SaveKind>& kinds)
{
    const QByteArray extension = QFileInfo(choice.path).suffix().toLower().toLatin1();
    if (writesFormat(extension))
        return extension;
    for (const SaveKind& kind : kinds)
        if (kind.filter == choice.filter)
            return kind.format;
    const QString message = QCoreApplication::translate(
        "MainWindow", "Cannot save %1: its extension names no kind of picture that can be written.");
    throw CommandError(message.arg(choice.path));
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
    QAction* open = command(tr("Open…"), QKeySequence::keyBindings(QKeySequence::Open), &MainWindow::loadpiccmd_Click);
    command(tr("Save BMP"), QKeySequence::keyBindings(QKeySequence::Save), &MainWindow::savepic_Click);
    QAction* saveAs = command(tr("Save As…"), { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }, &MainWindow::saveAs);
    QAction* copy = command(tr("Copy"), QKeySequence::keyBindings(QKeySequence::Copy), &MainWindow::copyPicture);
    QAction* paste = command(tr("Paste"), QKeySequence::keyBindings(QKeySequence::Paste), &MainWindow::pastePicture);
    m_Picture1->addActions({ open, saveAs, copy, paste });
    m_Picture1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::saveAs()
{
    runCommand([this] {
        const QList<SaveKind> kinds = saveKinds();
        const QString suggested = suggestedSavePath(m_source);
        const SaveChoice choice = m_chooseSaveFile(suggested.isEmpty() ? dialogFolder() : suggested, kinds);
        if (choice.path.isEmpty())
            return;
        rememberDialogFolder(choice.path);
        const QByteArray format = saveFormat(choice, kinds);
        savePhoto(m_Picture1->snapshot(), m_source, choice.path, format);
        showSaved(choice.path);
    });
}

void MainWindow::copyPicture() { QGuiApplication::clipboard()->setImage(m_Picture1->shownPicture()); }

void MainWindow::pastePicture()
{
    runCommand([this] {
        m_Picture1->clear();
        m_source.cleared();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QByteArray encoded = data ? encodedPicture(*data) : QByteArray();
        // A picture copied in this window is on the clipboard as it is shown, already through the checks of its load.
        const QImage decoded = data && encoded.isEmpty() ? qvariant_cast<QImage>(data->imageData()) : QImage();
        // A file copied in a file manager arrives as its address.
        const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
        if (!encoded.isEmpty()) {
            showPicture(loadPicture(encoded, tr("the picture on the clipboard")));
            m_source = {};
        } else if (!decoded.isNull()) {
            showPicture(decoded);
            m_source = {};
        } else if (urls.size() == 1 && urls.first().isLocalFile())
            loadPictureFile(urls.first().toLocalFile());
        else
            throw CommandError(tr("The clipboard holds no picture."));
    });
}
