#include "app/main_window.h"

#include "app/frame_all.h"
#include "app/frames_panel.h"
#include "app/picture_box.h"
#include "app/view_panel.h"
#include "core/errors.h"

#include <QDir>
#include <QFileInfo>

void MainWindow::addFramesPanel()
{
    m_framesPanel = new FramesPanel(m_viewPanel->view(), m_viewPanel);
    m_framesPanel->setObjectName(QStringLiteral("framesPanel"));
    m_framesPanel->setDialogs([this](const QString& question) { return m_ask(question); },
        [this](const QString& message) { m_report(message); });
    m_viewPanel->setSide(m_framesPanel);
    // A frame chosen or changed is shown at once, as Save would write it, and is what Frame All draws.
    connect(m_framesPanel, &FramesPanel::frameChanged, this, [this] {
        const bevel::Frame& frame = m_framesPanel->frame();
        m_chosenFrame = NamedFrame { frameName(frame, m_framesPanel->chosenPreset()), frame };
        warnOfMissingFonts(frame);
        if (m_viewPanel->showsFramed())
            showInView();
        else
            m_viewPanel->showFramed();
    });
    connect(m_framesPanel, &FramesPanel::previewOutdated, this, [this] {
        if (m_viewPanel->showsFramed())
            showInView();
    });
    connect(m_framesPanel, &FramesPanel::saveClicked, this, &MainWindow::saveFramed);
}

void MainWindow::updateFramesPanel() { m_framesPanel->setPhoto(m_Picture1->backgroundPicture(), m_source); }

// The photo as it was loaded with the panel's frame, beside it as Save As suggests, in the photo's format, with what
// Save As keeps of it: its blocks too, when a JPEG's frame leaves them.
void MainWindow::saveFramed()
{
    runCommand([this] {
        const QString path = suggestedSavePath(m_source);
        if (path.isEmpty())
            throw CommandError(tr("This picture comes from no file, so Save has nowhere beside it to write: use "
                                  "Save As."));
        if (QFileInfo::exists(path)
            && !m_ask(tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path))))
            return;
        updateFramesPanel();
        QImage framed = m_Picture1->backgroundPicture();
        PhotoSource source { m_source.path, m_source.colours, bevel::Frame {} };
        const bevel::Frame drawn = drawPhotoFrame(
            framed, source, m_framesPanel->photo().fields(), m_framesPanel->photo().asSaved(m_framesPanel->frame()));
        source.drew(drawn, m_Picture1->backgroundPicture().size());
        savePhoto(framed, source, path, QFileInfo(path).suffix().toLower().toLatin1());
        showSaved(path);
    });
}
