// Runs border3d-cli, and the window's Load Image, Adjust And Make 3D Border and Save BMP, on hostile pictures and on
// the largest one a picture may be, and prints for each the exit status, the wall time and the peak memory of the
// run. Makes its pictures itself in a temporary folder.

#include "app/main_window.h"
#include "tests/support/file_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How a child process ended: its exit code (-1 when it did not exit) and its resource use.
struct ChildResult {
    int exitCode;
    rusage usage;
};

// Runs `body` in a child process and waits for it. fork, not posix_spawn: a child sharing this process's memory
// would report this process's peak as its own.
template <typename Body> ChildResult inChild(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    ChildResult result {};
    wait4(child, &status, 0, &result.usage);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The largest picture the loader takes: 16384 x 16384 pixels of 32 bits are exactly the 1024 MB limit. Made in a
// child process, so that this one stays small for the measured runs it starts.
void writeLargest(const QString& path)
{
    const ChildResult written = inChild([&] {
        QImage image(16384, 16384, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x >> 6, y >> 6, (x ^ y) & 0xFF);
        }
        return image.save(path, "jpg", 90) ? 0 : 1;
    });
    if (written.exitCode != 0)
        qFatal("cannot write %s", qPrintable(path));
}

// Runs `body` in a child process and prints its exit code, wall time and peak memory.
template <typename Body> void measure(const char* label, Body body)
{
    QElapsedTimer timer;
    timer.start();
    const ChildResult result = inChild(body);
    std::printf("%-34s exit %d  %7.3f s  peak %5ld MB\n", label, result.exitCode, timer.nsecsElapsed() / 1e9,
        result.usage.ru_maxrss / 1024);
    std::fflush(stdout);
}

void runCli(const char* label, const QString& input, const QString& output)
{
    measure(label, [&] {
        const QByteArray in = QFile::encodeName(input), out = QFile::encodeName(output);
        char* argv[] = { const_cast<char*>(BORDER3D_CLI), const_cast<char*>("-o"), const_cast<char*>(out.constData()),
            const_cast<char*>(in.constData()), nullptr };
        execv(BORDER3D_CLI, argv);
        return 127;
    });
}

void runWindow(const char* label, const QString& input, const QString& programFolder)
{
    measure(label, [&] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "border3d";
        char* argv[] = { name, nullptr };
        QApplication app(argc, argv);
        MainWindow window;
        bool failed = false;
        window.setProgramFolder(programFolder);
        window.setFileChooser([&](const QString&, const QStringList&) { return input; });
        window.setQuestion([](const QString&) { return true; });
        window.setReporter([&](const QString& message) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            failed = true;
        });
        window.loadpiccmd_Click();
        window.adjbev_Click();
        window.savepic_Click();
        return failed ? 1 : 0;
    });
}

}

int main()
{
    QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.png"), claim = dir.filePath("claim.jpg");
    const QString overLimit = dir.filePath("over.jpg"), largest = dir.filePath("largest.jpg");
    writeFile(bomb, pngBomb(20000, 20000));
    const QByteArray jpeg = encoded(QImage(16, 16, QImage::Format_RGB32), "jpg");
    writeFile(claim, jpegClaiming(jpeg, 65500, 65500));
    writeFile(overLimit, jpegClaiming(jpeg, 16384, 16385));
    writeLargest(largest);

    std::printf("border3d-cli -o out.bmp INPUT:\n");
    runCli("PNG bomb, 20000 x 20000 (49 KB)", bomb, dir.filePath("bomb.bmp"));
    runCli("JPEG header claims 65500 x 65500", claim, dir.filePath("claim.bmp"));
    runCli("JPEG header claims 16384 x 16385", overLimit, dir.filePath("over.bmp"));
    runCli("JPEG 16384 x 16384 (the largest)", largest, dir.filePath("largest.bmp"));

    std::printf("The window: Load Image, Adjust And Make 3D Border, Save BMP:\n");
    QDir(dir.path()).mkdir("pics");
    runWindow("PNG bomb, 20000 x 20000 (49 KB)", bomb, dir.path());
    runWindow("JPEG 16384 x 16384 (the largest)", largest, dir.path());
}
