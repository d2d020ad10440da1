// Places the installed banner, saves its stored set and prints it: "caption string Installed" shows that it works.

#include "caption/caption_control.h"
#include "caption/property_bag.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget host;
    Caption banner(&host);
    banner.UserControl_InitProperties();
    banner.setCaption(QStringLiteral("Installed"));
    PropertyBag stored;
    banner.UserControl_WriteProperties(stored);
    std::fputs(stored.save().constData(), stdout);
    return stored.contains(QStringLiteral("Caption")) ? 0 : 1;
}
