#include "cli/batch.h"
#include "cli/metadata.h"

#include <QCoreApplication>

namespace {

// Qt's own warnings reach the terminal as the tool's lines too.
void prefixedMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        printMessage(message);
}

}

int main(int argc, char** argv)
{
    qInstallMessageHandler(prefixedMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("border3d-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORDER3D_VERSION));
    QSet<QString> undecodable;
    ParsedArguments parsed = parseArguments(commandLine(argc, argv, undecodable));
    if (!parsed.options)
        return parsed.exitCode;
    parsed.options->undecodable = undecodable;
    Metadata::setUp();
    silenceLibraries();
    return runBatch(*parsed.options);
}
