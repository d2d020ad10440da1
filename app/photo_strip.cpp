/*
 * Shows a window's photos as a row of small pictures below the name of the current one. Choosing a
 * picture passes its row to the PhotoList, whose signals lead back to showCurrent(), which brings
 * label and view in line. When the view asks the model for a picture not made yet, it gets a blank
 * and the row is queued; a timer later has thumbnailOf() decode it, and dataChanged makes the view
 * ask again.
 */
#include "app/photo_strip.h"

#include "app/photo_list.h"

#include <QAbstractListModel>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The size of a small picture in the strip, in the screen's independent pixels.
constexpr QSize ThumbnailBox(96, 72);

// The small pictures of the list, made as the view asks for them.
class Thumbnails : public QAbstractListModel {
public:
    Thumbnails(const PhotoList& photos, QWidget& view)
        : QAbstractListModel(&view)
        , m_photos(photos)
        , m_view(view)
    {
        // With a zero interval the timer fires once the events already waiting are handled; as a
        // single shot it then rests until a row is queued or left over.
        m_next.setSingleShot(true);
        m_next.setInterval(0);
        connect(&m_next, &QTimer::timeout, this, &Thumbnails::makeOne);
        connect(&photos, &PhotoList::listChanged, this, [this] {
            beginResetModel();
            // Both go by row, and a row can mean another photo in the new list.
            m_made.clear();
            m_waiting.clear();
            endResetModel();
        });
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_photos.photos().size(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const QString path = m_photos.photos().value(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QFileInfo(path).fileName();
        case Qt::ToolTipRole:
            return path;
        case Qt::DecorationRole:
            return thumbnail(index.row());
        default:
            return {};
        }
    }

private:
    QPixmap thumbnail(int row) const
    {
        if (const auto made = m_made.constFind(row); made != m_made.cend())
            return *made;
        // The view may ask for a row again before its turn comes; it is queued once.
        if (!m_waiting.contains(row)) {
            m_waiting.append(row);
            m_next.start();
        }
        return placeholder();
    }

    QPixmap placeholder() const
    {
        // At a ratio of 1.5 this is 144 by 108 pixels, still laid out as 96 by 72.
        const qreal ratio = m_view.devicePixelRatioF();
        QPixmap blank(ThumbnailBox * ratio);
        blank.setDevicePixelRatio(ratio);
        blank.fill(Qt::transparent);
        return blank;
    }

    void makeOne()
    {
        // A new list can empty the queue while the timer is already running.
        if (m_waiting.isEmpty())
            return;
        const int row = m_waiting.takeFirst();
        const qreal ratio = m_view.devicePixelRatioF();
        const QImage small = thumbnailOf(m_photos.photos().value(row), ThumbnailBox * ratio);
        QPixmap shown = placeholder();
        if (!small.isNull()) {
            QPainter painter(&shown);
            // In independent pixels, as the painter counts: 108 by 108 pixels at a ratio of 1.5
            // are 72 by 72, drawn from (12, 0).
            const QSizeF size = QSizeF(small.size()) / ratio;
            const QPointF corner(
                (ThumbnailBox.width() - size.width()) / 2, (ThumbnailBox.height() - size.height()) / 2);
            painter.drawImage(QRectF(corner, size), small);
        }
        // A photo that cannot be read is stored as a blank too, so it is not tried again until the
        // list changes. Storing comes before the signal, which makes the view look here.
        m_made.insert(row, shown);
        emit dataChanged(index(row), index(row), { Qt::DecorationRole });
        if (!m_waiting.isEmpty())
            m_next.start();
    }

    const PhotoList& m_photos;
    QWidget& m_view;
    mutable QHash<int, QPixmap> m_made;
    mutable QList<int> m_waiting;
    mutable QTimer m_next;
};

}

QImage thumbnailOf(const QString& path, const QSize& box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // The reader scales the picture as stored, before it turns it upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // A 4000 by 3000 photo stored on its side is fitted into 72 by 96, giving 72 by 54, which is
    // 54 by 72 once upright.
    const QSize within = turned ? box.transposed() : box;
    // Smaller pictures keep their size. A very long one could lose its height: 10000 by 20 gives
    // 96 by 0, raised to 96 by 1.
    if (stored.width() > within.width() || stored.height() > within.height())
        reader.setScaledSize(stored.scaled(within, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

PhotoStrip::PhotoStrip(PhotoList& photos, QWidget* parent)
    : QWidget(parent)
    , m_photos(photos)
    , m_name(new QLabel(this))
    , m_strip(new QListView(this))
{
    m_name->setObjectName(QStringLiteral("photoName"));
    m_name->setAccessibleDescription(tr("The name of the photo shown, and its place among the window's photos"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_strip->setObjectName(QStringLiteral("photoStrip"));
    m_strip->setAccessibleName(tr("Photos"));
    m_strip->setAccessibleDescription(
        tr("The window's photos; choosing one shows it. Space and Backspace step to the next and the one before"));
    m_strip->setViewMode(QListView::IconMode);
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setWrapping(false);
    m_strip->setMovement(QListView::Static);
    m_strip->setUniformItemSizes(true);
    m_strip->setIconSize(ThumbnailBox);
    m_strip->setTextElideMode(Qt::ElideMiddle);
    m_strip->setGridSize(ThumbnailBox + QSize(12, fontMetrics().height() + 8));
    m_strip->setFixedHeight(m_strip->gridSize().height() + m_strip->horizontalScrollBar()->sizeHint().height() + 6);
    m_strip->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This gives the view a new selection model, so the connection to it below has to come after.
    m_strip->setModel(new Thumbnails(photos, *m_strip));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name);
    layout->addWidget(m_strip);

    connect(m_strip->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& index) { m_photos.show(index.row()); });
    // Slots run in the order they were connected: the model, made above, has been reset before
    // this one picks the current row.
    connect(&photos, &PhotoList::listChanged, this, &PhotoStrip::showCurrent);
    connect(&photos, &PhotoList::currentChanged, this, &PhotoStrip::showCurrent);
    showCurrent();
}

void PhotoStrip::showCurrent()
{
    const QStringList& photos = m_photos.photos();
    const int current = m_photos.current();
    m_name->setText(current < 0
            ? QString()
            : tr("%1 (%2 of %3)").arg(QFileInfo(photos.at(current)).fileName()).arg(current + 1).arg(photos.size()));
    // A screen reader says a label's name alone: the name holds the text.
    m_name->setAccessibleName(current < 0 ? tr("No photo") : tr("Current photo: %1").arg(m_name->text()));
    m_strip->setVisible(photos.size() > 1);
    // With no photos the row is -1, the index is invalid and the view is left alone.
    const QModelIndex index = m_strip->model()->index(current, 0);
    if (index.isValid() && m_strip->currentIndex() != index) {
        m_strip->setCurrentIndex(index);
        m_strip->scrollTo(index);
    }
}
