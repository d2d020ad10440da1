/*
 * Runs the built border3d-cli as a child process and judges it from outside: by exit code, by what
 * it says on standard error, and by the files it leaves with their bytes, pixels and metadata.
 * Before each data row init() fills a new temporary folder with small good and damaged inputs, and
 * commands run with that folder as working directory, so paths in the rows are relative to it.
 * Tests take files() and contents() before a run and compare afterwards, which shows leftovers and
 * touched inputs. Exit code 0 means nothing failed, 1 that some item failed while others went on,
 * 2 that the command line was refused. Some tests start the tool under strace, GNU time, script or
 * a lowered limit, and skip where the system does not allow that.
 */
#include "bevel/bevel_engine.h"
#include "bevel/recipe.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/photo_fields.h"
#include "core/picture_file.h"
#include "core/stored_metadata.h"
#include "tests/support/camera_photo.h"
#include "tests/support/exif_fixtures.h"
#include "tests/support/file_fixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <exiv2/exiv2.hpp>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

namespace {

// The colours follow from the position alone, so two calls with the same sizes give the same
// picture and tests can rebuild an input instead of keeping it. At (30, 2) red is 270 % 256 = 14,
// green 26, blue 60 and alpha 160. Neighbouring pixels differ, so a row or column that is shifted
// or swapped shows.
QImage picture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 9 % 256, y * 13 % 256, (x * y) % 256, alpha ? (x + y) * 5 % 256 : 255));
    return image;
}

// A written picture as the program loads it (Qt reads no HEIF); null where it cannot be loaded.
QImage loaded(const QString& path)
{
    // Turns the exception into a null image, so a caller can check isNull() and name the file. An
    // exception that left a test slot would end the whole test program instead of failing one row.
    try {
        return loadPicture(path);
    } catch (const CommandError&) {
        return {};
    }
}

}

// QTest runs the private slots in the order declared here, each once for every row its _data slot
// adds. init() and cleanup() are names QTest knows and calls around each row. The helpers further
// down are plain private methods, so they are not taken for tests.
class tst_Cli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fitGivesExactSizes_data();
    void fitGivesExactSizes();
    void run_data();
    void run();
    void bandsMatchEngine_data();
    void bandsMatchEngine();
    void turnedPhotoComesOutUpright();
    void failedWriteLosesNothing_data();
    void failedWriteLosesNothing();
    void outputBombsAreRefused_data();
    void outputBombsAreRefused();
    void outputsBeyondTheirFolderAreRefused_data();
    void outputsBeyondTheirFolderAreRefused();
    void jpegWithoutItsEndMarker_data();
    void jpegWithoutItsEndMarker();

    void manyJobsWithinTheMachinesLimits();
    void interruptedReplacementHeals();
    void simultaneousRunsReplaceTheSameOutputs();
    void replacementsTakeTheirPlaceTogether();
    void nameThatIsNoUtf8IsRefusedEscaped();
    void memoryBudget_data();
    void memoryBudget();
    void keptBlocksWithinTheirShare();
    void metadataKept_data();
    void metadataKept();
    void expandingMetadataTakesLittle_data();
    void expandingMetadataTakesLittle();
    void stripLeavesNoMetadata_data();
    void stripLeavesNoMetadata();
    void heifPhotoKeepsItsMetadata_data();
    void heifPhotoKeepsItsMetadata();
    void heifGainMapDroppedSaysSo();
    void stripGpsKeepsTheRest_data();
    void stripGpsKeepsTheRest();
    void metadataTooLargeForItsOutput_data();
    void metadataTooLargeForItsOutput();
    void xmpExiv2CannotParse_data();
    void xmpExiv2CannotParse();
    void everyPathReadsTheFileAlike_data();
    void everyPathReadsTheFileAlike();
    void fillsAlikeOnEveryPath_data();
    void fillsAlikeOnEveryPath();
    void qualityOfLossyOutputs_data();
    void qualityOfLossyOutputs();
    void sizeAsShareOfShorterSide_data();
    void sizeAsShareOfShorterSide();
    void outsideFrameLeavesPictureAlone();
    void pipeFromStandardInputToStandardOutput();
    void noClobberSkipsExistingOutputs();
    void verboseNamesEachOutput();
    void shardsShareTheList_data();
    void shardsShareTheList();
    void librariesLoadedAsPicturesNeed_data();
    void librariesLoadedAsPicturesNeed();
    void withoutItsModuleOnlyWholePicturesFail();
    void captionsFromThePhoto_data();
    void captionsFromThePhoto();
    void captionsSaidAndFontsWarnedOnce();
    void moduleOfAnotherVersionIsRefused_data();
    void moduleOfAnotherVersionIsRefused();
    void pluginsOnlyFromQtsFolder();
    void standardInputWithinMemory();
    void hiddenPixelsStayHiddenInJpeg_data();
    void hiddenPixelsStayHiddenInJpeg();
    void warningSaidOnceForItsPicture();
    void noClobberKeepsADanglingLink();
    void formsMeanTheSame_data();
    void formsMeanTheSame();
    void inPlaceReplacesEachInput_data();
    void inPlaceReplacesEachInput();
    void failedPictureLeavesNoBackup_data();
    void failedPictureLeavesNoBackup();
    void helpShowsWhatIsRead_data();
    void helpShowsWhatIsRead();
    void rerunsKeepEveryOriginal_data();
    void rerunsKeepEveryOriginal();
    void inPlaceTakesEachFileOnce();
    void inPlaceKilledLeavesAWholeFile();
    void unwritableFolderSaidOnce();
    void progressInsideAPicture();
    void presetsOfTheUserFirst();
    void invisibleAndControlCharactersShownByCode_data();
    void invisibleAndControlCharactersShownByCode();
    void suffixRunAgainSkipsItsOwnOutputs_data();
    void suffixRunAgainSkipsItsOwnOutputs();
    void batchWithoutThreadsEnds_data();
    void batchWithoutThreadsEnds();
    void threadsStartedOncePerRun_data();
    void threadsStartedOncePerRun();

private:
    // The two stream names are files in the test's folder; left empty, the stream stays a pipe to
    // the test. Pass `errors` to get the whole of standard error, or null to ignore it. The result
    // is the exit code, or -1 where the tool crashed.
    int runCli(const QStringList& arguments, QString* errors = nullptr, const QString& standardInput = {},
        const QString& standardOutput = {});
    int runCliMeasured(const QStringList& arguments, QString& errors, long& peakKB);
    QImage bevelledInput(const QString& input, qint32 size) const;
    QStringList files() const;
    QHash<QString, QByteArray> contents() const;
    QStringList changedSince(const QHash<QString, QByteArray>& before) const;

    // A pointer, so that init() can put a new folder in place for each row and cleanup() can
    // delete it; no row sees what an earlier one wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Cli::init()
{
    // Exiv2 takes a HEIF for a QuickTime video unless told.
    Exiv2::enableBMFF(true);
    // Everything below is built inside this folder. A QVERIFY that fails in init() makes QTest
    // leave out the test function for that row, so tests may take the fixtures as given.
    m_dir = std::make_unique<QTemporaryDir>();
    // The tool's presets of the user are the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
    QDir dir(m_dir->path());
    // The output folder is there beforehand, and sub holds a second a.png, whose name clashes with
    // the first once both go into one folder.
    QVERIFY(dir.mkdir("out") && dir.mkdir("sub"));
    QVERIFY(picture(40, 30, true).save(dir.filePath("a.png")));
    QVERIFY(picture(41, 29, false).save(dir.filePath("b.png")));
    QVERIFY(picture(20, 20, false).save(dir.filePath("sub/a.png")));
    QVERIFY(picture(25, 25, false).save(dir.filePath("c.bmp")));
    const QByteArray heic = encodePicture(picture(41, 29, false), "heic", 90, QStringLiteral("photo.heic"));
    writeFile(dir.filePath("photo.heic"), heic);
    // Only the last 40 bytes are missing, so the file still looks like a HEIC at its start and the
    // damage shows when its picture is read.
    writeFile(dir.filePath("cut.heic"), heic.left(heic.size() - 40));
    // Qt reads GIF but does not write it: a 1 x 1 picture by hand.
    writeFile(dir.filePath("tiny.gif"),
        QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
                   "\x02"
                   "D\x01\x00;",
            35));
    // Opening a FIFO for reading waits until someone opens it for writing, which nobody does here.
    // A tool that opened it like a file would hang, so the row that names it checks that the kind
    // of file is looked at first.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
    const QByteArray png = encoded(picture(64, 64, false), "png");
    // Half of the file: the header with the size is whole and the pixel data ends early.
    writeFile(dir.filePath("cut.png"), png.left(png.size() / 2));
    // The first chunk after the header named as no chunk is: libpng gives up while Qt reads the header.
    QByteArray misnamed = png;
    // A PNG starts with 8 bytes of signature and 25 of the IHDR chunk, so the next chunk begins at
    // 33 with 4 bytes of length. Its name starts at 37, and that is the byte spoiled here.
    misnamed[37] = '\x01';
    writeFile(dir.filePath("misnamed.png"), misnamed);
    QFile broken(dir.filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    const QByteArray jpeg = encoded(picture(64, 64, false), "jpg");
    // Half a JPEG, as for the PNG above. The file is closed, and so written out, when `broken`
    // goes out of scope at the end of init().
    broken.write(jpeg.left(jpeg.size() / 2));
}

// QTest calls this after a failed row too, so folders do not pile up.
void tst_Cli::cleanup() { m_dir.reset(); }

int tst_Cli::runCli(
    const QStringList& arguments, QString* errors, const QString& standardInput, const QString& standardOutput)
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // QProcess must have its redirections before start(); set later they would have no effect on
    // this run.
    if (!standardInput.isEmpty())
        process.setStandardInputFile(m_dir->filePath(standardInput));
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(m_dir->filePath(standardOutput));
    process.start(QStringLiteral(BORDER3D_CLI), arguments);
    // A tool that hangs stops the whole test program here: qFatal aborts, so no later test runs.
    // The runs take far less than the 60 seconds, even on a slow machine.
    if (!process.waitForFinished(60000))
        qFatal("border3d-cli did not finish");
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    // After a crash exitCode() means nothing, so -1 is given, a value that no expectation in the
    // rows uses. A crash therefore never passes for an ordinary failure with exit code 1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Runs the tool under GNU time and gives its own peak memory. A child's rusage starts from the memory of the process
// that forked it, so the tool is measured as time's child, not the test's: the test has grown by then.
int tst_Cli::runCliMeasured(const QStringList& arguments, QString& errors, long& peakKB)
{
    // The peak is written to a file of its own rather than to standard error, which must hold the
    // tool's messages and nothing else for the tests that compare it whole.
    const QString report = m_dir->filePath(QStringLiteral("peak-memory"));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral("/usr/bin/time"),
        QStringList { "-f", "%M", "-o", report, QStringLiteral(BORDER3D_CLI) } + arguments);
    if (!process.waitForFinished(60000))
        qFatal("border3d-cli did not finish");
    errors = QString::fromLocal8Bit(process.readAllStandardError());
    // For a command that fails, GNU time writes a line about its exit status before the one asked
    // for with -f. The number is therefore taken from the last line, which holds for both cases.
    const QList<QByteArray> lines = fileContents(report).trimmed().split('\n');
    peakKB = lines.last().toLong();
    // Removed so that a listing of the folder after the run holds nothing the tool did not write.
    QFile::remove(report);
    // GNU time ends with the exit code of the command it ran, so this is the tool's own, as in
    // runCli().
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An input as the tool loads it, bevelled out at the default light.
QImage tst_Cli::bevelledInput(const QString& input, qint32 size) const
{
    // Gives what the tool should produce for a picture loaded whole, by calling the engine
    // directly. The last two arguments are the raised style and light 50, the tool's defaults;
    // only the size is the caller's choice. The picture is changed in place, so it is converted to
    // a 32-bit format first, keeping alpha where there is some.
    QImage image = QImage(m_dir->filePath(input));
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    bevel::Image3D(image, size, 1, 50);
    return image;
}

QStringList tst_Cli::files() const
{
    // Hidden files are included so that a partial file, whose name starts with a dot, is seen.
    // QDir::System is not given, so the FIFO and links to nothing are left out; that also keeps
    // contents() from opening the FIFO and waiting for ever.
    QStringList result;
    QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result.append(QDir(m_dir->path()).relativeFilePath(it.next()));
    // QDirIterator gives files in no fixed order. Tests compare this list as a whole, so they must
    // sort their expectation too.
    result.sort();
    return result;
}

// Every file below the folder with its bytes.
QHash<QString, QByteArray> tst_Cli::contents() const
{
    // A snapshot to compare with later: keys are paths relative to the folder, in the form files()
    // gives. It reads everything into memory, which suits the small fixtures.
    QHash<QString, QByteArray> result;
    for (const QString& file : files())
        result.insert(file, fileContents(m_dir->filePath(file)));
    return result;
}

// The files of `before` whose bytes are not what they were.
QStringList tst_Cli::changedSince(const QHash<QString, QByteArray>& before) const
{
    // Goes through the names of the snapshot only, so a file made since is not reported. Tests
    // that care about new files compare files() as well.
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (fileContents(m_dir->filePath(it.key())) != it.value())
            changed.append(it.key());
    return changed;
}

void tst_Cli::run_data()
{
    // A row gives the command, its exit code, the files it adds to the folder and a part of what
    // it must say. For a run that succeeds, run() demands the whole of standard error, so such
    // rows leave the last column empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("one to bmp") << QStringList { "-o", "out/x.bmp", "a.png" } << 0 << QStringList { "out/x.bmp" } << "";
    QTest::newRow("one to png") << QStringList { "-s", "3", "-o", "out/x.png", "a.png" } << 0
                                << QStringList { "out/x.png" } << "";
    QTest::newRow("batch into folder") << QStringList { "-j", "2", "-f", "bmp", "-d", "out", "a.png", "b.png", "c.bmp" }
                                       << 0 << QStringList { "out/a.bmp", "out/b.bmp", "out/c.bmp" } << "";
    QTest::newRow("c-locale decimal") << QStringList { "-s", "10.5", "-l", "60.25", "-f", "bmp", "-d", "out", "a.png" }
                                      << 0 << QStringList { "out/a.bmp" } << "";
    // One bad input does not stop the batch: the exit code is 1, yet the picture named after the
    // damaged one is written as well.
    QTest::newRow("damaged input, others written")
        << QStringList { "-f", "bmp", "-d", "out", "a.png", "broken.jpg", "b.png" } << 1
        << QStringList { "out/a.bmp", "out/b.bmp" } << "Cannot load broken.jpg: the file is damaged";
    // libpng gives its reason on stderr: it is said once, in the tool's message.
    QTest::newRow("cut png, libpng's reason")
        << QStringList { "-d", "out", "cut.png", "a.png" } << 1 << QStringList { "out/a.png" }
        << "Cannot load cut.png: Unable to read image data (libpng error: ";
    QTest::newRow("png damaged in its header, libpng's reason")
        << QStringList { "-d", "out", "misnamed.png", "a.png" } << 1 << QStringList { "out/a.png" }
        << "Cannot load misnamed.png: Unable to read image data (libpng error: ";
    // With a single job the inputs are done one after another, so a worker stuck at the FIFO would
    // leave a.png undone, and runCli() would end in its time limit.
    QTest::newRow("FIFO refused, the inputs after it go on") << QStringList { "-j", "1", "-d", "out", "pipe.png",
        "a.png" } << 1 << QStringList { "out/a.png" } << "Cannot load pipe.png: it is not a regular file (a FIFO).";
    QTest::newRow("folder refused as a folder") << QStringList { "-d", "out", "sub", "a.png" } << 1
                                                << QStringList { "out/a.png" } << "Cannot load sub: Is a directory";
    QTest::newRow("missing input") << QStringList { "-f", "bmp", "-d", "out", "nothing.png", "a.png" } << 1
                                   << QStringList { "out/a.bmp" } << "Cannot load nothing.png";
    // Both inputs would become out/a.bmp. One job fixes which comes first; the later one fails and
    // the earlier output stays.
    QTest::newRow("same base name twice")
        << QStringList { "-j", "1", "-f", "bmp", "-d", "out", "a.png", "sub/a.png" } << 1 << QStringList { "out/a.bmp" }
        << "sub/a.png: not written, out/a.bmp is the output of an earlier input.";
    QTest::newRow("output is the input") << QStringList { "-o", "a.png", "a.png" } << 1 << none
                                         << "a.png: not written, a.png is one of the inputs.";
    // The output is spelled ./c.bmp and the input c.bmp, so the two must be recognised as one file
    // despite their different spelling.
    QTest::newRow("folder output is an input")
        << QStringList { "-d", ".", "c.bmp" } << 1 << none << "c.bmp: not written, ./c.bmp is one of the inputs.";

    QTest::newRow("-o with several inputs") << QStringList { "-o", "x.bmp", "a.png", "b.png" } << 2 << none << "-o";
    QTest::newRow("neither -o nor -d") << QStringList { "a.png" } << 2 << none << "exactly one of -o OUT and -d DIR";
    QTest::newRow("both -o and -d") << QStringList { "-o", "x.bmp", "-d", "out", "a.png" } << 2 << none
                                    << "exactly one of -o OUT and -d DIR";
    QTest::newRow("no input") << QStringList { "-d", "out" } << 2 << none << "no INPUT";
    QTest::newRow("unknown option") << QStringList { "--frob", "-d", "out", "a.png" } << 2 << none << "frob";
    QTest::newRow("size not a number") << QStringList { "-s", "abc", "-d", "out", "a.png" } << 2 << none
                                       << "--size: \"abc\" is not a number.";
    // 1e10 is a proper number but more than the largest 32-bit integer, 2147483647. It gets a
    // message about the range, other than the one for "abc" above.
    QTest::newRow("size beyond 32 bits") << QStringList { "-s", "1e10", "-d", "out", "a.png" } << 2 << none
                                         << "outside the range";
    QTest::newRow("light not finite") << QStringList { "-l", "nan", "-d", "out", "a.png" } << 2 << none
                                      << "--light: \"nan\" is not a number.";
    QTest::newRow("unknown style") << QStringList { "--style", "sideways", "-d", "out", "a.png" } << 2 << none
                                   << "--style";
    QTest::newRow("no jobs") << QStringList { "-j", "0", "-d", "out", "a.png" } << 2 << none << "--jobs";
    QTest::newRow("unknown output kind") << QStringList { "-o", "x.xyz", "a.png" } << 2 << none << "x.xyz";
    QTest::newRow("-d empty") << QStringList { "-d", "", "a.png" } << 2 << none << "-o and -d take a name";
    QTest::newRow("-d not a folder") << QStringList { "-d", "a.png", "b.png" } << 2 << none << "not a folder";
    // Each input keeps its format where it can be written. Qt cannot write GIF, so tiny.gif
    // becomes a PNG, with the extension changed to match.
    QTest::newRow("folder keeps each format, else png")
        << QStringList { "-d", "out", "a.png", "c.bmp", "tiny.gif" } << 0
        << QStringList { "out/a.png", "out/c.bmp", "out/tiny.png" } << "";
    // The format is given in capitals and must come out as the lower-case extension.
    QTest::newRow("--format for all") << QStringList { "-f", "JPG", "-d", "out", "a.png", "c.bmp" } << 0
                                      << QStringList { "out/a.jpg", "out/c.jpg" } << "";
    QTest::newRow("heic to heic") << QStringList { "-o", "out/x.heic", "photo.heic" } << 0
                                  << QStringList { "out/x.heic" } << "";
    QTest::newRow("folder keeps heic") << QStringList { "-d", "out", "photo.heic", "a.png" } << 0
                                       << QStringList { "out/photo.heic", "out/a.png" } << "";
    QTest::newRow("--format avif for all") << QStringList { "-f", "avif", "-d", "out", "a.png", "photo.heic" } << 0
                                           << QStringList { "out/a.avif", "out/photo.avif" } << "";
    QTest::newRow("heic into jpeg") << QStringList { "-o", "out/x.jpg", "photo.heic" } << 0
                                    << QStringList { "out/x.jpg" } << "";
    QTest::newRow("damaged heic, others written")
        << QStringList { "-d", "out", "cut.heic", "a.png" } << 1 << QStringList { "out/a.png" }
        << "Cannot load cut.heic: the file is damaged (";
    QTest::newRow("missing folder made with its parents")
        << QStringList { "-d", "new/deeper", "a.png" } << 0 << QStringList { "new/deeper/a.png" } << "";
    QTest::newRow("quality out of range") << QStringList { "--quality", "101", "-o", "x.jpg", "a.png" } << 2 << none
                                          << "--quality: \"101\" is not 1 to 100.";
    // Standard output has no extension from which a format could be read, so the option has to
    // name it.
    QTest::newRow("standard output needs --format")
        << QStringList { "-o", "-", "a.png" } << 2 << none << "give --format";
    QTest::newRow("standard input has no name for -d")
        << QStringList { "-d", "out", "-" } << 2 << none << "standard input has no name";
    // The list of files and a picture both claim standard input, and a stream can be consumed by
    // just one of them.
    QTest::newRow("standard input twice") << QStringList { "--files-from", "-", "-d", "out", "-" } << 2 << none
                                          << "standard input can be read only once.";
    QTest::newRow("unknown format") << QStringList { "-f", "xyz", "-d", "out", "a.png" } << 2 << none
                                    << "--format: cannot write pictures of the kind \"xyz\".";
    QTest::newRow("fill not a colour") << QStringList { "--outside", "--fill", "sky", "-o", "x.png", "a.png" } << 2
                                       << none << "--fill: \"sky\" is not a colour.";
    QTest::newRow("--fit of one side") << QStringList { "--fit", "1080", "-o", "x.png", "a.png" } << 2 << none
                                       << "--fit: \"1080\" is not W x H whole pixels, such as 1080x1350, or a print.";
    QTest::newRow("--long-side of no pixels") << QStringList { "--long-side", "0", "-o", "x.png", "a.png" } << 2 << none
                                              << "--long-side: \"0\" is not 1 to 2147483647 whole pixels.";
    QTest::newRow("--short-side with a word after") << QStringList { "--short-side", "10 mat", "-o", "x.png",
        "a.png" } << 2 << none << "--short-side: \"10 mat\" is not 1 to 2147483647 whole pixels.";
    QTest::newRow("two sizes") << QStringList { "--fit", "10x10", "--long-side", "10", "-o", "x.png", "a.png" } << 2
                               << none << "give one of --fit, --long-side and --short-side.";
    // 40 x 30 fitted into 2000 x 2000 grows 50 times to 2000 x 1500, 3 megapixels where 1 is
    // allowed. The message gives the size of the result and not of the box asked for.
    QTest::newRow("--fit beyond --max-megapixels, refused before writing")
        << QStringList { "--max-megapixels", "1", "--fit", "2000x2000", "-o", "out/big.png", "a.png" } << 1 << none
        << "framed it would be 2000 x 1500 pixels, more than the 1 megapixels a picture may have";
    QTest::newRow("a one-pixel picture fitted") << QStringList { "--frame", "fit 7x3", "-o", "out/one.png", "tiny.gif" }
                                                << 0 << QStringList { "out/one.png" } << "";
    QTest::newRow("--fit enlarges") << QStringList { "--fit", "400x300", "-o", "out/big.png", "a.png" } << 0
                                    << QStringList { "out/big.png" } << "";
    QTest::newRow("shard beyond its count")
        << QStringList { "--shard", "4/3", "-d", "out", "a.png" } << 2 << none << "--shard: \"4/3\" is not K/N";
    QTest::newRow("list that cannot be read")
        << QStringList { "--files-from", "no-list", "-d", "out" } << 2 << none << "--files-from: cannot read no-list";
    QTest::newRow("light above its range")
        << QStringList { "-l", "300", "-d", "out", "a.png" } << 2 << none << "--light: \"300\" is not 0 to 255.";
    QTest::newRow("light below its range")
        << QStringList { "-l", "-50", "-d", "out", "a.png" } << 2 << none << "--light: \"-50\" is not 0 to 255.";
    QTest::newRow("light far beyond") << QStringList { "-l", "1e308", "-d", "out", "a.png" } << 2 << none
                                      << "--light: \"1e308\" is not 0 to 255.";
    QTest::newRow("size below 0") << QStringList { "-s", "-5", "-d", "out", "a.png" } << 2 << none
                                  << "--size: \"-5\" is not at least 0.";
    QTest::newRow("share beyond half the side")
        << QStringList { "-s", "150%", "-d", "out", "a.png" } << 2 << none << "--size: \"150%\" is not 0% to 50%.";
    QTest::newRow("share below 0") << QStringList { "-s", "-1%", "-d", "out", "a.png" } << 2 << none
                                   << "--size: \"-1%\" is not 0% to 50%.";
    // /dev/zero never ends and, split at NULs, is one endless run of empty names. The reading must
    // stop at the 4 MB of --memory, long before runCli() gives up.
    QTest::newRow("list without end") << QStringList { "--files-from", "/dev/zero", "-0", "--memory", "4", "-d",
        "out" } << 2 << none << "--files-from: cannot read /dev/zero: it is longer than the 4 MB a list may take.";
    // The escape and the line break are shown as codes. A raw line break would also split the
    // message, and run() would find a line without the tool's name in front.
    QTest::newRow("control characters in a name, shown") << QStringList { "-d", "out",
        "gone\x1b[31m\nred.png" } << 1 << none << "Cannot load gone\\x1B[31m\\x0Ared.png: No such file or directory";
    QTest::newRow("unknown option, the nearest named") << QStringList { "--sise", "20", "-d", "out", "a.png" } << 2
                                                       << none << "Unknown option 'sise'. Did you mean --size?";
    QTest::newRow("output without extension") << QStringList { "-o", "noext", "a.png" } << 2 << none
                                              << "-o: \"noext\" has no extension to name its format; give one (bmp, "
                                                 "jpeg, png";
    QTest::newRow("output kind unknown, the kinds listed")
        << QStringList { "-o", "x.xyz", "a.png" } << 2 << none
        << "-o: cannot write pictures of the kind \"xyz\" (x.xyz); formats written here: bmp, jpeg, png";
    QTest::newRow("two names, the second meant as the output") << QStringList { "a.png",
        "new.png" } << 2 << none << "to write new.png from a.png: border3d-cli a.png -o new.png";
    QTest::newRow("fill not opaque") << QStringList { "--outside", "--fill", "#10203080", "-o", "x.png", "a.png" } << 2
                                     << none << "--fill: \"#10203080\" is not opaque.";
    QTest::newRow("a recipe, with the fill")
        << QStringList { "--frame", "mat 2 #fff; line 1; round 3", "--fill", "navy", "-o", "out/x.png", "a.png" } << 0
        << QStringList { "out/x.png" } << "";
    QTest::newRow("a recipe refused at its line and column")
        << QStringList { "--frame", "bevel\nround 1; matt 2", "-o", "x.png", "a.png" } << 2 << none
        << "border3d-cli: --frame: 2:10: \"matt\" is no layer (bevel, mat, line, pad, fit, round, shadow, caption, logo).\n";
    QTest::newRow("a logo that cannot be read, refused before any picture")
        << QStringList { "--frame", "logo gone.svg; mat 4", "-o", "x.png", "a.png" } << 2 << none
        << "border3d-cli: --frame: the logo \"gone.svg\" cannot be read: No such file or directory.\n";
    QTest::newRow("a recipe's colour names read as Qt reads them") << QStringList { "--frame", "mat 1 navy; line 1 sky",
        "-o", "x.png", "a.png" } << 2 << none << "border3d-cli: --frame: 1:20: \"sky\" is not a colour.\n";
    QTest::newRow("a shipped preset") << QStringList { "--preset", "gallery", "-o", "out/x.jpg", "a.png" } << 0
                                      << QStringList { "out/x.jpg" } << "";
    QTest::newRow("an unknown preset, the folders named")
        << QStringList { "--preset", "nope", "-d", "out", "a.png" } << 2 << none << "--preset nope: no nope.frame in ";
    QTest::newRow("a preset's name that names more than a file")
        << QStringList { "--preset", "../presets/instant", "-d", "out", "a.png" } << 2 << none
        << "--preset: \"../presets/instant\" is not a preset's name: letters, digits, - and _.";
    QTest::newRow("a recipe and a preset") << QStringList { "--frame", "bevel", "--preset", "classic", "-d", "out",
        "a.png" } << 2 << none << "--frame and --preset cannot go together: give one frame.";
    QTest::newRow("a recipe and the bevel's size")
        << QStringList { "--frame", "bevel", "-s", "3", "-d", "out", "a.png" } << 2 << none
        << "--frame and --size cannot go together: a recipe sets its bevel itself (bevel 20 in light 60 outside).";
    QTest::newRow("a recipe and the bevel's light") << QStringList { "-l", "3", "--frame", "bevel", "-d", "out",
        "a.png" } << 2 << none << "--frame and --light cannot go together";
    QTest::newRow("a preset and the bevel's style") << QStringList { "--preset", "classic", "--style", "in", "-d",
        "out", "a.png" } << 2 << none << "--preset and --style cannot go together";
    QTest::newRow("a preset and --outside") << QStringList { "--preset", "classic", "--outside", "-d", "out", "a.png" }
                                            << 2 << none << "--preset and --outside cannot go together";
    QTest::newRow("widths rounded and kept exact") << QStringList { "--align-blocks", "--exact-widths", "-d", "out",
        "a.png" } << 2 << none << "--align-blocks changes widths that --exact-widths keeps: give one of them.";
    QTest::newRow("presets listed") << QStringList { "--list-presets" } << 0 << none << "";
    // The command line is refused for naming two places to write to, and with exit code 2 a.png
    // must still be unchanged, which run() checks for all its rows.
    QTest::newRow("in place and -o") << QStringList { "--in-place", "-o", "x.png", "a.png" } << 2 << none
                                     << "give exactly one of -o OUT and -d DIR (or --in-place, or --suffix TEXT).";
    QTest::newRow("backup without in place") << QStringList { "--backup", "-d", "out", "a.png" } << 2 << none
                                             << "--backup keeps what --in-place replaces: give --in-place.";
    QTest::newRow("in place in another format")
        << QStringList { "--in-place", "-f", "jpg", "a.png" } << 2 << none << "--in-place keeps each picture's format";
    QTest::newRow("suffix, beside each input")
        << QStringList { "--suffix", "-framed", "a.png", "c.bmp", "sub/a.png" } << 0
        << QStringList { "a-framed.png", "c-framed.bmp", "sub/a-framed.png" } << "";
    QTest::newRow("suffix, in the folder")
        << QStringList { "--suffix", ".b3d", "-d", "out", "a.png" } << 0 << QStringList { "out/a.b3d.png" } << "";
    // a.png is a file, so no folder can be made below it. Both pictures count as failed in the
    // summary, though neither was at fault.
    QTest::newRow("folder that cannot be made, with the summary")
        << QStringList { "-d", "a.png/sub", "a.png", "b.png" } << 1 << none
        << "cannot make the folder a.png/sub: Not a directory\nborder3d-cli: 0 written, 2 failed, 0 skipped";
    QTest::newRow("help") << QStringList { "--help" } << 0 << none << "";
    QTest::newRow("help-all") << QStringList { "--help-all" } << 0 << none << "";
    QTest::newRow("version") << QStringList { "--version" } << 0 << none << "";
}

void tst_Cli::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, written);
    QFETCH(QString, error);

    // Taken after init() has made the fixtures and before the tool runs, so what differs later is
    // the tool's doing.
    const QStringList before = files();
    const QHash<QString, QByteArray> inputs = contents();

    QString errors;
    QCOMPARE(runCli(arguments, &errors), exitCode);
    QVERIFY2(errors.contains(error), qPrintable(errors));
    // Text from a library that went straight to standard error would lack the prefix. This catches
    // it in all rows, including those where libpng or a JPEG reader has something to say.
    for (const QString& line : errors.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith("border3d-cli: "), qPrintable(line));
    // A run that succeeds says nothing but its summary; help and version not even that.
    if (exitCode == 0)
        QCOMPARE(errors,
            written.isEmpty() ? QString()
                              : QStringLiteral("border3d-cli: %1 written, 0 failed, 0 skipped\n").arg(written.size()));

    // The folder must hold exactly the fixtures and the expected outputs: a missing output, a
    // surplus one and a partial file left behind all fail the one comparison.
    QStringList expected = before + written;
    expected.sort();
    QCOMPARE(files(), expected);
    // No row of this test may change an input, not even one that names an input as its output.
    QCOMPARE(changedSince(inputs), QStringList());
    for (const QString& file : written)
        QVERIFY2(!loaded(m_dir->filePath(file)).isNull(), qPrintable(file));
}

void tst_Cli::bandsMatchEngine_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<qint32>("size");
    QTest::addColumn<qint16>("style");
    QTest::addColumn<double>("light");
    // No options are given, so the size 10, style 1 and light 50 in this row are the tool's own
    // defaults. A change of a default has to be made here as well.
    QTest::newRow("defaults, png keeps alpha") << "x.png" << QStringList() << 10 << qint16(1) << 50.0;
    QTest::newRow("in bevel, bmp") << "x.bmp" << QStringList { "--style", "in", "-s", "4", "-l", "90" } << 4
                                   << qint16(0) << 90.0;
}

void tst_Cli::bandsMatchEngine()
{
    QFETCH(QString, output);
    QFETCH(QStringList, settings);
    QFETCH(qint32, size);
    QFETCH(qint16, style);
    QFETCH(double, light);

    QCOMPARE(runCli(settings + QStringList { "-o", output, "a.png" }), 0);
    // The engine is run on the same input within the test, and the tool's result must match it
    // pixel for pixel. The tool may work through the picture in bands; a seam between two of them
    // would show here.
    QImage expected = QImage(m_dir->filePath("a.png")).convertToFormat(QImage::Format_ARGB32);
    bevel::Image3D(expected, size, style, light);
    const QImage written(m_dir->filePath(output));
    // A BMP is judged by its colours, with alpha masked out. Byte 28 is the number of bits per
    // pixel: 14 bytes of file header, then 14 of the second header come before it.
    if (output.endsWith(".bmp")) {
        // 24-bit: the colours of every pixel, without alpha.
        QCOMPARE(fileContents(m_dir->filePath(output)).at(28), char(24));
        QCOMPARE(written.size(), expected.size());
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                QCOMPARE(written.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF);
    } else {
        QCOMPARE(written.convertToFormat(QImage::Format_ARGB32), expected);
    }
}

void tst_Cli::turnedPhotoComesOutUpright()
{
    const QImage upright = quadrants(32, 64);
    // The pixels are stored turned and tagged with orientation 8, so only a reader that applies
    // the tag gives back the 32 x 64 picture. Size 0 leaves the bevel out, so the colours are the
    // photo's.
    writeFile(m_dir->filePath("portrait.jpg"), withExifOrientation(encoded(storedAsTurned(upright, 8), "jpg"), 8));
    QCOMPARE(runCli({ "-s", "0", "-o", "upright.bmp", "portrait.jpg" }), 0);
    const QImage written(m_dir->filePath("upright.bmp"));
    QCOMPARE(written.size(), upright.size());
    // (8, 16) is the centre of the top left quarter, which measures 16 x 32. There the colour is
    // clear of the edges, where JPEG blurs, and the wide limits allow for coding losses.
    const QColor topLeft = written.pixelColor(8, 16);
    QVERIFY2(topLeft.red() > 180 && topLeft.green() < 80, qPrintable(topLeft.name()));
}

void tst_Cli::failedWriteLosesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing folder") << QStringList { "-o", "gone/x.bmp", "a.png" } << WriteFault::None
                                    << "Cannot save gone/x.bmp: No such file or directory";
    QTest::newRow("name is a folder") << QStringList { "-o", "out/folder.bmp", "a.png" } << WriteFault::None
                                      << "Cannot save out/folder.bmp: ";
    // The name is over 300 bytes long, and the usual file systems take 255 for one part of a path.
    const QString tooLong = "out/" + QString(300, 'n') + ".bmp";
    QTest::newRow("name too long") << QStringList { "-o", tooLong, "a.png" } << WriteFault::None
                                   << "Cannot save " + tooLong + ": File name too long";
    QTest::newRow("disk full") << QStringList { "-o", "out/a.bmp", "a.png" } << WriteFault::DiskFull
                               << "Cannot save out/a.bmp: File too large";
    // Both outputs meet the full disk. The error expected is that of the second picture, which
    // shows that the batch went on after the first one failed.
    QTest::newRow("disk full, batch") << QStringList { "-f", "bmp", "-d", "out", "a.png", "b.png" }
                                      << WriteFault::DiskFull << "Cannot save out/b.bmp: File too large";
    QTest::newRow("read-only folder, batch") << QStringList { "-f", "bmp", "-d", "out", "a.png", "b.png" }
                                             << WriteFault::ReadOnlyFolder << "Cannot save out/a.bmp: ";
    QTest::newRow("disk full, new output") << QStringList { "-o", "out/new.bmp", "a.png" } << WriteFault::DiskFull
                                           << "Cannot save out/new.bmp: File too large";
    QTest::newRow("read-only folder, new output")
        << QStringList { "-o", "out/new.png", "a.png" } << WriteFault::ReadOnlyFolder << "Cannot save out/new.png: ";
}

void tst_Cli::failedWriteLosesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(WriteFault, fault);
    QFETCH(QString, error);

    QDir out(m_dir->filePath("out"));
    // folder.bmp takes the name that one row wants to write to. The two .bmp files made below play
    // the outputs of an earlier run; their text is no picture, so any overwriting shows in the
    // bytes.
    QVERIFY(out.mkdir("folder.bmp"));
    for (const char* name : { "a.bmp", "b.bmp" }) {
        QFile old(out.filePath(name));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray("old output ") + name) > 0);
    }
    const QStringList before = files();
    const QHash<QString, QByteArray> existing = contents();

    QString errors;
    {
        // The fault holds as long as this object lives. The block ends it before the checks, since
        // a folder left read-only could not be cleaned up, and where the system allows no such
        // fault the row is skipped.
        const ProvokedFault provoked(fault, out.path());
        if (!provoked.active())
            QSKIP("no way to make a folder read-only here");
        QCOMPARE(runCli(arguments, &errors), 1);
    }
    QVERIFY2(errors.contains(error), qPrintable(errors));
    // Neither a new output nor a partial one may be there, and the old files must still hold their
    // bytes. files() lists no folders, so the next line looks at those by themselves.
    QCOMPARE(files(), before);
    QCOMPARE(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "folder.bmp" });
    QCOMPARE(changedSince(existing), QStringList());
}

void tst_Cli::outputBombsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // 1000 cm at 10000 dots per inch is 1000 / 2.54 x 10000 = 3937007.9, rounded to 3937008 pixels
    // a side. That is about 15.5 million megapixels against the default limit of 10000.
    const QString pad = QStringLiteral("pad 1000x1000cm@10000");
    const QString bomb
        = QStringLiteral("Cannot bevel in.jpg: framed it would be 3937008 x 3937008 pixels, more than the "
                         "10000 megapixels a picture may have (--max-megapixels).");
    QTest::newRow("a pad of 100 square metres at 10000 dpi, into BMP")
        << QStringList { "--frame", pad, "-o", "out.bmp", "in.jpg" } << bomb;
    QTest::newRow("a pad of 100 square metres at 10000 dpi, into JPEG")
        << QStringList { "--frame", pad, "-o", "out.jpg", "in.jpg" } << bomb;
    QTest::newRow("a pad of 100 square metres at 10000 dpi, into PNG")
        << QStringList { "--frame", pad, "-o", "out.png", "in.jpg" } << bomb;
    // 1024 and twice 16 make 1056, and 1056 x 1056 is 1115136 pixels, a little over 1 megapixel
    // and under 2. So the same command must fail with a limit of 1 and succeed with 2.
    const QString mat
        = QStringLiteral("framed it would be 1056 x 1056 pixels, more than the 1 megapixels a picture may "
                         "have (--max-megapixels).");
    QTest::newRow("over --max-megapixels, its blocks kept") << QStringList { "--max-megapixels", "1", "--frame",
        "mat 16", "-o", "out.jpg", "in.jpg" } << "Cannot bevel in.jpg: " + mat;
    QTest::newRow("over --max-megapixels, in strips") << QStringList { "--max-megapixels", "1", "--frame", "mat 16",
        "-o", "out.bmp", "in.jpg" } << "Cannot bevel in.jpg: " + mat;
    QTest::newRow("over --max-megapixels, whole from standard input") << QStringList { "--max-megapixels", "1",
        "--frame", "mat 16", "-f", "png", "-o", "out.png", "-" } << "Cannot bevel standard input: " + mat;
}

// A canvas of more pixels than --max-megapixels allows is refused on every way before anything is written, and one
// within a raised limit is made.
void tst_Cli::outputBombsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    writeFile(m_dir->filePath("in.jpg"), encoded(picture(1024, 1024, false), "jpg"));
    const QStringList before = files();
    const QString input = arguments.last() == "-" ? QStringLiteral("in.jpg") : QString();
    QString errors;
    QCOMPARE(runCli(arguments, &errors, input), 1);
    // The message comes first and the summary after it, so only the first line is compared. The
    // three ways must word the refusal alike, apart from the name of the input.
    QCOMPARE(errors.section('\n', 0, 0), "border3d-cli: " + message);
    QCOMPARE(files(), before);
    // Rows that set the limit are run again with it raised to 2. Without this, a tool that refused
    // every large frame would pass.
    const qsizetype limit = arguments.indexOf("--max-megapixels");
    if (limit >= 0) {
        arguments[limit + 1] = "2";
        QCOMPARE(runCli(arguments, &errors, input), 0);
    }
}

void tst_Cli::outputsBeyondTheirFolderAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Framed 1264 x 1248: 4.7 MB of BMP exactly.
    QTest::newRow("a BMP, in strips")
        << QStringList { "--frame", "mat 600", "-o", "small/out.bmp", "in.jpg" }
        << "Cannot save small/out.bmp: in.jpg framed takes at least 5 MB, more than the 1 "
           "MB free in ";
    // The same canvas as above: 1264 x 1248 pixels at 3 bytes are 4732416 bytes, about 4.5 MB of
    // 1048576, which the message rounds up to 5. The picture is loaded whole here, so the refusal
    // must come on that way too.
    QTest::newRow("a BMP, whole from standard input")
        << QStringList { "--frame", "mat 600", "-f", "bmp", "-o", "small/out.bmp", "-" }
        << "Cannot save small/out.bmp: standard input framed takes at least 5 MB, more than the 1 MB free in ";
    // 40064 x 40048: 4.8 GB of rows, which deflate makes 1032 times smaller at the most.
    QTest::newRow("a PNG, in strips")
        << QStringList { "--frame", "mat 20000", "-o", "small/out.png", "in.jpg" }
        << "Cannot save small/out.png: in.jpg framed takes at least 5 MB, more than the 1 "
           "MB free in ";
    // 25 million blocks of luma, a bit each at the least.
    QTest::newRow("a JPEG, its blocks kept") << QStringList { "--frame", "mat 20000", "-o", "small/out.jpg",
        "in.jpg" } << "Cannot save small/out.jpg: in.jpg framed takes at least 3 MB, more than the 1 MB free in ";
    // --quality turns off keeping the blocks, but the bound is the same. 5008 x 5006 blocks of
    // luma at one bit each are 3133756 bytes, just under 3 MB, which the message rounds up.
    QTest::newRow("a JPEG, in strips") << QStringList {
        "--quality", "90", "--frame", "mat 20000", "-o", "small/out.jpg", "in.jpg"
    } << "Cannot save small/out.jpg: in.jpg framed takes at least 3 MB, more than the 1 MB free in ";
    // Its least size fits: the write itself finds the folder full, and says so.
    QTest::newRow("a JPEG of noise that does not fit") << QStringList { "--quality", "100", "-o", "small/out.jpg",
        "noise.jpg" } << "Cannot save small/out.jpg: No space left on device";
}

// An output that the free space of its folder cannot hold is refused before it is written, naming the picture, and
// a write that runs out of room names that reason; nothing is left behind either way.
void tst_Cli::outputsBeyondTheirFolderAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    writeFile(m_dir->filePath("in.jpg"), encoded(picture(64, 48, false), "jpg"));
    // Random colours compress badly, so at quality 100 the JPEG is larger than its folder while
    // the least size worked out beforehand is not. The fixed seed gives the same picture on each
    // run.
    QImage noise(1024, 1024, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    writeFile(m_dir->filePath("noise.jpg"), encoded(noise, "jpg"));
    const QString small = m_dir->filePath("small");
    QVERIFY(QDir(m_dir->path()).mkdir("small"));
    // A folder with 1 MB of room of its own, so that the free space is known whatever the
    // machine's disk holds. Mounting may not be permitted; the row is then skipped.
    const SmallFolder folder(small, 1 << 20);
    if (!folder.active())
        QSKIP("no folder of its own size can be mounted here");
    QString errors;
    QCOMPARE(runCli(arguments, &errors, arguments.last() == "-" ? QStringLiteral("in.jpg") : QString()), 1);
    QVERIFY2(errors.startsWith("border3d-cli: " + message), qPrintable(errors));
    // After a refusal and after a write that ran out of room alike, not even a partial file may be
    // left to take up the little space there is.
    QCOMPARE(folderEntries(small), QStringList());
}

void tst_Cli::jpegWithoutItsEndMarker_data()
{
    QTest::addColumn<QByteArray>("complete");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QStringList>("arguments");
    // Qt's plain saving writes a sequential JPEG, so the progressive one is made through
    // QImageWriter with its option for that.
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY(writer.write(picture(64, 48, false)));
    const QByteArray plain = encoded(picture(64, 48, false), "jpg");
    // One way through the tool: the row's name, a complete JPEG and a command. The input has to be
    // the last argument and the output has to follow -o, because the test finds both by position.
    struct Way {
        const char* name;
        QByteArray jpeg;
        QStringList arguments;
    };
    const Way ways[] = {
        { "into BMP, in strips", plain, { "-o", "out.bmp", "in.jpg" } },
        { "into JPEG, its blocks kept", plain, { "-o", "out.jpg", "in.jpg" } },
        { "into JPEG at --quality, in strips", plain, { "--quality", "90", "-o", "out.jpg", "in.jpg" } },
        // Its EXIF goes into the PNG, which the strips do not write.
        { "into PNG with its metadata, whole", cameraPhoto(1), { "-o", "out.png", "in.jpg" } },
        { "from standard input, whole", plain, { "-f", "png", "-o", "out.png", "-" } },
        { "progressive into JPEG, its blocks kept", progressive, { "-o", "out.jpg", "in.jpg" } },
        { "progressive into BMP, whole", progressive, { "-o", "out.bmp", "in.jpg" } },
    };
    // Seven ways give fourteen rows, each once with just the end marker gone and once cut inside
    // the last scan.
    for (const Way& way : ways) {
        QTest::addRow("no end marker, %s", way.name) << way.jpeg << false << way.arguments;
        QTest::addRow("cut in its scan, %s", way.name) << way.jpeg << true << way.arguments;
    }
}

// A JPEG whose every scan is there but whose end marker is missing is read on every way as libjpeg reads it, taking
// the file's end for its end, with a warning said once; one cut inside a scan stays damaged on every way.
void tst_Cli::jpegWithoutItsEndMarker()
{
    QFETCH(QByteArray, complete);
    QFETCH(bool, cut);
    QFETCH(QStringList, arguments);
    // The marker that opens a scan. Within coded data an 0xFF is followed by 0 or a restart
    // marker, so the last match is the header of the last scan and not a chance pair of bytes.
    const qsizetype lastScan = complete.lastIndexOf("\xFF\xDA");
    // Halfway into the scan for the damaged case: with the scan at 600 in a file of 1000 bytes,
    // 800 are kept. Otherwise the last 2 bytes go, the end marker, and all the coded data stays.
    writeFile(m_dir->filePath("in.jpg"),
        cut ? complete.left(lastScan + (complete.size() - lastScan) / 2) : complete.chopped(2));
    writeFile(m_dir->filePath("complete.jpg"), complete);
    const bool fromStandardInput = arguments.last() == "-";
    const QString name = fromStandardInput ? QStringLiteral("standard input") : QStringLiteral("in.jpg");
    const QString output = m_dir->filePath(arguments.at(arguments.indexOf("-o") + 1));
    QString errors;
    const int exitCode = runCli(arguments, &errors, fromStandardInput ? QStringLiteral("in.jpg") : QString());
    // The damaged case ends here: exit code 1, a message that names the input, and no output.
    if (cut) {
        QCOMPARE(exitCode, 1);
        QVERIFY2(
            errors.startsWith("border3d-cli: Cannot load " + name + ": the file is damaged ("), qPrintable(errors));
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(exitCode, 0);
    QCOMPARE(errors.section('\n', 0, 0),
        "border3d-cli: " + name + ": the JPEG lacks its end marker; its picture is read as it is.");
    // Standard error was already seen to start with the warning; counting shows that it is not
    // repeated, for instance when the picture is opened for one way and then read for another.
    QCOMPARE(errors.count("end marker"), 1);
    const QByteArray written = fileContents(output);
    // The complete file is run through the same command, over the same output name, and must give
    // the same bytes without the warning. So the missing marker costs no row and changes no pixel.
    arguments.last() = fromStandardInput ? "-" : "complete.jpg";
    QCOMPARE(runCli(arguments, &errors, fromStandardInput ? QStringLiteral("complete.jpg") : QString()), 0);
    QVERIFY2(!errors.contains("end marker"), qPrintable(errors));
    QCOMPARE(written, fileContents(output));
}

namespace {

// Compares each channel by itself, so an error in one is not hidden by the other two. Lossy
// formats and colour conversion move values a little, which is why a tolerance is needed.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Searches with findKey, which leaves the data alone; a missing tag gives a null string, so a
// comparison with the expected text fails instead of throwing.
QString exifText(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? QString() : QString::fromStdString(found->toString());
}

}

void tst_Cli::manyJobsWithinTheMachinesLimits()
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // Far more jobs than the open files allow, as -j 1100 meets a limit of 1024.
    process.setChildProcessModifier([] {
        // Runs in the child between fork and exec, so the limit of 128 open files binds the tool
        // and not the test. With 1100 jobs asked for, opening files for each job would run out at
        // once, and the run must still succeed.
        const rlimit files { 128, 128 };
        setrlimit(RLIMIT_NOFILE, &files);
    });
    process.start(BORDER3D_CLI, { "-j", "1100", "-q", "-d", "out", "a.png", "b.png", "c.bmp" });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files), (QStringList { "a.png", "b.png", "c.bmp" }));
}

// A batch's replacements take their files' places together at its end: each that cannot is a failure, with its old
// file as it was and nothing left beside it, and the others still replace theirs.
void tst_Cli::replacementsTakeTheirPlaceTogether()
{
    // A first run makes the old outputs with the default bevel. The second run uses size 3, so a
    // file that was replaced can be told from one that was kept.
    QCOMPARE(runCli({ "-q", "-f", "bmp", "-d", "out", "a.png", "b.png" }), 0);
    const QByteArray oldA = fileContents(m_dir->filePath("out/a.bmp")),
                     oldB = fileContents(m_dir->filePath("out/b.bmp"));
    QProcess refused;
    refused.setWorkingDirectory(m_dir->path());
    // The second rename of the run fails.
    refused.start("strace",
        { "-f", "-o", "/dev/null", "-e", "inject=rename,renameat,renameat2:error=EACCES:when=2", BORDER3D_CLI, "-j",
            "1", "-s", "3", "-f", "bmp", "-d", "out", "a.png", "b.png" });
    if (!refused.waitForStarted())
        QSKIP("strace is not installed");
    QVERIFY(refused.waitForFinished(60000));
    // One job keeps the order of the pictures, so the rename that fails is that of b.bmp. a.bmp
    // must hold new bytes and b.bmp its old ones, and the listing, which is compared whole, leaves
    // no room for a partial file.
    QCOMPARE(refused.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(refused.readAllStandardError());
    QVERIFY2(errors.contains("Cannot save out/b.bmp: Permission denied"), qPrintable(errors));
    QVERIFY2(errors.contains("1 written, 1 failed, 0 skipped"), qPrintable(errors));
    QVERIFY(fileContents(m_dir->filePath("out/a.bmp")) != oldA);
    QCOMPARE(fileContents(m_dir->filePath("out/b.bmp")), oldB);
    QCOMPARE(folderEntries(m_dir->filePath("out")), (QStringList { "a.bmp", "b.bmp" }));
}

void tst_Cli::nameThatIsNoUtf8IsRefusedEscaped()
{
    // "café.png" as Latin-1 writes it: its bytes are no UTF-8.
    const QByteArray latin1 = QFile::encodeName(m_dir->path()) + "/caf\xE9.png";
    // Made with the system call, since Qt would encode a QString as UTF-8 and could not make this
    // name. The file holds a valid PNG, so nothing but its name can be the reason for a refusal.
    const int file = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(file >= 0);
    const QByteArray png = encoded(picture(8, 8, false), "png");
    QCOMPARE(::write(file, png.constData(), size_t(png.size())), ssize_t(png.size()));
    ::close(file);
    // Beside bytes that are no UTF-8, the characters of a name are shown as in any other name.
    writeFile(m_dir->filePath("list"), "caf\xE9.png\na.png\n\xE9t\xC3\xA9\xE2\x80\xAE.png\n");

    const QString refusal = QStringLiteral("border3d-cli: Cannot load caf\\xE9.png: its name is not valid UTF-8.\n");
    QString errors;
    QCOMPARE(runCli({ "--files-from", "list", "-d", "out" }, &errors), 1);
    QVERIFY2(errors.contains(refusal), qPrintable(errors));
    QVERIFY2(
        errors.contains(QString::fromUtf8("Cannot load \\xE9t\xC3\xA9\\u202E.png: its name is not valid UTF-8.\n")),
        qPrintable(errors));
    QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files), QStringList { "a.png" });

    // On the command line too; a shell gives the bytes, which QProcess would not.
    QProcess shell;
    shell.setWorkingDirectory(m_dir->path());
    // The shell's printf turns the octal 351 into the byte E9 and passes it on unchanged. $0 is
    // the tool, given as the argument after the script, and exec lets the tool take the shell's
    // place.
    shell.start("sh", { "-c", "exec \"$0\" -d out2 \"$(printf 'caf\\351.png')\" a.png", BORDER3D_CLI });
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 1);
    errors = QString::fromUtf8(shell.readAllStandardError());
    QVERIFY2(errors.contains(refusal), qPrintable(errors));
    QCOMPARE(QDir(m_dir->filePath("out2")).entryList(QDir::Files), QStringList { "a.png" });
}

void tst_Cli::memoryBudget_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("error");
    // 1000 x 1000 pixels at 8 bytes are 7.6 MB of 1048576 and count as 8. The picture is refused
    // for good, since it could never fit in 4 MB, while a.png in the same run goes through.
    QTest::newRow("a picture over the budget refused with its size")
        << QStringList { "--memory", "4", "-d", "out", "big.png", "a.png" } << 1 << 1
        << "Cannot load big.png: the picture needs 8 MB, more than the 4 MB the batch may take (--memory).";
    // Each needs 3 MB: one at a time fits, two do not.
    QTest::newRow("pictures wait for their share") << QStringList { "-j", "6", "--memory", "4", "-d", "out", "m0.png",
        "m1.png", "m2.png", "m3.png", "m4.png", "m5.png" }
                                                   << 0 << 6 << "";
    // Formats written whole (PPM) take the whole picture's memory, refused before any is taken.
    QTest::newRow("a tiny file claiming a huge size, before any memory is taken")
        << QStringList { "--memory", "1000", "-f", "ppm", "-d", "out", "claims.jpg" } << 1 << 0
        << "Cannot load claims.jpg: the picture needs 1954 MB, more than the 1000 MB";
    // A JPEG to a JPEG passes in strips, which need a few megabytes: the missing pixels are what refuses it.
    QTest::newRow("a tiny file claiming a huge size, in strips")
        << QStringList { "--memory", "1000", "-d", "out", "claims.jpg" } << 1 << 0
        << "Cannot load claims.jpg: the file is damaged (Corrupt JPEG data: premature end of data segment).";
    // libheif's planes, its colours converted and the picture, counted from the sizes its boxes declare.
    QTest::newRow("a tiny HEIC claiming a huge size, before any memory is taken")
        << QStringList { "--memory", "1000", "-d", "out", "claims.heic" } << 1 << 0
        << "Cannot load claims.heic: the picture needs 7691 MB, more than the 1000 MB";
    // The encoder's frames beside the canvas.
    QTest::newRow("a HEIC into a HEIC, its encoder counted")
        << QStringList { "--memory", "20", "-d", "out", "large.heic" } << 1 << 0
        << "Cannot load large.heic: the picture needs 31 MB, more than the 20 MB the batch may take (--memory).";
    QTest::newRow("a HEIC into a JPEG, within the budget")
        << QStringList { "--memory", "20", "-f", "jpg", "-d", "out", "large.heic" } << 0 << 1 << "";
    // Qt's reader gives the picture its text, in memory several times its size.
    QTest::newRow("a small picture's text counted")
        << QStringList { "--memory", "20", "-d", "out", "text.png" } << 1 << 0
        << "Cannot load text.png: the picture needs 57 MB, more than the 20 MB the batch may take (--memory).";
    // A budget of zero is a mistake in the command line, with exit code 2, and not a run in which
    // each picture is refused.
    QTest::newRow("no budget") << QStringList { "--memory", "0", "-d", "out", "a.png" } << 2 << 0
                               << "--memory: \"0\" is not at least 1.";
}

void tst_Cli::memoryBudget()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, written);
    QFETCH(QString, error);
    QVERIFY(picture(1000, 1000, false).save(m_dir->filePath("big.png")));
    for (int i = 0; i < 6; ++i)
        QVERIFY(picture(600, 600, false).save(m_dir->filePath(QStringLiteral("m%1.png").arg(i))));
    // A real JPEG of 16 x 16 whose header is changed to say 16000 x 16000. At 8 bytes a pixel that
    // would be 1953.1 MB, the 1954 of the message, from a file of well under a megabyte.
    writeFile(m_dir->filePath("claims.jpg"), jpegClaiming(encoded(picture(16, 16, false), "jpg"), 16000, 16000));
    // Of a size the codec does not pad: the primary picture's ispe is the first and only one.
    QByteArray heic = encodePicture(picture(64, 48, false), "heic", 50, QStringLiteral("claims.heic"));
    // The sizes in a HEIF stand in its ispe box as big-endian 32-bit numbers: 4 bytes of box name,
    // 4 of version and flags, then the width at 8 and the height at 12. The new values keep the
    // box's length, so nothing else in the file moves.
    qToBigEndian(quint32(16000), heic.data() + heic.indexOf("ispe") + 8);
    qToBigEndian(quint32(16000), heic.data() + heic.indexOf("ispe") + 12);
    writeFile(m_dir->filePath("claims.heic"), heic);
    writeFile(
        m_dir->filePath("large.heic"), encodePicture(picture(1000, 1000, false), "heic", 50, QStringLiteral("large")));
    writeFile(m_dir->filePath("text.png"),
        withPngChunks(encoded(picture(16, 16, false), "png"),
            pngChunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(8 << 20, 'c'))));

    QString errors;
    long peakKB = 0;
    QCOMPARE(runCliMeasured(arguments, errors, peakKB), exitCode);
    QVERIFY2(errors.contains(error), qPrintable(errors));
    QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files).size(), written);
    // 200 MB is far below the gigabytes that two of the files claim, so memory taken first and
    // refused later would show. The limit also covers the rows that succeed.
    QVERIFY2(peakKB < 200 * 1024, qPrintable(QString::number(peakKB)));
}

// What a JPEG keeping its blocks takes is what its share of the budget says, the file read whole for its bands
// included: noise at quality 100 is a file of 23 MB beside its 48 MB of coefficients.
void tst_Cli::keptBlocksWithinTheirShare()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators hold what is freed and shadow what is held");
#endif
    // Random pixels at quality 100 make the file itself large beside its coefficients. With an
    // ordinary photo the bytes of the file would hardly count, and leaving them out of the share
    // would go unnoticed.
    QImage noise(4096, 4096, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QImageWriter writer(&bytes, "jpeg");
    writer.setQuality(100);
    QVERIFY(writer.write(noise));
    writeFile(m_dir->filePath("noise.jpg"), bytes.data());
    writeFile(m_dir->filePath("tiny.jpg"), encoded(picture(16, 16, false), "jpg"));
    QString errors;
    // 6 MB is too little to keep the blocks, so the picture is coded again, which still succeeds.
    // With -v the reason says how much the blocks would have needed, and that number is used below
    // instead of one written here.
    QCOMPARE(runCli({ "-v", "--memory", "6", "-s", "8", "-o", "out.jpg", "noise.jpg" }, &errors), 0);
    const QRegularExpressionMatch share = QRegularExpression("its blocks need (\\d+) MB").match(errors);
    QVERIFY2(share.hasMatch(), qPrintable(errors));
    // The base is the peak with a 16 x 16 picture: the program and its libraries. It is subtracted
    // later, so that only what the large picture adds is held against the share.
    long base = 0, peak = 0;
    QCOMPARE(runCliMeasured({ "-v", "-s", "8", "-o", "out.jpg", "tiny.jpg" }, errors, base), 0);
    // The budget is now exactly the share the tool named, so the blocks must be kept, which the
    // next check confirms. If they were not, the memory measured would be that of another way.
    QCOMPARE(
        runCliMeasured({ "-v", "--memory", share.captured(1), "-s", "8", "-o", "out.jpg", "noise.jpg" }, errors, peak),
        0);
    QVERIFY2(errors.contains("its blocks kept"), qPrintable(errors));
    // Both peaks are in KB, so the difference is divided by 1024 to compare it with the share in
    // MB.
    QVERIFY2((peak - base) / 1024 <= share.captured(1).toLong(),
        qPrintable(QStringLiteral("%1 MB more than a tiny picture's").arg((peak - base) / 1024)));
}

// A kill between a replacement's last byte and its rename must leave the old file whole, and at most a partial file
// that says whose it is and that the next save of the same output removes.
void tst_Cli::interruptedReplacementHeals()
{
    // Text rather than a picture, so the old output cannot be mistaken for one the tool has
    // written.
    const QByteArray old = "the output of an earlier run";
    writeFile(m_dir->filePath("out/a.bmp"), old);
    QProcess killed;
    killed.setWorkingDirectory(m_dir->path());
    // strace kills the tool as it calls rename, a moment that a timed kill could not hit reliably.
    // By then the new file is written but has not taken the old one's place.
    killed.start("strace",
        { "-f", "-o", "/dev/null", "-e", "inject=rename,renameat,renameat2:signal=KILL", BORDER3D_CLI, "-q", "-o",
            "out/a.bmp", "a.png" });
    if (!killed.waitForStarted())
        QSKIP("strace is not installed");
    QVERIFY(killed.waitForFinished(60000));
    QCOMPARE(fileContents(m_dir->filePath("out/a.bmp")), old);
    // Killed at the rename: the complete new file waits under the tool's own name.
    QCOMPARE(folderEntries(m_dir->filePath("out")), (QStringList { ".a.bmp.border3d-partial", "a.bmp" }));

    // The same command without the kill. It must get past the partial file the first run left, and
    // leave only the finished output.
    QCOMPARE(runCli({ "-q", "-o", "out/a.bmp", "a.png" }), 0);
    QCOMPARE(folderEntries(m_dir->filePath("out")), QStringList { "a.bmp" });
    QVERIFY(!QImage(m_dir->filePath("out/a.bmp")).isNull());
}

// Runs started together over the same inputs into the same folder, again and again: every run succeeds, and each
// output is one run's complete file with nothing left beside it.
void tst_Cli::simultaneousRunsReplaceTheSameOutputs()
{
    // Three runs at once, ten times over, with thirty pictures each: the runs meet at the same
    // output in many different ways, and a rare clash has many chances to show.
    constexpr int Runs = 3, Rounds = 10, Inputs = 30;
    QDir folder(m_dir->path());
    QVERIFY(folder.mkdir("many"));
    QStringList arguments { "-q", "-d", "out" }, outputs;
    for (int i = 0; i < Inputs; ++i) {
        // Two digits, p00 to p29, so that the names in the order made are also in sorted order.
        // The listing of the folder is compared with this list directly at the end.
        const QString name = QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(picture(16 + i, 16, false).save(folder.filePath("many/" + name)));
        arguments.append("many/" + name);
        outputs.append(name);
    }
    // One run alone gives the reference bytes. The later runs replace these same outputs, so any
    // of them may be the last to write and the result must still be the same.
    QCOMPARE(runCli(arguments), 0);
    QHash<QString, QByteArray> written;
    for (const QString& output : outputs)
        written.insert(output, fileContents(folder.filePath("out/" + output)));

    // The run above is checked for leaks; the runs at once are not: LeakSanitizer's check at exit crashed its own
    // tracer once in eight test runs here, with thirty of them ending together under a loaded machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        // All three are started before any is waited for; waiting inside this loop would run them
        // one after another and test nothing.
        for (int run = 0; run < Runs; ++run) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setWorkingDirectory(m_dir->path());
            runs.back()->setProcessEnvironment(environment);
            runs.back()->start(QStringLiteral(BORDER3D_CLI), arguments);
        }
        // The messages of all runs are gathered before the check. Each run has been waited for by
        // then, so a failure does not leave the test while others are still writing into the
        // folder.
        QByteArray failures;
        for (const auto& run : runs)
            if (!run->waitForFinished(60000) || run->exitStatus() != QProcess::NormalExit || run->exitCode() != 0)
                failures += run->readAllStandardError() + '\n';
        QVERIFY2(failures.isEmpty(), failures.constData());
    }
    QCOMPARE(folderEntries(folder.filePath("out")), outputs);
    for (const QString& output : outputs)
        QVERIFY2(fileContents(folder.filePath("out/" + output)) == written[output], qPrintable(output));
}

void tst_Cli::metadataKept_data()
{
    // The four flags say which kinds of metadata must reach the output; a false one means that
    // kind must be absent, not that it is ignored. The orientation and iptcAlone describe the
    // photo that goes in.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("exif");
    QTest::addColumn<bool>("xmp");
    QTest::addColumn<bool>("iptc");
    QTest::addColumn<bool>("profile");
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<bool>("iptcAlone");
    // Coded again, as --quality asks: upright. (A JPEG that keeps its blocks keeps its orientation: tst_kept_blocks.)
    QTest::newRow("jpeg") << "out.jpg" << QStringList { "--quality", "92" } << true << true << true << true
                          << quint16(6) << false;
    // Stored upright, a JPEG goes to a JPEG a strip of rows at a time.
    QTest::newRow("jpeg, stored upright")
        << "out.jpg" << QStringList() << true << true << true << true << quint16(1) << false;
    // IPTC is in a segment of its own (APP13), which the photo may hold alone.
    QTest::newRow("jpeg with IPTC alone")
        << "out.jpg" << QStringList() << false << false << true << true << quint16(1) << true;
    QTest::newRow("png") << "out.png" << QStringList() << true << true << true << true << quint16(6) << false;
    QTest::newRow("png, stored upright") << "out.png" << QStringList() << true << true << true << true << quint16(1)
                                         << false;
    // Exiv2 has no IPTC for WebP.
    QTest::newRow("webp") << "out.webp" << QStringList() << true << true << false << true << quint16(6) << false;
    QTest::newRow("tiff") << "out.tif" << QStringList() << true << true << true << true << quint16(6) << false;
    // libheif writes EXIF and XMP blocks; a HEIF has no IPTC.
    QTest::newRow("heic") << "out.heic" << QStringList() << true << true << false << true << quint16(6) << false;
    QTest::newRow("avif") << "out.avif" << QStringList() << true << true << false << true << quint16(6) << false;
    QTest::newRow("heic, stripped") << "out.heic" << QStringList { "--strip" } << false << false << false << false
                                    << quint16(6) << false;
    // A BMP carries no profile here, so its pixels must be converted to sRGB instead: the colours
    // shown stay right though nothing in the file describes them.
    QTest::newRow("bmp: none, sRGB pixels")
        << "out.bmp" << QStringList() << false << false << false << false << quint16(6) << false;
    QTest::newRow("jpeg, stripped") << "out.jpg" << QStringList { "--strip" } << false << false << false << false
                                    << quint16(6) << false;
    QTest::newRow("png, stripped") << "out.png" << QStringList { "--strip" } << false << false << false << false
                                   << quint16(6) << false;
}

void tst_Cli::metadataKept()
{
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(bool, exif);
    QFETCH(bool, xmp);
    QFETCH(bool, iptc);
    QFETCH(bool, profile);
    QFETCH(quint16, orientation);
    QFETCH(bool, iptcAlone);
    writeFile(m_dir->filePath("camera.jpg"), cameraPhoto(orientation, iptcAlone));
    QString errors;
    QCOMPARE(runCli(options + QStringList { "-s", "2", "-o", output, "camera.jpg" }, &errors), 0);

    // Upright, as the photo shows, in the colours it shows.
    const QString path = m_dir->filePath(output);
    const QImage written = loaded(path);
    // 64 x 48 in all rows, whether the photo was stored upright or turned: with orientation 6 an
    // output that was not turned would be 48 x 64.
    QCOMPARE(written.size(), QSize(64, 48));
    // The colour at the centre of the top left quarter, clear of the 2 pixel bevel, as numbers in
    // the photo's own colour space.
    const QColor adobeRed = quadrants(64, 48).pixelColor(16, 12);
    // There are two right results. With the profile kept, the numbers must be those of the photo;
    // without it, they must have been converted to sRGB. Dropping the profile and leaving the
    // numbers would show wrong colours, and the second branch catches that.
    if (profile) {
        QCOMPARE(written.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
        QVERIFY2(near(written.pixelColor(16, 12), adobeRed, 16), qPrintable(written.pixelColor(16, 12).name()));
    } else {
        QVERIFY(!written.colorSpace().isValid() || written.colorSpace() == QColorSpace::SRgb);
        const QColor srgb
            = QColorSpace(QColorSpace::AdobeRgb).transformationToColorSpace(QColorSpace::SRgb).map(adobeRed);
        QVERIFY2(near(written.pixelColor(16, 12), srgb, 16), qPrintable(written.pixelColor(16, 12).name()));
    }

    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& tags = image->exifData();
    // Checks both directions: EXIF must be there where it is expected, and wholly gone where it is
    // not.
    QCOMPARE(tags.empty(), !exif);
    if (exif) {
        QCOMPARE(exifText(tags, "Exif.Image.Make"), QStringLiteral("Quenmoor Optics"));
        QCOMPARE(exifText(tags, "Exif.Image.Model"), QStringLiteral("QX-1"));
        QCOMPARE(exifText(tags, "Exif.Photo.DateTimeOriginal"), QStringLiteral("2026:12:18 09:30:00"));
        QCOMPARE(exifText(tags, "Exif.GPSInfo.GPSLatitude"), QStringLiteral("52/1 31/1 0/1"));
        // The pixels are written upright, so the tag has to say 1 whatever the photo said; a 6
        // carried over would make a viewer turn the picture a second time. For the same reason the
        // sizes below are those of the output, and the old thumbnail, which lacks the frame, is
        // gone.
        QCOMPARE(exifText(tags, "Exif.Image.Orientation"), QStringLiteral("1"));
        QCOMPARE(exifText(tags, "Exif.Photo.PixelXDimension"), QStringLiteral("64"));
        QCOMPARE(exifText(tags, "Exif.Photo.PixelYDimension"), QStringLiteral("48"));
        QCOMPARE(long(Exiv2::ExifThumbC(tags).copy().size_), 0L);
    }
    QCOMPARE(image->xmpData().empty(), !xmp);
    if (xmp)
        QVERIFY(QString::fromStdString(image->xmpData()["Xmp.dc.title"].toString()).contains("Harbour at dawn"));
    QCOMPARE(image->iptcData().empty(), !iptc);
    if (iptc)
        QCOMPARE(QString::fromStdString(image->iptcData()["Iptc.Application2.Caption"].toString()),
            QStringLiteral("Boats in the harbour"));
}

namespace {

// The photo with a comment, and with its location in the XMP as well.
QByteArray commentedPhoto(quint16 orientation)
{
    // Exiv2 works on a copy of the photo in memory: the new XMP value is written into that copy,
    // and the bytes are read back from its io object, which has to be opened first. The comment
    // goes in last as a COM segment, 0xFE.
    const QByteArray photo = cameraPhoto(orientation);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(photo.constData()), long(photo.size()));
    image->readMetadata();
    image->xmpData()["Xmp.exif.GPSLatitude"] = "52,31.0N";
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return withSegment(QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_), 0xFE,
        "Quenmoor comment: home address 1 Harbour Lane");
}

// A PNG holding every kind of metadata a PNG holds: EXIF with a location, XMP with one, text, a colour profile.
QByteArray metadataPng()
{
    QImage image = picture(30, 20, false);
    image.setColorSpace(QColorSpace::AdobeRgb);
    image.setText("Comment", "home address 1 Harbour Lane");
    // The length is given as a sum because the block contains NULs, at which a plain string would
    // end. Its parts add up to 65 bytes.
    const QByteArray exif = QByteArray::fromRawData(
        "II*\0\x08\0\0\0\x02\0\x0F\x01\x02\0\x09\0\0\0\x26\0\0\0\x25\x88\x04\0\x01\0\0\0\x2F\0\0\0\0\0\0\0"
        "Quenmoor\0"
        "\x01\0\x01\0\x02\0\x02\0\0\0N\0\0\0\0\0\0\0",
        8 + 2 + 24 + 4 + 9 + 2 + 12 + 4);
    return withPngChunks(encoded(image, "png"),
        pngChunk("eXIf", exif)
            + pngXmpChunk(xmpPacket("exif:GPSLatitude=\"52,31.0N\"",
                "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>")));
}

// Puts the keys of all three kinds in one list. They begin with Exif., Xmp. or Iptc., so callers
// can look for one key or rule out a whole group by its start.
QStringList keysOf(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QStringList keys;
    for (const Exiv2::Exifdatum& datum : image->exifData())
        keys.append(QString::fromStdString(datum.key()));
    for (const Exiv2::Xmpdatum& datum : image->xmpData())
        keys.append(QString::fromStdString(datum.key()));
    for (const Exiv2::Iptcdatum& datum : image->iptcData())
        keys.append(QString::fromStdString(datum.key()));
    return keys;
}

// The picture a file shows, in sRGB.
QImage shown(const QString& path)
{
    // Converting to sRGB makes two files comparable when one kept its profile and the other had
    // its pixels converted. The common pixel format at the end is needed because QImage counts
    // images of different formats as different.
    QImage image(path);
    if (image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace::SRgb);
    return image.convertToFormat(QImage::Format_RGB32);
}

}

// The outputs fall into two groups: formats into which the EXIF block is put as it is stored, and
// TIFF, where Exiv2 has to decode it first. `carried` names the part of the output that must hold
// the block.
void tst_Cli::expandingMetadataTakesLittle_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("carried");
    // 12 directories of 227 entries sharing 32000 bytes: a 64 KB block that a copy of each entry's values makes
    // 87 MB.
    QTest::newRow("JPEG to JPEG, in strips") << "photo.jpg"
                                             << "out.jpg"
                                             << ""
                                             << "APP1";
    QTest::newRow("JPEG to PNG") << "photo.jpg"
                                 << "out.png"
                                 << ""
                                 << "eXIf";
    QTest::newRow("JPEG to WebP") << "photo.jpg"
                                  << "out.webp"
                                  << ""
                                  << "EXIF";
    // 12 x 227 entries of 32000 bytes each come to 87168000 bytes when every entry gets a copy,
    // 83.1 MB of 1048576, said as 84. The block is weighed before it is decoded, so the run stays
    // small.
    QTest::newRow("JPEG to TIFF, which Exiv2 writes: left out")
        << "photo.jpg"
        << "out.tif"
        << "border3d-cli: out.tif: written without the EXIF of photo.jpg: decoded it takes 84 MB, more than the 16 MB "
           "that one piece of metadata may take.\n"
        << "";
    QTest::newRow("PNG to PNG") << "photo.png"
                                << "out.png"
                                << ""
                                << "eXIf";
    // 12 x 250 entries take 12 bytes each, 36000 in all, and with the 128000 shared bytes that
    // makes some 160.2 KB, said as 161. A JPEG segment holds less than 64 KB. The block for the
    // JPEG input is smaller so that it does fit one.
    QTest::newRow("PNG to JPEG, more than a segment holds")
        << "photo.png"
        << "out.jpg"
        << "border3d-cli: out.jpg: written without the EXIF of photo.png: it holds 161 KB, more than a JPEG segment "
           "holds.\n"
        << "";
}

// EXIF whose entries share their values is carried as it is stored: it takes what its bytes take.
void tst_Cli::expandingMetadataTakesLittle()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, warning);
    QFETCH(QString, carried);
    const QByteArray jpeg = encoded(quadrants(64, 48), "jpg");
    // Both inputs are written for each row, though a row reads one of them; that keeps the
    // fixtures in one place.
    writeFile(m_dir->filePath("photo.jpg"),
        withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + expandingExif(12, 227, 32000)));
    writeFile(m_dir->filePath("photo.png"),
        withPngChunks(encoded(quadrants(64, 48), "png"), pngChunk("eXIf", expandingExif(12, 250, 128000))));
    QString errors;
    long peakKB = 0;
    QCOMPARE(runCliMeasured({ "-o", output, input }, errors, peakKB), 0);
    QCOMPARE(errors, warning + "border3d-cli: 1 written, 0 failed, 0 skipped\n");
    // 100 MB would not hold even one decoded copy of the shared values beside the program itself,
    // so a tool that expands them is caught here.
    QVERIFY2(peakKB < 100 * 1024, qPrintable(QString::number(peakKB)));
    // metadataIn works on the raw bytes of the output. Whether the block arrived is therefore seen
    // without handing it to Exiv2, which would decode all those entries in the test.
    const QStringList held = metadataIn(fileContents(m_dir->filePath(output)));
    QCOMPARE(held.contains(carried), !carried.isEmpty());
}

void tst_Cli::stripLeavesNoMetadata_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // Each of five formats gets both inputs, since the turned photo and the PNG bring different
    // kinds of metadata. The two rows after the loop add the upright photo.
    for (const char* output : { "jpg", "png", "webp", "tif", "bmp" }) {
        QTest::addRow("turned photo to %s", output) << "turned.jpg" << QStringLiteral("out.") + output;
        QTest::addRow("png to %s", output) << "metadata.png" << QStringLiteral("out.") + output;
    }
    // Stored upright, the photo goes in strips.
    QTest::newRow("upright photo to jpg, in strips") << "upright.jpg"
                                                     << "out.jpg";
    QTest::newRow("upright photo to png, in strips") << "upright.jpg"
                                                     << "out.png";
}

// Nothing of the input's metadata reaches the output: no segment, chunk or tag besides the picture's own, and none of
// its words.
void tst_Cli::stripLeavesNoMetadata()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    writeFile(m_dir->filePath("turned.jpg"), commentedPhoto(6));
    writeFile(m_dir->filePath("upright.jpg"), commentedPhoto(1));
    writeFile(m_dir->filePath("metadata.png"), metadataPng());
    QString errors;
    QCOMPARE(runCli({ "--strip", "-o", output, input }, &errors), 0);
    QCOMPARE(errors, QStringLiteral("border3d-cli: 1 written, 0 failed, 0 skipped\n"));
    const QByteArray written = fileContents(m_dir->filePath(output));
    // The list must be empty, so any segment or chunk it reports fails the row, including kinds
    // that Exiv2 would not show.
    QCOMPARE(metadataIn(written), QStringList());
    // Searches the bytes themselves for words from the fixtures, in case metadata is in the file
    // at a place where a parser does not look.
    for (const char* word : { "Quenmoor", "Harbour", "harbour", "52,31", "Adobe" })
        QVERIFY2(!written.contains(word), word);
}

void tst_Cli::heifPhotoKeepsItsMetadata_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("dropped");
    // `kept` holds whole keys, each of which must be found; `dropped` holds beginnings of keys,
    // and no key may start with one of them. "Exif.GPSInfo." thus rules out every location tag and
    // not only the latitude.
    const QStringList all { "Exif.Image.Make", "Exif.GPSInfo.GPSLatitude", "Xmp.dc.title", "Xmp.exif.GPSLatitude" };
    const QStringList located { "Exif.GPSInfo.", "Xmp.exif.GPS" };
    const QStringList unlocated { "Exif.Image.Make", "Xmp.dc.title" };
    // Four formats with three rows each: all metadata kept, the location left out, and everything
    // stripped.
    for (const char* format : { "heic", "avif", "jpg", "png" }) {
        const QString output = QStringLiteral("out.") + format;
        QTest::addRow("heic to %s", format) << output << QStringList() << all << QStringList();
        QTest::addRow("heic to %s without its location", format)
            << output << QStringList { "--strip-gps" } << unlocated << located;
        QTest::addRow("heic to %s, stripped", format)
            << output << QStringList { "--strip" } << QStringList() << QStringList { "Exif.", "Xmp.", "Iptc." };
    }
}

// A HEIF's EXIF and XMP blocks reach every output that carries them; its EXIF orientation, which describes the
// picture before the container's own turn, is never applied, and written as upright.
void tst_Cli::heifPhotoKeepsItsMetadata()
{
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, dropped);
    QBuffer photo;
    photo.setData(commentedPhoto(6));
    QVERIFY(photo.open(QIODevice::ReadOnly));
    // The metadata comes from a JPEG tagged with orientation 6 and is put into a HEIC whose
    // picture is already upright. The tag is thus untrue for this file: a reader that followed it
    // would give 48 x 64 instead of 64 x 48.
    const StoredMetadata stored = readStoredMetadata(photo);
    QImage upright = quadrants(64, 48);
    upright.setColorSpace(QColorSpace::AdobeRgb);
    writeFile(m_dir->filePath("camera.heic"),
        encodePicture(upright, "heic", 90, QStringLiteral("camera.heic"), { stored.exif, stored.xmp }));

    QString errors;
    QCOMPARE(runCli(options + QStringList { "-s", "2", "-o", output, "camera.heic" }, &errors), 0);
    const QString path = m_dir->filePath(output);
    const QImage written = loaded(path);
    QCOMPARE(written.size(), QSize(64, 48));
    // The colour profile goes with --strip and stays otherwise, --strip-gps included.
    QCOMPARE(written.colorSpace() == QColorSpace(QColorSpace::AdobeRgb), !options.contains("--strip"));
    const QStringList keys = keysOf(path);
    for (const QString& key : kept)
        QVERIFY2(keys.contains(key), qPrintable(key + QStringLiteral(" in ") + keys.join(' ')));
    for (const QString& key : keys)
        for (const QString& start : dropped)
            QVERIFY2(!key.startsWith(start), qPrintable(key));
    // Formats that carry EXIF must say upright by now. A stripped output has no such key, which is
    // why its presence is asked for first.
    if (keys.contains("Exif.Image.Orientation")) {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        QCOMPARE(exifText(image->exifData(), "Exif.Image.Orientation"), QStringLiteral("1"));
        QCOMPARE(long(Exiv2::ExifThumbC(image->exifData()).copy().size_), 0L);
    }
}

// libheif 1.15 reads a HEIC's auxiliary pictures but writes none: -v says the gain map went.
void tst_Cli::heifGainMapDroppedSaysSo()
{
    // libheif writes alpha as an auxiliary picture, an AVIF's of a type longer than the gain map's: in its place, the
    // gain map's type and NULs.
    QByteArray heic = encodePicture(picture(64, 48, true), "avif", 90, QStringLiteral("gain.heic"));
    // The lengths are 43 and 39 bytes, so 4 NULs fill the gap. Keeping the length matters: the
    // file stores sizes and offsets of its parts, which would all be wrong if bytes were added or
    // removed.
    const QByteArray alpha = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
    const QByteArray gainMap = "urn:com:apple:photo:2020:aux:hdrgainmap";
    // If libheif ever named its alpha differently, the replacement below would do nothing; this
    // says so at once.
    QVERIFY(heic.contains(alpha));
    heic.replace(alpha, gainMap + QByteArray(alpha.size() - gainMap.size(), '\0'));
    writeFile(m_dir->filePath("gain.heic"), heic);
    const QString dropped = QStringLiteral("its HDR gain map dropped (libheif 1.15 writes no auxiliary pictures)");
    // Both kinds of output lose the gain map, so the note must come with each. The picture itself
    // still has to arrive in its full size.
    for (const char* output : { "out.heic", "out.jpg" }) {
        QString errors;
        QCOMPARE(runCli({ "-v", "-o", output, "gain.heic" }, &errors), 0);
        QVERIFY2(errors.contains(dropped), qPrintable(errors));
        QCOMPARE(loaded(m_dir->filePath(output)).size(), QSize(64, 48));
    }
    QString errors;
    // The opposite case: a HEIC without a gain map must not get the note.
    QCOMPARE(runCli({ "-v", "-o", "plain.heic", "photo.heic" }, &errors), 0);
    QVERIFY2(!errors.contains("gain map"), qPrintable(errors));
}

void tst_Cli::stripGpsKeepsTheRest_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("kept");
    // The upright photo goes in strips and the turned one goes whole, and the two must leave out
    // the location alike.
    QTest::newRow("jpeg in strips") << "upright.jpg"
                                    << "out.jpg"
                                    << "Xmp.dc.title";
    QTest::newRow("jpeg") << "turned.jpg"
                          << "out.jpg"
                          << "Xmp.dc.title";
    QTest::newRow("png") << "turned.jpg"
                         << "out.png"
                         << "Xmp.dc.title";
    QTest::newRow("webp") << "turned.jpg"
                          << "out.webp"
                          << "Xmp.dc.title";
    QTest::newRow("tiff") << "turned.jpg"
                          << "out.tif"
                          << "Xmp.dc.title";
    QTest::newRow("png to png") << "metadata.png"
                                << "out.png"
                                << "Xmp.dc.title";
}

// --strip-gps leaves out where the photo was taken, in the EXIF and in the XMP, and only that.
void tst_Cli::stripGpsKeepsTheRest()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, kept);
    writeFile(m_dir->filePath("turned.jpg"), commentedPhoto(6));
    writeFile(m_dir->filePath("upright.jpg"), commentedPhoto(1));
    writeFile(m_dir->filePath("metadata.png"), metadataPng());
    QString errors;
    QCOMPARE(runCli({ "--strip-gps", "-o", output, input }, &errors), 0);
    QCOMPARE(errors, QStringLiteral("border3d-cli: 1 written, 0 failed, 0 skipped\n"));
    const QStringList keys = keysOf(m_dir->filePath(output));
    // The maker and the title stand for the rest of the EXIF and XMP; their presence shows that
    // the location was taken out of each and neither was dropped whole.
    QVERIFY2(keys.contains("Exif.Image.Make") && keys.contains(kept), qPrintable(keys.join(' ')));
    for (const QString& key : keys)
        QVERIFY2(!key.startsWith("Exif.GPSInfo.") && !key.startsWith("Xmp.exif.GPS"), qPrintable(key));
    // The XMP stores the latitude as text, so a search of the bytes also finds it outside the
    // place where Exiv2 reads.
    QVERIFY(!fileContents(m_dir->filePath(output)).contains("52,31"));
}

void tst_Cli::metadataTooLargeForItsOutput_data()
{
    // The number of bytes in the title, which makes up nearly all of the XMP. An empty warning
    // means that the XMP must arrive.
    QTest::addColumn<int>("xmpBytes");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("warning");
    // 70000 bytes are more than the 65533 a JPEG segment can hold after its length. The packet
    // around the title adds a little, giving the 69 KB of the message.
    QTest::newRow("XMP beyond a JPEG segment: the JPEG without it")
        << 70000 << "out.jpg"
        << "border3d-cli: out.jpg: written without the XMP of big.png: it holds 69 KB, more than a JPEG segment "
           "holds.\n";
    QTest::newRow("200 KB of XMP in a PNG") << 200000 << "out.png"
                                            << "";
    QTest::newRow("200 KB of XMP in a WebP") << 200000 << "out.webp"
                                             << "";
    // Beyond what one piece of metadata may take, the XMP is left out before it is read.
    QTest::newRow("20 MB of XMP")
        << 20000000 << "out.png"
        << "border3d-cli: out.png: written without the XMP (19 MB) of big.png: more than the 16 MB that one piece of "
           "metadata may take.\n";
}

// What an output cannot carry is left out, with a warning naming the file; the output is written.
void tst_Cli::metadataTooLargeForItsOutput()
{
    QFETCH(int, xmpBytes);
    QFETCH(QString, output);
    QFETCH(QString, warning);
    // A proper XMP title with a very long text: the packet is well formed, so its size is the only
    // ground for leaving it out.
    const QByteArray title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + QByteArray(xmpBytes, 'w')
        + "</rdf:li></rdf:Alt></dc:title>";
    writeFile(m_dir->filePath("big.png"),
        withPngChunks(encoded(picture(20, 20, false), "png"), pngXmpChunk(xmpPacket("tiff:Orientation=\"1\"", title))));
    QString errors;
    long peakKB = 0;
    QCOMPARE(runCliMeasured({ "-o", output, "big.png" }, errors, peakKB), 0);
    QCOMPARE(errors, warning + "border3d-cli: 1 written, 0 failed, 0 skipped\n");
    // Qt's PNG reader holds the picture's text several times over (170 MB for 20 MB here, more under
    // AddressSanitizer); parsing the XMP took 40 times its size.
    QVERIFY2(peakKB < 450 * 1024, qPrintable(QString::number(peakKB)));
    const QStringList keys = keysOf(m_dir->filePath(output));
    // Joins the two outcomes: without a warning the title must be in the output, and with one it
    // must not be.
    QCOMPARE(keys.contains("Xmp.dc.title"), warning.isEmpty());
}

void tst_Cli::xmpExiv2CannotParse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("warning");
    QTest::newRow("into a PNG, carried as stored") << "out.png"
                                                   << "";
    QTest::newRow("into a TIFF, whose XMP Exiv2 writes: left out")
        << "out.tif"
        << "border3d-cli: out.tif: written without the XMP of twice.jpg: Exiv2, which writes a TIFF's, cannot parse "
           "it.\n";
}

// XMP that names a property twice, as some photo software writes it: a TIFF is written without it, not refused.
void tst_Cli::xmpExiv2CannotParse()
{
    QFETCH(QString, output);
    QFETCH(QString, warning);
    const QByteArray twice = "<dc:format>image/jpeg</dc:format><dc:format>image/jpeg</dc:format>";
    // The length of 29 includes the NUL that ends the identifier of an XMP segment; the packet
    // starts right behind it.
    const QByteArray jpeg = withSegment(encoded(quadrants(32, 24), "jpg"), 0xE1,
        QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmpPacket("tiff:Orientation=\"1\"", twice));
    writeFile(m_dir->filePath("twice.jpg"),
        withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(1)));
    QString errors;
    QCOMPARE(runCli({ "-o", output, "twice.jpg" }, &errors), 0);
    QCOMPARE(errors, warning + "border3d-cli: 1 written, 0 failed, 0 skipped\n");
    const QStringList keys = keysOf(m_dir->filePath(output));
    // The EXIF of the same photo must arrive in both formats: losing the XMP must not take the
    // other metadata with it.
    QVERIFY2(keys.contains("Exif.Image.Orientation"), qPrintable(keys.join(' ')));
}

void tst_Cli::everyPathReadsTheFileAlike_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("like");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("warning");
    const QString unreadable = QStringLiteral(
        "border3d-cli: unreadable.jpg: its colour profile cannot be read; its colours are taken as sRGB.\n");
    // Six formats with three kinds of input give eighteen rows. `like` names a plain file that
    // shows the same picture as the odd one, so no expected pixels have to be written down.
    for (const char* output : { "bmp", "jpg", "png", "tif", "webp", "ppm" }) {
        QTest::addRow("profile chunks out of order, to %s", output)
            << "shuffled.jpg"
            << "ordered.jpg" << QStringLiteral("out.") + output << "";
        QTest::addRow("the thumbnail's orientation only, to %s", output)
            << "thumbnail.jpg"
            << "plain.jpg" << QStringLiteral("out.") + output << "";
        QTest::addRow("a profile that cannot be read, to %s", output)
            << "unreadable.jpg"
            << "plain.jpg" << QStringLiteral("out.") + output << unreadable;
    }
}

// The picture, its orientation and its colour profile are read by one reader on every path (strips, whole pictures,
// each output format): a file gives the same picture as the plain one it stands for.
void tst_Cli::everyPathReadsTheFileAlike()
{
    QFETCH(QString, input);
    QFETCH(QString, like);
    QFETCH(QString, output);
    QFETCH(QString, warning);
    const QByteArray jpeg = encoded(quadrants(64, 48), "jpg");
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    writeFile(m_dir->filePath("plain.jpg"), jpeg);
    writeFile(m_dir->filePath("ordered.jpg"), withProfileChunks(jpeg, adobe, { 1, 2, 3 }));
    // The same three parts of the profile as in ordered.jpg, stored as 3, 1, 2. Each part carries
    // its number, and a reader has to put them in that order before it uses the profile.
    writeFile(m_dir->filePath("shuffled.jpg"), withProfileChunks(jpeg, adobe, { 3, 1, 2 }));
    // The orientation stands only with the thumbnail's data, so the picture itself must not be
    // turned.
    writeFile(m_dir->filePath("thumbnail.jpg"),
        withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(6, true)));
    writeFile(m_dir->filePath("unreadable.jpg"), withProfileChunks(jpeg, QByteArray(300, 'x'), { 1, 2 }));
    QString errors;
    QCOMPARE(runCli({ "-q", "-o", output, input }, &errors), 0);
    // -q leaves out the summary, so standard error has to be exactly the warning, or empty where
    // there is none.
    QCOMPARE(errors, warning);
    // Both runs write the same output name, since its extension chooses the format; the first
    // result is moved aside so that the second does not replace it.
    QVERIFY(QFile::rename(m_dir->filePath(output), m_dir->filePath("first-" + output)));
    QCOMPARE(runCli({ "-q", "-o", output, like }), 0);
    const QImage written = shown(m_dir->filePath("first-" + output)), expected = shown(m_dir->filePath(output));
    QCOMPARE(written.size(), expected.size());
    // The match is exact, also for lossy formats: the same pixels coded with the same settings
    // give the same result, so any difference comes from the reading.
    QCOMPARE(written, expected);
}

void tst_Cli::fillsAlikeOnEveryPath_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::newRow("blurred") << "pad 4:5 blur 4";
    QTest::newRow("the means of the edges, an edge round them") << "mat 4 average edge; pad 1:1 edge";
    QTest::newRow("the mean") << "mat 3 average";
}

// A JPEG's fills are taken from its decode at 1/8 in strips (into BMP) and whole (into PPM) alike.
void tst_Cli::fillsAlikeOnEveryPath()
{
    QFETCH(QString, recipe);
    writeFile(m_dir->filePath("in.jpg"), encoded(quadrants(64, 48), "jpg"));
    // The recipe, the input and the options are the same in both runs; the output's format alone
    // sends one in strips and the other whole.
    QCOMPARE(runCli({ "-q", "--frame", recipe, "-o", "x.bmp", "in.jpg" }), 0);
    QCOMPARE(runCli({ "-q", "--frame", recipe, "-o", "x.ppm", "in.jpg" }), 0);
    const QImage strips = shown(m_dir->filePath("x.bmp")), whole = shown(m_dir->filePath("x.ppm"));
    // Two null images count as equal, so the comparison below would pass if neither file could be
    // read.
    QVERIFY(!strips.isNull());
    QCOMPARE(strips, whole);
}

void tst_Cli::qualityOfLossyOutputs_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("quality");
    // Rows without options pin the default quality of each format, which differs: 92 for JPEG and
    // WebP, 65 for HEIC and 90 for AVIF.
    QTest::newRow("jpeg at 92 unless told") << "x.jpg" << QStringList() << 92;
    QTest::newRow("jpeg at 40") << "x.jpg" << QStringList { "--quality", "40" } << 40;
    QTest::newRow("webp at 92 unless told") << "x.webp" << QStringList() << 92;
    QTest::newRow("heic at 65 unless told") << "x.heic" << QStringList() << 65;
    QTest::newRow("heic at 30") << "x.heic" << QStringList { "--quality", "30" } << 30;
    QTest::newRow("avif at 90 unless told") << "x.avif" << QStringList() << 90;
}

void tst_Cli::qualityOfLossyOutputs()
{
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(int, quality);
    QCOMPARE(runCli(options + QStringList { "-o", output, "b.png" }), 0);
    // The expected file is made in the test: the engine's bevel of size 10, coded at the row's
    // quality. Comparing whole files shows the quality used without having to work it out from the
    // output.
    const QByteArray expected
        = encodePicture(bevelledInput("b.png", 10), QFileInfo(output).suffix().toLatin1(), quality, output);
    QCOMPARE(fileContents(m_dir->filePath(output)), expected);
}

void tst_Cli::sizeAsShareOfShorterSide_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<qint32>("size");
    // a.png is 40 x 30.
    QTest::newRow("10% of 30") << "10%" << 3;
    // 15% of 30 is 4.5 and gives 4, while 25% is 7.5 and gives 8: a half goes to the even
    // neighbour. Rounding halves up would give 5 for the first.
    QTest::newRow("15% of 30, half to even below") << "15%" << 4;
    QTest::newRow("25% of 30, half to even above") << "25%" << 8;
    // 2.5% of 30 is 0.75 and gives 1, so the fraction in the share is read: a plain 2% would be
    // 0.6, and cut off rather than rounded it would be 0.
    QTest::newRow("a fraction of a per cent") << "2.5%" << 1;
}

void tst_Cli::sizeAsShareOfShorterSide()
{
    QFETCH(QString, share);
    QFETCH(qint32, size);
    QCOMPARE(runCli({ "-s", share, "-o", "x.png", "a.png" }), 0);
    QCOMPARE(QImage(m_dir->filePath("x.png")).convertToFormat(QImage::Format_ARGB32), bevelledInput("a.png", size));
}

void tst_Cli::outsideFrameLeavesPictureAlone()
{
    QCOMPARE(runCli({ "--outside", "-s", "4", "--fill", "#336699", "-o", "framed.png", "a.png" }), 0);
    const QImage written = QImage(m_dir->filePath("framed.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage input = QImage(m_dir->filePath("a.png")).convertToFormat(QImage::Format_ARGB32);
    // A size of 4 adds 5 pixels on each side, so 40 x 30 becomes 50 x 40. The picture lies at (5,
    // 5) with all its pixels, alpha included, as they were.
    QCOMPARE(written.size(), input.size() + QSize(10, 10));
    QCOMPARE(written.copy(5, 5, 40, 30), input);

    // The frame must look as if a plate of the fill colour, as large as the whole result, had been
    // bevelled. Only the ring outside columns 5 to 44 and rows 5 to 34 is compared, since the
    // picture covers the rest.
    QImage filled(written.size(), QImage::Format_ARGB32);
    filled.fill(QColor("#336699"));
    bevel::Image3D(filled, 4, 1, 50);
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            if (x < 5 || y < 5 || x >= 45 || y >= 35)
                QCOMPARE(written.pixel(x, y), filled.pixel(x, y));
}

void tst_Cli::pipeFromStandardInputToStandardOutput()
{
    writeFile(m_dir->filePath("camera.jpg"), cameraPhoto());
    QString errors;
    // The picture goes to standard output and the summary to standard error, so the two do not
    // mix. The redirection to a file is what runCli() does with its last two names.
    QCOMPARE(runCli({ "-", "-o", "-", "-f", "jpg" }, &errors, "camera.jpg", "piped.jpg"), 0);
    QCOMPARE(errors, QStringLiteral("border3d-cli: 1 written, 0 failed, 0 skipped\n"));
    const QString path = m_dir->filePath("piped.jpg");
    QCOMPARE(QImage(path).size(), QSize(64, 48));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QCOMPARE(exifText(image->exifData(), "Exif.Image.Make"), QStringLiteral("Quenmoor Optics"));

    // A second format through the pipe, this time lossless, so the pixels can be compared exactly
    // with the engine's result.
    QCOMPARE(runCli({ "-", "-o", "-", "-f", "png" }, nullptr, "b.png", "piped.png"), 0);
    QCOMPARE(QImage(m_dir->filePath("piped.png")).convertToFormat(QImage::Format_RGB32), bevelledInput("b.png", 10));
}

void tst_Cli::noClobberSkipsExistingOutputs()
{
    writeFile(m_dir->filePath("out/a.bmp"), "an earlier run's output");
    QString errors;
    // A skipped picture is no failure: the exit code stays 0 and the summary counts it by itself.
    // The picture beside it is still made.
    QCOMPARE(runCli({ "-n", "-f", "bmp", "-d", "out", "a.png", "b.png" }, &errors), 0);
    QCOMPARE(fileContents(m_dir->filePath("out/a.bmp")), QByteArray("an earlier run's output"));
    QVERIFY(!QImage(m_dir->filePath("out/b.bmp")).isNull());
    QVERIFY2(errors.contains("border3d-cli: a.png: skipped, out/a.bmp exists.\n"), qPrintable(errors));
    QVERIFY2(errors.endsWith("border3d-cli: 1 written, 0 failed, 1 skipped\n"), qPrintable(errors));
}

void tst_Cli::verboseNamesEachOutput()
{
    QString errors;
    // One job, so that the lines come in the order of the inputs and the whole text can be
    // compared.
    QCOMPARE(runCli({ "-v", "-j", "1", "-d", "out", "a.png", "c.bmp" }, &errors), 0);
    QCOMPARE(errors,
        QStringLiteral("border3d-cli: wrote out/a.png, loaded whole: it is no JPEG file\n"
                       "border3d-cli: wrote out/c.bmp, loaded whole: it is no JPEG file\n"
                       "border3d-cli: 2 written, 0 failed, 0 skipped\n"));
}

void tst_Cli::shardsShareTheList_data()
{
    QTest::addColumn<int>("shards");
    QTest::addColumn<bool>("nulSeparated");
    QTest::addColumn<bool>("gnuParallel");
    QTest::newRow("3 shards, a path a line") << 3 << false << false;
    QTest::newRow("4 shards, NUL-separated") << 4 << true << false;
    // Seven inputs among nine shards leave at least two shards with nothing to do; they must still
    // succeed with exit code 0.
    QTest::newRow("more shards than inputs") << 9 << false << false;
    QTest::newRow("3 shards under GNU parallel") << 3 << false << true;
}

void tst_Cli::shardsShareTheList()
{
    QFETCH(int, shards);
    QFETCH(bool, nulSeparated);
    QFETCH(bool, gnuParallel);
    QDir dir(m_dir->path());
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        // The spaces show that a line or a NUL, and not any blank, ends a name in the list.
        names.append(QStringLiteral("in%1 with space.png").arg(i));
        QVERIFY(picture(20 + i, 30 - i, i % 2).save(dir.filePath(names.last())));
    }
    const QString list = nulSeparated ? "list0" : "list";
    // The list with lines ends in a line break, while the one with NULs has none after its last
    // name. Neither may lose the last name or add an empty one.
    writeFile(
        dir.filePath(list), names.join(nulSeparated ? QChar('\0') : QChar('\n')).toUtf8() + (nulSeparated ? "" : "\n"));
    const QStringList listOptions
        = nulSeparated ? QStringList { "-0", "--files-from", list } : QStringList { "--files-from", list };

    // One run without shards gives the reference. The shards go into a folder of their own and
    // together must make the same files.
    QCOMPARE(runCli(listOptions + QStringList { "-q", "-d", "one-run" }), 0);
    if (gnuParallel) {
        QProcess parallel;
        parallel.setWorkingDirectory(m_dir->path());
        // GNU parallel puts each of the numbers after ::: in place of {}, so with 3 shards the
        // runs get 1/3, 2/3 and 3/3. They may run at the same time, and all write into one folder.
        QStringList arguments { "--will-cite", BORDER3D_CLI, "--shard", QStringLiteral("{}/%1").arg(shards) };
        arguments << listOptions << "-q"
                  << "-d"
                  << "shards"
                  << ":::";
        for (int shard = 1; shard <= shards; ++shard)
            arguments << QString::number(shard);
        parallel.start("parallel", arguments);
        if (!parallel.waitForStarted())
            QSKIP("GNU parallel is not installed");
        QVERIFY(parallel.waitForFinished(60000));
        QCOMPARE(parallel.exitCode(), 0);
    } else {
        // Shards are numbered from 1. Run one after another, they show that the split depends only
        // on the list and the numbers and not on what other runs have done.
        for (int shard = 1; shard <= shards; ++shard)
            QCOMPARE(
                runCli(listOptions
                    + QStringList { "--shard", QStringLiteral("%1/%2").arg(shard).arg(shards), "-q", "-d", "shards" }),
                0);
    }
    const QStringList outputs = QDir(dir.filePath("one-run")).entryList(QDir::Files);
    QCOMPARE(outputs.size(), names.size());
    QCOMPARE(QDir(dir.filePath("shards")).entryList(QDir::Files), outputs);
    // Names and bytes must both match, so a picture that falls to a shard is framed just as in the
    // single run.
    for (const QString& output : outputs)
        QCOMPARE(fileContents(dir.filePath("shards/" + output)), fileContents(dir.filePath("one-run/" + output)));
}

void tst_Cli::librariesLoadedAsPicturesNeed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("JPEG to BMP in strips") << QStringList { "-o", "out/x.bmp", "photo.jpg" } << false;
    QTest::newRow("JPEG to JPEG in strips") << QStringList { "-o", "out/x.jpg", "photo.jpg" } << false;
    QTest::newRow("JPEG to PNG in strips, the size a share of its side")
        << QStringList { "-s", "10%", "-o", "out/x.png", "photo.jpg" } << false;
    QTest::newRow("a PNG, loaded whole") << QStringList { "-o", "out/x.bmp", "b.png" } << true;
    QTest::newRow("a photo with a profile and metadata") << QStringList { "-o", "out/x.jpg", "camera.jpg" } << true;
    QTest::newRow("an SVG colour by name, read without it")
        << QStringList { "--fill", "navy", "--frame", "mat 2% white", "-o", "out/x.bmp", "photo.jpg" } << false;
    QTest::newRow("a format of Qt's plugins") << QStringList { "-f", "webp", "-d", "out", "photo.jpg" } << true;
    QTest::newRow("a caption, drawn by the module")
        << QStringList { "--frame", "caption \"{FileName}\"; mat 10%", "-o", "out/x.bmp", "photo.jpg" } << true;
}

// The tool starts with QtCore and what bevelling a JPEG in strips needs; QtGui and Exiv2 come with its module, loaded
// only for what needs them.
void tst_Cli::librariesLoadedAsPicturesNeed()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, loaded);
    writeFile(m_dir->filePath("photo.jpg"), encoded(picture(64, 48, false), "jpg"));
    writeFile(m_dir->filePath("camera.jpg"), cameraPhoto(1));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The dynamic loader reports each library it loads. Sent to files named loader and the process
    // number, its report stays out of standard error and covers libraries loaded late, during the
    // run.
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", m_dir->filePath("loader"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BORDER3D_CLI), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QByteArray log;
    for (const QString& name : QDir(m_dir->path()).entryList({ "loader.*" }))
        log += fileContents(m_dir->filePath(name));
    // QtCore is loaded by all runs, so this proves that the log was written; without it, the rows
    // that expect a library to be absent would pass on an empty log.
    QVERIFY(log.contains("libQt6Core.so"));
    // The module and the two libraries it brings must come together or not at all. A tool linked
    // to one of them directly would fail in the rows that expect false.
    QCOMPARE(log.contains("border3d-pictures.so"), loaded);
    QCOMPARE(log.contains("libQt6Gui.so"), loaded);
    QCOMPARE(log.contains("libexiv2.so"), loaded);
}

// A tool whose module is missing still bevels JPEGs in strips, and says why each other picture fails.
void tst_Cli::withoutItsModuleOnlyWholePicturesFail()
{
    writeFile(m_dir->filePath("photo.jpg"), encoded(picture(64, 48, false), "jpg"));
    QVERIFY(QDir(m_dir->path()).mkdir("alone"));
    // Copied alone into a folder of its own, the tool finds no module beside it. The build's own
    // folder is left as it is for the other tests.
    QVERIFY(QFile::copy(BORDER3D_CLI, m_dir->filePath("alone/border3d-cli")));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(m_dir->filePath("alone/border3d-cli"), { "-d", "out", "photo.jpg", "b.png" });
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    // The message must tell the reason and the name of the missing module. One written and one
    // failed show that the JPEG was not held up by it.
    QVERIFY2(errors.contains("Cannot load b.png: the batch tool's module for whole pictures cannot be loaded: ")
            && errors.contains("border3d-pictures.so is missing.") && errors.contains("1 written, 1 failed"),
        qPrintable(errors));
    QCOMPARE(folderEntries(m_dir->filePath("out")), QStringList { "photo.jpg" });
}

void tst_Cli::captionsFromThePhoto_data()
{
    using namespace exifFixtures;
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<bool>("inked");
    // `inked` says whether any caption is expected. Rows with damaged or huge text expect one as
    // well: such a value may be shortened or cleaned but not make the run fail.
    QTest::newRow("a camera's data") << cameraExif() << true;
    QTest::newRow("the make alone") << exifBlock({ ascii(0x010F, "Canon") }) << true;
    // The EXIF is valid but holds none of the fields in the template, so no text is left and the
    // result is the same as for a photo without EXIF.
    QTest::newRow("no field the template names") << exifBlock({ ascii(0x0131, "Editor 1.0") }) << false;
    QTest::newRow("no EXIF") << QByteArray() << false;
    QTest::newRow("no UTF-8") << exifBlock({ ascii(0x010F, "\xff\xfe\xc3\x28 Caf\xe9") }) << true;
    // The literal is split after \x01 because a hexadecimal escape takes in all hexadecimal digits
    // that follow, and the C and a of the next word are two of them.
    const QByteArray controls("\x1b]0;x\x07\r\n\x01"
                              "Canon\x7f");
    QTest::newRow("control characters") << exifBlock({ ascii(0x010F, controls) }) << true;
    QTest::newRow("a make of 60 000 characters, the model kept")
        << exifBlock({ ascii(0x010F, QByteArray(60000, 'W')), ascii(0x0110, "R5") }) << true;
    QTest::newRow("the longest make a caption takes")
        << exifBlock({ ascii(0x010F, QByteArray(MostFieldCharacters, 'W')) }) << true;
    // One letter with nine marks above and below it. Drawn together they can reach far beyond a
    // line's usual height, which the check of the band's edges would notice.
    const QByteArray stacked = QStringLiteral("Z\u0351\u0352\u0357\u035b\u0363\u0364\u0316\u0317\u0318").toUtf8();
    QTest::newRow("marks stacked high") << exifBlock({ ascii(0x010F, stacked) }) << true;
}

// A caption is drawn from the photo's own EXIF, the same in strips and whole, and whatever the EXIF holds its text
// stays inside the mat's band, clear of its edges; a photo without the fields gets none.
void tst_Cli::captionsFromThePhoto()
{
    QFETCH(QByteArray, exif);
    QFETCH(bool, inked);
    const QByteArray jpeg = encoded(picture(120, 80, false), "jpg");
    writeFile(m_dir->filePath("photo.jpg"),
        exif.isEmpty() ? jpeg : withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exif));
    const QString recipe = QStringLiteral("caption \"{Make} {Model} · f/{FNumber}\" south 10%; mat 4 4 30 4");
    QString errors;
    // The JPEG named as a file goes in strips; the next line gives the same bytes through standard
    // input, which loads it whole. Equal pixels show that the caption is drawn alike on both ways.
    QCOMPARE(runCli({ "--frame", recipe, "-o", "out/strips.bmp", "photo.jpg" }, &errors), 0);
    QCOMPARE(runCli({ "--frame", recipe, "-o", "out/whole.bmp", "-" }, &errors, "photo.jpg"), 0);
    const QImage strips(m_dir->filePath("out/strips.bmp")), whole(m_dir->filePath("out/whole.bmp"));
    // The mat adds 4 and 4 columns to 120 and 4 and 30 rows to 80, which gives 128 x 114. The
    // caption belongs in the 30 rows at the bottom, starting at row 84.
    QCOMPARE(strips.size(), QSize(128, 114));
    QCOMPARE(whole.convertToFormat(QImage::Format_RGB32), strips.convertToFormat(QImage::Format_RGB32));
    // The band under the picture: 30 rows across the picture's columns.
    qint64 ink = 0;
    // Counts what is not pure white, so the soft edges of letters count as ink. The outermost rows
    // and columns of the band must be white: text that touches them would be cut off or run into
    // the picture.
    for (int y = 84; y < 114; ++y)
        for (int x = 4; x < 124; ++x) {
            const bool white = strips.pixel(x, y) == qRgb(255, 255, 255);
            ink += white ? 0 : 1;
            if (y == 84 || y == 113 || x == 4 || x == 123)
                QVERIFY2(white, qPrintable(QStringLiteral("(%1, %2) at the band's edge is inked").arg(x).arg(y)));
        }
    QCOMPARE(ink > 0, inked);
}

// -v says each caption's text as drawn, the maker once and its lines as a recipe writes them; a family that is not
// installed is warned of once a run, naming the one drawn instead, however many pictures it draws.
void tst_Cli::captionsSaidAndFontsWarnedOnce()
{
    using namespace exifFixtures;
    const QByteArray jpeg = encoded(picture(120, 80, false), "jpg");
    // The f-number is the fraction 28/10, which must come out as 2.8. No lens is given, so its
    // field has to vanish together with the dot that separates it.
    const QByteArray exif
        = exifBlock({ ascii(0x010F, "NIKON CORPORATION"), ascii(0x0110, "NIKON D750") }, { rational(0x829D, 28, 10) });
    for (const char* name : { "a.jpg", "b.jpg" })
        writeFile(m_dir->filePath(name), withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exif));
    const QString recipe
        = QStringLiteral("caption \"{Make} {Model}\\nf/{FNumber} · {LensModel}\" \"No Such Family 123\"; mat 4 4 30 4");
    QString errors;
    // Two pictures with the same missing font in one run: the warning must come once, while the
    // caption is told for each of them.
    QCOMPARE(runCli({ "-v", "--frame", recipe, "-d", "out", "a.jpg", "b.jpg" }, &errors), 0);
    const QString warning = QStringLiteral("border3d-cli: warning: the font \"No Such Family 123\" is not installed: "
                                           "captions in it are drawn in \"");
    QCOMPARE(errors.count(warning), 1);
    QCOMPARE(errors.count(QStringLiteral("; caption \"NIKON D750\\nf/2.8\"")), 2);
}

void tst_Cli::moduleOfAnotherVersionIsRefused_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    // Both refused modules abort when asked for their jobs. The expected versions are worked out
    // from PictureJobsInterface, so the rows stay right when that number is raised.
    QTest::newRow("of another version")
        << OTHER_VERSION_MODULE
        << QStringLiteral("border3d-pictures.so is of interface version %1; this tool needs version %2.")
               .arg(PictureJobsInterface + 1)
               .arg(PictureJobsInterface);
    QTest::newRow("naming no version")
        << UNVERSIONED_MODULE
        << QStringLiteral("border3d-pictures.so names no interface version; this tool needs version %1.")
               .arg(PictureJobsInterface);
}

// A module left from another install is refused, never called (it would abort), and JPEGs in strips go on.
void tst_Cli::moduleOfAnotherVersionIsRefused()
{
    QFETCH(QString, module);
    QFETCH(QString, reason);
    writeFile(m_dir->filePath("photo.jpg"), encoded(picture(64, 48, false), "jpg"));
    QVERIFY(QDir(m_dir->path()).mkdir("other"));
    QVERIFY(QFile::copy(BORDER3D_CLI, m_dir->filePath("other/border3d-cli")));
    // The module goes beside the copied tool under the name the tool looks for; the folder of the
    // build is not touched.
    QVERIFY(QFile::copy(module, m_dir->filePath("other/border3d-pictures.so")));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(m_dir->filePath("other/border3d-cli"), { "-d", "out", "photo.jpg", "b.png" });
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A call into the module would end the tool with a signal. NormalExit therefore proves that
    // the version was asked for first and nothing else was called.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(errors.contains("Cannot load b.png: the batch tool's module for whole pictures cannot be loaded: ")
            && errors.contains(reason) && errors.contains("1 written, 1 failed"),
        qPrintable(errors));
    QCOMPARE(folderEntries(m_dir->filePath("out")), QStringList { "photo.jpg" });
}

// QT_PLUGIN_PATH names a folder whose PNG plugin would abort: the tool reads its PNG with Qt's installed plugins.
void tst_Cli::pluginsOnlyFromQtsFolder()
{
    // Qt looks for image readers in the imageformats folder below each plugin path, so the foreign
    // plugin has to lie there to be found at all.
    QVERIFY(QDir(m_dir->path()).mkpath("plugins/imageformats"));
    QVERIFY(QFile::copy(FOREIGN_PLUGIN, m_dir->filePath("plugins/imageformats/libforeign.so")));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_PLUGIN_PATH", m_dir->filePath("plugins"));
    process.setProcessEnvironment(environment);
    // The input is a PNG, the very format the foreign plugin claims, and it is read whole through
    // Qt. Had the plugin been asked, the run would have ended in an abort.
    process.start(QStringLiteral(BORDER3D_CLI), { "-o", "x.bmp", "b.png" });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QImage(m_dir->filePath("x.bmp")).isNull());
}

// Standard input is read only up to the batch's memory, and what it holds takes its share.
void tst_Cli::standardInputWithinMemory()
{
    QByteArray large = encoded(picture(64, 48, false), "png");
    // 3 MB of filler behind the end of a valid PNG. A reader stops at the picture's last chunk, so
    // the file is good, and only its length can be a reason to refuse it.
    large.append(QByteArray(3 << 20, 'x'));
    writeFile(m_dir->filePath("large.png"), large);
    QString errors;
    QCOMPARE(runCli({ "--memory", "2", "-o", "x.png", "-" }, &errors, "large.png"), 1);
    QVERIFY2(errors.contains("Cannot load standard input: it holds more than the 2 MB the batch may take (--memory)."),
        qPrintable(errors));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("x.png")));
    // The same input with room enough. This shows that the refusal came from the budget and not
    // from the filler.
    QCOMPARE(runCli({ "--memory", "8", "-o", "x.png", "-" }, &errors, "large.png"), 0);
}

void tst_Cli::hiddenPixelsStayHiddenInJpeg_data()
{
    QTest::addColumn<QStringList>("fill");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("on the default fill") << QStringList() << QColor(0xC0, 0xC0, 0xC0);
    QTest::newRow("on the fill asked for") << QStringList { "--fill", "#204060" } << QColor(0x20, 0x40, 0x60);
}

// A JPEG has no alpha: a picture with alpha is laid on the fill colour, never showing the colours alpha hides.
void tst_Cli::hiddenPixelsStayHiddenInJpeg()
{
    QFETCH(QStringList, fill);
    QFETCH(QColor, expected);
    QImage hidden(40, 40, QImage::Format_ARGB32);
    // Red, fully transparent: if alpha were simply dropped, the JPEG would be plain red, far from
    // either expected colour.
    hidden.fill(qRgba(255, 0, 0, 0));
    writeFile(m_dir->filePath("hidden.png"), encoded(hidden, "png"));
    // Without a bevel the whole picture is one colour, so the pixel at the centre speaks for all
    // of it. The margin below 8 allows for JPEG losses.
    QCOMPARE(runCli(fill + QStringList { "-s", "0", "-o", "x.jpg", "hidden.png" }), 0);
    const QColor written = QImage(m_dir->filePath("x.jpg")).pixelColor(20, 20);
    QVERIFY2(qAbs(written.red() - expected.red()) < 8 && qAbs(written.green() - expected.green()) < 8
            && qAbs(written.blue() - expected.blue()) < 8,
        qPrintable(written.name()));
}

// A warning given while a picture is read is said once, naming the picture; -q leaves out only the summary.
void tst_Cli::warningSaidOnceForItsPicture()
{
    const QByteArray photo = encoded(picture(64, 48, false), "jpg");
    // A profile segment with a proper identifier, marked as part 1 of 1, whose 200 bytes are no
    // profile: 214 bytes in all.
    const QByteArray icc = QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(200, 'x');
    // The segment goes right behind the first marker of the JPEG. Its length is stored high byte
    // first and counts its own two bytes, so it is 216 here.
    QByteArray damagedProfile = photo.left(2) + "\xFF\xE2" + char((icc.size() + 2) >> 8) + char(icc.size() + 2) + icc;
    damagedProfile += photo.mid(2);
    writeFile(m_dir->filePath("profile.jpg"), damagedProfile);
    QString errors;
    QCOMPARE(runCli({ "-f", "bmp", "-d", "out", "profile.jpg" }, &errors), 0);
    const QStringList lines = errors.split('\n', Qt::SkipEmptyParts);
    // The warning and the summary and nothing more, so neither the reading nor a later step may
    // repeat the warning.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().startsWith("border3d-cli: profile.jpg: "), qPrintable(errors));
    QCOMPARE(runCli({ "-q", "-f", "bmp", "-d", "out", "profile.jpg" }, &errors), 0);
    QCOMPARE(errors, lines.first() + '\n');
}

// A link to a missing file is an output that exists, as cp -n sees it: left alone, its target not made.
void tst_Cli::noClobberKeepsADanglingLink()
{
    // The link is there but leads to no file, so a check that follows links would call the output
    // free and writing would create the target.
    QVERIFY(QFile::link(m_dir->filePath("missing.bmp"), m_dir->filePath("x.bmp")));
    QString errors;
    QCOMPARE(runCli({ "-n", "-o", "x.bmp", "a.png" }, &errors), 0);
    QVERIFY2(errors.contains("a.png: skipped, x.bmp exists."), qPrintable(errors));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("missing.bmp")));
    // The link must still be a link: replacing it by the new picture would be clobbering too.
    QVERIFY(QFileInfo(m_dir->filePath("x.bmp")).isSymLink());
}

void tst_Cli::formsMeanTheSame_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("meant");
    QTest::newRow("sunken") << QStringList { "--style", "sunken" } << QStringList { "--style", "in" };
    QTest::newRow("raised") << QStringList { "--style", "RAISED" } << QStringList { "--style", "out" };
    const QStringList framed { "--outside", "--fill" };
    // 32, 64 and 96 are 20, 40 and 60 in hexadecimal. The comma and spaces inside the brackets
    // must not break the value up.
    QTest::newRow("rgb()") << framed + QStringList { "rgb(32, 64, 96)" } << framed + QStringList { "#204060" };
    QTest::newRow("three digits") << framed + QStringList { "#abc" } << framed + QStringList { "#aabbcc" };
    // 50% of 255 is 127.5, and the colour meant is 7f, or 127, the lower of its two neighbours.
    // The grey and gray spellings must agree.
    QTest::newRow("grey50") << framed + QStringList { "grey50" } << framed + QStringList { "#7f7f7f" };
    QTest::newRow("gray50") << framed + QStringList { "gray50" } << framed + QStringList { "#7f7f7f" };
    QTest::newRow("an SVG name") << framed + QStringList { "navy" } << framed + QStringList { "#000080" };
    QTest::newRow("alpha given opaque") << framed + QStringList { "#204060ff" } << framed + QStringList { "#204060" };
}

// What people type in the forms they know writes what the tool's own forms write.
void tst_Cli::formsMeanTheSame()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, meant);
    QCOMPARE(runCli(typed + QStringList { "-o", "typed.png", "a.png" }), 0);
    QCOMPARE(runCli(meant + QStringList { "-o", "meant.png", "a.png" }), 0);
    // The two files are compared byte by byte, so the forms have to come to the same settings and
    // not merely to a similar look.
    QCOMPARE(fileContents(m_dir->filePath("typed.png")), fileContents(m_dir->filePath("meant.png")));
}

void tst_Cli::inPlaceReplacesEachInput_data()
{
    QTest::addColumn<QStringList>("backup");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("without a backup") << QStringList() << "";
    QTest::newRow("a backup, as NAME~") << QStringList { "--backup" } << "~";
    QTest::newRow("a backup with its suffix") << QStringList { "--backup=.orig" } << ".orig";
}

void tst_Cli::inPlaceReplacesEachInput()
{
    QFETCH(QStringList, backup);
    QFETCH(QString, suffix);
    const QByteArray png = fileContents(m_dir->filePath("a.png")), bmp = fileContents(m_dir->filePath("c.bmp"));
    // The expected pictures are made before the run, since it replaces the very files they are
    // made from.
    const QImage expectedPng = bevelledInput("a.png", 10), expectedBmp = bevelledInput("c.bmp", 10);
    QString errors;
    QCOMPARE(runCli(backup + QStringList { "--in-place", "a.png", "c.bmp" }, &errors), 0);
    QCOMPARE(errors, QStringLiteral("border3d-cli: 2 written, 0 failed, 0 skipped\n"));
    QCOMPARE(QImage(m_dir->filePath("a.png")).convertToFormat(QImage::Format_ARGB32), expectedPng);
    QCOMPARE(QImage(m_dir->filePath("c.bmp")).convertToFormat(QImage::Format_RGB32), expectedBmp);
    // Without --backup no copy may appear beside the input. With it, the copy holds the input's
    // exact bytes and not the picture saved again.
    if (suffix.isEmpty()) {
        QVERIFY(!QFileInfo::exists(m_dir->filePath("a.png~")));
        return;
    }
    QCOMPARE(fileContents(m_dir->filePath("a.png" + suffix)), png);
    QCOMPARE(fileContents(m_dir->filePath("c.bmp" + suffix)), bmp);
}

void tst_Cli::failedPictureLeavesNoBackup_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray jpeg = encoded(quadrants(256, 192), "jpg"), png = encoded(quadrants(64, 48), "png");
    // Damage that the header does not show: each route finds it while it frames the picture.
    QTest::newRow("a JPEG keeping its blocks, cut in its scan")
        << QStringList() << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3);
    QTest::newRow("a JPEG in strips, cut in its scan")
        << QStringList { "--quality", "90" } << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3);
    // The last 12 bytes of a PNG are its closing chunk; taking off 30 reaches 18 bytes into the
    // pixel data before it.
    QTest::newRow("a PNG loaded whole, cut in its pixels") << QStringList() << "cut.png" << png.left(png.size() - 30);
}

// --in-place --backup keeps no backup of a picture that fails: the original stays as it was, alone.
void tst_Cli::failedPictureLeavesNoBackup()
{
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    writeFile(m_dir->filePath(input), bytes);
    QString errors;
    // The frame enlarges the picture, and it is replaced in place with a backup asked for. The
    // failure must leave the damaged original under its name and nothing under the name with ~.
    QCOMPARE(runCli(options + QStringList { "--in-place", "--backup", "--frame", "pad 1:1", input }, &errors), 1);
    QVERIFY2(errors.contains("1 failed"), qPrintable(errors));
    QCOMPARE(fileContents(m_dir->filePath(input)), bytes);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(input + "~")));
}

void tst_Cli::helpShowsWhatIsRead_data()
{
    QTest::addColumn<QString>("shown");
    // The rows come from the same word lists that the recipe reader gives out, so a word added
    // there is looked for in the help without any change here.
    for (const bevel::RecipeWord& word : bevel::layerWords() + bevel::fillWords())
        QTest::addRow("the form of %s", qPrintable(word.name)) << word.form;
    QTest::newRow("a backup's suffix after =") << "--backup[=SUFFIX]";
}

// --help shows each option and recipe word in the form the tool reads.
void tst_Cli::helpShowsWhatIsRead()
{
    QFETCH(QString, shown);
    QProcess process;
    process.start(QStringLiteral(BORDER3D_CLI), { "--help" });
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // simplified() turns line breaks and runs of blanks into single blanks, so a form is found
    // even where the help wraps it over two lines.
    const QString help = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    QVERIFY2(help.contains(shown), qPrintable(help));
    // Qt's options, which --help-all would add, are not the tool's.
    QVERIFY2(!help.contains(QLatin1String("--help-all")) && !help.contains(QLatin1String("Qt")), qPrintable(help));
}

void tst_Cli::rerunsKeepEveryOriginal_data()
{
    QTest::addColumn<QStringList>("backup");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("runs");
    // Files there before the first run, and links there to no file.
    QTest::addColumn<QStringList>("there");
    QTest::addColumn<QStringList>("dangling");
    // The backups made, in order: the first holds the input before the first run, the next before the second...
    QTest::addColumn<QStringList>("backups");

    const QStringList none;
    // The first backup takes NAME~ and the second the first free numbered name, NAME.~1~. The
    // original picture thus stays in the first.
    QTest::newRow("run twice, the original stays in NAME~")
        << QStringList { "--backup" } << "a.png" << 2 << none << none << QStringList { "a.png~", "a.png.~1~" };
    QTest::newRow("run three times, numbered on") << QStringList { "--backup" } << "a.png" << 3 << none << none
                                                  << QStringList { "a.png~", "a.png.~1~", "a.png.~2~" };
    QTest::newRow("a suffix of its own, then numbered") << QStringList { "--backup=.orig" } << "a.png" << 2 << none
                                                        << none << QStringList { "a.png.orig", "a.png.~1~" };
    QTest::newRow("a JPEG keeping its blocks") << QStringList { "--backup" } << "photo.jpg" << 2 << none << none
                                               << QStringList { "photo.jpg~", "photo.jpg.~1~" };
    // Among the names there, the valid numbers are 2 and 9, so the next is 10, and the gap at 1 is
    // not filled. A letter, a plus sign, a missing ~ at the end and another file's backup do not
    // count, although some hold larger numbers.
    QTest::newRow("after the highest number there")
        << QStringList { "--backup" } << "a.png" << 1
        << QStringList { "a.png~", "a.png.~2~", "a.png.~9~", "a.png.~x~", "a.png.~+20~", "a.png.~10", "b.png.~20~" }
        << none << QStringList { "a.png.~10~" };
    // NAME~ is free here, but numbering has already begun, so the new backup is numbered on to 2
    // and the order of age stays clear.
    QTest::newRow("numbered once numbered ones are there")
        << QStringList { "--backup" } << "a.png" << 1 << QStringList { "a.png.~1~" } << none
        << QStringList { "a.png.~2~" };
    // Nothing can be read through the link, yet the name is taken. The backup must go to the
    // numbered name and leave the link alone.
    QTest::newRow("a link to no file in the backup's place stays")
        << QStringList { "--backup" } << "a.png" << 1 << none << QStringList { "a.png~" }
        << QStringList { "a.png.~1~" };
}

// --in-place --backup run again never replaces a backup: the next is numbered, as cp --backup=numbered does.
void tst_Cli::rerunsKeepEveryOriginal()
{
    QFETCH(QStringList, backup);
    QFETCH(QString, input);
    QFETCH(int, runs);
    QFETCH(QStringList, there);
    QFETCH(QStringList, dangling);
    QFETCH(QStringList, backups);
    writeFile(m_dir->filePath("photo.jpg"), encoded(picture(64, 48, false), "jpg"));
    for (const QString& name : there)
        writeFile(m_dir->filePath(name), name.toUtf8());
    for (const QString& name : dangling)
        QVERIFY(QFile::link("missing", m_dir->filePath(name)));
    const QStringList before = files();
    QList<QByteArray> inputs;
    for (int run = 0; run < runs; ++run) {
        // Kept before each run, since the output of one run is the input of the next: inputs[0] is
        // the original and inputs[1] what the first run made.
        inputs.append(fileContents(m_dir->filePath(input)));
        QString errors;
        QCOMPARE(runCli(backup + QStringList { "-q", "--in-place", input }, &errors), 0);
        QCOMPARE(errors, QString());
        // Each run bevels the result of the one before, so the bytes must change. Were they the
        // same, the backups could not be told apart below.
        QVERIFY(fileContents(m_dir->filePath(input)) != inputs.last());
    }
    for (const QString& name : there)
        QCOMPARE(fileContents(m_dir->filePath(name)), name.toUtf8());
    for (const QString& name : dangling)
        QCOMPARE(QFileInfo(m_dir->filePath(name)).symLinkTarget(), m_dir->filePath("missing"));
    // What is left after taking out the names from before is what the runs added. It has to be the
    // expected backups and nothing else, so a partial file would show as well.
    QStringList made = files();
    for (const QString& name : before)
        made.removeOne(name);
    QStringList expected = backups;
    expected.sort();
    QCOMPARE(made, expected);
    // Uses `backups` in the order of the row and not the sorted copy, since the position says
    // which run made the backup.
    for (int run = 0; run < runs; ++run)
        QVERIFY2(fileContents(m_dir->filePath(backups[run])) == inputs[run], qPrintable(backups[run]));
}

void tst_Cli::inPlaceTakesEachFileOnce()
{
    QString errors;
    // Two spellings of one file. The first is framed and the second fails; framing it again would
    // put a bevel on the bevel.
    QCOMPARE(runCli({ "--in-place", "a.png", "./a.png" }, &errors), 1);
    QVERIFY2(errors.contains("./a.png: not written, ./a.png is the output of an earlier input.")
            && errors.contains("1 written, 1 failed"),
        qPrintable(errors));
}

// Killed at any moment, a picture replaced in place is whole: the old one or the new one, never a part.
void tst_Cli::inPlaceKilledLeavesAWholeFile()
{
    const QByteArray original = encoded(picture(1200, 900, false), "bmp");
    QByteArray replaced;
    writeFile(m_dir->filePath("p.bmp"), original);
    // An undisturbed run comes first, to learn the bytes of the finished result. After each kill
    // the file is compared with these and with the original, and nothing else is accepted.
    QCOMPARE(runCli({ "--in-place", "p.bmp" }), 0);
    replaced = fileContents(m_dir->filePath("p.bmp"));
    QVERIFY(replaced != original);
    int killedEarly = 0;
    // Fifteen kills, after 0, 4 and so on up to 56 milliseconds, so that they fall into different
    // moments of the run: starting, reading, writing and, on a fast machine, after the end.
    for (int delay = 0; delay < 60; delay += 4) {
        writeFile(m_dir->filePath("p.bmp"), original);
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        process.start(QStringLiteral(BORDER3D_CLI), { "--in-place", "p.bmp" });
        QVERIFY(process.waitForStarted());
        QThread::msleep(delay);
        process.kill();
        // The process has to be gone before the file is read, as it could otherwise still be
        // writing.
        process.waitForFinished();
        const QByteArray now = fileContents(m_dir->filePath("p.bmp"));
        QVERIFY2(now == original || now == replaced, qPrintable(QStringLiteral("after %1 ms").arg(delay)));
        killedEarly += now == original;
    }
    // At least one kill must have come before the replacement. If the original was gone each time,
    // the tool had always finished and the loop proved nothing.
    QVERIFY(killedEarly > 0);
}

// Thirty pictures for a folder that cannot be written: one message, and the summary.
void tst_Cli::unwritableFolderSaidOnce()
{
    QStringList arguments { "-f", "bmp", "-d", "out" };
    for (int i = 0; i < 30; ++i) {
        writeFile(m_dir->filePath(QStringLiteral("p%1.png").arg(i)), encoded(picture(8, 8, false), "png"));
        arguments.append(QStringLiteral("p%1.png").arg(i));
    }
    QDir(m_dir->path()).mkdir("out");
    QString errors;
    {
        // The fault lasts only for the block, as in failedWriteLosesNothing(), and where it cannot
        // be made the test is skipped.
        const ProvokedFault provoked(WriteFault::ReadOnlyFolder, m_dir->filePath("out"));
        if (!provoked.active())
            QSKIP("no way to make a folder read-only here");
        QCOMPARE(runCli(arguments, &errors), 1);
    }
    const QStringList lines = errors.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Thirty pictures share one cause: the message names the first and counts the other 29. The
    // summary still has all 30, so nothing is hidden by the shortened text.
    QVERIFY2(lines.first().startsWith("border3d-cli: Cannot save out/p0.bmp: ")
            && lines.first().endsWith("(the same for the 29 other pictures going into that folder)"),
        qPrintable(errors));
    QCOMPARE(lines.last(), QStringLiteral("border3d-cli: 0 written, 30 failed, 0 skipped"));
}

// On a terminal, a single picture in strips shows the share of its rows written.
void tst_Cli::progressInsideAPicture()
{
    // 2000 rows make many strips, enough for the share written to pass through 50% on its way.
    writeFile(m_dir->filePath("tall.jpg"), encoded(picture(64, 2000, false), "jpg"));
    QProcess terminal;
    terminal.setWorkingDirectory(m_dir->path());
    // script gives the command a terminal of its own, which is what the tool looks for before it
    // shows progress. With -e it ends with the command's exit code, and the record of the session
    // goes to /dev/null.
    terminal.start(QStringLiteral("script"),
        { "-qec", QStringLiteral("%1 -o tall.bmp tall.jpg").arg(QStringLiteral(BORDER3D_CLI)), "/dev/null" });
    QVERIFY(terminal.waitForFinished(60000));
    QCOMPARE(terminal.exitCode(), 0);
    const QString shown = QString::fromLocal8Bit(terminal.readAllStandardOutput());
    QVERIFY2(shown.contains("border3d-cli: tall.jpg: 50%") && shown.contains("border3d-cli: tall.jpg: 100%"),
        qPrintable(shown));
    // Not on a pipe.
    QString errors;
    // Here standard error is a pipe, so no progress may be shown: in a log it would be noise.
    QCOMPARE(runCli({ "-o", "again.bmp", "tall.jpg" }, &errors), 0);
    QVERIFY2(!errors.contains('%'), qPrintable(errors));
}

// --list-presets and --preset find a user's preset before a shipped one of the same name, and name a broken one's
// file, line and column.
void tst_Cli::presetsOfTheUserFirst()
{
    // The listing of the shipped presets in pieces, a few of which hold two lines. The pieces are
    // not in sorted order; the expectation below puts them together by index in the order of their
    // names.
    const QByteArray shipped[] { "blur-4x5: pad 4:5 blur 5% centre\n", "classic: bevel 10 out light 50\n",
        "exif: caption \"{Make} {Model} \xC2\xB7 {FocalLength} \xC2\xB7 f/{FNumber} \xC2\xB7 {ExposureTime} s \xC2\xB7 "
        "ISO "
        "{ISOSpeedRatings}\" south 3% \"DejaVu Sans\" #404040; mat 3% 3% 12% 3% #ffffff\n",
        "gallery: line 2 #303030; mat 8% #fbfbf8; bevel 0.6% in light 60\n",
        "instant: bevel 0.4% out light 40; mat 4% 4% 18% 4% #f6f4ef\n", "portrait-4x5: pad 4:5 #ffffff centre\n",
        "shadow: round 3%; shadow 1% 1.5% 3% 55% #000000; mat 7% #f4f2ee\n", "square: pad 1:1 #ffffff centre\n",
        "feed-1080x1350: mat 2% #ffffff; pad 4:5 #ffffff centre; fit 1080x1350\nfeed-3x4: pad 3:4 #ffffff centre\n",
        "print-10x15: mat 6% #ffffff; pad 10.6x15.6cm #ffffff centre; fit 10.6x15.6cm@300\n",
        "story-1080x1920: pad 9:16 blur 5% centre; fit 1080x1920\nstory-9x16: pad 9:16 #ffffff centre\n" };
    QString errors;
    // A listing goes to standard output, so it is caught in a file, and standard error has to stay
    // empty.
    QCOMPARE(runCli({ "--list-presets" }, &errors, {}, "listed"), 0);
    QCOMPARE(errors, QString());
    QCOMPARE(fileContents(m_dir->filePath("listed")),
        shipped[0] + shipped[1] + shipped[2] + shipped[8] + shipped[3] + shipped[4] + shipped[5] + shipped[9]
            + shipped[6] + shipped[7] + shipped[10]);
    // 40 x 30 padded to a square is 40 x 40, which shows that the name was found and its recipe
    // used.
    QCOMPARE(runCli({ "-q", "--preset", "square", "-o", "out/square.png", "a.png" }, &errors), 0);
    QCOMPARE(QImage(m_dir->filePath("out/square.png")).size(), QSize(40, 40));

    // The folder lies below the one that init() gives as XDG_CONFIG_HOME, so the presets of
    // whoever runs the test play no part.
    const QString folder = m_dir->filePath("config/border3d/presets");
    QVERIFY(QDir().mkpath(folder));
    // This file has the name of a shipped preset and must take its place in the listing. Its
    // comment is left out there, and navy is written as #000080.
    writeFile(folder + "/instant.frame", "# my own\nmat 7 navy\n");
    writeFile(folder + "/mine.frame", "round 3\n");
    writeFile(folder + "/broken.frame", "# broken\nbevel\nmatt 2\n");
    // A name with blanks is not one that --preset accepts, so the file is neither listed nor
    // complained about.
    writeFile(folder + "/not a name.frame", "round 1\n");
    const QString broken
        = folder + "/broken.frame:3:1: \"matt\" is no layer (bevel, mat, line, pad, fit, round, shadow, caption, logo).";
    // One broken preset gives exit code 1 and a message with its file, line and column, while all
    // the others are still listed.
    QCOMPARE(runCli({ "--list-presets" }, &errors, {}, "listed"), 1);
    QCOMPARE(errors, "border3d-cli: " + broken + "\n");
    QCOMPARE(fileContents(m_dir->filePath("listed")),
        shipped[0] + shipped[1] + shipped[2] + shipped[8] + shipped[3] + "instant: mat 7 #000080\nmine: round 3\n"
            + shipped[5] + shipped[9] + shipped[6] + shipped[7] + shipped[10]);

    QCOMPARE(runCli({ "-q", "--preset", "instant", "-o", "out/instant.png", "a.png" }, &errors), 0);
    // A mat of 7 on every side makes 54 x 44 of 40 x 30, so the user's recipe was used and not the
    // shipped one.
    QCOMPARE(QImage(m_dir->filePath("out/instant.png")).size(), QSize(54, 44));
    // When the broken preset is the one asked for, the command line is refused with exit code 2
    // and nothing is written.
    QCOMPARE(runCli({ "--preset", "broken", "-o", "out/broken.png", "a.png" }, &errors), 2);
    QVERIFY2(errors.startsWith("border3d-cli: --preset broken: " + broken + "\n"), qPrintable(errors));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("out/broken.png")));
}

// What a terminal would act on or draw as nothing is shown by its code wherever the tool shows a text: in a preset's
// recipe listed, in a message quoting it, in a name. An escape sequence in a caption would set the terminal's title;
// a right-to-left override would turn a name around.
void tst_Cli::invisibleAndControlCharactersShownByCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("an escape sequence setting the title") << "a\x1b]0;title\x07z"
                                                          << "a\\x1B]0;title\\x07z";
    QTest::newRow("delete") << "a\x7fz"
                            << "a\\x7Fz";
    QTest::newRow("a C1 control, apart from a byte") << QStringLiteral("a\u009B31mz") << "a\\u009B31mz";
    QTest::newRow("a right-to-left override") << QStringLiteral("photo\u202Egpj.exe") << "photo\\u202Egpj.exe";
    QTest::newRow("bidirectional isolates and marks")
        << QStringLiteral("a\u2066b\u2069c\u200Fd\u061Ce") << "a\\u2066b\\u2069c\\u200Fd\\u061Ce";
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    QTest::newRow("zero-width characters and the byte order mark")
        << QStringLiteral("a\u200Bb\u200Dc\u2060d\uFEFFe\u00ADf") << "a\\u200Bb\\u200Dc\\u2060d\\uFEFFe\\u00ADf";
    // A code beyond FFFF needs the longer form, with \U and eight digits; cut to four it would
    // name another character.
    QTest::newRow("a tag beyond 16 bits") << QStringLiteral("a\U000E0001z") << "a\\U000E0001z";
    QTest::newRow("a code point no character has") << QStringLiteral("a\uFFFFz") << "a\\uFFFFz";
    // The opposite case: accents, right-to-left letters, an emoji with its variation selector and
    // a combining mark are ordinary text, so nothing here may be replaced by a code.
    const QString letters = QStringLiteral("caf\u00E9 \u00DF \u4E2D\u6587 \u05E9\u05DC\u05D5\u05DD \U0001F600 "
                                           "\u2764\uFE0F e\u0301");
    QTest::newRow("letters, emoji and marks of every script as they are") << letters << letters;
}

void tst_Cli::invisibleAndControlCharactersShownByCode()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString folder = m_dir->filePath("config/border3d/presets");
    QVERIFY(QDir().mkpath(folder));
    // The text is tried in three places: in a caption that is valid and listed, in a recipe that
    // is refused and quoted, and in the name of a file. All three must show it in the same form.
    writeFile(folder + "/shown.frame", "caption \"" + text.toUtf8() + "\"; mat 10\n");
    writeFile(folder + "/refused.frame", "mat 2 \"" + text.toUtf8() + "\"\n");
    // "mat 2 " takes six characters, so the quoted text that is left over starts at column 7.
    const QString refusal = folder + "/refused.frame:1:7: \"" + shown + "\" is left over";

    QString errors;
    // Exit code 1 comes from the refused preset; the good one is still listed, and the line break
    // in front of its name shows that it starts a line of its own.
    QCOMPARE(runCli({ "--list-presets" }, &errors, {}, "listed"), 1);
    const QString listed = QString::fromUtf8(fileContents(m_dir->filePath("listed")));
    QVERIFY2(listed.contains("\nshown: caption \"" + shown + "\" "), qPrintable(listed));
    QVERIFY2(errors.startsWith("border3d-cli: " + refusal), qPrintable(errors));

    QCOMPARE(runCli({ "--preset", "refused", "-o", "x.png", "a.png" }, &errors), 2);
    QVERIFY2(errors.startsWith("border3d-cli: --preset refused: " + refusal), qPrintable(errors));

    QCOMPARE(runCli({ "-d", "out", "gone " + text + ".png" }, &errors), 1);
    QVERIFY2(errors.startsWith("border3d-cli: Cannot load gone " + shown + ".png: No such file or directory"),
        qPrintable(errors));
}

// --suffix run again over a folder meets its own outputs: each, beside the picture it was made from, is skipped with
// a note rather than framed twice or refused, and the pictures it was made from are framed again.
void tst_Cli::suffixRunAgainSkipsItsOwnOutputs_data()
{
    // `before` is the first command and `again` the one under test. `notes` holds a line for each
    // picture skipped, and `written` all files that both runs together add to the folder.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("the same pictures and their outputs")
        << QStringList { "--suffix", "-framed", "a.png", "c.bmp", "sub/a.png" }
        << QStringList { "--suffix", "-framed", "a.png", "a-framed.png", "c-framed.bmp", "c.bmp", "sub/a-framed.png" }
        << QStringList { "a-framed.png: skipped, it is the output of a.png (--suffix -framed).",
               "c-framed.bmp: skipped, it is the output of c.bmp (--suffix -framed).",
               "sub/a-framed.png: skipped, it is the output of sub/a.png (--suffix -framed)." }
        << "2 written, 0 failed, 3 skipped" << QStringList { "a-framed.png", "c-framed.bmp", "sub/a-framed.png" };
    // The output is a PNG since no GIF can be written, so finding the picture it was made from
    // takes more than removing the suffix. The GIF is not even among the inputs of the second run.
    QTest::newRow("an output in another format than its picture")
        << QStringList { "--suffix", "-framed", "tiny.gif" } << QStringList { "--suffix", "-framed", "tiny-framed.png" }
        << QStringList { "tiny-framed.png: skipped, it is the output of tiny.gif (--suffix -framed)." }
        << "0 written, 0 failed, 1 skipped" << QStringList { "tiny-framed.png" };
    QTest::newRow("every output in the format asked for")
        << QStringList { "-f", "bmp", "--suffix", ".b3d", "a.png" }
        << QStringList { "-f", "bmp", "--suffix", ".b3d", "a.b3d.bmp", "b.png" }
        << QStringList { "a.b3d.bmp: skipped, it is the output of a.png (--suffix .b3d)." }
        << "1 written, 0 failed, 1 skipped" << QStringList { "a.b3d.bmp", "b.b3d.bmp" };
    // There is no lone.png or other picture of that name, so this is an ordinary input whose name
    // happens to end in the suffix, and it is framed.
    QTest::newRow("a name of the suffix with no picture it was made from")
        << QStringList { "-o", "lone-framed.png", "b.png" } << QStringList { "--suffix", "-framed", "lone-framed.png" }
        << QStringList {} << "1 written, 0 failed, 0 skipped"
        << QStringList { "lone-framed.png", "lone-framed-framed.png" };
    // Framing c.bmp gives c-framed.bmp. The PNG of nearly the same name cannot be its output, so
    // it is framed like any other picture.
    QTest::newRow("a name of the suffix that its picture's output does not have")
        << QStringList { "-o", "c-framed.png", "b.png" }
        << QStringList { "--suffix", "-framed", "c.bmp", "c-framed.png" } << QStringList {}
        << "2 written, 0 failed, 0 skipped" << QStringList { "c-framed.png", "c-framed.bmp", "c-framed-framed.png" };
}

void tst_Cli::suffixRunAgainSkipsItsOwnOutputs()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, again);
    QFETCH(QStringList, notes);
    QFETCH(QString, summary);
    QFETCH(QStringList, written);

    // Worked out before either run, so it holds the fixtures and all new files together.
    QStringList expected = files() + written;
    expected.sort();
    QString errors;
    QCOMPARE(runCli(QStringList { "-q" } + before, &errors), 0);
    const QHash<QString, QByteArray> made = contents();
    QCOMPARE(runCli(again, &errors), 0);
    for (const QString& note : notes)
        QVERIFY2(errors.contains("border3d-cli: " + note + "\n"), qPrintable(errors));
    QVERIFY2(errors.endsWith("border3d-cli: " + summary + "\n"), qPrintable(errors));
    // One line for each note and one for the summary. A further line would mean a warning or a
    // refusal that the row does not expect.
    QCOMPARE(errors.count('\n'), notes.size() + 1);
    QCOMPARE(files(), expected);
    // Pictures framed again from the same input must come out with the same bytes, and the skipped
    // outputs stay untouched, so nothing made by the first run may differ.
    QCOMPARE(changedSince(made), QStringList());
}

void tst_Cli::batchWithoutThreadsEnds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("error");
    const QString noThread = "no thread can start for Qt's image code (the system's limit on threads or memory).";
    QTest::newRow("blocks kept") << QStringList { "-o", "out/kept.jpg", "photo.jpg" } << 0
                                 << QStringList { "out/kept.jpg" } << "";
    QTest::newRow("coded again in strips") << QStringList { "--quality", "80", "-o", "out/coded.jpg", "photo.jpg" } << 0
                                           << QStringList { "out/coded.jpg" } << "";
    QTest::newRow("strips in lanes, decoded ahead, with a fill")
        << QStringList { "--frame", "bevel 4; pad 1:3 blur", "-o", "out/lanes.bmp", "photo.jpg" } << 0
        << QStringList { "out/lanes.bmp" } << "";
    QTest::newRow("several pictures at once")
        << QStringList { "-j", "4", "--frame", "bevel 4; mat 20", "-d", "out", "photo.jpg", "second.jpg", "third.jpg" }
        << 0 << QStringList { "out/photo.jpg", "out/second.jpg", "out/third.jpg" } << "";
    // This picture is loaded whole and drawn by Qt, whose image code needs threads, so it has to
    // fail with a reason. The JPEG rows above have to succeed on one thread.
    QTest::newRow("whole picture") << QStringList { "-o", "out/whole.png", "a.png" } << 1 << QStringList {}
                                   << "Cannot bevel a.png: " + noThread;
    QTest::newRow("caption") << QStringList { "--frame", "caption \"{FileName}\" north 50%; mat 50%", "-o",
        "out/caption.bmp", "photo.jpg" }
                             << 1 << QStringList {} << "Cannot bevel photo.jpg: " + noThread;
}

// Where no thread can start (a user at the limit on processes), each picture is done on the tool's own thread, the
// same file as with threads, or fails saying why where Qt's image code would wait for a thread for ever: the run ends.
void tst_Cli::batchWithoutThreadsEnds()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("LeakSanitizer needs a thread of its own as the tool ends");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);
    QFETCH(QString, error);
    writeFile(m_dir->filePath("photo.jpg"), encoded(picture(640, 480, false), "jpg"));
    writeFile(m_dir->filePath("second.jpg"), encoded(picture(300, 500, false), "jpg"));
    writeFile(m_dir->filePath("third.jpg"), encoded(picture(64, 48, false), "jpg"));
    // First an ordinary run with threads; its outputs are kept in memory and removed, so that the
    // later comparison cannot find the old files.
    QHash<QString, QByteArray> threaded;
    QCOMPARE(runCli(arguments), 0);
    for (const QString& output : outputs) {
        threaded.insert(output, fileContents(m_dir->filePath(output)));
        QVERIFY(QFile::remove(m_dir->filePath(output)));
    }
    // The tool may run as nobody later, and then it has to be able to pass through the temporary
    // folder and write into out. QTemporaryDir gives access to its owner alone.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ExeOther)
        && QFile::setPermissions(m_dir->filePath("out"), QFile::Permissions(0x7777)));
    // Run as nobody, the tool and its module must be where nobody may read them: the build's folder may be closed.
    const QFileInfo built(QStringLiteral(BORDER3D_CLI));
    const QString tool = m_dir->filePath("tool/border3d-cli");
    if (!QFileInfo::exists(tool)) {
        QVERIFY(QDir().mkpath(m_dir->filePath("tool")));
        // The tool and its module are copied together, as the tool looks for the module beside
        // itself. Without it the row with a whole picture would fail for another reason than the
        // one expected.
        QVERIFY(QFile::copy(built.filePath(), tool));
        QVERIFY(
            QFile::copy(built.dir().filePath("border3d-pictures.so"), m_dir->filePath("tool/border3d-pictures.so")));
    }

    QProcess alone;
    alone.setWorkingDirectory(m_dir->path());
    // The limit does not bind root: as root, the tool runs as nobody.
    alone.setChildProcessModifier([] {
        // The limit counts all processes and threads of the user, so with 1 the tool itself may
        // run but start nothing more.
        const rlimit one { 1, 1 };
        // The groups and the group have to be given up before the user, since afterwards the
        // process has no right to change them. If any step fails, the child ends at once with 125,
        // a code the tool does not use, and the row is skipped.
        if ((geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            || setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(125);
    });
    alone.start(tool, arguments);
    const bool ended = alone.waitForFinished(60000);
    // A run that hangs is ended before the check, which would otherwise leave the test with the
    // process still there.
    if (!ended)
        alone.kill();
    QVERIFY2(ended, "the run did not end");
    if (alone.exitCode() == 125)
        QSKIP("the limit on processes cannot be set here");
    const QString errors = QString::fromLocal8Bit(alone.readAllStandardError());
    QCOMPARE(alone.exitCode(), exitCode);
    // A row without an error text must say nothing of a picture that cannot be done, and the
    // others must give the reason.
    QVERIFY2(error.isEmpty() ? !errors.contains("Cannot") : errors.contains(error), qPrintable(errors));
    // One thread and many have to give the same bytes, so how the work is divided leaves no trace
    // in a file.
    for (const QString& output : outputs)
        QVERIFY2(fileContents(m_dir->filePath(output)) == threaded.value(output), qPrintable(output));
}

void tst_Cli::threadsStartedOncePerRun_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("blocks kept") << QStringList { "--frame", "bevel 6", "-f", "jpg" };
    QTest::newRow("strips in lanes with a fill") << QStringList { "--frame", "bevel 4; pad 1:3 blur", "-f", "bmp" };
    QTest::newRow("captions") << QStringList { "--frame", "caption \"{FileName}\" south 20%; mat 10%", "-f", "bmp" };
}

// A run's threads come from one executor, sized by the cores the process may use, and are kept: however many pictures
// go one at a time, the run starts about the threads one picture takes, far fewer than a thread for each part of each.
void tst_Cli::threadsStartedOncePerRun()
{
    QFETCH(QStringList, options);
    // Eight copies of one photo, large enough to be worth dividing. As all are the same, each
    // takes the same threads, and the two runs can be compared.
    const QByteArray photo = encoded(picture(640, 960, false), "jpg");
    QStringList inputs;
    for (int i = 0; i < 8; ++i) {
        inputs.append(QStringLiteral("p%1.jpg").arg(i));
        writeFile(m_dir->filePath(inputs.last()), photo);
    }
    // Gives the number of threads the tool started for so many pictures, -1 where strace is
    // missing, and -2 where the run failed. Negative values keep those cases apart from a run that
    // started no thread at all.
    const auto threadsStarted = [&](int pictures) {
        QProcess traced;
        traced.setWorkingDirectory(m_dir->path());
#ifdef BORDER3D_SANITIZED
        // LeakSanitizer does not run under ptrace.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        traced.setProcessEnvironment(environment);
#endif
        // Four cores, wherever the test runs.
        traced.setChildProcessModifier([] {
            // Picks the first four cores the process may use, or fewer where there are fewer. The
            // number of threads depends on the cores, so without this the limits below would not
            // hold on a large machine.
            cpu_set_t all, four;
            CPU_ZERO(&four);
            if (sched_getaffinity(0, sizeof all, &all) == 0)
                for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&four) < 4; ++cpu)
                    if (CPU_ISSET(cpu, &all))
                        CPU_SET(cpu, &four);
            sched_setaffinity(0, sizeof four, &four);
        });
        // One job, so pictures go one at a time and the threads counted are those within a
        // picture. Each run has an output folder of its own, named by the number of pictures.
        traced.start("strace",
            QStringList { "-f", "-qq", "-e", "trace=clone,clone3", "-o", "clones", BORDER3D_CLI, "-q", "-j", "1", "-d",
                QStringLiteral("out/%1").arg(pictures) }
                + options + inputs.mid(0, pictures));
        if (!traced.waitForStarted())
            return -1;
        if (!traced.waitForFinished(60000) || traced.exitCode() != 0)
            return -2;
        const QList<QByteArray> clones = fileContents(m_dir->filePath("clones")).split('\n');
        // strace writes a line for each call that starts a thread or a process; only threads carry
        // the flag CLONE_THREAD, so child processes are not counted.
        return int(std::count_if(
            clones.cbegin(), clones.cend(), [](const QByteArray& line) { return line.contains("CLONE_THREAD"); }));
    };
    const int one = threadsStarted(1), eight = threadsStarted(8);
    if (one == -1)
        QSKIP("strace is not installed");
    QVERIFY(one >= 0 && eight >= 0);
    // Two more are allowed for small differences between runs. With 5 threads for one picture,
    // eight pictures may take 7; threads started anew for each would come to about 40.
    QVERIFY2(one <= 24 && eight <= one + 2,
        qPrintable(QStringLiteral("%1 threads for one picture, %2 for eight").arg(one).arg(eight)));
}

// Sets up a QCoreApplication only, so the test runs without a display. QImage needs no more than
// that here.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"

void tst_Cli::fitGivesExactSizes_data()
{
    // The output's name chooses the format and with it the way, so the sizes are checked in strips
    // as well as whole. `size` is exact: one pixel more or less fails.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size");

    // 300 x 200 into 120 x 150: the width allows a scale of 0.4 and the height 0.75. The smaller
    // counts, giving 120 x 80, and the box is not filled up.
    QTest::newRow("--fit of a landscape, in strips") << QStringList { "--fit", "120x150" } << "landscape.jpg"
                                                     << "out.jpg" << QSize(120, 80);
    QTest::newRow("--fit of a portrait") << QStringList { "--fit", "120x150" } << "portrait.jpg"
                                         << "out.jpg" << QSize(100, 150);
    QTest::newRow("--fit of a square") << QStringList { "--fit", "120x150" } << "square.jpg"
                                       << "out.jpg" << QSize(120, 120);
    // The pad comes before the fit: 300 x 200 grows to 300 x 375, which is 4:5, and that fits 120
    // x 150 without a rest.
    QTest::newRow("--fit of a landscape padded to its shape")
        << QStringList { "--frame", "pad 4:5", "--fit", "120x150" } << "landscape.jpg"
        << "out.jpg" << QSize(120, 150);
    QTest::newRow("--long-side of a portrait, into PNG") << QStringList { "--long-side", "90" } << "portrait.jpg"
                                                         << "out.png" << QSize(60, 90);
    QTest::newRow("--short-side of a landscape, into TIFF, whole")
        << QStringList { "--short-side", "50" } << "landscape.jpg"
        << "out.tiff" << QSize(75, 50);
    // The fit also enlarges: 250 x 250 becomes 600 x 600, bounded by the shorter side of the box.
    QTest::newRow("--fit enlarging a square") << QStringList { "--fit", "900x600" } << "square.jpg"
                                              << "out.bmp" << QSize(600, 600);
    // The photo shows 64 x 48 once turned, and half of that is 32 x 24. Fitted as it is stored, it
    // would come out as 24 x 32.
    QTest::newRow("--fit of a photo stored turned, upright first") << QStringList { "--fit", "32x32" } << "turned.jpg"
                                                                   << "out.jpg" << QSize(32, 24);
    QTest::newRow("--long-side of a photo stored turned") << QStringList { "--long-side", "16" } << "turned.jpg"
                                                          << "out.png" << QSize(16, 12);
    // The option takes the place of the fit in the preset, while its pad to 4:5 stays: with 100
    // for the longer side the result is 80 x 100.
    QTest::newRow("--long-side in place of a preset's fit")
        << QStringList { "--preset", "feed-1080x1350", "--long-side", "100" } << "landscape.jpg"
        << "out.jpg" << QSize(80, 100);
    QTest::newRow("a sized preset, any way up") << QStringList { "--preset", "story-1080x1920" } << "landscape.jpg"
                                                << "out.jpg" << QSize(1080, 1920);
    // 10.6 and 15.6 cm at 300 dots per inch are 1251.97 and 1842.52 pixels, rounded to 1252 and
    // 1843.
    QTest::newRow("the print preset, turned with a portrait")
        << QStringList { "--preset", "print-10x15" } << "portrait.jpg"
        << "out.jpg" << QSize(1252, 1843);
}

// Each output is the size asked, whichever way it goes, and its EXIF says that size; its thumbnail is dropped.
void tst_Cli::fitGivesExactSizes()
{
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    // Photos with the EXIF sizes of their own pixels, which the output's must follow.
    const std::pair<QString, QSize> sizes[] { { "landscape.jpg", QSize(300, 200) }, { "portrait.jpg", QSize(200, 300) },
        { "square.jpg", QSize(250, 250) } };
    // Each photo gets EXIF that states its own size. A tool that copied the tags unchanged would
    // then write the input's numbers, which the checks at the end tell from the output's.
    for (const auto& [name, shown] : sizes) {
        writeFile(m_dir->filePath(name), encoded(quadrants(shown.width(), shown.height()), "jpg"));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(m_dir->filePath(name)).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Photo.PixelXDimension"] = uint32_t(shown.width());
        image->exifData()["Exif.Photo.PixelYDimension"] = uint32_t(shown.height());
        image->writeMetadata();
    }
    // This photo brings its own EXIF with an orientation, so the sizes are also checked where the
    // width and height change places.
    writeFile(m_dir->filePath("turned.jpg"), cameraPhoto(6));
    QString errors;
    QCOMPARE(runCli(options + QStringList { "-q", input, "-o", output }, &errors), 0);
    QCOMPARE(errors, QString());
    const QString path = m_dir->filePath(output);
    QCOMPARE(QImage(path).size(), size);
    // A BMP holds no EXIF, so for it the size of the picture is all there is to check.
    if (output.endsWith(QLatin1String(".bmp")))
        return;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& tags = image->exifData();
    QCOMPARE(exifText(tags, "Exif.Photo.PixelXDimension"), QString::number(size.width()));
    QCOMPARE(exifText(tags, "Exif.Photo.PixelYDimension"), QString::number(size.height()));
    // A thumbnail of the photo would show it without its frame and at its old shape, so none may
    // be left.
    QCOMPARE(long(Exiv2::ExifThumbC(tags).copy().size_), 0L);
}
