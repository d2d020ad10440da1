#include "cli/batch.h"
#include "cli/messages.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/executor.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cerrno>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>

namespace {

// Qt's own warnings reach the terminal as the tool's lines too. Qt warns of a failed call before it reads errno for
// the reason: printing leaves errno as it was.
void prefixedMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const int error = errno;
    if (type == QtWarningMsg)
        printWarning(message);
    else if (type != QtDebugMsg && type != QtInfoMsg)
        printMessage(message);
    errno = error;
}

void setUp()
{
    QCoreApplication::setApplicationName(QStringLiteral("border3d-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORDER3D_VERSION));
    // Qt's plugins (image formats) only from where Qt is installed: QT_PLUGIN_PATH or a folder beside the tool would
    // let its environment choose code that reads every picture.
    QCoreApplication::setLibraryPaths({ QLibraryInfo::path(QLibraryInfo::PluginsPath) });
}

}

int main(int argc, char** argv)
{
    // What a picture in strips frees (a few megabytes) is kept for the next one instead of going back to the system:
    // giving memory back makes the kernel interrupt every thread of the batch to forget the pages, which slowed a
    // batch of photos by a tenth. Whole frames, larger, still go back as they are freed, so the memory a batch holds
    // stays what its pictures take.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    // Under a limit on the address space, every thread allocates from the one heap: a heap of a thread's own reserves
    // 64 MB of it, which a few threads would take from the pictures.
    rlimit space {};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
    qInstallMessageHandler(prefixedMessage);
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    setUp();
    QSet<QString> undecodable;
    ParsedArguments parsed = parseArguments(commandLine(argc, argv, undecodable));
    if (!parsed.options)
        return parsed.exitCode;
    parsed.options->undecodable = undecodable;
    // Captions are drawn under the module's application; without it each picture fails, saying why.
    if (parsed.options->frame.hasText()) {
        try {
            const PictureJobs& jobs = pictureJobs();
            app.reset();
            app.reset(jobs.textApplication(argv[0]));
            for (const QString& warning : jobs.fontWarnings(parsed.options->frame))
                printMessage(QStringLiteral("warning: ") + warning);
        } catch (const CommandError&) {
            if (!app)
                app = std::make_unique<QCoreApplication>(argc, argv);
        }
        setUp();
    }
    const int status = runBatch(*parsed.options);
    // Qt's application, as it goes, would wait for ever for a thread of Qt's pool that did not start.
    if (Executor::shared().qtStuck())
        app.release();
    return status;
}
