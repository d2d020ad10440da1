#pragma once

#include "bevel/frame.h"

#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

// A frame as people write it, on the command line, in a preset file or in the window: its layers from the picture
// outward, one a line or separated by `;`.
//
//     # An instant photo: a thin bevel on the picture, then a white-ish mat with a thick bottom.
//     bevel 0.4% out light 40
//     mat 4% 4% 18% 4% #f6f4ef
//
// Words are separated by blanks (a colour's parentheses may hold blanks: rgb(1, 2, 3)); keywords are read in any
// case. A line whose first non-blank character is # followed by a blank or the line's end is a comment (a colour
// such as #fff only ever follows a layer's word); blank lines are fine.
//
//   bevel [SIZE] [in|out|sunken|raised] [light L] [flat|linear|smooth] [angle A] [outside [COLOUR]]
//       The bevel over the edges of what is inside: SIZE a length (default 10; a share at most 50%), out by default,
//       light 0 to 255 (default 50). The profile: flat bands (the default), or bands fading from the whole blend at
//       the edge to none at their inner side, straight (linear) or eased (smooth). The light comes from A degrees
//       counterclockwise from the right, 0 to 360 (default 135, the top left): a band within 45 degrees of facing it
//       takes the whole blend, less beyond, none across it, and one facing away goes the other way. `outside` grows
//       the canvas by SIZE + 1 on every side, filled with an opaque COLOUR (default #c0c0c0), and bevels that margin
//       instead.
//   mat W [W [W [W]]] [COLOUR|FILL]
//       A band of COLOUR (default white) around what is inside; the widths as in CSS: one for all sides, two for top
//       and bottom then left and right, three for top, left and right, bottom, four for top, right, bottom, left.
//   line [W [W [W [W]]]] [COLOUR]
//       The same, thin: width 2 and black unless told.
//   pad W:H|WxH(cm|mm|in)@DPI [COLOUR|FILL] [GRAVITY]
//       Grows the canvas to the shape W:H (decimals allowed: 1.91:1; neither side more than 1000 times the other) or
//       to a print of W x H at DPI dots per inch (10x15cm@300; sides up to 1000 in, 1 to 10000 dpi), filled with
//       COLOUR (default white), what is inside placed by GRAVITY: centre (center), north (top), south (bottom), east
//       (right), west (left), northeast (top-right), northwest (top-left), southeast (bottom-right) or southwest
//       (bottom-left); centre by default.
//   round RADIUS
//       Rounds the corners of what is inside.
//   shadow X Y [SOFTNESS [OPACITY]] [COLOUR]
//       A soft shadow of what is inside (its box, its corners as round as a `round` layer just inside makes them),
//       offset X right and Y down (lengths, either below 0 for left and up), blurred by SOFTNESS (a length, the
//       blur's radius; default 2%), OPACITY 0% to 100% of COLOUR (default 60% of black). It falls on the layer
//       after it, which must be a mat, line, pad or outside bevel: under what is inside, over that layer's colour.
//       It grows nothing: a shadow beyond that layer's outer edge is cut there, so give the mat room.
//   caption "TEXT" [GRAVITY] [SIZE] ["FONT"] [COLOUR]
//       Text on the band of the layer around it (a mat, line, pad or outside bevel must follow; captions in a row
//       share it), on the side GRAVITY names (south by default; not centre): centred on what is inside, or at its
//       edge towards a corner. TEXT is a template over the photo's metadata (bevel/caption_text.h): {Make} {Model}
//       · f/{FNumber}, {DateTimeOriginal:%Y-%m-%d}, {FileName}; a field the photo lacks gives nothing, with its part
//       of the text. SIZE is the font's, 1 to 10000 pixels or above 0% to 50% (default 2.5%); FONT a family
//       (default "DejaVu Sans"); COLOUR default #333333. Text wider or higher than its band is shrunk, never cut.
//
// A FILL takes a mat's or a pad's colour from the picture, opaque, and lays what is inside that is see-through on it:
//   average        the picture's mean colour;
//   average edge   above and below what is inside the mean of the picture's top and bottom edge, beside it that of
//                  its left and right edge;
//   blur [RADIUS]  the picture scaled to cover the layer, centred, blurred by RADIUS (a length, default 5%);
//   edge           the nearest pixels of what is inside stretched outward.
// They are taken from the picture at 1/8 (a JPEG passing in strips decodes it so first).
//
// A text is in double quotes, on one line, \" and \\ standing for a quote and a backslash; a blank or ; follows it.
// A length is whole pixels (12 or 12px, up to 2147483647) or a share of the picture's shorter side (4%, 2.5%; up to
// 1000%). A colour is #rgb, #rrggbb, #rrggbbaa, rgb(r, g, b), rgba(r, g, b, a), grey0 to grey100, or a name that
// `named` reads. Numbers are written with a point and no exponent. A frame takes one to 64 layers.

namespace bevel {

// Where a recipe goes wrong: 1-based, the column that of the offending word (counted in UTF-16 units).
struct RecipeError {
    int line = 0, column = 0;
    QString message;
};

// Reads colour names (the SVG names) for the recipe; none when the name is no colour.
using NamedColour = std::function<std::optional<QRgb>(const QString&)>;

// The frame `text` writes, its fill the default; none with `error` set when it is no recipe. Throws what `named`
// throws.
std::optional<Frame> readRecipe(const QString& text, RecipeError& error, const NamedColour& named = {});

// The frame's layers in the recipe's one-line form, every value written out (`bevel 10 out light 50`) but a bevel's
// profile and angle when they are flat and 135, layers separated by "; ". readRecipe gives back the same layers for
// every frame it gives.
QString recipeText(const Frame& frame);

}
