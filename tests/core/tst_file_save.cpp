/*
 * Saves files into real folders and checks what is on disk afterwards: through symbolic links,
 * from several threads at once, beside a partial file left behind, and where the system refuses
 * the write. A save goes through saveFile(), alone or with a ReplacementBatch that is then
 * committed, or through saveFilled(), whose callback writes the bytes itself. Failures arrive as a
 * CommandError or as lines from commit(). Besides the contents, the folder's listing is compared,
 * so that a stray partial file fails the test too.
 */
#include "core/errors.h"
#include "core/file_save.h"
#include "tests/support/file_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/file.h>

class tst_FileSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesThroughSymbolicLinks_data();
    void savesThroughSymbolicLinks();
    void simultaneousSavesOfTheSameFiles_data();
    void simultaneousSavesOfTheSameFiles();
    void partialFileLeftBehind_data();
    void partialFileLeftBehind();
    void failedWriteSaysWhy_data();
    void failedWriteSaysWhy();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_FileSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir("other"));
}

// Qt Test calls this after a failed or skipped row as well; the folder goes with whatever the test
// left in it.
void tst_FileSave::cleanup() { m_dir.reset(); }

void tst_FileSave::savesThroughSymbolicLinks_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("inBatch");
    // The file that gets the new bytes, or empty where the save is refused; `reason` is then how
    // the message ends.
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("reason");
    const QString dangling = "it is a symbolic link to a missing file, not written through.";
    const QString loop = "Too many levels of symbolic links";
    // Each link is "name -> where it leads", relative to the folder; the output is the first.
    QTest::newRow("link to a file") << QStringList { "out -> file" } << false << "file"
                                    << "";
    QTest::newRow("link to a file, in a batch") << QStringList { "out -> file" } << true << "file"
                                                << "";
    QTest::newRow("link to a file in another folder")
        << QStringList { "out -> other/../other/file" } << false << "other/file"
        << "";
    QTest::newRow("two links to a file") << QStringList { "out -> middle", "middle -> other/file" } << false
                                         << "other/file"
                                         << "";
    QTest::newRow("two links to a file, in a batch")
        << QStringList { "out -> middle", "middle -> file" } << true << "file"
        << "";
    QTest::newRow("link to a missing file") << QStringList { "out -> missing" } << false << "" << dangling;
    QTest::newRow("link to a missing file, in a batch") << QStringList { "out -> missing" } << true << "" << dangling;
    QTest::newRow("two links to a missing file")
        << QStringList { "out -> middle", "middle -> missing" } << false << "" << dangling;
    QTest::newRow("link into a missing folder") << QStringList { "out -> nowhere/file" } << false << "" << dangling;
    QTest::newRow("link to itself") << QStringList { "out -> out" } << false << "" << loop;
    QTest::newRow("loop of two links") << QStringList { "out -> middle", "middle -> out" } << false << "" << loop;
}

// As cp: a link to a file stays, and the file it leads to through every link gets the new bytes; a link to nothing
// is not written through, and nothing is made.
void tst_FileSave::savesThroughSymbolicLinks()
{
    QFETCH(QStringList, links);
    QFETCH(bool, inBatch);
    QFETCH(QString, replaced);
    QFETCH(QString, reason);
    // Both files start with the same old bytes, so a write to the wrong one of them shows.
    const QByteArray old = "the old file", bytes = "the new file, longer than the old";
    const QDir folder(m_dir->path());
    for (const char* file : { "file", "other/file" })
        writeFile(folder.filePath(file), old);
    // symlink() stores the target as given and does not look for it: "out -> middle" can be made
    // before middle exists, and a relative target is followed from the link's folder, not from the
    // working directory.
    for (const QString& link : links) {
        const QStringList ends = link.split(" -> ");
        QCOMPARE(
            symlink(QFile::encodeName(ends[1]).constData(), QFile::encodeName(folder.filePath(ends[0])).constData()),
            0);
    }
    const QStringList before = folderEntries(folder.path()), otherBefore = folderEntries(folder.filePath("other"));
    const QString path = folder.filePath("out");

    try {
        ReplacementBatch batch;
        saveFile(bytes, path, inBatch ? &batch : nullptr);
        // Without a batch nothing was added to this one, and its commit has nothing to report.
        // With one, a refusal must still be thrown: as a line from commit() it would fail this
        // comparison.
        QCOMPARE(batch.commit(), QStringList());
        // Rows with a reason must not get this far. In those without one, a thrown error fails the
        // comparison below, which finds no reason to match.
        QVERIFY2(reason.isEmpty(), "saved");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot save %1: %2").arg(path, reason));
    }
    // Where `replaced` is empty neither name equals it, and both files must still hold the old
    // bytes.
    for (const char* file : { "file", "other/file" })
        QCOMPARE(fileContents(folder.filePath(file)), replaced == file ? bytes : old);
    // symLinkTarget() gives an absolute path, so the expected one is made absolute and cleaned:
    // "other/../other/file" becomes other/file under the folder. A link replaced by a plain file
    // would give an empty target.
    for (const QString& link : links) {
        const QStringList ends = link.split(" -> ");
        QCOMPARE(QFile::symLinkTarget(folder.filePath(ends[0])), QDir::cleanPath(folder.filePath(ends[1])));
    }
    QCOMPARE(folderEntries(folder.path()), before);
    QCOMPARE(folderEntries(folder.filePath("other")), otherBefore);
}

void tst_FileSave::simultaneousSavesOfTheSameFiles_data()
{
    QTest::addColumn<bool>("inBatches");
    QTest::newRow("one by one") << false;
    QTest::newRow("in batches") << true;
}

// Savers in threads of their own replace the same files again and again, as runs started together do: each save
// succeeds, and each file ends as one saver's complete bytes with nothing left beside it.
void tst_FileSave::simultaneousSavesOfTheSameFiles()
{
    QFETCH(bool, inBatches);
    constexpr int Savers = 4, Files = 8, Rounds = 10;
    const QDir folder(m_dir->filePath("other"));
    QStringList names;
    for (int i = 0; i < Files; ++i) {
        names.append(QStringLiteral("out%1").arg(i));
        writeFile(folder.filePath(names.last()), "the old file");
    }
    // The savers' bytes differ in letter and in length, from 20000 of 'a' to 20003 of 'd': a file
    // cut short or mixed from two savers equals none of them.
    std::vector<QByteArray> bytes;
    for (int saver = 0; saver < Savers; ++saver)
        bytes.push_back(QByteArray(20000 + saver, char('a' + saver)));

    std::mutex mutex;
    // Checked after the threads end, since a failing QVERIFY would only return from the lambda it
    // stands in.
    QStringList failures;
    std::vector<std::thread> savers;
    // `saver` is copied, because the loop goes on changing it; the rest is used by reference and
    // outlives the threads, which are joined below.
    for (int saver = 0; saver < Savers; ++saver)
        savers.emplace_back([&, saver] {
            QStringList failed;
            for (int round = 0; round < Rounds; ++round) {
                // A fresh batch for each round, left empty when saving one by one. One file's
                // failure is noted and the round's other files are still saved.
                ReplacementBatch batch;
                for (const QString& name : names)
                    try {
                        saveFile(bytes[saver], folder.filePath(name), inBatches ? &batch : nullptr);
                    } catch (const CommandError& error) {
                        failed.append(error.message());
                    }
                failed += batch.commit();
            }
            const std::lock_guard lock(mutex);
            failures += failed;
        });
    for (std::thread& saver : savers)
        saver.join();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    for (const QString& name : names) {
        const QByteArray saved = fileContents(folder.filePath(name));
        QVERIFY2(std::find(bytes.cbegin(), bytes.cend(), saved) != bytes.cend(), qPrintable(name));
    }
    QCOMPARE(folderEntries(folder.path()), names);
}

void tst_FileSave::partialFileLeftBehind_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("by an interrupted save") << false;
    QTest::newRow("by a save still under way") << true;
}

// A replacement's partial file that an interrupted save left is removed by the next save of the same file; one that
// a save under way holds is that save's, and the next save takes a name of its own.
void tst_FileSave::partialFileLeftBehind()
{
    QFETCH(bool, held);
    // The partial file is made by hand under the name that a save of `out` gives its own; if that
    // name changed, the row without a lock would find this file still there.
    const QString path = m_dir->filePath("out"), partial = m_dir->filePath(".out.border3d-partial");
    const QByteArray complete = "a complete replacement, waiting for its rename";
    writeFile(path, "the old file");
    writeFile(partial, complete);
    // Opened in the held row only, and locked until the function returns. A flock() lock belongs
    // to the open file, not to the process, so it stands in the way of a save from this same
    // process too.
    QFile under(partial);
    if (held)
        QVERIFY(under.open(QIODevice::ReadOnly) && flock(under.handle(), LOCK_EX) == 0);

    saveFile("the new file", path);
    QCOMPARE(fileContents(path), QByteArray("the new file"));
    // A file that is gone reads as empty here; the listing below tells it from one merely emptied.
    QCOMPARE(fileContents(partial), held ? complete : QByteArray());
    const QStringList left
        = held ? QStringList { ".out.border3d-partial", "other", "out" } : QStringList { "other", "out" };
    QCOMPARE(folderEntries(m_dir->path()), left);
}

namespace {

// How a test's write goes wrong.
enum class Fault { FullFolder, FileSizeLimit, PastTheLargestFile };

}

void tst_FileSave::failedWriteSaysWhy_data()
{
    QTest::addColumn<Fault>("fault");
    // How many bytes past its usual place the second block goes.
    QTest::addColumn<qint64>("seekTo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no room left in the folder") << Fault::FullFolder << qint64(0) << "No space left on device";
    // A BMP's bands go to their places in the file.
    QTest::newRow("no room left, written further on")
        << Fault::FullFolder << qint64(4 << 20) << "No space left on device";
    QTest::newRow("past the file size limit") << Fault::FileSizeLimit << qint64(0) << "File too large";
    // Past the largest file the filesystem holds (16 TB for ext4), the file cannot even be moved there.
    QTest::newRow("past the largest file") << Fault::PastTheLargestFile << (qint64(1) << 50) << "File too large";
}

// A write that fails names the system's reason, whatever the warnings printed on the way, and leaves nothing.
void tst_FileSave::failedWriteSaysWhy()
{
    QFETCH(Fault, fault);
    QFETCH(qint64, seekTo);
    QFETCH(QString, reason);
    const QString folder = m_dir->filePath("other"), path = folder + "/out.bmp";
    // Declared out here and not in the branches that fill them, so that they last through the save
    // and the final listing.
    std::optional<SmallFolder> small;
    std::optional<FileSizeLimit> limit;
    if (fault == Fault::FullFolder) {
        small.emplace(folder, 1 << 20);
        if (!small->active())
            QSKIP("no folder of its own size can be mounted here");
    }
    if (fault == Fault::FileSizeLimit)
        limit.emplace(1 << 20);
    // 64 blocks of 64 KiB come to 4 MiB, against the 1 MiB of the small folder and of the size
    // limit, which 16 blocks already use up.
    const QByteArray block(64 << 10, 'x');
    try {
        saveFilled(path, [&](QIODevice& device, QString& why) {
            // The first block goes to the start and the second is placed by a seek: with seekTo 0
            // that is where the device already stands, with 4 MiB it is 64 KiB beyond those. A
            // failed seek is reported in the same way as a short write.
            for (int i = 0; i < 64; ++i)
                if ((i == 1 && !device.seek(seekTo + block.size())) || device.write(block) != block.size()) {
                    why = device.errorString();
                    return false;
                }
            return true;
        });
        // Nothing was thrown, which is accepted for the petabyte row alone; the other rows fail
        // here.
        QCOMPARE(fault, Fault::PastTheLargestFile);
        QFile::remove(path);
        QSKIP("this filesystem holds a file of a petabyte");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot save %1: %2").arg(path, reason));
    }
    QCOMPARE(folderEntries(folder), QStringList());
}

QTEST_GUILESS_MAIN(tst_FileSave)
#include "tst_file_save.moc"
