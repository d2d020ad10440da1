/*
 * Loads translation catalogues for a locale, Qt's from its installation folder and the window's
 * from the program's resources, and installs those it finds. The caller owns the translators:
 * destroying one takes its texts out of the application.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

std::unique_ptr<QTranslator> translations(const QLocale& locale, const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder))
        return nullptr;
    return translator;
}

}

std::unique_ptr<QTranslator> qtTranslations(const QLocale& locale)
{
    return translations(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

std::unique_ptr<QTranslator> windowTranslations(const QLocale& locale)
{
    return translations(locale, QStringLiteral("border3d"), QStringLiteral(":/border3d/translations"));
}

std::vector<std::unique_ptr<QTranslator>> installTranslations(const QLocale& locale)
{
    std::vector<std::unique_ptr<QTranslator>> installed;
    // Qt asks the translator installed last first, so the window's own texts win over Qt's. One
    // that is not found or not accepted is dropped here.
    for (const auto load : { &qtTranslations, &windowTranslations })
        if (std::unique_ptr<QTranslator> translator = load(locale);
            translator && QCoreApplication::installTranslator(translator.get()))
            installed.push_back(std::move(translator));
    return installed;
}
