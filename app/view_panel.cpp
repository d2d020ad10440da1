/*
 * Lays out a column of header, note, large view with an optional side panel, added parts and
 * message bar, and decides which of them show. The view's zoom signal rewrites the zoom label,
 * while a new choice in the box is only passed on as shownChanged: nothing here changes the
 * picture itself. Message-only mode lives in m_messageOnly and in the view's own visibility, which
 * setNote and addBelowView ask.
 */
#include "app/view_panel.h"

#include "app/picture_view.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ViewPanel::ViewPanel(QWidget* parent)
    : QWidget(parent)
    , m_shows(new QComboBox(this))
    , m_zoom(new QLabel(this))
    , m_note(new QLabel(this))
    , m_view(new PictureView(this))
    , m_middle(new QHBoxLayout)
    , m_bar(new QWidget(this))
    , m_message(new QLabel(m_bar))
    , m_openFolder(new QPushButton(tr("Open Folder"), m_bar))
{
    m_shows->setObjectName(QStringLiteral("shownPicture"));
    // showsSaveResult, showsFramed and showFramed rely on this order: index 1 is Save BMP, index 2
    // is Save.
    m_shows->addItems({ tr("The picture"), tr("What Save BMP writes"), tr("What Save writes") });
    m_shows->setAccessibleName(tr("Shown in the large view"));
    m_shows->setAccessibleDescription(
        tr("The picture as it is, or as Save BMP writes it: with one more bevel of the boxes' values, or the photo "
           "with the frame beside the view, as Save writes it"));
    m_zoom->setObjectName(QStringLiteral("zoom"));
    m_zoom->setAccessibleName(tr("Zoom"));
    m_zoom->setAccessibleDescription(tr("How large the large view shows the picture, fitted or at a zoom level"));
    m_note->setObjectName(QStringLiteral("viewNote"));
    m_note->setWordWrap(true);
    m_note->setAccessibleName(tr("Why the view shows no picture"));
    m_note->setAccessibleDescription(tr("What keeps the large view from showing what Save BMP writes"));
    m_view->setObjectName(QStringLiteral("pictureView"));
    m_view->setAccessibleName(tr("Large view of the picture"));
    m_view->setAccessibleDescription(tr("Ctrl+wheel zooms, Ctrl+0 fits the picture to the view, Ctrl+1 shows its "
                                        "actual pixels"));
    m_bar->setObjectName(QStringLiteral("messageBar"));
    m_bar->setAutoFillBackground(true);
    m_bar->setBackgroundRole(QPalette::ToolTipBase);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setForegroundRole(QPalette::ToolTipText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setAccessibleName(tr("Last save"));
    m_message->setAccessibleDescription(tr("The file the last save wrote, until the next command"));
    m_openFolder->setObjectName(QStringLiteral("openFolder"));
    m_openFolder->setAccessibleName(tr("Open Folder"));
    m_openFolder->setAccessibleDescription(tr("Opens the folder of the saved file in the file manager"));
    m_bar->hide();

    auto* header = new QHBoxLayout;
    header->addWidget(m_shows);
    header->addWidget(m_zoom, 1);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(6, 3, 3, 3);
    bar->addWidget(m_message, 1);
    bar->addWidget(m_openFolder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(header);
    layout->addWidget(m_note);
    m_middle->addWidget(m_view, 1);
    layout->addLayout(m_middle, 1);
    layout->addWidget(m_bar);
    m_note->hide();

    connect(m_shows, &QComboBox::currentIndexChanged, this, &ViewPanel::shownChanged);
    connect(m_view, &PictureView::zoomChanged, this, &ViewPanel::showZoom);
    // The folder is read at the click, so the button follows the latest showMessage.
    connect(m_openFolder, &QPushButton::clicked, this,
        [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder)); });
    // The label stays empty until the view first signals a change, so it is filled once here.
    showZoom();
}

bool ViewPanel::showsSaveResult() const { return m_shows->currentIndex() == 1; }

bool ViewPanel::showsFramed() const { return m_shows->currentIndex() == 2; }

// Emits shownChanged through the box, but only when another entry was current.
void ViewPanel::showFramed() { m_shows->setCurrentIndex(2); }

void ViewPanel::setSide(QWidget* side)
{
    m_side = side;
    m_middle->addWidget(side);
    showSide();
}

void ViewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showSide();
}

void ViewPanel::showSide()
{
    // The side panel may take at most half of the width: with a minimum of 300 pixels it shows
    // from 600 on. Both minimums are compared because minimumWidth() is 0 unless it was set.
    if (m_side)
        m_side->setVisible(
            !m_messageOnly && width() >= 2 * std::max(m_side->minimumWidth(), m_side->minimumSizeHint().width()));
}

void ViewPanel::setNote(const QString& note)
{
    m_note->setText(note);
    // isVisibleTo also answers before the window itself is shown. In message-only mode the text is
    // kept but stays hidden until setMessageOnly(false) shows it.
    m_note->setVisible(!note.isEmpty() && m_view->isVisibleTo(this));
}

void ViewPanel::showMessage(const QString& message, const QString& folder)
{
    m_message->setText(message);
    m_folder = folder;
    m_bar->show();
}

void ViewPanel::clearMessage()
{
    m_message->clear();
    m_folder.clear();
    m_bar->hide();
}

QString ViewPanel::message() const { return m_message->text(); }

// Asks the bar's own hidden flag, so the answer holds while the whole panel is not on screen.
bool ViewPanel::hasMessage() const { return !m_bar->isHidden(); }

// The 12 are the column's top and bottom margins of 6 each. The size hint serves while the bar is
// still hidden, too.
int ViewPanel::messageHeight() const { return m_bar->sizeHint().height() + 12; }

void ViewPanel::setMessageOnly(bool messageOnly)
{
    m_shows->setVisible(!messageOnly);
    m_zoom->setVisible(!messageOnly);
    m_view->setVisible(!messageOnly);
    // Must be set before showSide(), which reads it.
    m_messageOnly = messageOnly;
    showSide();
    for (QWidget* part : m_belowView)
        part->setVisible(!messageOnly);
    m_note->setVisible(!messageOnly && !m_note->text().isEmpty());
}

void ViewPanel::addBelowView(QWidget* part)
{
    // The cast holds because the constructor gave the panel this column. Inserting at the bar's
    // index puts each new part below the earlier ones and above the bar.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_bar), part);
    // A part added in message-only mode starts hidden, like the view.
    part->setVisible(m_view->isVisibleTo(this));
    m_belowView.append(part);
}

void ViewPanel::showZoom()
{
    const QString percent = QString::number(std::lround(m_view->zoom() * 100));
    m_zoom->setText(m_view->fits() ? tr("Fitted, %1 %").arg(percent) : tr("%1 %").arg(percent));
}
