#include "cli/picture_jobs.h"

#include "core/errors.h"
#include "core/picture_formats.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

QString nameOf(const QString& input) { return input == StandardStream ? QStringLiteral("standard input") : input; }

void checkOutput(const Job& job, qint64 maxMegapixels, qint64 width, qint64 height)
{
    const qint64 most = maxMegapixels * 1000000;
    if (width > 0 && height > most / width)
        throw CommandError(QStringLiteral("Cannot bevel %1: framed it would be %2 x %3 pixels, more than the %4 "
                                          "megapixels a picture may have (--max-megapixels).")
                               .arg(nameOf(job.input))
                               .arg(width)
                               .arg(height)
                               .arg(maxMegapixels));
    if (job.output == StandardStream)
        return;
    // A replacement is written whole beside the file it replaces, so the free space must hold all of it.
    const QString folder = QFileInfo(job.output).absolutePath();
    struct statvfs space { };
    if (::statvfs(QFile::encodeName(folder).constData(), &space) != 0)
        return;
    const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
    const qint64 least = leastFileBytes(job.format, width, height);
    if (least > free)
        throw CommandError(
            QStringLiteral("Cannot save %1: %2 framed takes at least %3 MB, more than the %4 MB free in %5.")
                .arg(job.output, nameOf(job.input))
                .arg((least + (1 << 20) - 1) >> 20)
                .arg(free >> 20)
                .arg(folder));
}

WholeJob wholeJobOf(const BatchOptions& options)
{
    // A quality the route chose is a JPEG's own; one left at PhotoQuality, not given, is the output format's.
    const bool chosen = options.qualityGiven || options.quality != PhotoQuality;
    return { options.frame, chosen ? options.quality : -1, options.strip, options.stripLocation,
        options.maxMegapixels };
}
