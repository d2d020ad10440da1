#include "app/main_window.h"

#include "app/picture_box.h"
#include "bevel/bevel_engine.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "core/photo_fields.h"
#include "label/inscription.h"
#include "strips/jpeg_fills.h"

#include <QAction>
#include <QColorSpace>
#include <QFile>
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

// A preset's captions drawn from the photo's fields for a picture of `size`: a picture from no file has only what the
// template says itself.
bevel::Frame MainWindow::inscribed(const bevel::Frame& frame, const QSize& size) const
{
    if (!frame.hasText())
        return frame;
    QFile photo(m_source.path);
    const PhotoFields fields = !m_source.path.isEmpty() && photo.open(QIODevice::ReadOnly)
        ? photoFieldsOf(photo, QFileInfo(m_source.path).fileName())
        : PhotoFields();
    return label::inscribed(frame, size, fields);
}

// As "Adjust And Make 3D Border" draws its bevel: over the picture without the frame drawn before. A frame that cannot
// be drawn leaves the picture shown as it was.
void MainWindow::applyPreset(const QString& path)
{
    runCommand([this, &path] {
        QImage framed = m_Picture1->backgroundPicture();
        const QSize drawnOn = framed.size();
        const bevel::Frame chosen = readPreset(path, bevel::qtColourByName);
        const bevel::Frame frame = inscribed(chosen, drawnOn);
        // Fills take a JPEG's eighth, as Save As and the batch take it; the picture shown converted to sRGB, its own.
        const bool asStored = !m_source.colours.isValid() || m_source.colours == QColorSpace::SRgb;
        const std::optional<bevel::FillSource> fills
            = asStored ? loadedJpegFills(m_source.path, framed, frame) : std::nullopt;
        bevel::drawFrame(framed, frame, frame.geometry(drawnOn), true, fills ? &*fills : nullptr);
        m_Picture1->setPictures(m_Picture1->backgroundPicture(), framed);
        m_source.cleared();
        m_source.drew(frame, drawnOn);
        m_chosenFrame = NamedFrame { QFileInfo(path).completeBaseName(), chosen };
    });
}
