/*
 * Turns a typed colour into a QRgb. colourFromText trims and lower-cases the text, then tries one
 * form after another. A leading # or rgb settles the form, so a malformed one gives no colour and
 * is not looked up as a name; other text is tried as a grey level, then as an SVG name, and last
 * by the caller's own lookup.
 */
#include "core/colour_text.h"

#include "core/svg_colours.h"

#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<QRgb> hexColour(const QString& digits)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    switch (digits.size()) {
    case 3:
        // Each digit is doubled, which times 17 does: a is 10, and 10 * 17 = 170 = 0xaa.
        return qRgb(int((value >> 8) & 15) * 17, int((value >> 4) & 15) * 17, int(value & 15) * 17);
    case 6:
        return qRgb(int(value >> 16), int((value >> 8) & 255), int(value & 255));
    case 8:
        return qRgba(int(value >> 24), int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255));
    }
    return std::nullopt;
}

// rgb(r, g, b) with channels 0 to 255, or rgba(r, g, b, a) with a from 0 to 1.
std::optional<QRgb> functionColour(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^rgb(a?)\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(\d*\.?\d+)\s*)?\)$)"));
    const QRegularExpressionMatch match = form.match(text);
    // The a of rgba and a fourth value come together or not at all.
    if (!match.hasMatch() || match.captured(1).isEmpty() != match.captured(5).isEmpty())
        return std::nullopt;
    const int red = match.captured(2).toInt(), green = match.captured(3).toInt(), blue = match.captured(4).toInt();
    const double alpha = match.captured(5).isEmpty() ? 1 : match.captured(5).toDouble();
    if (red > 255 || green > 255 || blue > 255 || alpha > 1)
        return std::nullopt;
    return qRgba(red, green, blue, int(std::nearbyint(alpha * 255)));
}

// grey0 is black, grey100 white, each level as ImageMagick's (and X11's) table has it.
std::optional<QRgb> greyColour(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^gr[ae]y(\\d{1,3})$"));
    const QRegularExpressionMatch match = form.match(text);
    // -1 stands for no match, so that the range test refuses it as well.
    const int percent = match.hasMatch() ? match.captured(1).toInt() : -1;
    if (percent < 0 || percent > 100)
        return std::nullopt;
    // Rounded to the nearest level: grey25 gives 63.75 + 0.5 = 64.25, so 64.
    const int level = int(percent * 2.55 + 0.5);
    return qRgb(level, level, level);
}

}

std::optional<QRgb> colourFromText(const QString& text, const std::function<std::optional<QRgb>(const QString&)>& named)
{
    const QString colour = text.trimmed().toLower();
    if (colour.startsWith('#'))
        return hexColour(colour.mid(1));
    if (colour.startsWith(QStringLiteral("rgb")))
        return functionColour(colour);
    if (const std::optional<QRgb> grey = greyColour(colour))
        return grey;
    if (const std::optional<QRgb> svg = svgColour(colour))
        return svg;
    // The lookup gets the trimmed, lower-case name, and is not asked about empty text.
    if (named && !colour.isEmpty())
        return named(colour);
    return std::nullopt;
}
