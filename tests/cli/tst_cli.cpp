#include "bevel/bevel_engine.h"
#include "tests/support/file_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QImage picture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 9 % 256, y * 13 % 256, (x * y) % 256, alpha ? (x + y) * 5 % 256 : 255));
    return image;
}

}

class tst_Cli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void run_data();
    void run();
    void bandsMatchEngine_data();
    void bandsMatchEngine();
    void turnedPhotoComesOutUpright();
    void failedWriteLosesNothing_data();
    void failedWriteLosesNothing();

private:
    int runCli(const QStringList& arguments, QString* errors = nullptr);
    QStringList files() const;
    QHash<QString, QByteArray> contents() const;
    QStringList changedSince(const QHash<QString, QByteArray>& before) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Cli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir("out") && dir.mkdir("sub"));
    QVERIFY(picture(40, 30, true).save(dir.filePath("a.png")));
    QVERIFY(picture(41, 29, false).save(dir.filePath("b.png")));
    QVERIFY(picture(20, 20, false).save(dir.filePath("sub/a.png")));
    QVERIFY(picture(25, 25, false).save(dir.filePath("c.bmp")));
    QFile broken(dir.filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    const QByteArray jpeg = encoded(picture(64, 64, false), "jpg");
    broken.write(jpeg.left(jpeg.size() / 2));
}

void tst_Cli::cleanup() { m_dir.reset(); }

int tst_Cli::runCli(const QStringList& arguments, QString* errors)
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(BORDER3D_CLI), arguments);
    if (!process.waitForFinished(60000))
        qFatal("border3d-cli did not finish");
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList tst_Cli::files() const
{
    QStringList result;
    QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result.append(QDir(m_dir->path()).relativeFilePath(it.next()));
    result.sort();
    return result;
}

// Every file below the folder with its bytes.
QHash<QString, QByteArray> tst_Cli::contents() const
{
    QHash<QString, QByteArray> result;
    for (const QString& file : files())
        result.insert(file, fileContents(m_dir->filePath(file)));
    return result;
}

// The files of `before` whose bytes are not what they were.
QStringList tst_Cli::changedSince(const QHash<QString, QByteArray>& before) const
{
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (fileContents(m_dir->filePath(it.key())) != it.value())
            changed.append(it.key());
    return changed;
}

void tst_Cli::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("one to bmp") << QStringList { "-o", "out/x.bmp", "a.png" } << 0 << QStringList { "out/x.bmp" } << "";
    QTest::newRow("one to png") << QStringList { "-s", "3", "-o", "out/x.png", "a.png" } << 0
                                << QStringList { "out/x.png" } << "";
    QTest::newRow("batch into folder") << QStringList { "-j", "2", "-d", "out", "a.png", "b.png", "c.bmp" } << 0
                                       << QStringList { "out/a.bmp", "out/b.bmp", "out/c.bmp" } << "";
    QTest::newRow("c-locale decimal") << QStringList { "-s", "10.5", "-l", "60.25", "-d", "out", "a.png" } << 0
                                      << QStringList { "out/a.bmp" } << "";
    QTest::newRow("damaged input, others written")
        << QStringList { "-d", "out", "a.png", "broken.jpg", "b.png" } << 1 << QStringList { "out/a.bmp", "out/b.bmp" }
        << "Cannot load broken.jpg: the file is damaged";
    QTest::newRow("missing input") << QStringList { "-d", "out", "nothing.png", "a.png" } << 1
                                   << QStringList { "out/a.bmp" } << "Cannot load nothing.png";
    QTest::newRow("same base name twice")
        << QStringList { "-j", "1", "-d", "out", "a.png", "sub/a.png" } << 1 << QStringList { "out/a.bmp" }
        << "sub/a.png: not written, out/a.bmp is the output of an earlier input.";
    QTest::newRow("output is the input") << QStringList { "-o", "a.png", "a.png" } << 1 << none
                                         << "a.png: not written, a.png is one of the inputs.";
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
    QTest::newRow("size beyond 32 bits") << QStringList { "-s", "1e10", "-d", "out", "a.png" } << 2 << none
                                         << "outside the range";
    QTest::newRow("light not finite") << QStringList { "-l", "nan", "-d", "out", "a.png" } << 2 << none
                                      << "--light: \"nan\" is not a number.";
    QTest::newRow("unknown style") << QStringList { "--style", "sideways", "-d", "out", "a.png" } << 2 << none
                                   << "--style";
    QTest::newRow("no jobs") << QStringList { "-j", "0", "-d", "out", "a.png" } << 2 << none << "--jobs";
    QTest::newRow("unknown output kind") << QStringList { "-o", "x.xyz", "a.png" } << 2 << none << "x.xyz";
    QTest::newRow("-d not a folder") << QStringList { "-d", "a.png", "b.png" } << 2 << none << "not a folder";
    QTest::newRow("help") << QStringList { "--help" } << 0 << none << "";
    QTest::newRow("version") << QStringList { "--version" } << 0 << none << "";
}

void tst_Cli::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, written);
    QFETCH(QString, error);

    const QStringList before = files();
    const QHash<QString, QByteArray> inputs = contents();

    QString errors;
    QCOMPARE(runCli(arguments, &errors), exitCode);
    QVERIFY2(errors.contains(error), qPrintable(errors));
    if (exitCode == 0)
        QVERIFY2(errors.isEmpty(), qPrintable(errors));

    QStringList expected = before + written;
    expected.sort();
    QCOMPARE(files(), expected);
    QCOMPARE(changedSince(inputs), QStringList());
    for (const QString& file : written)
        QVERIFY2(!QImage(m_dir->filePath(file)).isNull(), qPrintable(file));
}

void tst_Cli::bandsMatchEngine_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<qint32>("size");
    QTest::addColumn<qint16>("style");
    QTest::addColumn<double>("light");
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
    QImage expected = QImage(m_dir->filePath("a.png")).convertToFormat(QImage::Format_ARGB32);
    bevel::Image3D(expected, size, style, light);
    const QImage written(m_dir->filePath(output));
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
    writeFile(m_dir->filePath("portrait.jpg"), withExifOrientation(encoded(storedAsTurned(upright, 8), "jpg"), 8));
    QCOMPARE(runCli({ "-s", "-1", "-o", "upright.bmp", "portrait.jpg" }), 0);
    const QImage written(m_dir->filePath("upright.bmp"));
    QCOMPARE(written.size(), upright.size());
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
    const QString tooLong = "out/" + QString(300, 'n') + ".bmp";
    QTest::newRow("name too long") << QStringList { "-o", tooLong, "a.png" } << WriteFault::None
                                   << "Cannot save " + tooLong + ": File name too long";
    QTest::newRow("disk full") << QStringList { "-o", "out/a.bmp", "a.png" } << WriteFault::DiskFull
                               << "Cannot save out/a.bmp: File too large";
    QTest::newRow("disk full, batch") << QStringList { "-d", "out", "a.png", "b.png" } << WriteFault::DiskFull
                                      << "Cannot save out/b.bmp: File too large";
    QTest::newRow("read-only folder, batch")
        << QStringList { "-d", "out", "a.png", "b.png" } << WriteFault::ReadOnlyFolder << "Cannot save out/a.bmp: ";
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
    QVERIFY(out.mkdir("folder.bmp"));
    for (const char* name : { "a.bmp", "b.bmp" }) {
        QFile old(out.filePath(name));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray("old output ") + name) > 0);
    }
    const QStringList before = files();
    const QHash<QString, QByteArray> existing = contents();

    QString errors;
    {
        const ProvokedFault provoked(fault, out.path());
        if (!provoked.active())
            QSKIP("no way to make a folder read-only here");
        QCOMPARE(runCli(arguments, &errors), 1);
    }
    QVERIFY2(errors.contains(error), qPrintable(errors));
    QCOMPARE(files(), before);
    QCOMPARE(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "folder.bmp" });
    QCOMPARE(changedSince(existing), QStringList());
}

QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
