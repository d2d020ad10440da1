#pragma once

#include <QLatin1String>
#include <QTest>
#include <QWidget>

// The control of `window` named `name`; a test that asks for one the window lacks ends there.
template <typename T> T* controlOf(const QWidget& window, const char* name)
{
    auto* widget = window.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Shows `window` and gives it the keyboard, as a click on it would; whether it took it.
inline bool shownActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}
