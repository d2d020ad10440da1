#include "cli/batch.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("border3d-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORDER3D_VERSION));
    const ParsedArguments parsed = parseArguments(QCoreApplication::arguments());
    return parsed.options ? runBatch(*parsed.options) : parsed.exitCode;
}
