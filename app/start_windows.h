#pragma once

#include <QStringList>

#include <memory>

class MainWindow;

// The window the program starts with: its files and folders open in it once it shows, the first photo as "Load Image"
// would open it, the others in its strip of photos; the default picture when no file is named. Enlarged when it is
// given several photos or a folder, or when it was last closed enlarged.
std::unique_ptr<MainWindow> startWindow(const QStringList& files);
