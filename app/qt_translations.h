#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

// Qt's own translations (qtbase_<language>.qm) for `locale`, so that the buttons of the standard dialogs speak the
// user's language; null when Qt has none for it.
std::unique_ptr<QTranslator> qtTranslations(const QLocale& locale = QLocale());
