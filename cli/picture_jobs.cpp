/*
 * Finds, checks and loads the module for whole pictures, and gives the rest of the tool its
 * PictureJobs. load() returns either the interface or a reason; pictureJobs() keeps that result
 * for the whole run and turns a reason into a CommandError. batchWritesFormat() goes to the module
 * only for formats the tool cannot settle itself.
 */
#include "cli/picture_jobs.h"
#include "cli/messages.h"

#include "core/errors.h"
#include "core/executor.h"
#include "core/picture_formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The module and why it could not be loaded.
struct Loaded {
    const PictureJobs* jobs = nullptr;
    QString failure;
};

// The module where the tool is installed, relative to the tool, or beside the tool where it is built; never a path
// from the environment, which would let it choose the code the tool runs.
Loaded load()
{
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(programs.filePath(QStringLiteral(BORDER3D_PICTURES_FROM_PROGRAM)));
    const QString beside = programs.filePath(QFileInfo(installed).fileName());
    // When neither file exists the installed path is chosen, so the message below names that one.
    const QString path = QFileInfo::exists(installed) || !QFileInfo::exists(beside) ? installed : beside;
    const auto failure = [](const QString& reason) {
        return Loaded { nullptr,
            QStringLiteral("the batch tool's module for whole pictures cannot be loaded: %1").arg(reason) };
    };
    if (!QFileInfo::exists(path))
        return failure(QStringLiteral("%1 is missing.").arg(path));
    // Destroying a QLibrary does not unload it, so the functions and the interface stay valid
    // after this returns.
    QLibrary module(path);
    const auto version = reinterpret_cast<decltype(&border3d_picture_jobs_interface)>(
        module.resolve("border3d_picture_jobs_interface"));
    // resolve() loads the library on first use, so a null result means either that loading failed
    // or that the symbol is absent; isLoaded() tells them apart.
    if (!version && !module.isLoaded())
        return failure(module.errorString());
    if (!version)
        return failure(QStringLiteral("%1 names no interface version; this tool needs version %2.")
                           .arg(path)
                           .arg(PictureJobsInterface));
    // This must come before the entry point is used: calling virtual functions laid out for
    // another version would be undefined.
    if (version() != PictureJobsInterface)
        return failure(QStringLiteral("%1 is of interface version %2; this tool needs version %3.")
                           .arg(path)
                           .arg(version())
                           .arg(PictureJobsInterface));
    const auto entry = reinterpret_cast<decltype(&border3d_picture_jobs)>(module.resolve("border3d_picture_jobs"));
    if (!entry)
        return failure(module.errorString());
    const PictureJobs* jobs = entry();
    jobs->shareExecutor(Executor::shared());
    return { jobs, {} };
}

}

const PictureJobs& pictureJobs()
{
    // Initialised once even when several threads arrive together; a failure is kept too, so later
    // calls throw the same reason without trying again.
    static const Loaded loaded = load();
    if (!loaded.jobs)
        throw CommandError(loaded.failure);
    return *loaded.jobs;
}

bool batchWritesFormat(const QByteArray& format)
{
    const PictureFormat kind = pictureFormat(format);
    // Answering here spares a run with only such formats the loading of the module.
    if (kind.withoutPlugin || kind.rowWriter)
        return true;
    try {
        return pictureJobs().writesFormat(format);
    } catch (const CommandError& error) {
        printMessage(error.message());
        return false;
    }
}
