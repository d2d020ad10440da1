/*
 * Carries the enlarged state from one run to the next: an event filter writes it to the settings
 * at each close of the window, and the other functions read it back.
 */
#include "app/window_state.h"

#include "app/main_window.h"

#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace {

const QString EnlargedKey = QStringLiteral("window/enlarged");
const QString GeometryKey = QStringLiteral("window/enlargedGeometry");

class StateOnClose : public QObject {
public:
    explicit StateOnClose(MainWindow& window)
        : QObject(&window)
        , m_window(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Close) {
            QSettings settings;
            const bool enlarged = m_window.showsLargeView();
            settings.setValue(EnlargedKey, enlarged);
            // Closing while not enlarged leaves the last enlarged geometry stored.
            if (enlarged)
                settings.setValue(GeometryKey, m_window.saveGeometry());
        }
        return false;
    }

private:
    MainWindow& m_window;
};

}

bool wasClosedEnlarged() { return QSettings().value(EnlargedKey, false).toBool(); }

void enlarge(QWidget& window)
{
    // With nothing stored the array is empty and restoreGeometry returns false, which leads to the
    // centred default.
    if (window.restoreGeometry(QSettings().value(GeometryKey).toByteArray()))
        return;
    const QRect screen = window.screen()->availableGeometry();
    // An available area of 1920 x 1040 gives 1440 x 780, or more where the window's minimum is
    // larger.
    const QSize size = (screen.size() * 3 / 4).expandedTo(window.minimumSize());
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen));
}

void keepStateOnClose(MainWindow& window) { window.installEventFilter(new StateOnClose(window)); }
