// Converts any text as the boxes do, in several locales, and checks what the conversions promise each other.

#include "core/errors.h"
#include "core/number_text.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

// Converts one text in five locales, to a double and to a qint32, and aborts when the results
// contradict each other. A CommandError is a valid answer from either conversion. An accepted
// integer needs an accepted double that rounds to it, so 2.5 must give 2 under the default
// rounding to even. A refused integer is not compared, as 1e10 is a double beyond qint32.
void check(const QString& text, const QLocale& locale)
{
    std::optional<double> value;
    try {
        value = textToDouble("box", text, locale);
        doubleToText(*value, locale);
    } catch (const CommandError&) {
    }
    if (value && !std::isfinite(*value))
        qFatal("a non-finite number passed");
    try {
        const qint32 whole = textToInt32("box", text, locale);
        if (!value || double(whole) != std::nearbyint(*value))
            qFatal("the integer conversion disagrees with the double one");
    } catch (const CommandError&) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QLocale locales[]
        = { QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates),
              QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Arabic, QLocale::Egypt) };
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QLocale& locale : locales)
        check(text, locale);
    return 0;
}
