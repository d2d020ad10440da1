#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QWidget;

// The photos a window was given and the one it shows.
class PhotoList : public QObject {
    Q_OBJECT

public:
    explicit PhotoList(QObject* parent = nullptr);

    // The photos `names` give: a file itself, a folder its pictures (by their extensions, hidden ones left out) in the
    // order a file manager lists them, numbers by their value (photo2 before photo10).
    static QStringList photosOf(const QStringList& names);

    // The photos, the first of them current: the window opens it itself, as it opens a photo it is given.
    void setPhotos(const QStringList& photos);
    const QStringList& photos() const { return m_photos; }
    // -1 when there are none.
    int current() const { return m_current; }
    QString currentPhoto() const { return m_photos.value(m_current); }

    // Makes the photo at `index` current and says so, when it is one of them and not current already.
    void show(int index);
    // The next photo, or with `by` -1 the one before; none beyond either end, as image viewers step.
    void step(int by);

    // Space and Page Down step to the next photo, Backspace and Page Up back, as image viewers step; a key goes to
    // the control with the focus where it takes it (a text box all four, a button or check box Space), so that
    // typing in the boxes and pressing a button still work. Added to `window`; the actions for menus too.
    QList<QAction*> addStepKeys(QWidget& window);

signals:
    void listChanged();
    void currentChanged(int index);

private:
    QStringList m_photos;
    int m_current = -1;
};
