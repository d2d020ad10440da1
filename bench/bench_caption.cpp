// Times reading and painting banners from stored sets with long captions: vertical ones of 1000 and 4000 letters,
// which paint a letter at a time, and horizontal ones in large fonts, whose text is filled a few glyphs at a time
// (from the text's layout, or for marks, soft hyphens and spaced decorated fonts from drawText's own outline).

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

// A horizontal caption of `letters` W's and then `tail` (percent-encoded), in Liberation Sans of `size` (points
// when positive, else -size pixels), underlined and letter-spaced by `spacing` pixels when asked.
QByteArray horizontal(int letters, const QByteArray& tail, int size, bool underlined = false, int spacing = 0)
{
    const QByteArray points = QByteArray::number(size > 0 ? size : -1),
                     pixels = QByteArray::number(size > 0 ? -1 : -size);
    return "autosize boolean True\ncaption string " + QByteArray(letters, 'W') + tail
        + "\nfont font Liberation%20Sans%2C" + points + "%2C" + pixels + "%2C5%2C400%2C0%2C" + (underlined ? "1" : "0")
        + "%2C0%2C0%2C0%2C0%2C" + (spacing ? "1" : "0") + "%2C" + QByteArray::number(spacing) + "%2C0%2C0%2C1\n";
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    time("vertical, 1000 letters, border style 7", vertical(1000));
    time("vertical, 4000 letters, border style 7", vertical(4000));
    time("horizontal, 120 letters, 75 points", horizontal(120, {}, 75));
    time("horizontal, 500 letters, 100 pixels", horizontal(500, {}, -100));
    time("horizontal, 500 letters, 100 pixels, underlined", horizontal(500, {}, -100, true));
    time("horizontal, 500 letters and a soft hyphen, 100 px", horizontal(500, "%C2%AD", -100));
    time("horizontal, 500 letters, 100 px, underlined, spaced", horizontal(500, {}, -100, true, 3));
    return 0;
}
