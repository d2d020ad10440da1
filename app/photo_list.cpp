/*
 * Keeps the photos the window steps through, the index of the current one, and the keys that step.
 * Names from outside become paths in photosOf, setPhotos takes such paths and starts at the first,
 * and step moves the index by way of show, which signals the change. An event filter on the window
 * leaves the same keys to a control that types or presses with them.
 */
#include "app/photo_list.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

#include <algorithm>

namespace {

// Goes by the suffix alone, in upper or lower case, and opens no file; folders inside this one are
// not searched.
QStringList picturesIn(const QString& folder)
{
    QSet<QString> suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes.insert(QString::fromLatin1(format).toLower());
    const QDir dir(folder);
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Files))
        if (suffixes.contains(QFileInfo(name).suffix().toLower()))
            names.append(name);
    // The C locale's collation compares codes alone, numbers too.
    const QLocale locale;
    QCollator order(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    // Puts 2.jpg before 10.jpg, where comparing character by character would put 10.jpg first.
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), order);
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

bool isTextBox(const QWidget* widget)
{
    const auto* box = qobject_cast<const QComboBox*>(widget);
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || (box && box->isEditable());
}

// Qt asks the control with the focus before a key goes to a shortcut; one that takes the key claims it here.
class KeysOfTheFocus : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const QWidget* focus = QApplication::focusWidget();
        const bool steps = key->modifiers() == Qt::NoModifier
            && QList<int> { Qt::Key_Space, Qt::Key_Backspace, Qt::Key_PageDown, Qt::Key_PageUp }.contains(key->key());
        const bool pressed = key->key() == Qt::Key_Space
            && (qobject_cast<const QAbstractButton*>(focus) || qobject_cast<const QComboBox*>(focus));
        // An accepted override makes Qt send the key to the control as a key press instead of to
        // the shortcut. With a button in focus, Space is claimed but Page Down still steps.
        if (steps && (isTextBox(focus) || pressed))
            key->accept();
        return false;
    }
};

}

PhotoList::PhotoList(QObject* parent)
    : QObject(parent)
{
}

QStringList PhotoList::photosOf(const QStringList& names)
{
    QStringList photos;
    for (const QString& name : names)
        photos += QFileInfo(name).isDir() ? picturesIn(name) : QStringList { name };
    return photos;
}

void PhotoList::setPhotos(const QStringList& photos)
{
    m_photos = photos;
    // -1 stands for no photo; a step of 1 then asks for index 0, which show refuses because the
    // size is 0 too.
    m_current = photos.isEmpty() ? -1 : 0;
    emit listChanged();
}

void PhotoList::show(int index)
{
    // The ends do not wrap: with three photos, a step on from index 2 asks for 3 and is dropped.
    if (index < 0 || index >= m_photos.size() || index == m_current)
        return;
    // Set before the signal, since the window's slot asks for the current photo.
    m_current = index;
    emit currentChanged(index);
}

void PhotoList::step(int by) { show(m_current + by); }

QList<QAction*> PhotoList::addStepKeys(QWidget& window)
{
    const auto stepping = [&](const QString& text, const QList<QKeySequence>& keys, int by) {
        auto* action = new QAction(text, &window);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, by] { step(by); });
        window.addAction(action);
        return action;
    };
    window.installEventFilter(new KeysOfTheFocus(&window));
    return { stepping(tr("Next Photo"), { Qt::Key_Space, Qt::Key_PageDown }, 1),
        stepping(tr("Previous Photo"), { Qt::Key_Backspace, Qt::Key_PageUp }, -1) };
}
