#include "core/errors.h"
#include "core/file_save.h"
#include "tests/support/file_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_FileSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesThroughSymbolicLinks_data();
    void savesThroughSymbolicLinks();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_FileSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir("other"));
}

void tst_FileSave::cleanup() { m_dir.reset(); }

void tst_FileSave::savesThroughSymbolicLinks_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("inBatch");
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
    const QByteArray old = "the old file", bytes = "the new file, longer than the old";
    const QDir folder(m_dir->path());
    for (const char* file : { "file", "other/file" })
        writeFile(folder.filePath(file), old);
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
        QCOMPARE(batch.commit(), QStringList());
        QVERIFY2(reason.isEmpty(), "saved");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot save %1: %2").arg(path, reason));
    }
    for (const char* file : { "file", "other/file" })
        QCOMPARE(fileContents(folder.filePath(file)), replaced == file ? bytes : old);
    for (const QString& link : links) {
        const QStringList ends = link.split(" -> ");
        QCOMPARE(QFile::symLinkTarget(folder.filePath(ends[0])), QDir::cleanPath(folder.filePath(ends[1])));
    }
    QCOMPARE(folderEntries(folder.path()), before);
    QCOMPARE(folderEntries(folder.filePath("other")), otherBefore);
}

QTEST_GUILESS_MAIN(tst_FileSave)
#include "tst_file_save.moc"
