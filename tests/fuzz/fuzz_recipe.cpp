// Reads any text as a frame's recipe, and checks that every frame it gives is written back as a recipe that reads as
// the same frame.

#include "bevel/recipe.h"
#include "tests/support/colour_names.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error, svgName);
    if (!frame) {
        if (error.line < 1 || error.column < 1 || error.message.isEmpty())
            qFatal("a refusal without its place or its reason");
        return 0;
    }
    if (frame->layers.isEmpty() || frame->layers.size() > 64)
        qFatal("a frame of %d layers", int(frame->layers.size()));
    const QString written = bevel::recipeText(*frame);
    const std::optional<bevel::Frame> again = bevel::readRecipe(written, error);
    if (!again)
        qFatal("the recipe written is refused: %s (%s)", qPrintable(written), qPrintable(error.message));
    if (bevel::recipeText(*again) != written)
        qFatal("the recipe written reads as another frame: %s", qPrintable(written));
    return 0;
}
