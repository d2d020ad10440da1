#include "app/start_windows.h"

#include "app/main_window.h"

#include <QTimer>

std::vector<std::unique_ptr<MainWindow>> startWindows(const QStringList& files)
{
    std::vector<std::unique_ptr<MainWindow>> windows;
    if (files.isEmpty())
        windows.push_back(std::make_unique<MainWindow>());
    for (const QString& file : files) {
        MainWindow* window = windows.emplace_back(std::make_unique<MainWindow>()).get();
        // Once the window shows, so that a message about the file stands over it.
        QTimer::singleShot(0, window, [window, file] { window->openPicture(file); });
    }
    for (const std::unique_ptr<MainWindow>& window : windows)
        window->show();
    return windows;
}
