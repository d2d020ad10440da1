#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// What the batch tool says on stderr, and how names and texts are shown there.

// `line` as messages show it: each character that a terminal would act on or draw as nothing by its code (\x1B,
// \u202E, \U000E0001), any other as it is.
QString shownLine(const QString& line);

// A file name whose bytes are no UTF-8, as messages show it: each byte that is no part of a character as \xHH, the
// characters as shownLine() shows them.
QString escapedName(const QByteArray& name);

// The command line as parseArguments() takes it: a name whose bytes are no UTF-8 appears escaped and is added to
// `undecodable`.
QStringList commandLine(int argc, char** argv, QSet<QString>& undecodable);

// Writes a line to stderr, starting with the tool's name, as shownLine() shows it.
void printMessage(const QString& line);

// A warning (Qt's, a plugin's, the module's): on a worker, said once for its picture and naming it.
void printWarning(const QString& warning);

// For as long as it lives, the picture this thread works on, which its warnings name.
class OnPicture {
public:
    explicit OnPicture(const QString& name);
    ~OnPicture();
    OnPicture(const OnPicture&) = delete;
    OnPicture& operator=(const OnPicture&) = delete;

    struct Picture {
        QString name;
        QSet<QString> warned;
    };

private:
    Picture m_picture;
};
