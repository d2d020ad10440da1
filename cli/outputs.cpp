/*
 * Checks and prepares the folders that outputs go to, and keeps a copy or link of an original
 * under a free backup name. The folder check works in two passes: the planned jobs are first
 * summed by folder, then the system is asked about each folder once. For backups, a directory scan
 * only suggests the first number to try; whether a name is free is settled when keptAs() claims
 * it, and keepOriginal() counts upwards until a claim succeeds. The functions share no state.
 */
#include "cli/outputs.h"

#include "cli/messages.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

bool makeFolder(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    // The error code decides, not the return value: create_directories() also returns false when
    // the folder is there already, which is no failure.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        printMessage(
            QStringLiteral("cannot make the folder %1: %2").arg(folder, QString::fromStdString(error.message())));
    return !error;
}

QString folderOf(const QString& output) { return QFileInfo(output).absolutePath(); }

QSet<QString> unwritableFolders(const QList<Job>& jobs)
{
    struct Incoming {
        QString firstOutput;
        int pictures = 0;
        qint64 bytes = 0;
    };
    QHash<QString, Incoming> incoming;
    // The hash has no fixed order, so this list keeps the folders as the jobs first name them and
    // the messages come out in that order.
    QStringList folders;
    for (const Job& job : jobs) {
        if (!job.refusal.isEmpty() || !job.skipped.isEmpty() || job.output == StandardStream)
            continue;
        const QString name = folderOf(job.output);
        Incoming& folder = incoming[name];
        if (folder.pictures++ == 0) {
            folder.firstOutput = job.output;
            folders.append(name);
        }
        // The size of standard input is not known here, so it counts as nothing and the sum may be
        // too low.
        folder.bytes += job.input == StandardStream ? 0 : QFileInfo(job.input).size();
    }
    QSet<QString> unwritable;
    for (const QString& folder : folders) {
        const Incoming& going = incoming.value(folder);
        const QByteArray name = QFile::encodeName(folder);
        // Adding a file to a folder takes both write and search permission on it.
        if (::access(name.constData(), W_OK | X_OK) != 0) {
            const QString others = going.pictures == 1
                ? QString()
                : QStringLiteral(" (the same for the %1 other pictures going into that folder)")
                      .arg(going.pictures - 1);
            printMessage(QStringLiteral("Cannot save %1: %2%3")
                             .arg(going.firstOutput, QString::fromLocal8Bit(std::strerror(errno)), others));
            unwritable.insert(folder);
            continue;
        }
        struct statvfs space { };
        // Without figures there is no warning, and the folder still counts as writable.
        if (::statvfs(name.constData(), &space) != 0)
            continue;
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
        // Free space is rounded down and the need up, so the two numbers differ even when close:
        // 10.5 MB free for 10.7 MB reads as 10 and 11.
        if (free < going.bytes)
            printMessage(QStringLiteral("the folder %1 has %2 MB free, less than the %3 MB of the pictures going "
                                        "there; some may not fit.")
                             .arg(folder)
                             .arg(free >> 20)
                             .arg((going.bytes + (1 << 20) - 1) >> 20));
    }
    return unwritable;
}

namespace {

// The highest N of the numbered backups NAME.~N~ beside `input`, 0 where there are none.
qulonglong lastNumberedBackup(const QString& input)
{
    const QFileInfo file(input);
    const std::string prefix = QFile::encodeName(file.fileName()).toStdString() + ".~";
    qulonglong last = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(QFile::encodeName(file.path()).toStdString(), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // The shortest match has one digit and the closing tilde after the prefix: for a.jpg the
        // prefix is "a.jpg.~", so "a.jpg.~3~" passes and "a.jpg.~~" is too short.
        const std::string name = entry->path().filename().string();
        if (name.size() < prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != '~')
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
        bool fits = false;
        const qulonglong value = QByteArray::fromStdString(digits).toULongLong(&fits);
        // toULongLong() also takes a sign or spaces around the number, hence the check of every
        // character; a number too large for the type is ignored.
        if (fits && std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            last = std::max(last, value);
    }
    return last;
}

// Keeps the original as `backup`, linked where the filesystem allows, else copied; false, and nothing done, where
// something has that name already.
bool keptAs(const QString& input, const QString& backup)
{
    // link() never replaces an existing name, so testing and claiming the name are one step.
    const QByteArray from = QFile::encodeName(input), to = QFile::encodeName(backup);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    // A filesystem without hard links may report another error though the name is taken, so it is
    // looked up again; exists() is false for a dangling symbolic link, hence the second test.
    if (errno == EEXIST || QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
        return false;
    QFile original(input);
    if (!original.copy(backup))
        throw CommandError(QStringLiteral("Cannot back up %1 as %2: %3").arg(input, backup, original.errorString()));
    return true;
}

}

QString keepOriginal(const QString& input, const QString& backup)
{
    qulonglong number = lastNumberedBackup(input);
    const auto numbered = [&] { return QStringLiteral("%1.~%2~").arg(input).arg(++number); };
    // With no numbered backup the plain name is tried first, then .~1~ if that is taken; with .~3~
    // as the highest, the first try is .~4~.
    QString name = number == 0 ? backup : numbered();
    while (!keptAs(input, name))
        name = numbered();
    return name;
}
