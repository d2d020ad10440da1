#pragma once

#include <QImage>
#include <QWidget>

class PhotoList;
class QLabel;
class QListView;

// `path`'s picture within `box` pixels, upright: decoded small where its reader can (Qt's JPEG reader decodes at 1/2,
// 1/4 or 1/8 by the DCT), so that a 24 MP photo takes a few milliseconds. Null when it cannot be read.
QImage thumbnailOf(const QString& path, const QSize& box);

// The window's photos as a strip of small pictures, and the name of the one shown; choosing one shows it. Each small
// picture is made only once it comes into view, one each turn of the event loop, so that the window answers between
// them: it does no work of its own in the background.
class PhotoStrip : public QWidget {
    Q_OBJECT

public:
    PhotoStrip(PhotoList& photos, QWidget* parent = nullptr);

    QListView* strip() const { return m_strip; }

private:
    void showCurrent();

    PhotoList& m_photos;
    QLabel* m_name;
    QListView* m_strip;
};
