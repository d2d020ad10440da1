#pragma once

#include "bevel/frame.h"

#include <QLocale>
#include <QString>

namespace bevel {

// A bevel's size as the window's box and the batch tool's --size take it: pixels, rounded half to even, or P% of
// each picture's shorter side. Throws CommandError naming `label` for a text that is no number.
void readBevelSize(const QString& label, const QString& text, Bevel& bevel, const QLocale& locale = QLocale());

}
