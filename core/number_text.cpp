/*
 * Reads numbers from text and writes them back by a given locale; textToInt32() goes through
 * textToDouble() and so shares its refusals.
 */
#include "core/number_text.h"

#include "core/errors.h"

#include <cmath>

double textToDouble(const QString& label, const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // QLocale reads "nan" and "inf" as numbers; no box means either.
    if (!ok || !std::isfinite(value))
        throw CommandError(QStringLiteral("%1: \"%2\" is not a number.").arg(label, text));
    return value;
}

qint32 textToInt32(const QString& label, const QString& text, const QLocale& locale)
{
    const double rounded = std::nearbyint(textToDouble(label, text, locale));
    // Tested after rounding, so 2147483647.4 passes as 2147483647, and before the cast, which is
    // undefined for a double out of range.
    if (rounded < double(INT32_MIN) || rounded > double(INT32_MAX))
        throw CommandError(QStringLiteral("%1: \"%2\" is outside the range %3 to %4.")
                               .arg(label, text, locale.toString(INT32_MIN), locale.toString(INT32_MAX)));
    return qint32(rounded);
}

QString doubleToText(double value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives 0.3.
    return plain.toString(value, 'g', 15);
}
