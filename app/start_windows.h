#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class MainWindow;

// The windows the program starts with: one for each file, each opening its file once it shows, as "Load Image" would;
// a single window with the default picture when no file is named. Shown, in the order of the files.
std::vector<std::unique_ptr<MainWindow>> startWindows(const QStringList& files);
