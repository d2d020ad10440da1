#include "core/file_save.h"

#include "core/background_sync.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

QString cannotSaveMessage(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("Pictures", "Cannot save %1: %2").arg(path, reason);
}

namespace {

[[noreturn]] void cannotSave(const QString& path, const QString& reason)
{
    throw CommandError(cannotSaveMessage(path, reason));
}

// Qt's writers hand a picture over a row at a time, and a buffered QFile passes it to the kernel in 16 KB pieces.
// Gathering it into 1 MB blocks for an unbuffered file halves the time a BMP takes to save: the kernel then fills its
// cache in large pieces too.
class BlockWriter : public QIODevice {
public:
    // With `sync`, the disk is waited for as the blocks leave, for a file that is to wait for the disk: the wait at
    // the end is then only for the last blocks.
    BlockWriter(QFileDevice& file, BackgroundSync* sync)
        : m_file(file)
        , m_sync(sync)
    {
        m_block.reserve(BlockSize);
        open(QIODevice::WriteOnly);
    }

    // Some writers (TIFF, the BMP's bands) go back or ahead: what is held goes out first, then the file moves. QFile's
    // own seek warns before it reads errno, and printing the warning may change that: the file is moved here first,
    // and a place the filesystem's files cannot reach (EINVAL past their largest size) named for what it is.
    bool seek(qint64 position) override
    {
        if (!passOn() || !QIODevice::seek(position))
            return false;
        if (::lseek(m_file.handle(), position, SEEK_SET) < 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno == EINVAL ? EFBIG : errno)));
            return false;
        }
        return m_file.seek(position);
    }
    qint64 size() const override { return std::max(m_file.size(), m_file.pos() + m_block.size()); }

    // Hands what is held to the file; false when the file does not take all of it. Called once more when the writer
    // is done: neither closing nor QSaveFile's commit() would notice a last block that never reached the file, and
    // the cut file would pass for a complete one.
    bool passOn()
    {
        const bool taken = writeOut(m_block.constData(), m_block.size());
        m_block.resize(0);
        return taken;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_block.size() + size > BlockSize && !passOn())
            return -1;
        // A large write with nothing held before it goes straight to the file: gathering it would only copy it.
        if (size >= BlockSize || (m_block.isEmpty() && size >= DirectSize))
            return writeOut(data, size) ? size : -1;
        m_block.append(data, size);
        return size;
    }

private:
    // A filling disk takes part of a write without saying why; offering it the rest makes it name the reason.
    bool writeOut(const char* data, qint64 size)
    {
        const qint64 length = size;
        for (qint64 taken; size > 0 && (taken = m_file.write(data, size)) > 0; size -= taken)
            data += taken;
        if (m_sync && size == 0)
            m_sync->written(length);
        return size == 0;
    }

    static constexpr qsizetype BlockSize = 1024 * 1024, DirectSize = 64 * 1024;
    QFileDevice& m_file;
    BackgroundSync* const m_sync;
    QByteArray m_block;
};

// `file` is open unbuffered: BlockWriter does the buffering. `waitsForDisk` for a file that is to wait for the disk
// once written.
void writeAll(QFileDevice& file, const QString& path, const FileFiller& fill, bool waitsForDisk = false)
{
    std::optional<BackgroundSync> sync;
    if (waitsForDisk)
        sync.emplace(file.handle());
    BlockWriter blocks(file, sync ? &*sync : nullptr);
    QString reason;
    if (!fill(blocks, reason) || !blocks.passOn())
        cannotSave(path, file.error() != QFileDevice::NoError ? file.errorString() : reason);
}

// Opens `file` on a file without a name, unbuffered, in the folder of `path`; false where the folder has none.
bool openUnnamed(QFile& file, const QString& path, mode_t mode)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int handle = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (handle < 0)
        return false;
    if (file.open(handle, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(handle);
    return false;
}

// Gives the unnamed `file` the name `name`; false when that is taken or refused.
bool linkUnnamed(const QFile& file, const QByteArray& name)
{
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(file.handle());
    return ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The file `path` names, through every symbolic link on the way: the one a save replaces, the links staying. A link
// that leads to no file is refused rather than written through, as cp does, so that a save never makes a file under a
// name that was not given.
QString linkedFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link { };
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> file(::realpath(name.constData(), nullptr), &std::free);
    if (!file && errno == ENOENT)
        cannotSave(path,
            QCoreApplication::translate("Pictures", "it is a symbolic link to a missing file, not written through."));
    if (!file)
        cannotSave(path, QString::fromLocal8Bit(std::strerror(errno)));
    return QFile::decodeName(file.get());
}

// A new file is written unnamed in its folder and linked under its name only when complete, so a failure leaves
// nothing behind. Unlike a replacement it does not wait for the disk: until the data is there, a crash can take
// only the new file, never an older one. False when the file cannot be made or named this way (a folder without
// unnamed files, a name taken meanwhile): the caller then saves as for a replacement, which names any reason.
bool saveNewFile(const QString& path, const FileFiller& fill)
{
    QFile file;
    if (!openUnnamed(file, path, 0666))
        return false;
    writeAll(file, path, fill);
    return linkUnnamed(file, QFile::encodeName(path));
}

// Where a replacement waits between being complete and taking the old file's place. Linux cannot rename an unnamed
// file over another, so it gets a name for that moment: one that says whose it is, and a number when another save of
// the same file, in this process or another, holds the plain one.
QByteArray partialName(const QString& target, int number)
{
    const QFileInfo info(target);
    const QString name = number == 1 ? QStringLiteral(".%1.border3d-partial").arg(info.fileName())
                                     : QStringLiteral(".%1.border3d-partial-%2").arg(info.fileName()).arg(number);
    return QFile::encodeName(info.dir().filePath(name));
}

// A save holds its partial file locked for as long as it may still rename it, and an interrupted one's lock went with
// its process. Removes `name` if it is such a leftover; true when the name is free to take again.
bool removeLeftover(const QByteArray& name)
{
    const int handle = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT;
    struct stat held { };
    struct stat named { };
    bool available = ::fstat(handle, &held) == 0 && S_ISREG(held.st_mode) && ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    // Locked no more, and perhaps renamed into its place meanwhile: only a file still under the name is removed.
    if (available && ::lstat(name.constData(), &named) == 0)
        available = named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(name.constData()) == 0;
    else if (available)
        available = errno == ENOENT;
    ::close(handle);
    return available;
}

// Gives the complete unnamed `file`, locked, the first partial name beside `target` that no other save holds. False,
// with errno, when none can be had.
bool namePartial(const QFile& file, const QString& target, QByteArray& name)
{
    if (::flock(file.handle(), LOCK_EX) != 0)
        return false;
    // Room for more saves of one file at once than anyone runs, and for leftovers this user may not remove.
    constexpr int MostNames = 100, TriesEach = 3;
    for (int number = 1; number <= MostNames; ++number) {
        name = partialName(target, number);
        for (int tries = 0; tries < TriesEach; ++tries) {
            if (linkUnnamed(file, name))
                return true;
            if (errno != EEXIST)
                return false;
            if (!removeLeftover(name))
                break;
        }
    }
    errno = EEXIST;
    return false;
}

// Puts a complete replacement, written unnamed into `file`, in the place of `target`, once its data is on the disk.
// Empty when done, else the message.
QString placeReplacement(QFile& file, const QString& path, const QString& target)
{
    const auto failure = [&path] { return cannotSaveMessage(path, QString::fromLocal8Bit(std::strerror(errno))); };
    if (::fdatasync(file.handle()) != 0)
        return failure();
    QByteArray partial;
    if (!namePartial(file, target, partial))
        return failure();
    if (::rename(partial.constData(), QFile::encodeName(target).constData()) != 0) {
        const int reason = errno;
        ::unlink(partial.constData());
        errno = reason;
        return failure();
    }
    return {};
}

// A replacement is written unnamed as a new file is, with the old file's permissions, and waits until its data is on
// the disk before it takes the old file's place, so that not even a power cut can leave a cut file there. The wait
// runs beside the writing, so that little of it is left once the file is complete; in a batch that little is waited
// for with the batch's others. False when the folder has no unnamed files: the caller then saves through
// QSaveFile, which promises the same.
bool replaceFile(const QString& path, const QString& target, const FileFiller& fill, ReplacementBatch* batch)
{
    auto file = std::make_unique<QFile>();
    if (!openUnnamed(*file, target, 0600))
        return false;
    struct stat old { };
    if (::stat(QFile::encodeName(target).constData(), &old) == 0)
        ::fchmod(file->handle(), old.st_mode & 07777);
    writeAll(*file, path, fill, true);
    if (batch) {
        batch->add(std::move(file), path, target);
        return true;
    }
    const QString failure = placeReplacement(*file, path, target);
    if (!failure.isEmpty())
        throw CommandError(failure);
    return true;
}

}

void saveFile(const QByteArray& bytes, const QString& path, ReplacementBatch* batch)
{
    saveFilled(
        path, [&bytes](QIODevice& device, QString&) { return device.write(bytes) == bytes.size(); }, batch);
}

void saveFilled(const QString& path, const FileFiller& fill, ReplacementBatch* batch, const FileStep& around)
{
    const FileFiller whole = around ? around(fill) : fill;
    const QString target = linkedFile(path);
    if (!QFileInfo::exists(target) ? saveNewFile(path, whole) : replaceFile(path, target, whole, batch))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotSave(path, file.errorString());
    writeAll(file, path, whole, QFileInfo::exists(path));
    if (!file.commit())
        cannotSave(path, file.errorString());
}

struct ReplacementBatch::Held {
    std::unique_ptr<QFile> file;
    QString path, target;
};

ReplacementBatch::ReplacementBatch() = default;

ReplacementBatch::~ReplacementBatch() = default;

void ReplacementBatch::add(std::unique_ptr<QFile> file, const QString& path, const QString& target)
{
    // Each holds a file open: an eighth of the open-file limit wait together, at most 256.
    static const size_t MostHeld = [] {
        rlimit files {};
        getrlimit(RLIMIT_NOFILE, &files);
        return size_t(std::clamp<rlim_t>(files.rlim_cur / 8, 1, 256));
    }();
    std::vector<Held> full;
    {
        const std::lock_guard lock(m_mutex);
        m_held.push_back({ std::move(file), path, target });
        if (m_held.size() >= MostHeld)
            full.swap(m_held);
    }
    place(std::move(full));
}

// Their data is handed to the disk all at once, and then waited for file by file: the first wait finds the others'
// data on its way too, and no other data on the disk is waited for.
void ReplacementBatch::place(std::vector<Held> held)
{
    for (const Held& replacement : held)
        ::sync_file_range(replacement.file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    for (Held& replacement : held) {
        const QString failure = placeReplacement(*replacement.file, replacement.path, replacement.target);
        if (!failure.isEmpty()) {
            const std::lock_guard lock(m_mutex);
            m_failures.append(failure);
        }
    }
}

QStringList ReplacementBatch::commit()
{
    std::vector<Held> held;
    {
        const std::lock_guard lock(m_mutex);
        held.swap(m_held);
    }
    place(std::move(held));
    const std::lock_guard lock(m_mutex);
    QStringList failures;
    failures.swap(m_failures);
    return failures;
}
