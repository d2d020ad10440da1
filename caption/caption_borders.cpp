/*
 * Draws the caption's frame, as one of eight table-driven styles, into the same off-screen image
 * as the text. DrawBorders looks up the style for m_Borders, stores its thickness in the four
 * margins and passes its lines one by one to line(). The table gives positions relative to the
 * near or far edge in twips, so one table fits whatever size the widget has. Text placement and
 * auto-sizing read the margins left behind here, so it must run before them when the style
 * changes.
 */
#include "caption/caption_control.h"

#include "caption/theme_colour.h"

namespace {

using namespace ThemeColour;

// A border line's end: `offset` twips from the near edge, or from the far edge (W or H) when `far`.
struct Coord {
    bool far;
    int offset;
    // With an extent of 1500 twips, N(15) gives 15 and F(15) gives 1485. At 15 twips a pixel that
    // is pixel 99, the last of 100, while F(0) gives 100 and serves as an end point that line()
    // leaves unpainted.
    double at(double extent) const { return far ? extent - offset : offset; }
};
constexpr Coord N(int offset) { return { false, offset }; }
constexpr Coord F(int offset) { return { true, offset }; }

struct BorderLine {
    Coord x1, y1, x2, y2;
    // A colour number, not a finished RGB value: line() resolves it with the widget's palette each
    // time it draws.
    qint32 colour;
};

struct BorderStyle {
    // Thickness of the frame in twips: 60 for the styles with four lines a side, 15 for the one
    // with a single line.
    qint16 margin;
    // The list only refers to its elements. They live as long as the static table does, so styles
    // are handed out by reference to that table.
    std::initializer_list<BorderLine> lines;
};

// The eight styles, each line in drawing order: later lines paint over earlier ones at the corners.
const BorderStyle& borderStyle(int style)
{
    // Built once, on the first call. An entry's place is its style number, so entries must not be
    // reordered; entry 0 has no lines and a zero margin.
    static const BorderStyle styles[] = {
        { 0, {} },
        { 30,
            { { N(0), N(0), F(0), N(0), ButtonShadow }, { N(0), N(15), F(0), N(15), DarkShadow3D },
                { N(0), N(0), N(0), F(0), ButtonShadow }, { N(15), N(15), N(15), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), Highlight3D }, { F(30), N(15), F(30), F(0), Light3D },
                { N(15), F(15), F(15), F(15), Highlight3D }, { N(30), F(30), F(30), F(30), Light3D } } },
        { 30,
            { { N(0), N(0), F(15), N(0), Highlight3D }, { N(0), N(15), F(15), N(15), DarkShadow3D },
                { N(0), N(0), N(0), F(15), Highlight3D }, { N(15), N(15), N(15), F(15), DarkShadow3D },
                { F(30), N(0), F(30), F(15), Highlight3D }, { F(15), N(0), F(15), F(0), DarkShadow3D },
                { N(0), F(15), F(0), F(15), DarkShadow3D }, { N(30), F(30), F(15), F(30), Highlight3D } } },
        { 45,
            { { N(0), N(0), F(0), N(0), Highlight3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), DarkShadow3D }, { N(0), N(0), N(0), F(0), Highlight3D },
                { N(15), N(15), N(15), F(0), ButtonShadow }, { N(30), N(30), N(30), F(45), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Highlight3D }, { N(0), F(15), F(15), F(15), DarkShadow3D },
                { N(30), F(30), F(30), F(30), ButtonShadow }, { N(30), F(45), F(45), F(45), Highlight3D } } },
        { 60,
            { { N(0), N(0), F(0), N(0), Highlight3D }, { N(0), N(15), F(0), N(15), Light3D },
                { N(0), N(30), F(0), N(30), ButtonShadow }, { N(0), N(45), F(0), N(45), DarkShadow3D },
                { N(0), N(0), N(0), F(0), Highlight3D }, { N(15), N(15), N(15), F(0), Light3D },
                { N(30), N(30), N(30), F(0), ButtonShadow }, { N(45), N(45), N(45), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { F(60), N(45), F(60), F(0), Highlight3D },
                { N(0), F(15), F(15), F(15), DarkShadow3D }, { N(15), F(30), F(30), F(30), ButtonShadow },
                { N(30), F(45), F(45), F(45), Light3D }, { N(45), F(60), F(60), F(60), Highlight3D } } },
        { 15,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(0), N(0), F(0), DarkShadow3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { N(15), F(15), F(15), F(15), DarkShadow3D } } },
        { 45,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), Light3D }, { N(0), N(0), N(0), F(0), DarkShadow3D },
                { N(15), N(15), N(15), F(0), ButtonShadow }, { N(30), N(30), N(30), F(0), Light3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { N(15), F(15), F(15), F(15), DarkShadow3D },
                { N(30), F(30), F(30), F(30), ButtonShadow }, { N(45), F(45), F(45), F(45), Light3D } } },
        { 60,
            { { N(0), N(0), F(0), N(0), DarkShadow3D }, { N(0), N(15), F(0), N(15), ButtonShadow },
                { N(0), N(30), F(0), N(30), Light3D }, { N(0), N(45), F(0), N(45), Highlight3D },
                { N(0), N(0), N(0), F(0), DarkShadow3D }, { N(15), N(15), N(15), F(0), ButtonShadow },
                { N(30), N(30), N(30), F(0), Light3D }, { N(45), N(45), N(45), F(0), Highlight3D },
                { F(15), N(0), F(15), F(0), DarkShadow3D }, { F(30), N(15), F(30), F(0), ButtonShadow },
                { F(45), N(30), F(45), F(0), Light3D }, { F(60), N(45), F(60), F(0), Highlight3D },
                { N(15), F(15), F(15), F(15), DarkShadow3D }, { N(30), F(30), F(30), F(30), ButtonShadow },
                { N(45), F(45), F(45), F(45), Light3D }, { N(60), F(60), F(60), F(60), Highlight3D } } },
    };
    // There is no range check here: the caller must have made sure that the style is from 0 to 7.
    return styles[style];
}

}

void Caption::DrawBorders()
{
    // An unknown style returns before the margins are touched, so those of the last valid style
    // stay in force.
    if (m_Borders < 0 || m_Borders > 7)
        return;
    const double w = scaleWidth(), h = scaleHeight();
    const BorderStyle& style = borderStyle(m_Borders);
    // One thickness serves all four sides, which lets other code use the left margin for the right
    // side too.
    m_MarginLeft = m_MarginTop = m_MarginRight = m_MarginBottom = style.margin;
    // Positions stay in twips up to line(), which does the rounding to pixels.
    for (const BorderLine& l : style.lines)
        line(l.x1.at(w), l.y1.at(h), l.x2.at(w), l.y2.at(h), l.colour);
}
