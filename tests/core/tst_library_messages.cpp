/*
 * Checks where text for standard error goes while library output is collected or silenced. The
 * first test runs a collector in this process. The second starts SILENCED_PROGRAM, tells it by its
 * one argument how to die and reads what came out, as a test could not outlive such a death in its
 * own process.
 */
#include "core/library_messages.h"

#include <QProcess>
#include <QTest>

#include <cstdio>
#include <thread>

class tst_LibraryMessages : public QObject {
    Q_OBJECT

private slots:
    void collectsItsThreadsLines();
    void fatalOutputReachesStandardError_data();
    void fatalOutputReachesStandardError();
};

void tst_LibraryMessages::collectsItsThreadsLines()
{
    const LibraryMessageCollector collector;
    qWarning("a reader's warning");
    // One line in two writes: the collector must join the pieces up to the line's end and drop the
    // newline.
    std::fputs("libpng error: ", stderr);
    std::fputs("a reason\n", stderr);
    // Joined at once, so the other thread's line has been written before the messages are
    // compared.
    std::thread([] { std::fputs("another thread's line\n", stderr); }).join();
    QCOMPARE(collector.messages(), (QStringList { "a reader's warning", "libpng error: a reason" }));
}

void tst_LibraryMessages::fatalOutputReachesStandardError_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("an exception that ends the program")
        << "exception"
        << QStringList { "terminate called after throwing an instance of 'std::runtime_error'",
               "what():  the picture's thread gave up" };
#ifdef BORDER3D_SANITIZED
    QTest::newRow("a sanitizer's report")
        << "overflow" << QStringList { "ERROR: AddressSanitizer: heap-buffer-overflow" };
#endif
}

// Silenced library lines go nowhere, but what a dying program says still reaches its standard error.
void tst_LibraryMessages::fatalOutputReachesStandardError()
{
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    QProcess program;
    program.start(QStringLiteral(SILENCED_PROGRAM), { how });
    QVERIFY(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // A sanitizer may end the program with an exit code instead of a signal, so either counts as
    // dying.
    QVERIFY2(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0, qPrintable(errors));
    QVERIFY2(errors.startsWith("the program's line\n"), qPrintable(errors));
    for (const QString& line : expected)
        QVERIFY2(errors.contains(line), qPrintable(errors));
    QVERIFY2(!errors.contains("a library's line") && !errors.contains("a collected line"), qPrintable(errors));
}

QTEST_GUILESS_MAIN(tst_LibraryMessages)
#include "tst_library_messages.moc"
