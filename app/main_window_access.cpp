#include "app/main_window.h"

#include "app/picture_box.h"
#include "caption/caption_control.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The picture box is a picture to a screen reader, where Qt would announce its frame as a border.
QAccessibleInterface* pictureBoxAccess(const QString& className, QObject* object)
{
    if (className != QLatin1String(PictureBox::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

}

// What a screen reader says of each control. The boxes have no labels beside them, so their names come from here,
// not from their texts; the buttons and the check box are named by their captions, which follow the check box's
// state, and are only described.
void MainWindow::describeControls()
{
    [[maybe_unused]] static const bool pictureBoxesKnown = (QAccessible::installFactory(pictureBoxAccess), true);
    const auto describe = [](QWidget* widget, const QString& name, const QString& description) {
        if (!name.isEmpty())
            widget->setAccessibleName(name);
        widget->setAccessibleDescription(description);
    };
    describe(m_Picture1, tr("Picture"), tr("The picture with its bevel. Its context menu holds further commands."));
    describe(m_Caption1, m_Caption1->caption(), tr("The title banner."));
    describe(m_adjbev, QString(),
        tr("Draws the bevel on the picture with the size, the light level and the in or out choice of the boxes."));
    describe(m_inoutchk, QString(), tr("Checked for a raised bevel, cleared for a sunken one."));
    describe(m_bevsize, m_bevsize->toolTip(), tr("The width of the bevel in pixels."));
    describe(m_bevlight, m_bevlight->toolTip(),
        tr("How far the bands of the bevel go towards white and black, from 0 to 255."));
    describe(m_picname, m_picname->toolTip(), tr("The text the name of the next saved file starts with."));
    describe(
        m_picno, m_picno->toolTip(), tr("The number in the name of the next saved file; it grows with each save."));
    describe(m_savepic, QString(), tr("Draws the bevel once more and saves the picture as a numbered BMP file."));
    describe(m_loadpiccmd, QString(), tr("Opens a picture file."));
    describe(m_refpic, QString(), tr("Shows the picture again without its bevel."));
}
