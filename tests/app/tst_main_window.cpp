/*
 * Drives the main window as a user would, with clicks, key presses, drops, pastes and a few direct
 * calls, and compares the shown picture, the files written and the messages given with what is
 * expected. Before each test row, init makes a new window over a new temporary folder and replaces
 * its dialogs with lambdas. These record what they were asked and answer from members such as
 * m_chosenFile, m_saveChoice and m_answer, so a test sets the answer before it triggers the
 * command. Expected pictures are drawn here with the bevel engine on an untouched picture, not
 * read from stored images. Two tests run the built program as a process instead, to check its
 * output and exit code.
 */
#include "app/main_window.h"
#include "app/photo_save.h"
#include "app/picture_box.h"
#include "app/qt_translations.h"
#include "app/start_windows.h"
#include "bevel/bevel_engine.h"
#include "bevel/recipe.h"
#include "caption/caption_control.h"
#include "core/picture_file.h"
#include "strips/jpeg_quality.h"
#include "tests/support/camera_photo.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/test_home.h"
#include "tests/support/window_fixtures.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// QImage's == also compares the pixel format, so the expected picture is brought to RGB32 before
// tests compare it with the box's snapshot.
QImage defaultPicture() { return QImage(":/border3d/default.jpg").convertToFormat(QImage::Format_RGB32); }

// Draws the bevel over its own result: 2 times means a second bevel on the already bevelled
// picture, not a stronger one. The image comes by value, so the caller's copy stays clean for
// later comparisons. The defaults match the window's starting state: size 10, light 50 and the
// checked box, which draws style 1.
QImage bevelled(QImage image, int times, qint32 size = 10, qint16 style = 1, double light = 50)
{
    for (int i = 0; i < times; ++i)
        bevel::Image3D(image, size, style, light);
    return image;
}

// A picture copied in another program, as the platform's clipboard hands it over: the file's bytes under their type,
// and the picture Qt decodes from them, under its own reader limit, for anyone who asks for an image.
class ForeignPicture : public QMimeData {
public:
    ForeignPicture(const QString& type, const QByteArray& bytes) { setData(type, bytes); }
    // QMimeData::hasImage() looks for this extra type, so a program asking for an image is told
    // there is one, although only the file's bytes were stored.
    QStringList formats() const override { return QMimeData::formats() << QStringLiteral("application/x-qt-image"); }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        // The stored type goes to the base class. This also keeps the call to data() below from
        // coming back into the decoding branch.
        if (type != QLatin1String("application/x-qt-image"))
            return QMimeData::retrieveData(type, preferred);
        // Calls the base class's formats() because the overridden one adds the image type, which
        // has no bytes of its own. Bytes that do not decode, or that pass the reader's limit, give
        // a null image.
        return QImage::fromData(data(QMimeData::formats().first()));
    }
};

// The ways a picture arrives in the window.
enum class Arrival { LoadImage, CommandLine, Drop, PastedAddress, PastedBytes };

}

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once for each row, with init
// before it and cleanup after it. The members below carry answers and records between a test and
// the window's callbacks, and init resets the ones that could leak from one row to the next.
class tst_MainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void controls_data();
    void controls();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void everyControlIsNamedAndDescribed();

    void adjustDrawsBevelOnce();
    void bevelSizeRounds_data();
    void bevelSizeRounds();
    void badSettings_data();
    void badSettings();

    void saveAddsOneBevelEachTime();
    void saveNamesAndAdvances_data();
    void saveNamesAndAdvances();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();

    void loadShowsPictureAtItsSize();
    void loadCancelledRemovesBevel();
    void loadRefusesDamagedPicture();
    void dropLoadsPicture();
    void checkBoxCaptionFollowsState();

    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void loadShowsTurnedPhotoUpright();
    void loadConvertsColourProfileToSrgb();
    void openDialogOffersEveryKindAndRemembersFolder();
    void openPictureFromCommandLine();
    void filesOpenInOneWindow();
    void commandLine_data();
    void commandLine();
    void shortcutsRunCommands();
    void returnPressesFocusedButton_data();
    void returnPressesFocusedButton();
    void escapeChangesNothing();
    void contextMenuOffersPictureCommands();
    void saveAsWritesChosenKind_data();
    void saveAsWritesChosenKind();
    void photoSourceFollowsFramesAsDrawn_data();
    void photoSourceFollowsFramesAsDrawn();
    void saveAsKeepsThePhoto_data();
    void saveAsKeepsThePhoto();
    void saveAsSuggestsBesideThePhoto();
    void saveAsJpegKeepsTheBlocksNoBevelTouched_data();
    void saveAsJpegKeepsTheBlocksNoBevelTouched();
    void copyAndPaste();
    void pasteWithoutPictureRemovesBevel();
    void pasteReadsTheClipboardsBytes_data();
    void pasteReadsTheClipboardsBytes();
    void everyArrivalMeetsTheLimit_data();
    void everyArrivalMeetsTheLimit();
    void qtDialogsSpeakTheUsersLanguage();
    void windowSpeaksGerman();
    void startsInTheUsersLanguage();
    void installedCopySavesIntoPictures_data();
    void installedCopySavesIntoPictures();

private:
    template <typename T> T* child(const char* name) const { return controlOf<T>(*m_window, name); }
    // Goes through real mouse events, so the button's connection to its command is tested along
    // with the command.
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    // The picture as the box shows it now, with the bevels drawn so far. Tests compare it directly
    // with RGB32 images, so a snapshot in another format would fail them.
    QImage layer() const { return child<PictureBox>("Picture1")->snapshot(); }
    // The folder "Save BMP" writes into, beside the program folder that init sets. It holds only
    // for the current row, as m_folder is replaced each time.
    QString pics() const { return m_folder->filePath("pics"); }

    // Sends the key to whatever has the focus, as a keyboard does, so shortcuts are tried from a
    // real starting point. It needs an active window: without one there is no focus widget to send
    // to.
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // New for each row, so files saved by one test cannot answer or disturb the next.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Lives as long as the test object, because the home set up in initTestCase is used by every
    // row.
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    // Messages from the window, oldest first. An empty list is how tests recognise that a command
    // went through in silence.
    QStringList m_reports;
    // What the open dialog answers. Empty stands for a cancelled dialog, which is the state init
    // leaves.
    QString m_chosenFile;
    // The folder the window last offered to the open dialog, not the one the user chose.
    QString m_openFolder;
    QStringList m_openFilters;
    int m_opened = 0;
    // What the Save As dialog answers: a path and the filter chosen with it. An empty path stands
    // for a cancelled dialog.
    MainWindow::SaveChoice m_saveChoice;
    // The folder or full file path the Save As dialog was asked to start from.
    QString m_saveStart;
    int m_savedAs = 0;
    QStringList m_questions;
    // The reply to questions such as replacing a file. It starts as yes, so tests that save over
    // an existing file go on without setting it.
    bool m_answer = true;
};

// Runs once, before a window exists. init clears QSettings for each row, so the settings must
// belong to this home by then, or the user's own would be emptied.
void tst_MainWindow::initTestCase() { useHomeOfItsOwn(m_home); }

// Runs before each row. The order matters: language, settings and clipboard are reset before the
// window is made, as its constructor may take its texts and state from them, and the callbacks are
// in place before the window is shown.
void tst_MainWindow::init()
{
    // windowSpeaksGerman changes the default locale for the whole process; this brings it back for
    // whatever runs after it.
    QLocale::setDefault(QLocale::c());
    m_folder = std::make_unique<QTemporaryDir>();
    // "Save BMP" fails without this folder, as the "no pics folder" row shows, so each test starts
    // with it in place.
    QVERIFY(QDir(m_folder->path()).mkdir("pics"));
    m_reports.clear();
    m_chosenFile.clear();
    m_opened = m_savedAs = 0;
    m_saveChoice = {};
    m_questions.clear();
    m_answer = true;
    // Settings outlive a window, so without this a row could start from what an earlier one
    // stored.
    QSettings().clear();
    // The clipboard belongs to the process, not to the window, and would still hold what an
    // earlier test copied.
    QGuiApplication::clipboard()->clear();
    m_window = std::make_unique<MainWindow>();
    // Points the window at the temporary folder, so that the pics folder beside it is the one made
    // above and nothing is written beside the test program.
    m_window->setProgramFolder(m_folder->path());
    m_window->setReporter([this](const QString& message) { m_reports.append(message); });
    // Takes the place of the open dialog. Folder and filters are kept for the test to inspect, and
    // the count shows whether a dialog was asked for at all.
    m_window->setFileChooser([this](const QString& folder, const QStringList& filters) {
        ++m_opened;
        m_openFolder = folder;
        m_openFilters = filters;
        return m_chosenFile;
    });
    // The list of kinds is ignored here; only the starting place is recorded.
    m_window->setSaveChooser([this](const QString& start, const QList<SaveKind>&) {
        ++m_savedAs;
        m_saveStart = start;
        return m_saveChoice;
    });
    // The question is recorded before it is answered, so a test sees it for a yes as well as a no.
    m_window->setQuestion([this](const QString& question) {
        m_questions.append(question);
        return m_answer;
    });
    // Shown and active, because keyClick and the tests of focus depend on a focus widget.
    QVERIFY(shownActive(*m_window));
}

// The window goes first, so that it is gone before the folder it works in is deleted.
void tst_MainWindow::cleanup()
{
    m_window.reset();
    m_folder.reset();
}

void tst_MainWindow::startState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarnwick For Quenmoor"));
    QCOMPARE(m_window->size(), QSize(322, 371));
    QCOMPARE(m_window->palette().color(QPalette::Window), QColor(192, 192, 255));
    // The order of the sizes counts too, as lists are compared element by element.
    QCOMPARE(m_window->windowIcon().availableSizes(), (QList<QSize> { QSize(32, 32), QSize(48, 48) }));
    QCOMPARE(layer(), defaultPicture());
    QCOMPARE(layer().size(), QSize(300, 225));
    // The box is 304 x 229 in controls_data; a frame of 2 pixels on each side leaves 300 x 225,
    // exactly the default picture, so it shows without scaling or scroll space.
    QCOMPARE(child<PictureBox>("Picture1")->contentsRect().size(), QSize(300, 225));
    QCOMPARE(child<QCheckBox>("inoutchk")->checkState(), Qt::Checked);
    QCOMPARE(m_window->focusWidget(), child<PictureBox>("Picture1"));
    QFont narrow = child<QPushButton>("refpic")->font();
    QCOMPARE(narrow.family(), QStringLiteral("Arial Narrow"));
    QCOMPARE(narrow.pointSizeF(), 8.25);
    // Opening the window must not write anything by itself.
    QVERIFY(QDir(pics()).isEmpty());
}

// Geometry is relative to each control's parent widget. A row's text is compared only for buttons
// and line edits, so for the picture and the shape that column has no effect.
void tst_MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("toolTip");

    // An invalid colour marks a control whose colour is not checked.
    const QColor none;
    QTest::newRow("refpic") << "refpic" << QRect(16, 72, 145, 13) << "Restore Original Picture" << QColor(0, 255, 255)
                            << "";
    QTest::newRow("bevlight") << "bevlight" << QRect(128, 48, 33, 19) << "50" << none << "Bevel light level";
    QTest::newRow("loadpiccmd") << "loadpiccmd" << QRect(264, 48, 41, 57) << "Load Image" << QColor(255, 128, 128)
                                << "";
    QTest::newRow("savepic") << "savepic" << QRect(168, 80, 89, 25) << "Save BMP" << QColor(255, 255, 0)
                             << "Save the captured picture";
    QTest::newRow("picname") << "picname" << QRect(168, 48, 57, 19) << "" << none << "Filename";
    QTest::newRow("picno") << "picno" << QRect(224, 48, 33, 19) << "1" << none << "Filename Number";
    QTest::newRow("bevsize") << "bevsize" << QRect(96, 48, 25, 19) << "10" << none << "Bevel size";
    QTest::newRow("inoutchk") << "inoutchk" << QRect(16, 48, 73, 17) << "In or Out" << QColor(192, 192, 192)
                              << "Select an In / Out Bevel";
    QTest::newRow("adjbev") << "adjbev" << QRect(16, 88, 145, 17) << "Adjust And Make 3D Border" << QColor(0, 255, 0)
                            << "";
    QTest::newRow("Picture1") << "Picture1" << QRect(8, 128, 304, 229) << "" << none << "";
    QTest::newRow("Shape1") << "Shape1" << QRect(8, 40, 305, 73) << "" << QColor(192, 192, 192) << "";
}

void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(QString, toolTip);

    auto* widget = m_window->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), toolTip);
    // The check box is a QAbstractButton as well, so its caption is compared here along with those
    // of the push buttons.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    if (colour.isValid()) {
        // Push buttons are painted from the palette's Button role, while the check box and the
        // shape take their background from Window, so the colour has to be looked up in a
        // different place.
        const auto role = qobject_cast<QPushButton*>(widget) ? QPalette::Button : QPalette::Window;
        QCOMPARE(widget->palette().color(role), colour);
    }
}

// Walks Qt's ring of focus from the picture until it comes round to the picture again, and
// compares the names met on the way. The do loop is needed because the start is also the end.
void tst_MainWindow::tabOrder()
{
    const QStringList expected { "Picture1", "adjbev", "inoutchk", "bevsize", "picno", "picname", "savepic",
        "loadpiccmd", "bevlight", "Caption1", "refpic" };
    QStringList chain;
    QWidget* widget = child<PictureBox>("Picture1");
    do {
        // The ring also holds widgets that Tab does not stop at. Testing the one bit keeps
        // controls with wider policies, such as StrongFocus, which includes TabFocus.
        if (widget->focusPolicy() & Qt::TabFocus)
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != child<PictureBox>("Picture1"));
    QCOMPARE(chain, expected);
}

// Buttons are named by their captions. A text box is named by what it is for, since its content,
// such as 10 or 50, would tell a screen reader's user nothing; the names equal the tool tips in
// controls_data.
void tst_MainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("the picture") << "Picture1" << QAccessible::Graphic << "Picture";
    QTest::newRow("the banner") << "Caption1" << QAccessible::Client << "A Nice Picture Tarnwick";
    QTest::newRow("a button by its caption") << "adjbev" << QAccessible::Button << "Adjust And Make 3D Border";
    QTest::newRow("the check box by its caption") << "inoutchk" << QAccessible::CheckBox << "In or Out";
    QTest::newRow("size box, not its 10") << "bevsize" << QAccessible::EditableText << "Bevel size";
    QTest::newRow("light box, not its 50") << "bevlight" << QAccessible::EditableText << "Bevel light level";
    QTest::newRow("empty name box") << "picname" << QAccessible::EditableText << "Filename";
    QTest::newRow("number box, not its 1") << "picno" << QAccessible::EditableText << "Filename Number";
}

void tst_MainWindow::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    // Qt keeps and owns the interface, so it is not deleted here.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(child<QWidget>(qPrintable(control)));
    QVERIFY(access);
    QCOMPARE(access->role(), role);
    QCOMPARE(access->text(QAccessible::Name), name);
}

// Every control the keyboard reaches is named and described, and a caption that follows the check box's state
// names it anew.
void tst_MainWindow::everyControlIsNamedAndDescribed()
{
    int controls = 0;
    // Searches at every depth, so a widget inside another control that takes the focus would have
    // to be named too, and would change the count below.
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        ++controls;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(access);
        const QString name = access->text(QAccessible::Name);
        const QString description = access->text(QAccessible::Description);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
        // The description has to add something: a copy of the name or of the tool tip fails.
        QVERIFY2(!description.isEmpty() && description != name && description != widget->toolTip(),
            qPrintable(widget->objectName()));
    }
    // The same 11 controls that tabOrder lists. The count also keeps the loop from passing because
    // it found nothing to check.
    QCOMPARE(controls, 11);
    auto* inOrOut = child<QCheckBox>("inoutchk");
    // The box starts checked, so one click unchecks it and its caption becomes "Bevel IN". The
    // accessible name must not stay at "In or Out".
    QTest::mouseClick(inOrOut, Qt::LeftButton);
    QCOMPARE(QAccessible::queryAccessibleInterface(inOrOut)->text(QAccessible::Name), QStringLiteral("Bevel IN"));
}

// The second click still gives one bevel, because the command clears the earlier one before it
// draws. "Save BMP" differs: it draws on top, see saveAddsOneBevelEachTime.
void tst_MainWindow::adjustDrawsBevelOnce()
{
    click("adjbev");
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    click("adjbev");
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    click("refpic");
    QCOMPARE(layer(), defaultPicture());
    QVERIFY(m_reports.isEmpty());
}

// Halves round to the even neighbour: 10.5 gives 10 and 11.5 gives 12. Rounding halves up would
// give 11 for the first, and cutting the fraction off would give 11 for the second.
void tst_MainWindow::bevelSizeRounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("size");
    QTest::newRow("10.5 draws 10") << "10.5" << 10;
    QTest::newRow("11.5 draws 12") << "11.5" << 12;
    // Fits in 32 bits, whose limit is 2147483647, so it is accepted. Drawing has to stop once the
    // picture is used up instead of counting to two thousand million.
    QTest::newRow("huge ends early") << "2000000000" << 2000000000;
}

void tst_MainWindow::bevelSizeRounds()
{
    QFETCH(QString, text);
    QFETCH(qint32, size);
    box("bevsize")->setText(text);
    click("adjbev");
    QCOMPARE(layer(), bevelled(defaultPicture(), 1, size));
}

// The report column holds only the start of the expected message, and exactly one message is
// expected for each press.
void tst_MainWindow::badSettings_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("report");
    QTest::newRow("word size") << "abc"
                               << "50"
                               << "Bevel size: \"abc\" is not a number.";
    QTest::newRow("empty size") << ""
                                << "50"
                                << "Bevel size: \"\" is not a number.";
    // 30000000000 is a number, but more than a 32-bit size can hold, so it gets a message of its
    // own.
    QTest::newRow("size beyond 32 bits") << "3e10"
                                         << "50"
                                         << "Bevel size: \"3e10\" is outside the range";
    // Qt's own conversion from text accepts "nan" and "inf", so the window has to refuse them
    // apart from plain words.
    QTest::newRow("nan light") << "10"
                               << "nan"
                               << "Bevel light level: \"nan\" is not a number.";
    QTest::newRow("infinite light") << "10"
                                    << "inf"
                                    << "Bevel light level: \"inf\" is not a number.";
    // The largest double is about 1.8e308, so this overflows and is reported like a word, not as
    // out of range.
    QTest::newRow("overflowing light") << "10"
                                       << "1e400"
                                       << "Bevel light level: \"1e400\" is not a number.";
    // Both boxes are wrong, and only the light is reported: reading stops at the first bad value.
    QTest::newRow("light is read first") << "abc"
                                         << "xyz"
                                         << "Bevel light level: \"xyz\" is not a number.";
}

// Starts from a drawn bevel so that the two commands can be told apart: after the failed save the
// bevel is still there, after the failed adjust it is gone.
void tst_MainWindow::badSettings()
{
    QFETCH(QString, size);
    QFETCH(QString, light);
    QFETCH(QString, report);

    click("adjbev");
    box("bevsize")->setText(size);
    box("bevlight")->setText(light);

    // "Save BMP" ends before anything is drawn or written.
    click("savepic");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith(report), qPrintable(m_reports.first()));
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    QVERIFY(QDir(pics()).isEmpty());
    QCOMPARE(box("picno")->text(), QStringLiteral("1"));

    // "Adjust And Make 3D Border" ends after the clear.
    click("adjbev");
    // The second report shows that the bad value was met again; the picture is bare because the
    // clear comes before the boxes are read.
    QCOMPARE(m_reports.size(), 2);
    QCOMPARE(layer(), defaultPicture());
}

// Saving draws one more bevel on what is shown. The adjust in between resets to one bevel, so the
// second file has 1 + 1 = 2 and the third 3, while the number box goes from 1 to 4.
void tst_MainWindow::saveAddsOneBevelEachTime()
{
    click("savepic");
    // Converted because the format a BMP is read back in need not be the RGB32 of the expected
    // picture.
    QCOMPARE(QImage(pics() + "/1.bmp").convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 1));
    click("adjbev");
    click("savepic");
    QCOMPARE(QImage(pics() + "/2.bmp").convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 2));
    click("savepic");
    QCOMPARE(QImage(pics() + "/3.bmp").convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 3));
    QCOMPARE(layer(), bevelled(defaultPicture(), 3));
    QCOMPARE(box("picno")->text(), QStringLiteral("4"));
    QVERIFY(m_reports.isEmpty());
}

// The file takes the number box's text as typed, but the next number is computed: "007" names
// shot007.bmp and is followed by 8, without its zeros, and 2.5 is followed by 3.5.
void tst_MainWindow::saveNamesAndAdvances_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("report");
    QTest::newRow("defaults") << ""
                              << "1"
                              << "1.bmp"
                              << "2"
                              << "";
    QTest::newRow("leading zeros") << "shot"
                                   << "007"
                                   << "shot007.bmp"
                                   << "8"
                                   << "";
    QTest::newRow("fraction") << ""
                              << "2.5"
                              << "2.5.bmp"
                              << "3.5"
                              << "";
    // The picture is still saved, as xabc.bmp. Only the advance fails, so the box keeps "abc" and
    // the message says so.
    QTest::newRow("number that is not one") << "x"
                                            << "abc"
                                            << "xabc.bmp"
                                            << "abc"
                                            << "but the number cannot be advanced. File number: \"abc\" is not a "
                                               "number.";
}

void tst_MainWindow::saveNamesAndAdvances()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, file);
    QFETCH(QString, next);
    QFETCH(QString, report);

    box("picname")->setText(name);
    box("picno")->setText(number);
    click("savepic");
    // Compares the whole listing, so a second or temporary file left in the folder would fail as
    // well.
    QCOMPARE(QDir(pics()).entryList(QDir::Files), QStringList { file });
    QCOMPARE(box("picno")->text(), next);
    // Every text contains the empty one, so this says nothing for rows without a report; the next
    // line covers those by demanding silence.
    QCOMPARE(m_reports.join("").contains(report), true);
    QCOMPARE(m_reports.isEmpty(), report.isEmpty());
}

// The reasons are pieces of the system's own error texts. An empty one accepts any reason, and
// then only the start of the message is checked.
void tst_MainWindow::failedSaveLosesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removePics");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no pics folder") << "" << true << WriteFault::None << "No such file or directory";
    // 300 letters with "1.bmp" make 305 characters, past the 255 that common file systems allow
    // for one name.
    QTest::newRow("name too long") << QString(300, 'n') << false << WriteFault::None << "File name too long";
    // With the number 1 this aims at folder1.bmp, which the test has made as a folder.
    QTest::newRow("name is a folder") << "folder" << false << WriteFault::None << "directory";
    // The text expected is the system's for a file that passes a size limit. Here the save aims at
    // the existing 1.bmp; the last row meets the same fault with a new file.
    QTest::newRow("disk full") << "" << false << WriteFault::DiskFull << "File too large";
    QTest::newRow("read-only pics folder") << "" << false << WriteFault::ReadOnlyFolder << "";
    QTest::newRow("disk full, new file") << "shot" << false << WriteFault::DiskFull << "File too large";
}

// Whatever stops the save, an earlier file keeps its bytes, nothing half written stays behind and
// the number does not advance. Rows that aim at the existing 1.bmp rely on m_answer being yes,
// since the window asks before it replaces a file.
void tst_MainWindow::failedSaveLosesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, removePics);
    QFETCH(WriteFault, fault);
    QFETCH(QString, reason);

    const QString existing = pics() + "/1.bmp";
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old picture") > 0);
    file.close();
    QVERIFY(QDir(pics()).mkdir("folder1.bmp"));
    // Listed after the file and the folder are in place, so any later difference comes from the
    // save.
    const QStringList before = folderEntries(pics());
    if (removePics)
        QVERIFY(QDir(pics()).removeRecursively());
    box("picname")->setText(name);

    {
        // The fault is limited to this block, so the checks below read the folder under normal
        // conditions.
        const ProvokedFault provoked(fault, pics());
        if (!provoked.active())
            QSKIP("no way to make a folder read-only here");
        click("savepic");
    }

    QCOMPARE(m_reports.size(), 1);
    const QString path = pics() + "/" + name + "1.bmp";
    QVERIFY2(m_reports.first().startsWith("Cannot save " + path + ": "), qPrintable(m_reports.first()));
    QVERIFY2(m_reports.first().contains(reason), qPrintable(m_reports.first()));
    QCOMPARE(box("picno")->text(), QStringLiteral("1"));
    // The bevel is drawn before the write, and it stays although the write failed.
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    // Where the folder was removed, there is nothing left to compare.
    if (!removePics) {
        QCOMPARE(folderEntries(pics()), before);
        QCOMPARE(fileContents(existing), QByteArray("old picture"));
    }
}

void tst_MainWindow::loadShowsPictureAtItsSize()
{
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 30, 40, 255));
    // One fully transparent pixel in an opaque picture, to see what the window puts behind it.
    picture.setPixel(5, 5, qRgba(0, 0, 0, 0));
    m_chosenFile = m_folder->filePath("small.png");
    QVERIFY(picture.save(m_chosenFile));

    // The bevel drawn here must not carry over to the loaded picture, whose pixels are checked
    // below.
    click("adjbev");
    click("loadpiccmd");
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(layer().size(), QSize(120, 80));
    QCOMPARE(layer().pixel(50, 50), qRgb(200, 30, 40));
    // A see-through pixel shows the box's background colour.
    QCOMPARE(layer().pixel(5, 5), child<PictureBox>("Picture1")->palette().color(QPalette::Button).rgb());

    // From here on the loaded picture is the base: adjusting draws on it and restoring returns to
    // it, not to the default picture.
    const QImage loaded = layer();
    click("adjbev");
    QCOMPARE(layer(), bevelled(loaded, 1));
    click("refpic");
    QCOMPARE(layer(), loaded);
    click("savepic");
    // The file has the picture's size, not the 300 x 225 of the box.
    QCOMPARE(QImage(pics() + "/1.bmp").size(), QSize(120, 80));
}

// m_chosenFile is empty, so the dialog counts as cancelled. The picture stays, but a bevel drawn
// before is taken off all the same, and nothing is reported.
void tst_MainWindow::loadCancelledRemovesBevel()
{
    click("adjbev");
    click("loadpiccmd");
    QCOMPARE(layer(), defaultPicture());
    QVERIFY(m_reports.isEmpty());
}

// The file begins with BM, the mark of a BMP, so it is recognised by its first bytes and fails
// only when its header is read.
void tst_MainWindow::loadRefusesDamagedPicture()
{
    m_chosenFile = m_folder->filePath("broken.bmp");
    QFile file(m_chosenFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("BM not really a picture") > 0);
    file.close();

    click("adjbev");
    click("loadpiccmd");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith("Cannot load " + m_chosenFile + ": "), qPrintable(m_reports.first()));
    QCOMPARE(layer(), defaultPicture());
    // Draws and restores once more, to show that the refused file did not become the picture that
    // "Restore Original Picture" returns to.
    click("adjbev");
    click("refpic");
    QCOMPARE(layer(), defaultPicture());
}

// Events are sent straight to the window, without the platform's drag. In a real drag Qt delivers
// the drop only where the enter was accepted, so that acceptance is checked by hand.
void tst_MainWindow::dropLoadsPicture()
{
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    const QString path = m_folder->filePath("dropped.png");
    QVERIFY(picture.save(path));

    // Neither event owns the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &drop);
    // PNG loses nothing, so the pictures can be compared exactly.
    QCOMPARE(layer(), picture);
    QVERIFY(m_reports.isEmpty());
}

// Changing the box changes its caption alone; the picture follows at the next adjust. The first
// click goes from checked to unchecked, the second back again.
void tst_MainWindow::checkBoxCaptionFollowsState()
{
    auto* check = child<QCheckBox>("inoutchk");
    click("adjbev");
    const QImage out = layer();

    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(check->checkState(), Qt::Unchecked);
    QCOMPARE(check->text(), QStringLiteral("Bevel IN"));
    QCOMPARE(layer(), out);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(check->text(), QStringLiteral("Bevel OUT"));

    check->setCheckState(Qt::PartiallyChecked);
    // Setting the state from code sends no click, so the handler is called directly.
    m_window->inoutchk_Click();
    QCOMPARE(check->text(), QStringLiteral("Bevel OUT"));
    click("adjbev");
    // The third state shares the caption of the checked one but draws style 2, where the checked
    // box draws style 1.
    QCOMPARE(layer(), bevelled(defaultPicture(), 1, 10, 2));
}

void tst_MainWindow::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes replaces the earlier run's file") << true;
    QTest::newRow("no keeps it byte for byte") << false;
}

void tst_MainWindow::saveAsksBeforeReplacing()
{
    QFETCH(bool, answer);
    const QString earlier = pics() + "/1.bmp";
    writeFile(earlier, "the first run's picture");
    m_answer = answer;

    click("savepic");
    QCOMPARE(m_questions.size(), 1);
    // The question shows the path as the platform writes it, with its own separators.
    QVERIFY2(m_questions.first().contains(QDir::toNativeSeparators(earlier)), qPrintable(m_questions.first()));
    QVERIFY(m_reports.isEmpty());
    // Either way the bevel is drawn first.
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    if (answer) {
        QCOMPARE(QImage(earlier).convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 1));
        QCOMPARE(box("picno")->text(), QStringLiteral("2"));
    } else {
        // A no leaves both the bytes and the number alone, so the next save would ask about the
        // same file again.
        QCOMPARE(fileContents(earlier), QByteArray("the first run's picture"));
        QCOMPARE(box("picno")->text(), QStringLiteral("1"));
    }
    QCOMPARE(folderEntries(pics()), QStringList { "1.bmp" });

    // A name that is free asks nothing.
    box("picno")->setText("5");
    click("savepic");
    // Still the one question from before, as 5.bmp did not exist.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(QFileInfo::exists(pics() + "/5.bmp"));
}

// Orientation 6 means the stored pixels need a quarter turn clockwise to be seen upright. The
// picture of 32 x 64 is therefore stored as 64 x 32, and a loader that ignored the tag would show
// that size.
void tst_MainWindow::loadShowsTurnedPhotoUpright()
{
    const QImage upright = quadrants(32, 64);
    m_chosenFile = m_folder->filePath("portrait.jpg");
    writeFile(m_chosenFile, withExifOrientation(encoded(storedAsTurned(upright, 6), "jpg"), 6));

    click("loadpiccmd");
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(layer().size(), QSize(32, 64));
    // The light falls on the top left of the picture as the user sees it.
    const QImage loaded = layer();
    click("adjbev");
    QCOMPARE(layer(), bevelled(loaded, 1));
    // The point lies in the top left quarter, which is 16 x 32, and inside the bevel of size 10.
    // The colour is tested with limits instead of exactly, because JPEG changes it a little.
    const QColor topLeft = layer().pixelColor(12, 24);
    QVERIFY2(topLeft.red() > 180 && topLeft.green() < 80, qPrintable(topLeft.name()));
}

// The profile travels inside the PNG. setColorSpace only labels the pixels and leaves their values
// alone, so the file holds the stored numbers under an Adobe RGB profile.
void tst_MainWindow::loadConvertsColourProfileToSrgb()
{
    const QRgb stored = qRgb(40, 160, 90);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(stored);
    picture.setColorSpace(QColorSpace::AdobeRgb);
    m_chosenFile = m_folder->filePath("adobe.png");
    QVERIFY(picture.save(m_chosenFile));

    click("loadpiccmd");
    const QRgb expected = QColorSpace(QColorSpace::AdobeRgb).transformationToColorSpace(QColorSpace::SRgb).map(stored);
    // Makes sure the chosen colour differs between the two profiles; otherwise a load without
    // conversion would pass too.
    QVERIFY(expected != stored);
    QCOMPARE(QColor(layer().pixel(5, 5)), QColor(expected));
    // The file, which carries no profile, holds the converted colours too.
    click("savepic");
    QImage saved = QImage(pics() + "/1.bmp").convertToFormat(QImage::Format_RGB32);
    // QImage's == compares colour spaces as well, and the BMP was read without one. The label
    // changes no pixel.
    saved.setColorSpace(QColorSpace::SRgb);
    QCOMPARE(saved, layer());
}

void tst_MainWindow::openDialogOffersEveryKindAndRemembersFolder()
{
    // The chooser answers with nothing, so this shows the starting folder before a picture was
    // ever chosen.
    click("loadpiccmd");
    QCOMPARE(m_opened, 1);
    QCOMPARE(m_openFolder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    QVERIFY2(m_openFilters.first().startsWith("All pictures ("), qPrintable(m_openFilters.first()));
    for (const char* pattern : { "*.bmp", "*.jpg", "*.png", "*.gif", "*.webp", "*.tif", "*.tga", "*.heic", "*.avif" })
        QVERIFY2(m_openFilters.first().contains(pattern), pattern);
    QCOMPARE(m_openFilters.last(), QStringLiteral("All files (*)"));
    QVERIFY(m_openFilters.size() > 8);
    QVERIFY(!m_openFilters.filter("(*.png)").isEmpty());

    QVERIFY(QDir(m_folder->path()).mkdir("holiday"));
    m_chosenFile = m_folder->filePath("holiday/beach.png");
    QVERIFY(quadrants(8, 8).save(m_chosenFile));
    click("loadpiccmd");
    // The folder is offered when the dialog opens, so the first click above still gets the old one
    // and only this second click can show the new one.
    click("loadpiccmd");
    QCOMPARE(m_openFolder, m_folder->filePath("holiday"));
    // Remembered beyond this window.
    MainWindow second;
    second.setFileChooser([this](const QString& folder, const QStringList&) {
        m_openFolder = folder;
        return QString();
    });
    // Emptied so that the value compared next can only come from the second window's chooser.
    m_openFolder.clear();
    // This window is not shown, so its command is called directly instead of being clicked.
    second.loadpiccmd_Click();
    QCOMPARE(m_openFolder, m_folder->filePath("holiday"));
}

void tst_MainWindow::openPictureFromCommandLine()
{
    const QString path = m_folder->filePath("given.png");
    QVERIFY(quadrants(30, 20).save(path));
    click("adjbev");
    // Takes the bevel off and loads without asking, so the count of dialogs below stays at 0.
    m_window->openPicture(path);
    QCOMPARE(layer(), quadrants(30, 20));
    QCOMPARE(m_opened, 0);

    // A file that cannot be read leaves the earlier picture in place.
    m_window->openPicture(m_folder->filePath("missing.png"));
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith("Cannot load " + m_folder->filePath("missing.png") + ": "),
        qPrintable(m_reports.first()));
    QCOMPARE(layer(), quadrants(30, 20));
}

// As a file manager starts the program for the pictures chosen in it: one window, showing the first.
void tst_MainWindow::filesOpenInOneWindow()
{
    // The two differ in size and shape, so the snapshot tells which of them was loaded.
    const QStringList files { m_folder->filePath("wide.png"), m_folder->filePath("tall.png") };
    QVERIFY(quadrants(40, 30).save(files[0]));
    QVERIFY(quadrants(20, 50).save(files[1]));
    // Windows made by startWindow do not have the callbacks set in init, so nothing they report
    // reaches m_reports.
    const auto window = startWindow(files);
    const auto shown = [](const MainWindow& window) { return window.findChild<PictureBox*>()->snapshot(); };
    QVERIFY(window->isVisible());
    // Retries for a while, since the picture may only be loaded once the event loop runs.
    QTRY_COMPARE(shown(*window), quadrants(40, 30));

    // Without files the window opens on the default picture, with nothing to wait for.
    const auto alone = startWindow({});
    QVERIFY(alone->isVisible());
    QCOMPARE(shown(*alone), defaultPicture());
}

// The output column is a piece of the text to be printed. The exit code also tells commandLine
// which rows must run without a display.
void tst_MainWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList { "--help" } << 0 << "border3d [options] [FILE...]";
    QTest::newRow("version") << QStringList { "--version" } << 0 << "border3d " BORDER3D_VERSION;
    QTest::newRow("unknown option") << QStringList { "--frob" } << 1 << "Unknown option 'frob'.";
}

void tst_MainWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess program;
    // Help and version need no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (exitCode == 0) {
        // With these removed, a program that opened a connection to a display before handling its
        // options would fail instead of printing.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    }
    program.setProcessEnvironment(environment);
    program.start(BORDER3D_WINDOW, arguments);
    // Waits at most 20 seconds, so a program that opens its window instead of ending fails the
    // test and does not hang it.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), exitCode);
    // Both streams are joined, because the test does not care which of them carries the text.
    const QString printed = program.readAllStandardOutput() + program.readAllStandardError();
    QVERIFY2(printed.contains(output), qPrintable(printed));
}

// Both dialogs answer as cancelled, so Ctrl+O and Ctrl+Shift+S show up only in the counts, while
// Ctrl+S writes its file without a dialog.
void tst_MainWindow::shortcutsRunCommands()
{
    keyClick(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(folderEntries(pics()), QStringList { "1.bmp" });
    keyClick(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_opened, 1);
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_savedAs, 1);
    QVERIFY(m_reports.isEmpty());
}

// Outside a dialog a QPushButton answers to Space but not to Return by default, so the window has
// to provide this itself.
void tst_MainWindow::returnPressesFocusedButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("Enter") << Qt::Key_Enter << Qt::KeyboardModifiers();
    // Enter on the keypad arrives with KeypadModifier set, so a check for "no modifiers" would
    // miss it.
    QTest::newRow("Enter on the keypad") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// Uses two buttons with opposite effects, so a Return tied to one fixed command would fail one of
// the halves.
void tst_MainWindow::returnPressesFocusedButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    child<QPushButton>("adjbev")->setFocus();
    keyClick(key, modifiers);
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    child<QPushButton>("refpic")->setFocus();
    keyClick(key, modifiers);
    QCOMPARE(layer(), defaultPicture());
}

void tst_MainWindow::escapeChangesNothing()
{
    click("adjbev");
    // A picture, a text box and a button treat keys differently, so Escape is tried from each of
    // these.
    for (const char* focus : { "Picture1", "bevsize", "adjbev" }) {
        child<QWidget>(focus)->setFocus();
        keyClick(Qt::Key_Escape);
    }
    QVERIFY(m_window->isVisible());
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
    QCOMPARE(box("bevsize")->text(), QStringLiteral("10"));
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(m_opened + m_savedAs, 0);
}

void tst_MainWindow::contextMenuOffersPictureCommands()
{
    auto* picture = child<PictureBox>("Picture1");
    // Under this policy Qt builds the menu from the widget's own actions, so the list of actions
    // compared below is the menu, in its order.
    QCOMPARE(picture->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (const QAction* action : picture->actions())
        texts.append(action->text());
    QCOMPARE(texts, (QStringList { "Open…", "Save As…", "Copy", "Paste", "Frame" }));
    // Index 1 is "Save As…" in the list just compared.
    picture->actions().at(1)->trigger();
    QCOMPARE(m_savedAs, 1);
}

// The kind comes from the file's extension first, then from the chosen filter. A quality of -1
// means that none is given; an empty format means that no file is expected.
void tst_MainWindow::saveAsWritesChosenKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("report");
    // Finds the filter text for a format, or gives an empty one if saveKinds() does not list it.
    const auto filterOf = [](const QByteArray& format) {
        for (const SaveKind& kind : saveKinds())
            if (kind.format == format)
                return kind.filter;
        return QString();
    };
    // The BMP filter is chosen on purpose: the extension .png wins over it.
    QTest::newRow("png by its extension") << "out.png" << filterOf("bmp") << QByteArray("png") << -1 << "";
    QTest::newRow("jpeg at quality 92") << "out.jpg" << QString() << QByteArray("jpeg") << 92 << "";
    QTest::newRow("webp at quality 92") << "out.webp" << QString() << QByteArray("webp") << 92 << "";
    // The name has no extension, so the filter decides. The test then reads the file under exactly
    // "out", so no extension may be added.
    QTest::newRow("tiff by the chosen kind") << "out" << filterOf("tiff") << QByteArray("tiff") << -1 << "";
    QTest::newRow("heic at quality 65") << "out.heic" << QString() << QByteArray("heic") << 65 << "";
    QTest::newRow("avif by the chosen kind, at quality 90")
        << "out" << filterOf("avif") << QByteArray("avif") << 90 << "";
    QTest::newRow("no kind known") << "out.xyz" << QString() << QByteArray() << -1
                                   << "its extension names no kind of picture";
    QTest::newRow("cancelled") << "" << QString() << QByteArray() << -1 << "";
}

void tst_MainWindow::saveAsWritesChosenKind()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QByteArray, format);
    QFETCH(int, quality);
    QFETCH(QString, report);
    click("adjbev");
    const QString path = name.isEmpty() ? QString() : m_folder->filePath(name);
    m_saveChoice = { path, filter };

    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_reports.join("").contains(report), true);
    QCOMPARE(m_reports.isEmpty(), report.isEmpty());
    if (format.isEmpty()) {
        // Neither an unknown kind nor a cancelled dialog may leave a file beside the pics folder.
        QCOMPARE(folderEntries(m_folder->path()), QStringList { "pics" });
        return;
    }
    // The layer as it is: no further bevel.
    QCOMPARE(fileContents(path), encodePicture(bevelled(defaultPicture(), 1), format, quality, path));
    // Unlike "Save BMP", Save As leaves the shown picture without another bevel.
    QCOMPARE(layer(), bevelled(defaultPicture(), 1));
}

namespace {

// The EXIF, XMP and IPTC of a file, each key with its value as Exiv2 prints it.
QMap<QString, QString> tagsOf(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Opening alone fills none of the lists below; the tags are there only after this call.
    image->readMetadata();
    // Keys begin with Exif, Xmp or Iptc, so the three sets share one map without clashing. Where a
    // key occurs twice, the later value replaces the earlier one.
    QMap<QString, QString> tags;
    for (const Exiv2::Exifdatum& datum : image->exifData())
        tags.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.toString()));
    for (const Exiv2::Xmpdatum& datum : image->xmpData())
        tags.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.toString()));
    for (const Exiv2::Iptcdatum& datum : image->iptcData())
        tags.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.toString()));
    return tags;
}

}

// Shares in percent are measured on the picture a frame is drawn on, which after a first mat is
// larger than the photo. Following a second frame therefore means keeping its measure from that
// picture, not taking it again from the photo.
void tst_MainWindow::photoSourceFollowsFramesAsDrawn_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("followed");
    QTest::newRow("a bevel of a share over a mat") << "mat 10%"
                                                   << "bevel 5%" << true;
    QTest::newRow("a mat of a share over a pad") << "pad 1:1 #808080"
                                                 << "mat 6% #203040" << true;
    QTest::newRow("a shadow of shares over a mat") << "mat 8%"
                                                   << "round 4%; shadow 2% 3% 2%; mat 5%" << true;
    QTest::newRow("a share over the picture itself") << "bevel 3%"
                                                     << "bevel 3% in" << true;
    // The only row expected to follow none: the fill is made from the picture, and by then the
    // picture already wears its mat.
    QTest::newRow("a fill from the picture over a mat") << "mat 8%"
                                                        << "mat 10% blur 3%" << false;
    // Here the fill comes first and so is made from the bare photo, which is also what a single
    // drawing starts from.
    QTest::newRow("a fill from the picture first") << "mat 10% blur 3%"
                                                   << "bevel 2%" << true;
}

// Save As keeps the blocks of a JPEG framed since it was loaded by drawing the frames it followed over the photo at
// once: that draws what the window drew, one frame over the other, or it follows none.
void tst_MainWindow::photoSourceFollowsFramesAsDrawn()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(bool, followed);
    const auto frameOf = [](const QString& text) {
        bevel::RecipeError error;
        // The result is used without a check, so every recipe in the table has to be one that
        // reads.
        return *bevel::readRecipe(text, error);
    };
    // Red and green rise with x and y, up to 89 * 2 = 178 and 59 * 4 = 236 without overflow, so a
    // frame drawn one pixel off shows in the comparison.
    QImage picture(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) % 256));
    // Begins with an empty frame, meaning nothing drawn yet. This differs from no frame at all,
    // which is how the source says it could not follow.
    PhotoSource source { QStringLiteral("photo.jpg"), {}, bevel::Frame {} };
    QImage shown = picture;
    for (const QString& text : { first, then }) {
        const bevel::Frame frame = frameOf(text);
        // Taken before drawing, because drawFrame works on the picture itself and may change its
        // size.
        const QSize drawnOn = shown.size();
        bevel::drawFrame(shown, frame, frame.geometry(drawnOn));
        source.drew(frame, drawnOn);
    }
    QCOMPARE(bool(source.framed), followed);
    if (!followed)
        return;
    // Starts from the untouched picture and draws the followed frame once; the result has to equal
    // the two drawings one after the other.
    QImage atOnce = picture;
    bevel::drawFrame(atOnce, *source.framed, source.framed->geometry(atOnce.size()));
    QCOMPARE(atOnce, shown);
}

void tst_MainWindow::saveAsKeepsThePhoto_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("carried");
    QTest::newRow("JPEG, its blocks kept, stored turned as the photo") << "kept.jpg" << true;
    QTest::newRow("PNG") << "kept.png" << true;
    QTest::newRow("BMP, which carries none") << "kept.bmp" << false;
}

// A phone's photo, stored turned, in Adobe RGB, at JPEG quality 75, with camera tags, GPS, a thumbnail, XMP and
// IPTC: Save As keeps what the batch tool keeps.
void tst_MainWindow::saveAsKeepsThePhoto()
{
    QFETCH(QString, name);
    QFETCH(bool, carried);
    const QString photo = m_folder->filePath("photo.jpg");
    writeFile(photo, cameraPhoto());
    m_window->openPicture(photo);
    // One bevel, so Save As has a changed picture to write and cannot just copy the file.
    click("adjbev");
    m_saveChoice = { m_folder->filePath(name), QString() };
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));

    const QMap<QString, QString> before = tagsOf(photo), after = tagsOf(m_saveChoice.path);
    QImageReader reader(m_saveChoice.path);
    reader.setAutoTransform(true);
    // The reader applies the orientation, so 64 x 48 is expected both from the JPEG stored turned
    // and from the files stored upright.
    QCOMPARE(reader.read().size(), QSize(64, 48));
    QImage saved(m_saveChoice.path);
    // A JPEG keeps the photo's blocks as they are stored, and so its orientation; the others are written upright.
    const bool turned = name.endsWith(".jpg");
    if (!carried) {
        // A BMP is expected to hold neither tags nor a colour profile, so the checks after this
        // block do not apply to it.
        QCOMPARE(after, (QMap<QString, QString>()));
        QVERIFY(!saved.colorSpace().isValid());
        return;
    }
    for (const char* key : { "Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
             "Exif.GPSInfo.GPSLatitude", "Xmp.dc.title", "Iptc.Application2.Caption" })
        QCOMPARE(after.value(key), before.value(key));
    // 1 stands for upright. A file whose pixels were turned but whose tag was left alone would be
    // turned a second time by a viewer.
    QCOMPARE(after.value("Exif.Image.Orientation"), turned ? before.value("Exif.Image.Orientation") : "1");
    // The width as stored: 48 for the JPEG, which still lies turned as 48 x 64, and 64 for the
    // upright PNG.
    QCOMPARE(after.value("Exif.Photo.PixelXDimension"), turned ? QStringLiteral("48") : QStringLiteral("64"));
    // The photo's thumbnail shows it without the bevel, so it must not be taken over.
    QVERIFY(!after.contains("Exif.Thumbnail.JPEGInterchangeFormat"));
    QCOMPARE(saved.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    if (name.endsWith(".jpg")) {
        // The photo's own quality, not the 92 that Save As uses for a new JPEG.
        QCOMPARE(jpegQuality(m_saveChoice.path), std::optional<int>(75));
        return;
    }
    // The pixels in the photo's profile show as the window showed them (where no compression changes them).
    saved.convertToColorSpace(QColorSpace::SRgb);
    const QImage shown = layer();
    // The middle of the top left quarter, the middle of the bottom right quarter, and a point in
    // the lit band on the left.
    for (const QPoint at : { QPoint(16, 12), QPoint(48, 36), QPoint(2, 24) }) {
        const QRgb was = shown.pixel(at), is = saved.pixel(at);
        // The differences of the three channels may add up to 6, which leaves room for rounding on
        // the way into the profile and back.
        QVERIFY2(qAbs(qRed(was) - qRed(is)) + qAbs(qGreen(was) - qGreen(is)) + qAbs(qBlue(was) - qBlue(is)) <= 6,
            qPrintable(QStringLiteral("%1 ~ %2").arg(was, 0, 16).arg(is, 0, 16)));
    }
}

// adjusted counts the clicks on the adjust button. A second click clears the first bevel, while
// Save BMP adds one on top; in both cases the middle of the photo stays untouched.
void tst_MainWindow::saveAsJpegKeepsTheBlocksNoBevelTouched_data()
{
    QTest::addColumn<int>("adjusted");
    QTest::addColumn<bool>("savedAsBmp");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("kept");
    QTest::newRow("bevelled") << 1 << false << false << true;
    QTest::newRow("bevelled twice, the first bevel cleared") << 2 << false << false << true;
    QTest::newRow("bevelled, then once more by Save BMP") << 1 << true << false << true;
    QTest::newRow("pasted, then bevelled: coded again") << 1 << false << true << false;
}

// A JPEG from a JPEG that only received bevels since it was loaded keeps every block they did not touch: the middle
// decodes to the photo's own pixels. A picture from the clipboard is coded again, losing a generation there.
void tst_MainWindow::saveAsJpegKeepsTheBlocksNoBevelTouched()
{
    QFETCH(int, adjusted);
    QFETCH(bool, savedAsBmp);
    QFETCH(bool, pasted);
    QFETCH(bool, kept);
    // Noise, because a flat picture could come through a second coding unchanged and hide the loss
    // the test looks for.
    QImage noise(64, 48, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    const QString photo = m_folder->filePath("noise.jpg");
    QImageWriter writer(photo, "jpeg");
    writer.setQuality(75);
    QVERIFY(writer.write(noise));
    m_window->openPicture(photo);
    if (pasted) {
        // Copies the photo and pastes it back. The pixels stay the same, but the picture no longer
        // comes from a file whose blocks could be kept.
        keyClick(Qt::Key_C, Qt::ControlModifier);
        keyClick(Qt::Key_V, Qt::ControlModifier);
    }
    // Bands of 5 pixels: the outer blocks of 16 x 16 pixels (Qt's JPEGs are 4:2:0) are coded again, the middle 32 x 16
    // kept.
    box("bevsize")->setText("4");
    for (int i = 0; i < adjusted; ++i)
        click("adjbev");
    if (savedAsBmp)
        click("savepic");
    m_saveChoice = { m_folder->filePath("framed.jpg"), QString() };
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));

    const QImage before(photo), after(m_saveChoice.path);
    // The middle blocks reach from (16, 16) to (47, 31). The part compared below covers x 18 to 45
    // and y 18 to 29, which keeps it two pixels away from their edge.
    QCOMPARE(after.size(), before.size());
    // Pixels next to a block coded again take some of its colour, smoothed across the blocks' edge.
    QCOMPARE(after.copy(18, 18, 28, 12) == before.copy(18, 18, 28, 12), kept);
    // The bevels are there, as the window showed them: the left band lit.
    const auto leftBand = [](const QImage& picture) {
        // The mean grey of columns 0 to 3 in rows 8 to 39, 32 * 4 = 128 pixels. The rows near the
        // top and bottom are left out, as other bands meet the left one there.
        qint64 sum = 0;
        for (int y = 8; y < 40; ++y)
            for (int x = 0; x < 4; ++x)
                sum += qGray(picture.pixel(x, y));
        return sum / (32 * 4);
    };
    // The noise averages out over the band, so a rise of more than 10 can be put down to the light
    // of the bevel.
    QVERIFY2(leftBand(after) > leftBand(before) + 10, qPrintable(QString::number(leftBand(after) - leftBand(before))));
    // Within 3 grey levels, not equal, since these blocks went through JPEG coding again.
    QVERIFY2(qAbs(leftBand(after) - leftBand(layer())) <= 3,
        qPrintable(QStringLiteral("%1 against %2").arg(leftBand(after)).arg(leftBand(layer()))));
}

// Beside the photo under its own name, of its own kind; where the picture came from no file, the folder last used.
void tst_MainWindow::saveAsSuggestsBesideThePhoto()
{
    // The default picture comes from no file. The dialog is cancelled here and at each later
    // press, so the test only looks at the place offered and writes nothing.
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_saveStart, dialogFolder());
    QVERIFY(QDir(m_folder->path()).mkdir("trip"));
    const QString photo = m_folder->filePath("trip/IMG_0042.JPG");
    writeFile(photo, cameraPhoto());
    m_window->openPicture(photo);
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The extension keeps its capitals; "-border3d" goes before it, so accepting the suggestion
    // does not aim at the photo itself.
    QCOMPARE(m_saveStart, m_folder->filePath("trip/IMG_0042-border3d.JPG"));
    const QString icon = m_folder->filePath("trip/logo.ico.gz");
    // PNG data under a misleading name. The last extension, .gz, is dropped, and the new one
    // follows what the file really holds, giving logo.ico-border3d.png.
    QVERIFY(quadrants(16, 16).save(m_folder->filePath("trip/logo.ico.gz"), "png"));
    m_window->openPicture(icon);
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_saveStart, m_folder->filePath("trip/logo.ico-border3d.png"));
    // An image without an address, so the folder last used is offered again.
    QGuiApplication::clipboard()->setImage(quadrants(20, 10));
    keyClick(Qt::Key_V, Qt::ControlModifier);
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_saveStart, dialogFolder());
    // A step back to a photo is a step back to the file it came from.
    m_window->undo();
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_saveStart, m_folder->filePath("trip/logo.ico-border3d.png"));
    // Goes one load further back, from the logo to the camera photo, and the suggestion has to
    // follow.
    m_window->undo();
    keyClick(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_saveStart, m_folder->filePath("trip/IMG_0042-border3d.JPG"));
    QVERIFY(m_reports.isEmpty());
}

void tst_MainWindow::copyAndPaste()
{
    // Copying takes the picture as shown, with its bevel, not the one underneath.
    click("adjbev");
    keyClick(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 1));

    QGuiApplication::clipboard()->setImage(quadrants(40, 30));
    keyClick(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(layer(), quadrants(40, 30));
    // A load: the pasted picture is the one restored.
    click("adjbev");
    click("refpic");
    QCOMPARE(layer(), quadrants(40, 30));

    const QString path = m_folder->filePath("copied.png");
    QVERIFY(quadrants(20, 10).save(path));
    // On the heap, because the clipboard takes ownership of the data.
    auto* data = new QMimeData;
    // A file copied in a file manager arrives as an address, so pasting has to load the file it
    // points to.
    data->setUrls({ QUrl::fromLocalFile(path) });
    QGuiApplication::clipboard()->setMimeData(data);
    keyClick(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(layer(), quadrants(20, 10));
    QVERIFY(m_reports.isEmpty());
}

// Text on the clipboard is not an error of the picture: it is reported, the bevel goes as with a
// cancelled load, and the picture stays.
void tst_MainWindow::pasteWithoutPictureRemovesBevel()
{
    click("adjbev");
    QGuiApplication::clipboard()->setText("just words");
    keyClick(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_reports, QStringList { "The clipboard holds no picture." });
    QCOMPARE(layer(), defaultPicture());
}

void tst_MainWindow::pasteReadsTheClipboardsBytes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("report");

    // 144 MB decoded, a few hundred kilobytes as a file.
    QTest::newRow("6000 x 6000 PNG, past Qt's own 128 MB")
        << "image/png" << flatPng(6000, 6000, qRgb(20, 90, 200)) << "";
    // Qt's reader fills what is missing with grey and only warns.
    const QByteArray jpeg = encoded(quadrants(64, 48), "jpg");
    // FF DA marks the start of a JPEG's scan. Cutting halfway through what follows leaves the
    // headers whole, so the size is known and only picture data is missing.
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    QTest::newRow("JPEG cut short") << "image/jpeg" << jpeg.left(scan + (jpeg.size() - scan) / 2)
                                    << "Cannot load the picture on the clipboard: the file is damaged";
    // Only the start of the message is compared, so the reason given for such bytes is left open.
    QTest::newRow("words under a picture's type")
        << "image/png" << QByteArray("just some words") << "Cannot load the picture on the clipboard: ";
    // No bytes count as no picture, not as a damaged one.
    QTest::newRow("a picture's type without bytes") << "image/png" << QByteArray() << "The clipboard holds no picture.";
    // An empty type makes the test put plain, empty data on the clipboard.
    QTest::newRow("an empty clipboard") << "" << QByteArray() << "The clipboard holds no picture.";
}

void tst_MainWindow::pasteReadsTheClipboardsBytes()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, report);
    // A picture of the test's own is loaded first, so that a refused paste can be seen to leave
    // it, not the default picture, in place.
    const QString path = m_folder->filePath("before.png");
    QVERIFY(quadrants(40, 30).save(path));
    m_window->openPicture(path);
    click("adjbev");
    // A window that has loaded nothing yet meets Qt's own limit.
    const int qtLimit = QImageReader::allocationLimit();
    // The limit holds for the whole process. At 128 MB, Qt's own decoding in ForeignPicture
    // refuses the 6000 x 6000 picture, so the first row passes only if the window reads the bytes
    // under image/png itself.
    QImageReader::setAllocationLimit(128);
    // Puts the limit back however the function ends; a failed comparison returns early.
    const auto restore = qScopeGuard([qtLimit] { QImageReader::setAllocationLimit(qtLimit); });

    QGuiApplication::clipboard()->setMimeData(type.isEmpty() ? new QMimeData : new ForeignPicture(type, bytes));
    keyClick(Qt::Key_V, Qt::ControlModifier);
    if (report.isEmpty()) {
        QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
        QCOMPARE(layer().size(), QSize(6000, 6000));
        // The last pixel, to show that the picture was decoded down to its end.
        QCOMPARE(layer().pixel(5999, 5999), qRgb(20, 90, 200));
        return;
    }
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith(report), qPrintable(m_reports.first()));
    // The bevel goes, as with any paste; the picture stays.
    QCOMPARE(layer(), quadrants(40, 30));
    click("adjbev");
    // Restoring gives the earlier picture, so the refused paste did not replace the base either.
    click("refpic");
    QCOMPARE(layer(), quadrants(40, 30));
}

// Five ways in for each of two formats, 10 rows: a limit applied in only some of the paths, or by
// only one decoder, would show here.
void tst_MainWindow::everyArrivalMeetsTheLimit_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<QByteArray>("format");
    for (const char* format : { "jpeg", "heic" }) {
        QTest::addRow("Load Image, %s", format) << Arrival::LoadImage << QByteArray(format);
        QTest::addRow("named on the command line, %s", format) << Arrival::CommandLine << QByteArray(format);
        QTest::addRow("a file dropped, %s", format) << Arrival::Drop << QByteArray(format);
        QTest::addRow("a file's address pasted, %s", format) << Arrival::PastedAddress << QByteArray(format);
        QTest::addRow("a picture's bytes pasted, %s", format) << Arrival::PastedBytes << QByteArray(format);
    }
}

void tst_MainWindow::everyArrivalMeetsTheLimit()
{
    QFETCH(Arrival, arrival);
    QFETCH(QByteArray, format);
    const QString before = m_folder->filePath("before.png");
    QVERIFY(quadrants(40, 30).save(before));
    m_window->openPicture(before);
    QByteArray huge;
    if (format == "heic") {
        // Of a size the codec does not pad: its one ispe is the picture's. libheif itself takes at most 32768.
        huge = encodePicture(quadrants(64, 48), "heic", 50, QStringLiteral("huge"));
        // In an ispe box the four letters are followed by 4 bytes of version and flags, then by
        // width and height as big-endian 32-bit numbers. So the width is 8 bytes after the start
        // of the letters and the height 12.
        qToBigEndian(quint32(32000), huge.data() + huge.indexOf("ispe") + 8);
        qToBigEndian(quint32(32000), huge.data() + huge.indexOf("ispe") + 12);
    } else {
        // A small file whose header claims a huge picture. 65500 is the largest side libjpeg
        // accepts, so the refusal has to come from the limit and not from the decoder.
        huge = jpegClaiming(encoded(quadrants(16, 16), "jpg"), 65500, 65500);
    }
    const QString path = m_folder->filePath("huge." + format);
    writeFile(path, huge);

    // Used directly for the drop. Pasting needs a copy on the heap, since the clipboard deletes
    // what it is given.
    QMimeData address;
    address.setUrls({ QUrl::fromLocalFile(path) });
    switch (arrival) {
    case Arrival::LoadImage:
        m_chosenFile = path;
        click("loadpiccmd");
        break;
    case Arrival::CommandLine:
        m_window->openPicture(path);
        break;
    case Arrival::Drop: {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &address, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &address, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        break;
    }
    case Arrival::PastedAddress: {
        auto* copied = new QMimeData;
        copied->setUrls(address.urls());
        QGuiApplication::clipboard()->setMimeData(copied);
        keyClick(Qt::Key_V, Qt::ControlModifier);
        break;
    }
    case Arrival::PastedBytes:
        QGuiApplication::clipboard()->setMimeData(new ForeignPicture("image/" + format, huge));
        keyClick(Qt::Key_V, Qt::ControlModifier);
        break;
    }
    // Bytes from the clipboard have no path, so the message names the clipboard; the other four
    // ways name the file.
    const QString name = arrival == Arrival::PastedBytes ? QStringLiteral("the picture on the clipboard") : path;
    const QString side = format == "heic" ? QStringLiteral("32000") : QStringLiteral("65500");
    // At 4 bytes a pixel, 32000 x 32000 takes 4096000000 bytes, about 3906 MB, and 65500 x 65500
    // about 16366 MB, both far past 1024 MB. The list is compared whole, so a second message would
    // fail.
    QCOMPARE(m_reports,
        QStringList { "Cannot load " + name + ": the picture is " + side + " x " + side
            + " pixels, more than the 1024 MB one picture may take." });
    // The picture from before.png stays after the refusal.
    QCOMPARE(layer(), quadrants(40, 30));
}

void tst_MainWindow::qtDialogsSpeakTheUsersLanguage()
{
    const std::unique_ptr<QTranslator> german = qtTranslations(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(german);
    QCoreApplication::installTranslator(german.get());
    // Qt's standard buttons take their texts from this context, so one of them is enough to show
    // that Qt's own translations were found.
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    // Removed before the comparison, so that a failure there does not leave German texts in place
    // for later tests.
    QCoreApplication::removeTranslator(german.get());
    QCOMPARE(yes, QStringLiteral("&Ja"));
    // Without a translation for the language the result is null, not an empty translator.
    QVERIFY(!qtTranslations(QLocale(QLocale::Zulu)));
}

// The described texts stay the English sources; a German user sees them translated, down to what a screen reader
// says and the caption the check box takes.
void tst_MainWindow::windowSpeaksGerman()
{
    // The sources are already English, so there is nothing to install for it.
    QVERIFY(!windowTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    // Austria on purpose: translations made for German have to serve its other countries as well.
    // The locale is set before installTranslations is called, which is given none of its own.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    // Holds the translators, Qt's and the window's, and has to outlive the window below.
    const auto translations = installTranslations();
    QCOMPARE(translations.size(), 2u);
    // The window from init was made before the translators were installed, so a new one is needed
    // to show German texts.
    MainWindow window;
    const auto text = [&window](const char* name) { return window.findChild<QAbstractButton*>(name)->text(); };
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick für Quenmoor"));
    QCOMPARE(text("adjbev"), QStringLiteral("3D-Rand neu zeichnen"));
    QCOMPARE(text("loadpiccmd"), QStringLiteral("Bild laden"));
    QCOMPARE(window.findChild<Caption*>()->caption(), QStringLiteral("Schönes Bild Tarnwick"));
    QCOMPARE(window.findChild<QLineEdit*>("bevsize")->toolTip(), QStringLiteral("Breite des Rands"));
    auto* light = window.findChild<QLineEdit*>("bevlight");
    QCOMPARE(
        QAccessible::queryAccessibleInterface(light)->text(QAccessible::Name), QStringLiteral("Helligkeit des Rands"));
    // The new caption is set while the window runs, so it has to be translated at that moment and
    // not only at the start.
    QTest::mouseClick(window.findChild<QCheckBox*>("inoutchk"), Qt::LeftButton);
    QCOMPARE(text("inoutchk"), QStringLiteral("Vertieft"));
    QCOMPARE(openFilters().constLast(), QStringLiteral("Alle Dateien (*)"));

    // The reasons the pictures' code gives, as the window shows them.
    QStringList reports;
    window.setReporter([&reports](const QString& message) { reports.append(message); });
    const QString cut = m_folder->filePath("cut.bmp");
    // The pixels are left unset, as only the length of the file matters: half of it is cut away
    // below.
    const QByteArray bmp = encoded(QImage(40, 30, QImage::Format_RGB32), "bmp");
    writeFile(cut, bmp.left(bmp.size() / 2));
    window.setFileChooser([&cut](const QString&, const QStringList&) { return cut; });
    QTest::mouseClick(window.findChild<QPushButton*>("loadpiccmd"), Qt::LeftButton);
    QCOMPARE(reports.size(), 1);
    // German puts the file's name first, so the whole sentence has to be translated, together with
    // the reason that comes from the code reading the picture.
    QVERIFY2(reports.first().startsWith(cut + QStringLiteral(" kann nicht geladen werden: die Datei ist beschädigt")),
        qPrintable(reports.first()));
}

// The program picks its language from the environment at start, before it reads its command line.
void tst_MainWindow::startsInTheUsersLanguage()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These take precedence over LANG, so a setting in the tester's own environment would hide the
    // one made below.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        environment.remove(variable);
    environment.insert("LANG", "de_DE.UTF-8");
    program.setProcessEnvironment(environment);
    program.start(BORDER3D_WINDOW, { "--help" });
    QVERIFY(program.waitForFinished(20000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Gibt einem Bild einen dreidimensional abgeschrägten Rand.")),
        qPrintable(printed));
}

// A pics folder beside the program wins even in an installed copy. Without one, an installed copy
// uses Pictures/border3d, while any other copy fails; an empty path in the table stands for that
// failure.
void tst_MainWindow::installedCopySavesIntoPictures_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("picsBeside");
    QTest::addColumn<QString>("saved");
    QTest::newRow("installed: into Pictures, made when needed") << true << false << "Pictures/border3d/1.bmp";
    QTest::newRow("installed, but pics beside it") << true << true << "prefix/bin/pics/1.bmp";
    QTest::newRow("a copy without pics fails as described") << false << false << "";
}

void tst_MainWindow::installedCopySavesIntoPictures()
{
    QFETCH(bool, installed);
    QFETCH(bool, picsBeside);
    QFETCH(QString, saved);
    const QDir folder(m_folder->path());
    QVERIFY(folder.mkpath("prefix/bin"));
    if (installed) {
        QVERIFY(folder.mkpath("prefix/bin/" BORDER3D_DATA_FROM_BIN "/applications"));
        // The desktop entry in the data folder, found relative to the program's folder, is what
        // marks the copy as installed in this test.
        writeFile(folder.filePath("prefix/bin/" BORDER3D_DATA_FROM_BIN "/applications/" BORDER3D_APP_ID ".desktop"),
            "[Desktop Entry]\n");
    }
    if (picsBeside)
        QVERIFY(folder.mkpath("prefix/bin/pics"));
    // Replaces the folder set in init, so the pics folder made there plays no part in this test.
    m_window->setProgramFolder(folder.filePath("prefix/bin"));
    // Only named, not made: the first row needs the window to create it.
    m_window->setPicturesFolder(folder.filePath("Pictures"));

    click("savepic");
    if (saved.isEmpty()) {
        QCOMPARE(m_reports.size(), 1);
        QVERIFY2(m_reports.first().contains("No such file or directory"), qPrintable(m_reports.first()));
        // A copy that is not installed must not start a folder among the user's pictures.
        QVERIFY(!folder.exists("Pictures"));
        return;
    }
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(QImage(folder.filePath(saved)).convertToFormat(QImage::Format_RGB32), bevelled(defaultPicture(), 1));
    QCOMPARE(box("picno")->text(), QStringLiteral("2"));
}

// Provides a main with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_main_window.moc"
