/*
 * Builds the start window, registers the saving of its state on close, sizes it before it is shown
 * and leaves the opening of its files to the event loop.
 */
#include "app/start_windows.h"

#include "app/main_window.h"
#include "app/window_state.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

std::unique_ptr<MainWindow> startWindow(const QStringList& files)
{
    auto shown = std::make_unique<MainWindow>();
    MainWindow* window = shown.get();
    keepStateOnClose(*window);
    // One folder counts as several photos, however many it holds; one file does not.
    const bool several = files.size() > 1
        || std::any_of(files.cbegin(), files.cend(), [](const QString& file) { return QFileInfo(file).isDir(); });
    if (several || wasClosedEnlarged())
        enlarge(*window);
    // Once the window shows, so that a message about the files stands over it.
    if (!files.isEmpty())
        QTimer::singleShot(0, window, [window, files] { window->openPictures(files); });
    window->show();
    return shown;
}
