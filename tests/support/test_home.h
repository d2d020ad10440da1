#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

// Settings and presets apart from the user's, in a home of this run's own: runs at the same time (the window's tests
// at two scale factors) would share those under ~/.qttest.
inline void useHomeOfItsOwn(const QTemporaryDir& home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("border3d-test");
    QCoreApplication::setApplicationName("border3d-test");
}
