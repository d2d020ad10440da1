#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// What the open and save dialogs offer, built from what Qt's image plugins read and write here, and where they open.

// "All pictures (*.bmp *.jpg …)" first, then one filter per kind of picture, then "All files (*)".
QStringList openFilters();

// A kind of picture Qt writes: its dialog filter, its format and the extension a name typed without one gets.
struct SaveKind {
    QString filter;
    QByteArray format;
    QString suffix;
};
QList<SaveKind> saveKinds();

// The save dialog, opened in the folder `start` or at the file `start` suggests, of the kind its extension names (else
// PNG): the chosen file and the filter it was chosen under; an empty path when the user cancels. It asks before
// replacing a file, and gives a name typed without extension that of the chosen kind.
struct SaveChoice {
    QString path;
    QString filter;
};
SaveChoice askSaveFile(QWidget* parent, const QString& start, const QList<SaveKind>& kinds);

// The folder a dialog last chose from (kept with QSettings), else the user's Pictures folder.
QString dialogFolder();
void rememberDialogFolder(const QString& chosenFile);
