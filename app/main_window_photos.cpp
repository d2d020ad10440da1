/*
 * Joins the list of photos to the window: the command line or Load Image fills the list, and a
 * step through it opens the photo it comes to. Setting the list opens nothing by itself, so
 * openPictures and openChosen load the first photo themselves. The strip and the Frame All bar are
 * made with the large view and share that list; the outcome of Frame All comes back to framedAll
 * by a signal.
 */
#include "app/main_window.h"

#include "app/frame_all.h"
#include "app/photo_list.h"
#include "app/photo_strip.h"
#include "app/picture_box.h"
#include "app/picture_view.h"
#include "app/view_panel.h"
#include "app/window_state.h"
#include "core/errors.h"

#include <QDir>
#include <QPushButton>

// The photos are there from the start, and their keys step through them at any size; their strip and Frame All show
// with the large view.
void MainWindow::addPhotos()
{
    m_photos = new PhotoList(this);
    m_photos->setObjectName(QStringLiteral("photos"));
    const QList<QAction*> steps = m_photos->addStepKeys(*this);
    // addViewPanel assigns this list and viewPanel hands it to the view once, so the append must
    // fall between the two.
    m_viewActions.append(steps);
    connect(m_photos, &PhotoList::currentChanged, this, [this] { openPicture(m_photos->currentPhoto()); });
}

void MainWindow::addPhotosTo(ViewPanel& panel)
{
    auto* strip = new PhotoStrip(*m_photos, &panel);
    strip->setObjectName(QStringLiteral("photoStripPanel"));
    m_frameAll = new FrameAll(&panel);
    m_frameAll->setObjectName(QStringLiteral("frameAllBar"));
    const auto available = [this] { m_frameAll->setAvailable(!m_photos->photos().isEmpty()); };
    connect(m_photos, &PhotoList::listChanged, m_frameAll, available);
    // The list may have been filled before the panel was made, and that signal is past.
    available();
    connect(m_frameAll->button(), &QPushButton::clicked, this, &MainWindow::frameAll);
    connect(m_frameAll, &FrameAll::finished, this, &MainWindow::framedAll);
    panel.addBelowView(strip);
    panel.addBelowView(m_frameAll);
}

bool MainWindow::showsLargeView() const
{
    return m_viewPanel && m_viewPanel->isVisibleTo(this) && m_viewPanel->view()->isVisibleTo(this);
}

void MainWindow::setFileChooser(FileChooser chooser)
{
    m_chooseFiles = [chooser = std::move(chooser)](const QString& folder, const QStringList& filters) {
        const QString path = chooser(folder, filters);
        // A cancelled choice has to become an empty list: a list holding one empty path would
        // count as a chosen file.
        return path.isEmpty() ? QStringList() : QStringList { path };
    };
}

void MainWindow::openPictures(const QStringList& names)
{
    const QStringList photos = PhotoList::photosOf(names);
    m_photos->setPhotos(photos);
    if (!photos.isEmpty()) {
        openPicture(photos.first());
        return;
    }
    // photosOf keeps each name that is not a folder, so the names left here can only be folders
    // without pictures.
    for (const QString& name : names)
        m_report(tr("%1 holds no pictures.").arg(QDir::toNativeSeparators(name)));
}

void MainWindow::openChosen(const QStringList& paths)
{
    m_photos->setPhotos(paths);
    if (paths.size() > 1 && !showsLargeView())
        enlarge(*this);
    // first() needs a list that is not empty, so a cancelled choice must not come this far.
    loadPictureFile(paths.first());
}

NamedFrame MainWindow::currentFrame() const
{
    if (m_chosenFrame)
        return *m_chosenFrame;
    const bevel::Frame boxes = readFrame();
    return { frameName(boxes), boxes };
}

void MainWindow::frameAll()
{
    clearMessage();
    try {
        m_frameAll->start(m_batchTool, currentFrame(), m_photos->photos());
    } catch (const CommandError& error) {
        m_report(error.message());
    }
}

void MainWindow::framedAll(const FrameAllOutcome& outcome)
{
    const QString folder = outcome.folders.value(0);
    // One folder is named by its path; for /a/out and /b/out the text is "out beside them", and
    // the message is given the first folder.
    const QString where = outcome.folders.size() == 1 ? QDir::toNativeSeparators(folder)
                                                      : tr("%1 beside them").arg(QFileInfo(folder).fileName());
    const QString done = outcome.cancelled
        ? tr("Frame All cancelled: %1 of %2 photos framed into %3").arg(outcome.written).arg(outcome.total).arg(where)
        : tr("Framed %1 of %2 photos into %3").arg(outcome.written).arg(outcome.total).arg(where);
    viewPanel()->showMessage(done, folder);
    if (outcome.failed > 0)
        m_report(tr("%1 of the photos could not be framed:").arg(outcome.failed) + '\n' + outcome.messages.join('\n'));
}
