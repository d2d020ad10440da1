#pragma once

#include "bevel/frame.h"
#include "core/photo_fields.h"

#include <QString>
#include <QStringList>

// A caption's template: literal text and fields in braces, `{Make} {Model} · f/{FNumber}`, a date's field with a
// format after a colon, `{DateTimeOriginal:%Y-%m-%d}`, and {{ and }} for braces themselves.
//
// A field the photo lacks gives nothing, never a placeholder. The text falls into parts at its separators (a ·, •, |,
// – or — with blanks on both sides): a part that names fields and finds none of them goes, with the separator before
// it (or, for the first part, after it), and blanks left at a part's ends or doubled go too. So
// `{Make} {Model} · f/{FNumber} · ISO {ISOSpeedRatings}` of a photo without its aperture reads `Canon EOS R · ISO 100`.
//
// A line break in the text starts another line, whose parts go as a line's do; a line left empty goes with it.
// `{Make} {Model}` writes the maker once where the model begins with the maker's first word, as many cameras store
// it: Canon and "Canon EOS 70D" read `Canon EOS 70D`, NIKON CORPORATION and "NIKON D750" `NIKON D750`, while SONY and
// "ILCE-7M3" read `SONY ILCE-7M3`. {Make} alone, or apart from {Model}, is the maker as the photo stores it.
//
// A date's format takes %Y, %y, %m, %d, %e, %H, %I, %M, %S, %p, %b, %B, %a, %A, %j and %% as strftime() in the C locale
// does; without a format a date reads 2024-05-01 12:30:00.
namespace bevel {

// The fields a template may name: photoFields()'s, FileName among them.
const QStringList& captionFields();

// Why `text` is no template (empty when it is one): "{Lens} is no field: ...".
QString captionTemplateFault(const QString& text);

// The text of template `text` for a photo of `fields`, its lines separated by \n; empty for no template.
QString captionText(const QString& text, const PhotoFields& fields);

// Whether `model` begins with the first word of `make`, whole: the maker `{Make} {Model}` leaves out.
bool modelNamesMaker(const QString& make, const QString& model);

// A caption's font size in pixels on a picture of `picture` pixels: at least 1.
int captionPixels(const Caption& caption, const QSize& picture);

// The most pixels a caption's text is drawn in: one larger is drawn smaller and scaled up as it is laid. A text 120
// pixels high across 6000 takes less.
constexpr qint64 MostDrawnPixels = 1 << 20;

// The memory drawing a frame's captions takes for a picture of `picture` pixels, `geometry` the frame's for it: each
// text's drawing and its coverage, at most its room and about twice its font's size high, and at most what drawing
// MostDrawnPixels with a margin of its font's size around takes; and each logo's, at most its room or MostDrawnPixels.
qint64 captionMemory(const Frame& frame, const FrameGeometry& geometry, const QSize& picture);

}
