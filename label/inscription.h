#pragma once

#include "bevel/frame.h"
#include "core/photo_fields.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A caption's text drawn once for one picture, with Qt's text engine: a QGuiApplication must exist.
namespace label {

// `text` in `family` at `pixels` pixels, anti-aliased, as its coverage cut to its ink and a clear pixel around it:
// shrunk until it fits `room` whole, never cut (below one pixel, the drawing itself is scaled down). A \n starts
// another line, a line's spacing below, the lines aligned within the widest as `align` says. Null when the text, its
// ink or the room is empty.
std::shared_ptr<const bevel::Inscription> inscription(
    const QString& text, const QString& family, int pixels, const QSize& room, Qt::Alignment align = Qt::AlignHCenter);

// The family Qt's font matching (fontconfig's, on Linux) draws `family` in: itself where it is installed.
QString fontUsed(const QString& family);

// A warning for each caption's family of `frame` that is not installed, naming the one drawn instead: once a run for
// each family, however many frames ask.
QStringList fontWarnings(const bevel::Frame& frame);

// `frame` with each caption's text drawn for a picture of `picture` pixels and `fields`, in its room, and each logo's
// picture (label/logo.h). Throws CommandError for a logo that cannot be drawn.
bevel::Frame inscribed(const bevel::Frame& frame, const QSize& picture, const PhotoFields& fields);

// The same drawn on a thread of the executor's, from the fields `fields` gives there, while the caller goes on (or by
// the first row that waits for it): each caption's `later` gives its text. Drawing a picture's rows above the captions
// takes longer than Qt takes to load its fonts the first time. Logos are drawn here, before it returns.
bevel::Frame inscribedLater(
    const bevel::Frame& frame, const QSize& picture, const std::function<PhotoFields()>& fields);

}
