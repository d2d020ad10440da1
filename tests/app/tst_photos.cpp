/*
 * Drives a real main window by clicks, keys and direct calls, and checks the photo list, the
 * picture shown, the enlarged view and the files that Frame All writes. init() gives every data
 * row a fresh window, fresh settings and a temporary folder, and cleanup() takes the window and
 * the folder away again. Most tests save numbered photos, open them, act on the window and compare
 * with the same photos drawn anew from their numbers. Frame All is checked against the batch tool
 * run separately on the same photos. The window's reporter collects its messages in m_reports, so
 * a test can demand an exact message or none.
 */
#include "app/frame_all.h"
#include "app/main_window.h"
#include "app/photo_list.h"
#include "app/photo_strip.h"
#include "app/picture_box.h"
#include "app/qt_translations.h"
#include "app/start_windows.h"
#include "app/view_panel.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/test_home.h"
#include "tests/support/window_fixtures.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A photo of its own for each number, so that no two outputs are alike.
QImage photo(int number, const QSize& size = QSize(64, 48))
{
    QImage picture = quadrants(size.width(), size.height());
    // The number is the seed, so photo(3) drawn again equals the photo(3) saved earlier, and tests
    // need not keep the originals. The compiler chooses the order in which the arguments below
    // draw from the generator, so the pixels repeat within one build but are no fixed pattern to
    // store as a reference.
    QRandomGenerator random(number);
    // The OR sets the alpha byte, so each random pixel is opaque and a picture saved as PNG reads
    // back unchanged.
    for (int i = 0; i < 40; ++i)
        picture.setPixel(random.bounded(size.width()), random.bounded(size.height()), random.generate() | 0xFF000000);
    return picture;
}

}

// Several photos in one window: opened, stepped through, and framed all at once by the batch tool.
class tst_Photos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each row of a data-driven test, not just around
    // each test function.
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs
    // that test once per row. Renaming one without the other breaks the pair.
    void folderGivesItsPicturesInOrder_data();
    void folderGivesItsPicturesInOrder();
    void folderOpensInOneWindow();
    void opensEnlarged_data();
    void opensEnlarged();
    void loadImageTakesSeveralFiles();
    void photoFromElsewhereIsTheOnlyOne();
    void stepKeys_data();
    void stepKeys();
    void keysGoToTheFocusWhereItTakesThem_data();
    void keysGoToTheFocusWhereItTakesThem();
    void thumbnailsSmallAndUpright_data();
    void thumbnailsSmallAndUpright();
    void frameAllWritesWhatTheBatchToolWrites_data();
    void frameAllWritesWhatTheBatchToolWrites();
    void frameAllNamesAFailureAndGoesOn();
    void frameAllLeavesFramedPhotosOut();
    void cancelLeavesNoHalfWrittenFile();
    void frameAllWithoutTheBatchTool();
    void newControlsNamedForScreenReaders_data();
    void newControlsNamedForScreenReaders();

private:
    // Looks in whatever window m_window holds at the time, so the helpers keep working after a
    // test replaces the window. A pointer taken earlier does not.
    template <typename T> T* child(const char* name) const { return controlOf<T>(*m_window, name); }
    // The result is dereferenced unchecked: the window must have a PhotoList among its child
    // objects.
    PhotoList& photos() const { return *m_window->findChild<PhotoList*>(); }
    // This is the photo beneath the frame; snapshot() is what differs once a bevel is drawn.
    // Comparing it with photo(n) needs a lossless file, so tests that do so use PNG.
    QImage shown() const { return child<PictureBox>("Picture1")->backgroundPicture(); }
    // `count` photos saved into `folder` as NAME1.EXT...; their paths.
    QStringList makePhotos(const QString& folder, int count, const char* format = "png", const QSize& size = { 64, 48 })
    {
        QDir().mkpath(folder);
        QStringList paths;
        // Numbers start at 1 while list positions start at 0: paths[0] is photo1 and holds
        // photo(1), paths[2] holds photo(3).
        for (int i = 1; i <= count; ++i) {
            paths.append(QStringLiteral("%1/photo%2.%3").arg(folder).arg(i).arg(format));
            // QVERIFY returns without a value and so cannot be used in a function that returns
            // one; qFatal ends the whole run instead.
            if (!photo(i, size).save(paths.last(), format, 95))
                qFatal("cannot save %s", qPrintable(paths.last()));
        }
        return paths;
    }
    void enlargeWindow()
    {
        // The switch to the large view may come only after events are handled, hence the retry
        // below. A failed check here returns from this helper alone: the test is marked failed,
        // but its next lines still run.
        m_window->resize(1000, 700);
        QTRY_VERIFY(m_window->showsLargeView());
    }
    // Frame All pressed and waited for.
    void frameAll()
    {
        // The spy must exist before the click, since a run that ends at once may send finished()
        // during the click. The check below therefore accepts a signal already caught, and waits
        // only if there is none.
        QSignalSpy done(child<FrameAll>("frameAllBar"), &FrameAll::finished);
        QTest::mouseClick(child<QPushButton>("frameAll"), Qt::LeftButton);
        QVERIFY(!done.isEmpty() || done.wait(60000));
    }
    // The batch tool run by hand over `photos` into `folder`.
    static void batchTool(const QStringList& arguments, const QStringList& photos, const QString& folder)
    {
        QProcess tool;
        // The options come first and the photos last. BORDER3D_CLI is set by the build, and init()
        // gives the window the same path, so both sides of a comparison run the same program.
        tool.start(QStringLiteral(BORDER3D_CLI), arguments + QStringList { "-q", "-d", folder } + photos);
        // The exit code means something only for a process that has finished, so a timeout has to
        // return before it is read.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
    }
    QString message() const { return m_window->findChild<ViewPanel*>()->message(); }
    // A preset of the user's, as the Frame menu and the batch tool's --preset find it.
    static void userPreset(const QString& recipe)
    {
        // init() removes this very path before each row. The file name has to stay the same in
        // both places, and its base name, zz-test, is what tests look for in the menu, the list
        // and the output folder's name.
        const QString folder
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/border3d/presets";
        QDir().mkpath(folder);
        writeFile(folder + "/zz-test.frame", recipe.toUtf8());
    }
    // Where the photos are: the test's own folder is named after the test, border3d-test-..., as an output folder is.
    QString photosFolder() const { return m_folder->filePath("photos"); }

    // Lasts for all the tests, unlike m_folder, so whatever is written there stays until something
    // removes it.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MainWindow> m_window;
    // Filled by the reporter that init() sets. A window made later in a test reports here only if
    // it is given a reporter too.
    QStringList m_reports;
};

void tst_Photos::initTestCase() { useHomeOfItsOwn(m_home); }

void tst_Photos::init()
{
    // A preset left by one row would still be found by the next. It could even rename an output
    // folder, as a preset whose recipe equals the boxes' bevel gives its name to that folder.
    QFile::remove(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/border3d/presets/zz-test.frame");
    // One test sets a German default locale. Locale and settings are put back before the window is
    // made, so that it starts from neither an earlier row's language nor its saved state.
    QLocale::setDefault(QLocale::c());
    QSettings().clear();
    m_folder = std::make_unique<QTemporaryDir>();
    m_reports.clear();
    m_window = std::make_unique<MainWindow>();
    m_window->setReporter([this](const QString& message) { m_reports.append(message); });
    m_window->setBatchTool(QStringLiteral(BORDER3D_CLI));
    QVERIFY(shownActive(*m_window));
}

void tst_Photos::cleanup()
{
    // The window goes first, while the photos it has open still exist; resetting the folder
    // deletes them from disk.
    m_window.reset();
    m_folder.reset();
}

void tst_Photos::folderGivesItsPicturesInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("photos");
    // Compared as text, p10.png would come before p2.png, because 1 sorts before 2. By value, 10
    // comes last.
    QTest::newRow("numbers by their value")
        << QStringList { "p10.png", "p2.png", "p1.png" } << QStringList { "p1.png", "p2.png", "p10.png" };
    // By character code the capitals would come first, giving A.jpg, C.PNG, b.png. Folding case
    // puts b between them, and the capital extension still counts as a picture's.
    QTest::newRow("case aside") << QStringList { "b.png", "A.jpg", "C.PNG" }
                                << QStringList { "A.jpg", "b.png", "C.PNG" };
    // Left out are the file of another type, the hidden one, the one in a subfolder and the one
    // without an extension.
    QTest::newRow("pictures alone") << QStringList { "a.png", "notes.txt", ".hidden.png", "sub/c.png", "noname" }
                                    << QStringList { "a.png" };
}

void tst_Photos::folderGivesItsPicturesInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, photos);
    // Each file gets the same PNG bytes, even notes.txt and noname, so only the name can decide
    // what is taken from a folder.
    for (const QString& file : files) {
        // Makes the subfolder for names such as sub/c.png; for the others the folder is already
        // there.
        QDir().mkpath(QFileInfo(m_folder->filePath(file)).absolutePath());
        writeFile(m_folder->filePath(file), encoded(photo(1), "png"));
    }
    QStringList expected;
    for (const QString& name : photos)
        expected.append(m_folder->filePath(name));
    QCOMPARE(PhotoList::photosOf({ m_folder->path() }), expected);
    // Files named are taken as they are, beside a folder's pictures.
    QCOMPARE(PhotoList::photosOf({ m_folder->filePath("notes.txt"), m_folder->path() }),
        QStringList { m_folder->filePath("notes.txt") } + expected);
}

void tst_Photos::folderOpensInOneWindow()
{
    const QStringList paths = makePhotos(m_folder->filePath("holiday"), 3);
    m_window->openPictures({ m_folder->filePath("holiday") });
    QCOMPARE(photos().photos(), paths);
    QCOMPARE(shown(), photo(1));
    enlargeWindow();
    // The label counts from 1, the list from 0: row 2 of the strip reads "3 of 3".
    QCOMPARE(child<QLabel>("photoName")->text(), QStringLiteral("photo1.png (1 of 3)"));
    QCOMPARE(child<QListView>("photoStrip")->model()->rowCount(), 3);
    // Choosing a photo in the strip shows it.
    child<QListView>("photoStrip")->setCurrentIndex(child<QListView>("photoStrip")->model()->index(2, 0));
    QCOMPARE(shown(), photo(3));
    QCOMPARE(child<QLabel>("photoName")->text(), QStringLiteral("photo3.png (3 of 3)"));
    QCOMPARE(m_reports, QStringList());

    // An empty folder must be reported rather than ignored. Since m_reports was empty up to here,
    // the one message below comes from this call alone.
    QDir().mkpath(m_folder->filePath("empty"));
    m_window->openPictures({ m_folder->filePath("empty") });
    QCOMPARE(m_reports, QStringList { m_folder->filePath("empty") + " holds no pictures." });
}

void tst_Photos::opensEnlarged_data()
{
    QTest::addColumn<int>("photoCount");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("closedEnlarged");
    QTest::addColumn<bool>("enlarged");
    // The rows give the rule: several photos, or a folder even with one photo in it, open
    // enlarged. Otherwise the window opens as the last one was closed.
    QTest::newRow("one photo") << 1 << false << false << false;
    QTest::newRow("several photos") << 2 << false << false << true;
    QTest::newRow("a folder") << 1 << true << false << true;
    QTest::newRow("closed enlarged before") << 1 << false << true << true;
    QTest::newRow("nothing, closed enlarged before") << 0 << false << true << true;
    QTest::newRow("nothing") << 0 << false << false << false;
}

void tst_Photos::opensEnlarged()
{
    QFETCH(int, photoCount);
    QFETCH(bool, folder);
    QFETCH(bool, closedEnlarged);
    QFETCH(bool, enlarged);
    {
        // The block closes and destroys the first window before the second is made, so the second
        // can know of it only by what was saved.
        const auto before = startWindow({});
        if (closedEnlarged)
            before->resize(900, 600);
        // Closing must wait until the view has changed over, or the state remembered could be the
        // one before the resize.
        QTRY_COMPARE(before->showsLargeView(), closedEnlarged);
        before->close();
    }
    // With a count of 0 this list is empty, and the window starts with no photo, as the two
    // "nothing" rows need.
    const QStringList paths = makePhotos(m_folder->filePath("photos"), photoCount);
    const auto window = startWindow(folder ? QStringList { m_folder->filePath("photos") } : paths);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(window->showsLargeView(), enlarged);
    if (!enlarged)
        QCOMPARE(window->size(), MainWindow::formSize());
}

void tst_Photos::loadImageTakesSeveralFiles()
{
    const QStringList paths = makePhotos(m_folder->path(), 3);
    QStringList chosen = paths.mid(0, 1);
    // The chooser captures `chosen` by reference, so assigning to it later changes what the next
    // click on the button loads.
    m_window->setFilesChooser([&](const QString&, const QStringList&) { return chosen; });
    QTest::mouseClick(child<QPushButton>("loadpiccmd"), Qt::LeftButton);
    QCOMPARE(shown(), photo(1));
    QCOMPARE(m_window->size(), MainWindow::formSize());

    // Given out of order on purpose: photo 3 must be shown first and the list must keep this
    // order. Files chosen by hand are not sorted as a folder's are.
    chosen = { paths[2], paths[1] };
    QTest::mouseClick(child<QPushButton>("loadpiccmd"), Qt::LeftButton);
    QCOMPARE(shown(), photo(3));
    QCOMPARE(photos().photos(), chosen);
    QTRY_VERIFY(m_window->showsLargeView());
    QCOMPARE(m_reports, QStringList());
}

void tst_Photos::photoFromElsewhereIsTheOnlyOne()
{
    const QStringList paths = makePhotos(photosFolder(), 3);
    m_window->openPictures({ photosFolder() });
    // Moves off the first photo, so that the position 0 checked at the end shows a real reset and
    // not the starting value.
    photos().show(1);
    QCOMPARE(photos().photos(), paths);
    const QString dropped = m_folder->filePath("dropped.png");
    QVERIFY(photo(9).save(dropped));
    m_window->openPicture(dropped);
    QCOMPARE(photos().photos(), QStringList { dropped });
    QCOMPARE(photos().current(), 0);
    QCOMPARE(shown(), photo(9));
}

void tst_Photos::stepKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("to");
    // Position 1 of three photos has a neighbour on both sides, so a step the wrong way would
    // show.
    QTest::newRow("space to the next") << 1 << QKeyCombination(Qt::Key_Space) << 2;
    QTest::newRow("page down to the next") << 1 << QKeyCombination(Qt::Key_PageDown) << 2;
    QTest::newRow("backspace to the one before") << 1 << QKeyCombination(Qt::Key_Backspace) << 0;
    QTest::newRow("page up to the one before") << 1 << QKeyCombination(Qt::Key_PageUp) << 0;
    // The ends do not wrap round: a step beyond them leaves the same photo and, as the test checks
    // last, reports nothing.
    QTest::newRow("none after the last") << 2 << QKeyCombination(Qt::Key_Space) << 2;
    QTest::newRow("none before the first") << 0 << QKeyCombination(Qt::Key_Backspace) << 0;
    QTest::newRow("ctrl+space is no step") << 1 << QKeyCombination(Qt::ControlModifier, Qt::Key_Space) << 1;
}

void tst_Photos::stepKeys()
{
    QFETCH(int, from);
    QFETCH(QKeyCombination, key);
    QFETCH(int, to);
    makePhotos(m_folder->path(), 3);
    m_window->openPictures({ m_folder->path() });
    photos().show(from);
    // At the stored size as beside the large view, where the strip of photos may have the focus too.
    const QList<QPair<bool, const char*>> places { { false, "Picture1" }, { true, "Picture1" },
        { true, "photoStrip" } };
    // The stored size has to come first, because nothing in the loop makes the window small again.
    for (const auto& [enlarged, focus] : places) {
        if (enlarged)
            enlargeWindow();
        // The key pressed in the round before may have moved the list, so each round goes back to
        // the starting photo.
        photos().show(from);
        QWidget* widget = child<QWidget>(focus);
        widget->setFocus();
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
        QCOMPARE(photos().current(), to);
        // Positions count from 0 and photos from 1, hence the added one.
        QCOMPARE(shown(), photo(to + 1));
    }
    QCOMPARE(m_reports, QStringList());
}

void tst_Photos::keysGoToTheFocusWhereItTakesThem_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("text");
    // setText() leaves the cursor at the end of "ab", so a space gives "ab " and a backspace gives
    // "a". The page keys change no text, and must not step to another photo either.
    QTest::newRow("space typed into a box") << "picname" << Qt::Key_Space << "ab ";
    QTest::newRow("backspace deletes in a box") << "picname" << Qt::Key_Backspace << "a";
    QTest::newRow("page down in a box") << "picname" << Qt::Key_PageDown << "ab";
    QTest::newRow("page up in a box") << "bevsize" << Qt::Key_PageUp << "ab";
    // This one is not a line edit, so its text column goes unread. The test looks for a change in
    // the picture instead.
    QTest::newRow("space presses a button") << "adjbev" << Qt::Key_Space << QString();
}

void tst_Photos::keysGoToTheFocusWhereItTakesThem()
{
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(QString, text);
    makePhotos(m_folder->path(), 3);
    m_window->openPictures({ m_folder->path() });
    // The middle photo again: a key that wrongly stepped, in either direction, would change the
    // position checked below.
    photos().show(1);
    auto* widget = child<QWidget>(qPrintable(focus));
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        box->setText("ab");
    widget->setFocus();
    QTest::keyClick(widget, key);
    QCOMPARE(photos().current(), 1);
    // A box must hold the expected text. For the button, a snapshot that differs from the bare
    // photo shows that the space pressed it.
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(box->text(), text);
    else
        QVERIFY(child<PictureBox>("Picture1")->snapshot() != shown());
}

void tst_Photos::thumbnailsSmallAndUpright_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    // The box is 96 x 72 and the shape is kept. 960 x 720 shrinks by 10 to fill it exactly; 200 x
    // 400 is bound by its height, 72 / 400 = 0.18, which makes it 36 wide.
    QTest::newRow("jpeg") << encoded(photo(1, { 960, 720 }), "jpg") << QSize(96, 72);
    QTest::newRow("png") << encoded(photo(1, { 200, 400 }), "png") << QSize(36, 72);
    // Orientation 6 is a quarter turn, so the picture stands 720 x 960. The height then sets the
    // scale, 72 / 960 = 0.075, and 720 x 0.075 = 54.
    QTest::newRow("turned jpeg") << withExifOrientation(encoded(photo(1, { 960, 720 }), "jpg"), 6) << QSize(54, 72);
    // A picture that fits already keeps its size and is not blown up. The row after it expects an
    // empty image, whose size is 0 x 0.
    QTest::newRow("smaller than the box") << encoded(photo(1, { 40, 30 }), "png") << QSize(40, 30);
    QTest::newRow("no picture") << QByteArray("not a picture") << QSize(0, 0);
    // Decoded at 1/8 and laid on grey beyond its data, as the reader takes a damaged JPEG.
    QTest::newRow("claims 65000 x 65000") << jpegClaiming(encoded(photo(1), "jpg"), 65000, 65000) << QSize(72, 72);
}

void tst_Photos::thumbnailsSmallAndUpright()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    // The name has no extension, so the format has to be told from the bytes.
    const QString path = m_folder->filePath("photo");
    writeFile(path, file);
    const QImage small = thumbnailOf(path, QSize(96, 72));
    QCOMPARE(small.size(), size);
}

void tst_Photos::frameAllWritesWhatTheBatchToolWrites_data()
{
    QTest::addColumn<QString>("preset");
    // Where the preset is chosen: nowhere, the Frame menu, the frames panel beside the view.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("arguments");
    const QString instant = QStringLiteral("bevel 0.4% out light 40; mat 4% 4% 18% 4% #f6f4ef");
    QTest::newRow("the boxes' bevel") << QString() << QString() << "10"
                                      << "border3d-bevel-10-out-light-50" << QStringList { "-s", "10" };
    QTest::newRow("the boxes' bevel in % of the shorter side")
        << QString() << QString() << "3%"
        << "border3d-bevel-3%-out-light-50" << QStringList { "-s", "3%" };
    // Nothing is chosen here, yet the preset's recipe says the same as the boxes do, so the output
    // folder takes the preset's name instead of the bevel's.
    QTest::newRow("the boxes' bevel named by the preset of its recipe")
        << "bevel 3% out light 50" << QString() << "3%"
        << "border3d-zz-test" << QStringList { "-s", "3%" };
    QTest::newRow("a preset chosen from the menu") << instant << "menu"
                                                   << "10"
                                                   << "border3d-zz-test" << QStringList { "--frame", instant };
    QTest::newRow("a preset chosen in the frames panel") << instant << "panel"
                                                         << "10"
                                                         << "border3d-zz-test" << QStringList { "--frame", instant };
}

void tst_Photos::frameAllWritesWhatTheBatchToolWrites()
{
    QFETCH(QString, preset);
    QFETCH(QString, chosen);
    QFETCH(QString, size);
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    // The window was made in init(), so it has to find a preset written after its start.
    if (!preset.isEmpty())
        userPreset(preset);
    // JPEGs keep their blocks, PNGs go whole: both the tool's ways.
    makePhotos(photosFolder(), 2, "jpg", { 320, 240 });
    // photo1 and photo2 now exist both as .jpg and as .png. All five outputs land in one folder,
    // so each must keep its extension.
    makePhotos(photosFolder(), 3, "png");
    m_window->openPictures({ photosFolder() });
    enlargeWindow();
    child<QLineEdit>("bevsize")->setText(size);
    if (chosen == QLatin1String("panel")) {
        auto* list = child<QListWidget>("presetList");
        const QList<QListWidgetItem*> items = list->findItems(QStringLiteral("zz-test"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        list->setCurrentItem(items.first());
    } else if (chosen == QLatin1String("menu")) {
        // Ends up as the submenu of the last action that has one, or null if none has, which the
        // check below catches.
        QMenu* menu = nullptr;
        for (QAction* action : child<PictureBox>("Picture1")->actions())
            menu = action->menu() ? action->menu() : menu;
        QVERIFY(menu);
        // The menu is not popped up here, so the signal that goes before its display is sent by
        // hand, before its actions are read. If zz-test were missing, nothing would be triggered,
        // and the folder name in the message compared below would differ.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("zz-test"))
                action->trigger();
    }
    frameAll();
    QCOMPARE(m_reports, QStringList());
    const QString written = photosFolder() + '/' + folder;
    QCOMPARE(message(), QStringLiteral("Framed 5 of 5 photos into %1").arg(written));
    batchTool(arguments, photos().photos(), m_folder->filePath("byHand"));
    const QStringList byHand = folderEntries(m_folder->filePath("byHand"));
    QCOMPARE(folderEntries(written), byHand);
    // Without this count, two empty folders would pass as equal and the loop below would compare
    // nothing.
    QCOMPARE(byHand.size(), 5);
    for (const QString& name : byHand)
        QVERIFY2(
            fileContents(written + '/' + name) == fileContents(m_folder->filePath("byHand/" + name)), qPrintable(name));
}

void tst_Photos::frameAllNamesAFailureAndGoesOn()
{
    const QStringList paths = makePhotos(photosFolder(), 3, "jpg");
    const QByteArray whole = fileContents(paths[1]);
    // Cutting the middle photo in half damages it while leaving a good one on either side, so the
    // run has to go on past the failure.
    writeFile(paths[1], whole.left(whole.size() / 2));
    m_window->openPictures(paths);
    enlargeWindow();
    frameAll();
    // The run gives one report at its end, with the number of failures on its first line and then
    // the file and its reason.
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith("1 of the photos could not be framed:\nCannot load " + paths[1] + ": "),
        qPrintable(m_reports.first()));
    const QString written = photosFolder() + "/border3d-bevel-10-out-light-50";
    QCOMPARE(folderEntries(written), (QStringList { "photo1.jpg", "photo3.jpg" }));
    QCOMPARE(message(), QStringLiteral("Framed 2 of 3 photos into %1").arg(written));
    // Run again, the photos framed stay as they were, as the file managers leave them.
    m_reports.clear();
    // Photos 1 and 3 have their outputs already and photo 2 still cannot be read, so 0 of 3 are
    // framed. Existing outputs are neither overwritten nor doubled.
    frameAll();
    QCOMPARE(message(), QStringLiteral("Framed 0 of 3 photos into %1").arg(written));
}

// Photos in a folder Frame All writes are framed already: framing them would nest the folders.
void tst_Photos::frameAllLeavesFramedPhotosOut()
{
    const QString framed = photosFolder() + "/border3d-bevel-10-out-light-50";
    // Two photos are opened: photo1.png, which lies in the output folder itself, and photo2.png
    // from the folder above. mid(1) drops the upper photo1.png, which is on disk but not opened.
    const QStringList paths = makePhotos(framed, 1) + makePhotos(photosFolder(), 2).mid(1);
    m_window->openPictures(paths);
    enlargeWindow();
    frameAll();
    QCOMPARE(m_reports, QStringList());
    // photo1.png is the source that was put there; only photo2.png is new, hence 1 of 2. Leaving a
    // framed photo out is no failure, so nothing is reported.
    QCOMPARE(folderEntries(framed), (QStringList { "photo1.png", "photo2.png" }));
    QCOMPARE(message(), QStringLiteral("Framed 1 of 2 photos into %1").arg(framed));
}

void tst_Photos::cancelLeavesNoHalfWrittenFile()
{
    // Large enough that the tool is still at work when the first is written.
    const QStringList paths = makePhotos(m_folder->filePath("photos"), 1, "png", { 2400, 1600 });
    QStringList all = paths;
    // Copying is quicker than drawing 40 large photos. As all are alike, a single output made by
    // the tool can later stand for each of theirs.
    for (int i = 2; i <= 40; ++i) {
        all.append(m_folder->filePath(QStringLiteral("photos/copy%1.png").arg(i)));
        QVERIFY(QFile::copy(paths.first(), all.last()));
    }
    m_window->openPictures({ m_folder->filePath("photos") });
    enlargeWindow();
    auto* bar = child<FrameAll>("frameAllBar");
    QSignalSpy done(bar, &FrameAll::finished);
    QTest::mouseClick(child<QPushButton>("frameAll"), Qt::LeftButton);
    QVERIFY(child<QPushButton>("cancelFrameAll")->isVisible());
    QVERIFY(!child<QPushButton>("frameAll")->isEnabled());
    const QString written = photosFolder() + "/border3d-bevel-10-out-light-50";
    // Cancelling only after the first photo is counted makes sure that the run is stopped in its
    // middle and not before its start.
    QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>("frameAllProgress")->value() > 0, 60000);
    QTest::mouseClick(child<QPushButton>("cancelFrameAll"), Qt::LeftButton);
    // wait() counts only a signal that arrives while it runs, so finished() has to come after the
    // click has returned, not within it.
    QVERIFY(done.wait(10000));
    const FrameAllOutcome outcome = done.first().first().value<FrameAllOutcome>();
    QVERIFY(outcome.cancelled);
    const QStringList framed = folderEntries(written);
    // Fewer outputs than the 40 photos shows that the cancel took effect; had the tool finished
    // them all, the check would say nothing about a run cut short.
    QVERIFY2(framed.size() < all.size(), qPrintable(QString::number(framed.size())));
    // The tool names an output once it is written: one ended just before it said so is not counted.
    QVERIFY(outcome.written <= framed.size());
    QVERIFY(message().startsWith("Frame All cancelled: "));
    QVERIFY(child<QPushButton>("frameAll")->isEnabled());
    // Each output there is whole: the tool's own output of its photo.
    batchTool({}, { paths.first() }, m_folder->filePath("byHand"));
    // The tool runs without options here, so its defaults must match the bevel that an untouched
    // window uses. If either default changes, this comparison fails even when each file is whole.
    const QByteArray expected = fileContents(m_folder->filePath("byHand/photo1.png"));
    for (const QString& name : framed)
        QVERIFY2(fileContents(written + '/' + name) == expected, qPrintable(name));
}

void tst_Photos::frameAllWithoutTheBatchTool()
{
    makePhotos(photosFolder(), 2);
    m_window->openPictures({ photosFolder() });
    enlargeWindow();
    const QString missing = m_folder->filePath("border3d-cli");
    // Replaces the path that init() set with one in the test's folder where no file exists.
    m_window->setBatchTool(missing);
    // Clicked directly and not through frameAll(), which insists on finished(). The report is
    // checked straight after, so it must be made before the click returns.
    QTest::mouseClick(child<QPushButton>("frameAll"), Qt::LeftButton);
    QCOMPARE(m_reports, QStringList { "Frame All needs the batch tool " + missing + ", which is not there." });
    QVERIFY(child<QPushButton>("frameAll")->isEnabled());
    QVERIFY(!child<QProgressBar>("frameAllProgress")->isVisible());
    // The tool has to be looked for before the output folder is made, or an empty folder would be
    // left behind.
    QVERIFY(!QFileInfo::exists(photosFolder() + "/border3d-bevel-10-out-light-50"));
}

void tst_Photos::newControlsNamedForScreenReaders_data()
{
    QTest::addColumn<QLocale>("language");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("English") << QLocale::c()
                             << QStringList { "Current photo: photo1.png (1 of 2)", "Photos", "Frame all photos",
                                    "Photos framed", "Cancel Frame All" };
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringList { "Aktuelles Foto: photo1.png (1 von 2)", "Fotos", "Alle Fotos rahmen",
                                   "Gerahmte Fotos", "„Alle rahmen“ abbrechen" };
}

void tst_Photos::newControlsNamedForScreenReaders()
{
    QFETCH(QLocale, language);
    QFETCH(QStringList, names);
    // The language comes first, as installTranslations() is given none of its own. Its result is
    // kept in a local so that it lasts until the names are compared.
    QLocale::setDefault(language);
    const auto translations = installTranslations();
    // The window from init() was built before the translations were installed, so a new one takes
    // its place. It has no reporter and no batch tool set, which is enough here as nothing is
    // framed.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    makePhotos(m_folder->path(), 2);
    m_window->openPictures({ m_folder->path() });
    enlargeWindow();
    QStringList named;
    // The order has to match the lists in the data rows, since the names are compared as one list.
    // Each control needs a description as well as a name.
    for (const char* name : { "photoName", "photoStrip", "frameAll", "frameAllProgress", "cancelFrameAll" }) {
        QWidget* control = child<QWidget>(name);
        QVERIFY2(!control->accessibleDescription().isEmpty(), name);
        named.append(control->accessibleName());
    }
    QCOMPARE(named, names);
}

// The test class is declared in this source file and not in a header, so the generated moc code
// has to be included here, after the class, for its slots to be found and run.
QTEST_MAIN(tst_Photos)
#include "tst_photos.moc"
