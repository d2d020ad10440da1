// Times reading and painting banners from stored sets with long captions: vertical ones of 1000 and 4000 letters,
// which paint a letter at a time, and horizontal ones in large fonts, whose text is filled a few glyphs at a time.

#include "caption/caption_control.h"
#include "caption/property_bag.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void time(const char* what, const QByteArray& stored)
{
    QElapsedTimer timer;
    timer.start();
    Caption caption;
    caption.UserControl_ReadProperties(PropertyBag::load(stored));
    std::printf("%-46s %5d x %-6d %8.3f s\n", what, caption.width(), caption.height(), timer.nsecsElapsed() / 1e9);
}

QByteArray vertical(int letters)
{
    return "autosize boolean True\nborders integer 7\ndisplayvertikal boolean True\ndisplaytype integer 2\n"
           "caption string "
        + QByteArray(letters, 'W') + '\n';
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    time("vertical, 1000 letters, border style 7", vertical(1000));
    time("vertical, 4000 letters, border style 7", vertical(4000));
    time("horizontal, 120 letters, 75 points",
        "autosize boolean True\ncaption string " + QByteArray(120, 'W')
            + "\nfont font Liberation%20Sans%2C75%2C-1%2C5%2C400%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C1\n");
    time("horizontal, 500 letters, 100 pixels",
        "autosize boolean True\ncaption string " + QByteArray(500, 'W')
            + "\nfont font Liberation%20Sans%2C-1%2C100%2C5%2C400%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C1\n");
    time("horizontal, 500 letters, 100 pixels, underlined",
        "autosize boolean True\ncaption string " + QByteArray(500, 'W')
            + "\nfont font Liberation%20Sans%2C-1%2C100%2C5%2C400%2C0%2C1%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C0%2C1\n");
    return 0;
}
