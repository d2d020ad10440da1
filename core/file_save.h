#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;
class QIODevice;

// Replacements of existing files that wait for the disk together, as a batch writes them: each is written unnamed and
// held open (a large one already synced in part while it was written), and commit() hands the rest of their data to
// the disk at once and waits for it before each takes its file's place (also whenever an eighth of the open-file limit
// are held). One never committed leaves nothing behind, and its old file as it was. Safe to add to from several threads
// at once.
class ReplacementBatch {
public:
    ReplacementBatch();
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // Puts every replacement held in its file's place; gives the message of each that could not take it, and of those
    // that an earlier commit could not place.
    QStringList commit();

    // For the save functions: a complete replacement of `path`, written into the unnamed `file`, to take the place
    // of `target` (the file `path` names).
    void add(std::unique_ptr<QFile> file, const QString& path, const QString& target);

private:
    struct Held;
    void place(std::vector<Held> held);

    std::mutex m_mutex;
    std::vector<Held> m_held;
    QStringList m_failures;
};

// Writes a file's bytes and gives it the name `path` only when every byte is written, so a failed save leaves an
// existing file as it was and no partial file behind. A replacement waits until its data is on the disk before it takes
// the old file's place; a new file does not wait. A symbolic link to a file, through any number of links, stays: the
// file it leads to is the one replaced. A link that leads to no file is refused, not written through, and so is a loop
// of links. Saves of the same file at once, from any threads or processes, each succeed, the last to take the file's
// place staying. Throws CommandError. With `batch`, a replacement waits for the disk with the batch's others and takes
// its file's place when the batch commits.
void saveFile(const QByteArray& bytes, const QString& path, ReplacementBatch* batch = nullptr);

// The words every save fails in: "Cannot save PATH: REASON".
QString cannotSaveMessage(const QString& path, const QString& reason);

// Fills `device` with a file's bytes, perhaps not in order (it seeks); false, with the reason, when it cannot.
using FileFiller = std::function<bool(QIODevice& device, QString& reason)>;
// A step around the bytes a filler writes: the filler of the whole file, from the one of its first part.
using FileStep = std::function<FileFiller(const FileFiller& inner)>;
// Saves as saveFile does the bytes `fill` writes, for a writer that never holds them all, or with `around` the bytes
// the step makes of them. An exception thrown by `fill` leaves nothing behind.
void saveFilled(
    const QString& path, const FileFiller& fill, ReplacementBatch* batch = nullptr, const FileStep& around = {});
