#pragma once

class MainWindow;
class QWidget;

// Whether the window opens enlarged, and how large, as it was last closed: kept with QSettings.

// Whether the window last closed showed its large view.
bool wasClosedEnlarged();

// Gives `window` the place and size it last closed at enlarged, else three quarters of its screen.
void enlarge(QWidget& window);

// Keeps, whenever `window` closes, whether it showed its large view, and if so its place and size.
void keepStateOnClose(MainWindow& window);
