#pragma once

#include "bevel/frame.h"

#include <QList>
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
// Each layer's word (bevel, mat, line, pad, round, shadow, caption, logo) takes what layerWords() says, and a mat or a
// pad takes a FILL in place of its colour, as fillWords() says.
//
// A text is in double quotes, on one line, \", \\ and \n standing for a quote, a backslash and a line break; a blank
// or ; follows it.
// A length is whole pixels (12 or 12px, up to 2147483647) or a share of the picture's shorter side (4%, 2.5%; up to
// 1000%). A colour is #rgb, #rrggbb, #rrggbbaa, rgb(r, g, b), rgba(r, g, b, a), grey0 to grey100, or a name that
// `named` reads. Numbers are written with a point and no exponent. A frame takes one to 64 layers.

namespace bevel {

// A value a word of the recipes takes, as its form names it. Texts here are written as README.md writes them:
// recipe words in `backquotes`, the form's values as *SIZE*.
struct RecipeValue {
    // *L*, or a choice of words in backquotes (`flat|linear|smooth`), which the documents name by its default.
    QString name;
    // What it may be; empty where the form and the word's help say it all.
    QString range;
    // What it is when not given; empty where it must be given.
    QString fallback;
};

// A word of the recipes, written once: the parser's messages and border3d-cli's --help take its form from here,
// and tests/bevel/tst_recipe_words.cpp holds README.md and the man page to it.
struct RecipeWord {
    // The word itself: bevel, average edge.
    QString name;
    // The word and what follows it: line [W [W [W [W]]]] [COLOUR].
    QString form;
    // What it does, in sentences.
    QString help;
    QList<RecipeValue> values;
};

// The layers' words, in the order they are documented.
const QList<RecipeWord>& layerWords();
// What a mat or a pad takes as its FILL.
const QList<RecipeWord>& fillWords();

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
