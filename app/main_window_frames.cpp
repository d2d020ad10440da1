#include "app/main_window.h"

#include "app/framed_photo.h"
#include "app/photo_save.h"
#include "app/picture_box.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "label/inscription.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

// The presets of the batch tool's --preset, read afresh each time the menu opens, so that one just saved shows.
void MainWindow::addFrameMenu()
{
    auto* menu = new QMenu(tr("Frame"), this);
    menu->setObjectName(QStringLiteral("frameMenu"));
    menu->setAccessibleName(tr("Frame"));
    menu->setAccessibleDescription(tr("Draws one of the frame presets around the picture, as the batch tool's "
                                      "--preset does"));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { listPresets(*menu); });
    listPresets(*menu);
    m_Picture1->addAction(menu->menuAction());
    m_viewActions.append(menu->menuAction());
}

void MainWindow::listPresets(QMenu& menu)
{
    menu.clear();
    const QList<Preset> found = presets();
    for (const Preset& preset : found)
        connect(
            menu.addAction(preset.name), &QAction::triggered, this, [this, path = preset.path] { applyPreset(path); });
    if (found.isEmpty())
        menu.addAction(tr("No presets in %1").arg(presetFolders().join(tr(" nor in "))))->setEnabled(false);
}

// Once a run for each caption's family that is not installed: its captions are drawn in fontconfig's nearest.
void MainWindow::warnOfMissingFonts(const bevel::Frame& frame)
{
    for (const QString& warning : label::fontWarnings(frame))
        m_report(tr("A caption's font: %1").arg(warning));
}

// As "Adjust And Make 3D Border" draws its bevel: over the picture without the frame drawn before. A frame that cannot
// be drawn leaves the picture shown as it was.
void MainWindow::applyPreset(const QString& path)
{
    runCommand([this, &path] {
        QImage framed = m_Picture1->backgroundPicture();
        const QSize drawnOn = framed.size();
        // As Save As of a JPEG will write it, its shares rounded to keep the photo's blocks; a picture changed
        // otherwise is saved as shown.
        const bevel::Frame chosen = readPreset(path, bevel::qtColourByName);
        warnOfMissingFonts(chosen);
        const bevel::Frame frame = drawPhotoFrame(framed, m_source, photoFieldsOf(m_source),
            m_source.framed ? frameKeepingBlocks(m_source.path, chosen) : chosen);
        m_Picture1->setPictures(m_Picture1->backgroundPicture(), framed);
        m_source.cleared();
        m_source.drew(frame, drawnOn);
        m_chosenFrame = NamedFrame { QFileInfo(path).completeBaseName(), chosen };
    });
}
