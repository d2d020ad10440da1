// Writes the desktop entry from its template, with the picture types the program reads on this machine (Qt's readers'
// and libheif's) as its MimeType list.
// Usage: make-desktop-entry TEMPLATE OUTPUT

#include "core/picture_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make-desktop-entry TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1])), out(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        std::fprintf(
            stderr, "make-desktop-entry: %s\n", qPrintable(in.isOpen() ? out.errorString() : in.errorString()));
        return 1;
    }
    QByteArray types;
    for (const QByteArray& type : readableMimeTypes())
        types += type + ';';
    const QByteArray entry = in.readAll().replace("{picture-types}", types);
    return out.write(entry) == entry.size() ? 0 : 1;
}
