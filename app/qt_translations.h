#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

// Qt's own translations (qtbase_<language>.qm) for `locale`, so that the buttons of the standard dialogs speak the
// user's language; null when Qt has none for it.
std::unique_ptr<QTranslator> qtTranslations(const QLocale& locale = QLocale());

// The window's own texts for `locale` (border3d_<language>.qm, built into the program); null when there are none for
// it, as for English, the language of the sources.
std::unique_ptr<QTranslator> windowTranslations(const QLocale& locale = QLocale());

// Both of them installed into the application, for as long as the result lives.
std::vector<std::unique_ptr<QTranslator>> installTranslations(const QLocale& locale = QLocale());
