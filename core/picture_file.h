#pragma once

#include <QByteArray>
#include <QImage>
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

// The most memory one decoded picture may take. Qt's own default refuses ordinary 50-megapixel photos.
constexpr int PictureAllocationLimitMB = 1024;

// Reads a picture with the checks that Qt leaves out: a truncated BMP (Qt returns uninitialised pixels), a damaged
// JPEG (Qt fills with grey and only logs a warning), a picture over the allocation limit (refused before decoding).
// A picture the file says is turned (an EXIF orientation) is turned upright.
// The result is Format_ARGB32 when the file has alpha, else Format_RGB32. Throws CommandError; safe to call from
// several threads at once.
QImage loadPicture(const QString& path);
// The same for a file's bytes already in memory (standard input); `name` stands for the file in messages.
QImage loadPicture(const QByteArray& bytes, const QString& name);

// Writes the image in `format` (24-bit uncompressed for "bmp") and gives it the name `path` only when every byte is
// written, so a failed save leaves an existing file as it was and no partial file behind. A replacement waits until
// its data is on the disk before it takes the old file's place; a new file does not wait. `quality` is 0 to 100 for
// the formats that have one (JPEG, WebP), -1 the writer's own default. Throws CommandError.
// With `batch`, a replacement waits for the disk with the batch's others and takes its file's place when the batch
// commits.
void savePicture(const QImage& image, const QString& path, const QByteArray& format = "bmp", int quality = -1,
    ReplacementBatch* batch = nullptr);

// Whether Qt writes pictures of `format` here ("png", "jpg", "tiff", ...).
bool writesFormat(const QByteArray& format);

// The formats whose quality can be chosen (JPEG, WebP), and the quality photo tools save them at.
bool hasQuality(const QByteArray& format);
constexpr int PhotoQuality = 92;

// The bytes savePicture would write, for a caller that adds to them (metadata) or sends them elsewhere. Throws
// CommandError naming `name`.
QByteArray encodePicture(const QImage& image, const QByteArray& format, int quality, const QString& name);

// Writes a file's bytes as savePicture does: named only when complete, a replacement only once on the disk.
void saveFile(const QByteArray& bytes, const QString& path, ReplacementBatch* batch = nullptr);

// Fills `device` with a file's bytes, perhaps not in order (it seeks); false, with the reason, when it cannot.
using FileFiller = std::function<bool(QIODevice& device, QString& reason)>;
// Saves as saveFile does the bytes `fill` writes, for a writer that never holds them all. An exception thrown by
// `fill` leaves nothing behind.
void saveFilled(const QString& path, const FileFiller& fill, ReplacementBatch* batch = nullptr);
