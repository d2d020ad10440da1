#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/start_windows.h"
#include "core/executor.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstring>

namespace {

// The files named on the command line; help, version and a faulty option end the program here.
QStringList commandLineFiles(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Gives a picture a three-dimensional bevelled border."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QCoreApplication::translate("main", "Pictures, and folders of pictures, to open in one window."),
        QStringLiteral("[FILE...]"));
    parser.process(app);
    return parser.positionalArguments();
}

// Help and version are answered without a display.
bool asksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : { "-h", "--help", "-?", "--help-all", "-v", "--version" })
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

}

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("border3d"));
    QCoreApplication::setApplicationName(QStringLiteral("border3d"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORDER3D_VERSION));
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        const auto translations = installTranslations();
        commandLineFiles(app);
    }

    QApplication app(argc, argv);
    // The window's threads: one a core for the work inside a picture, and Qt's own, which its image code waits for.
    Executor::configure(Executor::cores());
    Executor::shared().qtThreads();
    const auto translations = installTranslations();
    const auto window = startWindow(commandLineFiles(app));
    return app.exec();
}
