/*
 * Runs the add-border helper as a separate process on small pictures in a temporary folder, then
 * checks its exit code, its error output, the files on disk and what it passed to a substitute
 * notify-send. The Dolphin menu is checked as text, while the Nautilus extension is run by python3
 * through a script that opens its menu. Qt Test calls init() before each test function and each
 * data row, so folder and environment start afresh every time. Expected pictures are not stored:
 * the batch tool frames the same picture alone, and the two files must match byte for byte.
 */
#include "tests/support/file_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The defaults stand for a process that gave no result, so a run that never finished cannot pass
// for exit code 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Starts the program directly, without a shell, so spaces and newlines in the arguments reach it
// unchanged.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // This is false when the program cannot start as well as after 60 seconds. The result then has
    // exit code -1 and no error text, and the QProcess destructor kills whatever is still running.
    if (!process.waitForFinished(60000))
        return {};
    // After a crash exitCode() means nothing, so -1 takes its place; what the process had printed
    // is still returned.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

// The names of the presets the project ships, sorted.
QStringList shippedPresets()
{
    QStringList names;
    // The 6 is the length of ".frame": "classic.frame" becomes "classic".
    for (const QString& file : QDir(SHIPPED_PRESETS).entryList({ "*.frame" }, QDir::Files, QDir::Name))
        names.append(file.chopped(6));
    return names;
}

}

class tst_FileManagers : public QObject {
    Q_OBJECT

private slots:
    void init();

    void addBorderFramesBesideEachPicture();
    void addBorderReportsFailures();
    void addBorderKeepsWhatIsThere_data();
    void addBorderKeepsWhatIsThere();
    void dolphinMenuOffersEveryPreset();
    void nautilusMenuOffersEveryPreset_data();
    void nautilusMenuOffersEveryPreset();
    void nautilusMenuRunsTheHelper();
    void nautilusMenuOnlyForPictures();

private:
    // The name must be relative to the test's folder; QTemporaryDir gives an empty string for an
    // absolute one.
    QString path(const QString& name) const { return m_folder->filePath(name); }
    // Each chosen file is given as its path, a colon and its MIME type; "--choose" and a preset
    // before them also pick that entry. The language becomes LANG.
    Run openNautilusMenu(const QStringList& arguments, const QString& language = QStringLiteral("C"));

    // Assigning a new folder in init() deletes the previous one with everything in it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcessEnvironment m_environment;
};

void tst_FileManagers::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_folder->path()).mkpath("one"));
    QVERIFY(QDir(m_folder->path()).mkpath("two words"));
    // The sizes differ so that pictures cannot be mistaken for one another, and the 30 by 50 one
    // is what nautilusMenuRunsTheHelper() counts on.
    QVERIFY(quadrants(60, 40).save(path("one/wide.png")));
    QVERIFY(quadrants(30, 50).save(path("one/tall.png")));
    QVERIFY(quadrants(50, 30).save(path("two words/photo.jpg")));
    // No user's presets in the way, and a notifier that notes what it is asked to show.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("XDG_CONFIG_HOME", path("config"));
    QVERIFY(QDir(m_folder->path()).mkpath("bin"));
    // Writes one argument per line to "notified" beside the script. Each call overwrites the file,
    // so it holds the last notification only, and no file means no notification.
    writeFile(path("bin/notify-send"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/notified\"\n");
    // The shell has to read the script as well as the system execute it, so both permissions are
    // needed.
    QVERIFY(QFile::setPermissions(path("bin/notify-send"), QFile::ReadOwner | QFile::ExeOwner));
    // Placed first, this folder hides an installed notify-send; the rest of PATH stays, as the
    // script itself needs dirname.
    m_environment.insert("PATH", path("bin") + ':' + m_environment.value("PATH"));
}

// Each picture comes out as the batch tool frames it alone, in border3d-<preset>/ beside it, whatever folders the
// chosen pictures come from and in whatever order.
void tst_FileManagers::addBorderFramesBesideEachPicture()
{
    // The two pictures of one folder are kept apart by one from another folder, so the helper
    // cannot pass by handling only neighbours together.
    const QStringList pictures { "one/wide.png", "two words/photo.jpg", "one/tall.png" };
    QStringList paths;
    for (const QString& picture : pictures)
        paths.append(path(picture));
    const Run added = run(ADD_BORDER, QStringList { "instant" } + paths, m_environment);
    QVERIFY2(added.exitCode == 0, qPrintable(added.errors));
    QCOMPARE(added.errors, QString());
    QCOMPARE(folderEntries(path("one/border3d-instant")), (QStringList { "tall.png", "wide.png" }));
    QCOMPARE(folderEntries(path("two words/border3d-instant")), QStringList { "photo.jpg" });
    for (const QString& picture : pictures) {
        const QFileInfo file(path(picture));
        // Both PNG pictures use expected.png in turn, so each comparison must come before the next
        // round writes that file again.
        const QString expected = path("expected." + file.suffix());
        const Run alone
            = run(BORDER3D_CLI, { "-q", "--preset", "instant", "-o", expected, file.filePath() }, m_environment);
        QVERIFY2(alone.exitCode == 0, qPrintable(alone.errors));
        QCOMPARE(fileContents(file.path() + "/border3d-instant/" + file.fileName()), fileContents(expected));
    }
    QVERIFY(!QFile::exists(path("bin/notified")));
}

// A file manager shows nothing a program prints: a failure is also a notification, and the other pictures are framed.
void tst_FileManagers::addBorderReportsFailures()
{
    // The damaged file is given first below, so the other outputs exist only if the helper goes on
    // after a failure.
    writeFile(path("one/damaged.png"), "not a picture");
    const Run added = run(ADD_BORDER,
        { "classic", path("one/damaged.png"), path("two words/photo.jpg"), path("one/wide.png") }, m_environment);
    QCOMPARE(added.exitCode, 1);
    // Stops before the reason for the failure, whose wording is left open; hence startsWith() and
    // contains() below.
    const QString message = "border3d-cli: Cannot load " + path("one/damaged.png") + ": ";
    QVERIFY2(added.errors.startsWith(message), qPrintable(added.errors));
    QCOMPARE(folderEntries(path("one/border3d-classic")), QStringList { "wide.png" });
    QCOMPARE(folderEntries(path("two words/border3d-classic")), QStringList { "photo.jpg" });
    const QString notified = QString::fromUtf8(fileContents(path("bin/notified")));
    // The title must be a whole line with another argument before it, and the text after it must
    // begin like the error output.
    QVERIFY2(notified.contains("\nAdd a 3D border\n" + message), qPrintable(notified));

    const Run unknown = run(ADD_BORDER, { "no-such-preset", path("one/wide.png") }, m_environment);
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.errors.startsWith("border3d-cli: "), qPrintable(unknown.errors));
    // A call without pictures gives 2, which sets wrong usage apart from the 1 of a picture or
    // preset that failed.
    QCOMPARE(run(ADD_BORDER, { "classic" }, m_environment).exitCode, 2);
}

// QFETCH finds the columns by name and needs the exact type given here, so a renamed or retyped
// column must change in the test too.
void tst_FileManagers::addBorderKeepsWhatIsThere_data()
{
    QTest::addColumn<QString>("preset");
    // Pictures there before the run (earlier outputs, other folders' pictures), each of its own pixels.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("chosen");
    // The outputs the run makes, each as the batch tool frames the picture of its name beside its folder.
    QTest::addColumn<QStringList>("made");
    // The notification, with @ for the test's folder; empty: none.
    QTest::addColumn<QString>("notified");

    // If the newline were lost, the helper would work on "ab", where both picture and output
    // already exist. The three pictures are 20, 21 and 22 pixels wide, so a mix-up shows in the
    // bytes.
    QTest::newRow("a folder whose name ends in a newline")
        << "classic" << QStringList { "ab/photo.jpg", "ab/border3d-classic/photo.jpg", "ab\n/photo.jpg" }
        << QStringList { "ab\n/photo.jpg" } << QStringList { "ab\n/border3d-classic/photo.jpg" } << "";
    QTest::newRow("folders whose names end in one newline and in two")
        << "classic" << QStringList { "ab\n/photo.jpg", "ab\n\n/photo.jpg" }
        << QStringList { "ab\n/photo.jpg", "ab\n\n/photo.jpg" }
        << QStringList { "ab\n/border3d-classic/photo.jpg", "ab\n\n/border3d-classic/photo.jpg" } << "";
    // The earlier output is 20 by 10 while one/wide.png is 60 by 40, so framing it again would
    // change the bytes. Skipping is still a success: the test expects exit code 0.
    QTest::newRow("pictures framed before, kept")
        << "classic" << QStringList { "one/border3d-classic/wide.png" }
        << QStringList { "one/wide.png", "one/tall.png" } << QStringList { "one/border3d-classic/tall.png" }
        << "border3d-cli: @/one/wide.png: skipped, "
           "@/one/border3d-classic/wide.png exists.\n";
    QTest::newRow("its own output, not framed again")
        << "instant" << QStringList { "one/border3d-instant/wide.png" }
        << QStringList { "one/border3d-instant/wide.png", "one/tall.png" }
        << QStringList { "one/border3d-instant/tall.png" }
        << "add-border: @/one/border3d-instant/wide.png: skipped, it is framed already (in border3d-instant); "
           "choose the picture it was made from.\n";
    // The chosen preset is classic but the picture lies in border3d-instant, so the check cannot
    // rest on the current preset's folder alone. Nothing is made.
    QTest::newRow("another preset's output, not framed again")
        << "classic" << QStringList { "one/border3d-instant/wide.png" }
        << QStringList { "one/border3d-instant/wide.png" } << QStringList {}
        << "add-border: @/one/border3d-instant/wide.png: skipped, it is framed already (in border3d-instant); "
           "choose the picture it was made from.\n";
}

// Each output goes beside its own picture whatever the folder's name, and nothing already there is replaced: an
// earlier output is kept, and a picture already framed is not framed again. A file manager shows nothing a program
// prints, so what was left alone is a notification.
void tst_FileManagers::addBorderKeepsWhatIsThere()
{
    QFETCH(QString, preset);
    QFETCH(QStringList, before);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, made);
    QFETCH(QString, notified);

    // Lists only the folders that hold pictures, leaving out bin/notified and the expected files
    // the test writes itself. A folder a row does not use adds nothing, and sorting is needed
    // because QDirIterator promises no order.
    const auto everyFile = [this] {
        QStringList files;
        for (const QString& folder : QStringList { "one", "two words", "ab", "ab\n", "ab\n\n" }) {
            QDirIterator it(path(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(QDir(m_folder->path()).relativeFilePath(it.next()));
        }
        files.sort();
        return files;
    };
    for (int i = 0; i < before.size(); ++i) {
        // QImage::save() does not create folders, so the picture's folder has to exist first.
        QVERIFY(QDir(m_folder->path()).mkpath(QFileInfo(path(before[i])).path()));
        QVERIFY(quadrants(20 + i, 10).save(path(before[i])));
    }
    // Taken after the row's pictures are written and before the helper runs; it covers the
    // pictures from init() as well.
    QHash<QString, QByteArray> kept;
    for (const QString& file : everyFile())
        kept.insert(file, fileContents(path(file)));
    // The listing must match exactly, so an unexpected extra file fails the test just as a missing
    // one does.
    QStringList expected = everyFile() + made;
    expected.sort();

    QStringList paths;
    for (const QString& picture : chosen)
        paths.append(path(picture));
    const Run added = run(ADD_BORDER, QStringList { preset } + paths, m_environment);
    QVERIFY2(added.exitCode == 0, qPrintable(added.errors));
    QCOMPARE(everyFile(), expected);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QVERIFY2(fileContents(path(it.key())) == it.value(), qPrintable(it.key()));
    for (const QString& output : made) {
        // Taking the output folder out of the name gives the source:
        // "one/border3d-classic/tall.png" becomes "one/tall.png".
        const QString picture = QString(output).remove("border3d-" + preset + '/');
        const QString expected = path("expected." + QFileInfo(output).suffix());
        const Run alone = run(BORDER3D_CLI, { "-q", "--preset", preset, "-o", expected, path(picture) }, m_environment);
        QVERIFY2(alone.exitCode == 0, qPrintable(alone.errors));
        QCOMPARE(fileContents(path(output)), fileContents(expected));
    }
    if (notified.isEmpty()) {
        QVERIFY(!QFile::exists(path("bin/notified")));
    } else {
        // The temporary folder's path differs from run to run, so the rows write @ for it.
        const QString message = QString(notified).replace('@', m_folder->path());
        QCOMPARE(added.errors, message);
        // Takes everything after the title line. The message's last newline is the one printf
        // adds, so the helper has to pass the text without it.
        QCOMPARE(QString::fromUtf8(fileContents(path("bin/notified"))).section("\nAdd a 3D border\n", 1), message);
    }
}

// One action for each shipped preset, each running the helper with its name on every chosen file, for the kinds of
// picture the tool reads.
void tst_FileManagers::dolphinMenuOffersEveryPreset()
{
    const QString menu = QString::fromUtf8(fileContents(DOLPHIN_MENU));
    QVERIFY(!menu.isEmpty());
    // Cuts out the group up to the next line that starts with a bracket, then finds the key in it.
    // The key is escaped because the brackets of "Name[de]" would otherwise be a character class.
    // A missing group or key gives an empty string.
    const auto value = [&menu](const QString& group, const QString& key) {
        const QString section = menu.section("[" + group + "]\n", 1, 1).section("\n[", 0, 0);
        return QRegularExpression("^" + QRegularExpression::escape(key) + "=(.*)$", QRegularExpression::MultilineOption)
            .match(section)
            .captured(1);
    };
    QCOMPARE(value("Desktop Entry", "Type"), QStringLiteral("Service"));
    QCOMPARE(value("Desktop Entry", "X-KDE-Submenu"), QStringLiteral("Add a 3D border"));
    QCOMPARE(value("Desktop Entry", "X-KDE-Submenu[de]"), QStringLiteral("3D-Rand hinzufügen"));
    const QStringList types = value("Desktop Entry", "MimeType").split(';', Qt::SkipEmptyParts);
    QVERIFY(types.contains("image/jpeg") && types.contains("image/png"));
    QStringList actions = value("Desktop Entry", "Actions").split(';', Qt::SkipEmptyParts);
    // The menu may list its actions in an order of its own, so only the set of names is compared.
    actions.sort();
    QCOMPARE(actions, shippedPresets());
    for (const QString& action : actions) {
        // %F hands all chosen files to a single run of the helper, and the quotes keep a path with
        // spaces in one piece.
        QCOMPARE(value("Desktop Action " + action, "Exec"), "\"{add-border}\" " + action + " %F");
        QVERIFY(!value("Desktop Action " + action, "Name").isEmpty());
        QVERIFY(!value("Desktop Action " + action, "Name[de]").isEmpty());
    }
}

Run tst_FileManagers::openNautilusMenu(const QStringList& arguments, const QString& language)
{
    // Without python3 the result has exit code -1, which would look like a failure, so the tests
    // check for python3 first and skip.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return {};
    // The extension as installed, naming the helper beside the build's batch tool.
    QByteArray extension = fileContents(NAUTILUS_EXTENSION);
    extension.replace("{add-border}", ADD_BORDER);
    writeFile(path("border3d.py"), extension);
    QProcessEnvironment environment = m_environment;
    // Python searches these folders before its installed modules, so the extension's imports are
    // looked up here first.
    environment.insert("PYTHONPATH", NAUTILUS_STAND_IN);
    // Each of these outranks LANG when messages are translated, so a value from the machine
    // running the tests would override the language asked for.
    for (const char* variable : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        environment.remove(variable);
    environment.insert("LANG", language);
    // The script's path is joined from adjacent string literals, so NAUTILUS_STAND_IN must be
    // defined as one.
    return run(python, QStringList { NAUTILUS_STAND_IN "/open_menu.py", path("border3d.py") } + arguments, environment);
}

void tst_FileManagers::nautilusMenuOffersEveryPreset_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::newRow("English") << "en_GB.UTF-8"
                             << "Add a 3D border";
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "3D-Rand hinzufügen";
}

void tst_FileManagers::nautilusMenuOffersEveryPreset()
{
    QFETCH(QString, language);
    QFETCH(QString, label);
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("no python3 to run the extension");
    const Run menu = openNautilusMenu({ path("one/wide.png") + ":image/png" }, language);
    QVERIFY2(menu.exitCode == 0, qPrintable(menu.errors));
    QStringList lines = menu.output.split('\n', Qt::SkipEmptyParts);
    // The first line printed is the submenu's label; each further line is an entry, with the
    // preset's name before ": ".
    QCOMPARE(lines.takeFirst(), label);
    QStringList presets;
    for (const QString& line : lines)
        presets.append(line.section(": ", 0, 0));
    presets.sort();
    QCOMPARE(presets, shippedPresets());
}

void tst_FileManagers::nautilusMenuRunsTheHelper()
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("no python3 to run the extension");
    // Picking the entry really runs the helper. Its outputs are checked as soon as the script
    // ends, so the helper must have finished by then.
    const Run chosen = openNautilusMenu(
        { "--choose", "square", path("one/tall.png") + ":image/png", path("two words/photo.jpg") + ":image/jpeg" });
    QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.errors));
    QCOMPARE(folderEntries(path("one/border3d-square")), QStringList { "tall.png" });
    QCOMPARE(folderEntries(path("two words/border3d-square")), QStringList { "photo.jpg" });
    // The source is 30 by 50, so a 50 by 50 result shows that the chosen preset was applied and
    // not just any frame.
    QCOMPARE(QImage(path("one/border3d-square/tall.png")).size(), QSize(50, 50));
}

// A menu for some of the chosen files would leave the others out unseen.
void tst_FileManagers::nautilusMenuOnlyForPictures()
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("no python3 to run the extension");
    writeFile(path("one/notes.txt"), "text");
    // The selection mixes a picture with a text file. The exit code is checked as well, since a
    // script that failed would print no menu either.
    const Run menu = openNautilusMenu({ path("one/wide.png") + ":image/png", path("one/notes.txt") + ":text/plain" });
    QVERIFY2(menu.exitCode == 0, qPrintable(menu.errors));
    QCOMPARE(menu.output, QString());
}

// Creates a QCoreApplication, so the tests need no display. The moc file included after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_FileManagers)
#include "tst_file_managers.moc"
