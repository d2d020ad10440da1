/*
 * A trailing % sets only the percentage and leaves the pixel size alone; any other text sets
 * pixels and clears it.
 */
#include "bevel/bevel_size.h"

#include "core/number_text.h"

namespace bevel {

void readBevelSize(const QString& label, const QString& text, Bevel& bevel, const QLocale& locale)
{
    if (text.endsWith('%')) {
        bevel.sizePercent = textToDouble(label, text.chopped(1), locale);
    } else {
        bevel.size = textToInt32(label, text, locale);
        bevel.sizePercent.reset();
    }
}

}
