// Reads any text as a stored property set into a banner, then checks that what the banner writes reads back the
// same.

#include "caption/caption_control.h"
#include "caption/property_bag.h"

#include <QApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const PropertyBag stored = PropertyBag::load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        Caption caption;
        caption.UserControl_ReadProperties(stored);
        PropertyBag written;
        caption.UserControl_WriteProperties(written);
        const QByteArray text = written.save();

        Caption again;
        again.UserControl_ReadProperties(PropertyBag::load(text));
        PropertyBag rewritten;
        again.UserControl_WriteProperties(rewritten);
        if (rewritten.save() != text)
            qFatal("a written property set reads back differently:\n%s\n%s", text.constData(),
                rewritten.save().constData());
    } catch (const PropertyBagError&) {
    }
    return 0;
}
