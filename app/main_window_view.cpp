#include "app/main_window.h"

#include "app/frames_panel.h"
#include "app/picture_box.h"
#include "app/picture_view.h"
#include "app/view_panel.h"
#include "core/errors.h"
#include "core/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <new>

QSize MainWindow::formSize() { return QSize(twipsToPixels(4830), twipsToPixels(5565)); }

// The shortcuts are there from the start; the panel only once the window is first enlarged, so that the window at its
// stored size holds the stored form and nothing else, in its focus chain too.
void MainWindow::addViewPanel()
{
    const auto viewCommand = [this](const QString& text, const QKeySequence& key, void (PictureView::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, slot] {
            if (m_viewPanel)
                (m_viewPanel->view()->*slot)();
        });
        addAction(action);
        return action;
    };
    m_viewActions = { viewCommand(tr("Fit to View"), QKeySequence(Qt::CTRL | Qt::Key_0), &PictureView::fitToView),
        viewCommand(tr("Actual Pixels"), QKeySequence(Qt::CTRL | Qt::Key_1), &PictureView::actualPixels) };
    connect(m_Picture1, &PictureBox::shown, this, &MainWindow::showInView);
    for (QLineEdit* box : { m_bevsize, m_bevlight })
        connect(box, &QLineEdit::textChanged, this, &MainWindow::showInView);
    connect(m_inoutchk, &QCheckBox::stateChanged, this, &MainWindow::showInView);
}

ViewPanel* MainWindow::viewPanel()
{
    if (m_viewPanel)
        return m_viewPanel;
    m_viewPanel = new ViewPanel(this);
    m_viewPanel->setObjectName(QStringLiteral("viewPanel"));
    PictureView* view = m_viewPanel->view();
    view->addActions(m_viewActions);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_viewPanel, &ViewPanel::shownChanged, this, &MainWindow::showInView);
    addFramesPanel();
    addPhotosTo(*m_viewPanel);
    return m_viewPanel;
}

// The form keeps its place and size; what the window has beyond it, to its right or else below it, holds the panel.
void MainWindow::resizeEvent(QResizeEvent*)
{
    const QSize form = formSize();
    QRect beyond;
    if (width() > form.width())
        beyond = QRect(form.width(), 0, width() - form.width(), height());
    else if (height() > form.height())
        beyond = QRect(0, form.height(), width(), height() - form.height());
    if (beyond.isEmpty() && !m_viewPanel)
        return;
    const bool wasShown = viewPanel()->isVisibleTo(this);
    m_viewPanel->setGeometry(beyond);
    m_viewPanel->setMessageOnly(beyond.height() < 4 * m_viewPanel->messageHeight() || beyond.width() < 120);
    m_viewPanel->setVisible(!beyond.isEmpty());
    if (!wasShown && !beyond.isEmpty())
        showInView();
}

// The picture as the box shows it, the layer with the bevel "Save BMP" adds, drawn as it draws it, or the photo with
// the frame of the panel beside the view, as "Save" writes it.
void MainWindow::showInView()
{
    if (!m_viewPanel || !m_viewPanel->isVisibleTo(this) || !m_viewPanel->view()->isVisibleTo(this))
        return;
    updateFramesPanel();
    if (!m_viewPanel->showsSaveResult() && !m_viewPanel->showsFramed()) {
        m_viewPanel->setNote(QString());
        m_viewPanel->view()->setPicture(m_Picture1->shownPicture());
        return;
    }
    try {
        QImage saved = m_Picture1->snapshot();
        if (m_viewPanel->showsFramed())
            saved = m_framesPanel->preview();
        else
            Image3D(saved, readFrame());
        m_viewPanel->setNote(QString());
        m_viewPanel->view()->setPicture(saved);
    } catch (const CommandError& error) {
        m_viewPanel->setNote(error.message());
        m_viewPanel->view()->setPicture(QImage());
    } catch (const std::bad_alloc&) {
        m_viewPanel->setNote(tr("There is not enough memory for that."));
        m_viewPanel->view()->setPicture(QImage());
    }
}

// A window at its stored size has no room beyond the form: it grows below the form by the message's height, and
// takes its size back with the message, unless the user has resized it meanwhile.
void MainWindow::showSaved(const QString& path)
{
    const QFileInfo file(path);
    viewPanel()->showMessage(
        tr("Saved %1").arg(QDir::toNativeSeparators(file.absoluteFilePath())), file.absolutePath());
    if (size() == formSize()) {
        m_grownForMessage = QSize(width(), height() + m_viewPanel->messageHeight());
        resize(m_grownForMessage);
    }
}

void MainWindow::clearMessage()
{
    if (!m_viewPanel || !m_viewPanel->hasMessage())
        return;
    m_viewPanel->clearMessage();
    if (size() == m_grownForMessage)
        resize(formSize());
    m_grownForMessage = QSize();
}
