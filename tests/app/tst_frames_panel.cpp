/*
 * Drives a whole main window through its frames panel and checks three things against each other:
 * the frame the panel holds, the picture the view shows and the file Save writes. Expected
 * pictures are made by the tests through the engine's own drawing calls, never copied from the
 * view. Each test gets a new window and folder from init(), and most then go through open(), which
 * saves a photo, loads it and widens the window, since the panel comes up only where there is
 * width for it. What the window reports or asks is gathered in m_reports and m_questions, which
 * the tests count and read.
 */
#include "app/frames_panel.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/picture_view.h"
#include "app/qt_translations.h"
#include "app/view_panel.h"
#include "bevel/bevel_engine.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"
#include "core/photo_fields.h"
#include "label/inscription.h"
#include "tests/support/camera_photo.h"
#include "tests/support/test_home.h"
#include "tests/support/window_fixtures.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Pixels that differ from each neighbour, so that a scaled or shifted copy never equals it.
QImage noise(const QSize& size)
{
    // The fixed seed gives the same pixels for the same size in every run, so a failure can be
    // repeated. The mask sets the unused top byte of each RGB32 pixel to 255.
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000);
    return picture;
}

bevel::Frame recipe(const QString& text)
{
    // A recipe that cannot be read stops the whole program: QVERIFY returns without a value and so
    // cannot stand in a function that returns one. Past this check the optional holds a frame.
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error, bevel::qtColourByName);
    if (!frame)
        qFatal("%s", qPrintable(error.message));
    return *frame;
}

// QImage counts pictures of different formats as unequal even where their pixels agree, so both
// sides of a comparison pass through here. In RGB32 the alpha byte takes no part.
QImage opaque(const QImage& picture) { return picture.convertToFormat(QImage::Format_RGB32); }

}

// The presets and layers beside the large view, and its Save: what the view shows is what Save writes.
class tst_FramesPanel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, then init() and cleanup() round each test, and round each
    // data row of a test that has rows.
    void initTestCase();
    void init();
    void cleanup();

    void panelBesideViewWhereThereIsRoom();
    void presetsDrawnAsPicturesOfThePhoto();
    // A slot whose name ends in _data fills the table for the slot of the same name, which then
    // runs once a row and fetches its columns by name with QFETCH. A column's name and type must
    // therefore agree in both.
    void choosingPresetShowsWhatSaveWrites_data();
    void choosingPresetShowsWhatSaveWrites();
    void missingFontWarnedOnce();
    void brokenPresetNamesItsFault_data();
    void brokenPresetNamesItsFault();
    void captionOfNoFieldNamedUnderIt();
    void editingLayerUpdatesView_data();
    void editingLayerUpdatesView();
    void layersAddedRemovedAndMoved();
    void editorShowsEachKindsControlsApart_data();
    void editorShowsEachKindsControlsApart();
    void colourPickedFromView();
    void largePhotoDrawnAtViewSize();
    void keptPresetFoundByBatchLookup();
    void keepRefusesNameOfNoFile_data();
    void keepRefusesNameOfNoFile();
    void saveAsksOnlyBeforeReplacing_data();
    void saveAsksOnlyBeforeReplacing();
    void saveKeepsPhotosFormat_data();
    void saveKeepsPhotosFormat();
    void saveKeepsPhotosMetadata();
    void saveRefusesPictureFromNoFile();
    void newControlsNamedInBothLanguages();

private:
    // Looks the control up afresh at each call. A pointer kept from init() would not do for the
    // panel, which the window does not have until it is made wider.
    template <typename T> T* child(const char* name) const { return controlOf<T>(*m_window, name); }
    PictureView* view() const { return child<PictureView>("pictureView"); }
    FramesPanel* panel() const { return child<FramesPanel>("framesPanel"); }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Opens `picture`, saved as `name` in the test's folder, and enlarges the window.
    QString open(const QImage& picture, const QString& name = QStringLiteral("photo.png"))
    {
        // The name's extension picks the format the photo is saved in, so "shot.bmp" gives a BMP.
        // The resize comes with the opening because the view, and the panel beside it, need the
        // room.
        const QString path = m_folder->filePath(name);
        if (!picture.save(path))
            qFatal("cannot save %s", qPrintable(path));
        m_window->openPicture(path);
        m_window->resize(1300, 900);
        if (!QTest::qWaitFor([this] { return view()->isVisible(); }))
            qFatal("no view");
        return path;
    }
    // Clicks the preset `name` in the list of presets.
    void choose(const QString& name)
    {
        // An item's rectangle is in the viewport's coordinates, so a preset further down the list
        // must be scrolled into sight before it is clicked. A check that fails here leaves this
        // helper only: the test is marked failed but its next lines still run.
        auto* list = child<QListWidget>("presetList");
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        list->scrollToItem(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        QCOMPARE(list->currentItem(), items.first());
    }
    // The photo at its own size with `frame` drawn as every route draws it.
    QImage framed(const QImage& photo, const bevel::Frame& frame, const QString& fileName) const
    {
        // FileName is the one field given, enough for the captions that tests compare through this
        // helper. The geometry is taken from the photo's size before drawing, as drawFrame()
        // changes the picture in place and a mat or pad makes it larger.
        PhotoFields fields;
        fields.insert(QStringLiteral("FileName"), fileName);
        const bevel::Frame drawn = frame.hasText() ? label::inscribed(frame, photo.size(), fields) : frame;
        QImage expected = photo;
        bevel::drawFrame(expected, drawn, drawn.geometry(photo.size()));
        return expected;
    }
    // Answers the next question the window asks with a message box with `answer`, noting the question.
    void answerNextQuestion(QMessageBox::StandardButton answer)
    {
        // Must be called before the click that brings the question: the click does not return
        // until the box is answered, so only a timer running in the box's own event loop can reach
        // it. It looks every 10 ms and goes once it has answered, so each question needs a call of
        // its own. The box must have the button `answer`.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is noted before the click, which closes the box.
                m_questions.append(box->text());
                box->button(answer)->click();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }
    // The user's presets folder, emptied after the test.
    QString presets() const { return userPresetFolder(); }

    // New for each test, and the folder the photos and framed files are written to.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Kept for the whole run, unlike m_folder, so what one test leaves in the user's presets
    // folder would meet the next; cleanup() empties it for that reason.
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    // What the window told its reporter since init(). Tests take an empty list as success and a
    // count of 1 as a fault told once.
    QStringList m_reports;
    QStringList m_questions;
};

void tst_FramesPanel::initTestCase() { useHomeOfItsOwn(m_home); }

// Locale and settings are reset before the window is built, so that it starts from neither the
// German of the language test nor a setting an earlier test left. Qt Test skips the test itself if
// a check fails in here.
void tst_FramesPanel::init()
{
    QLocale::setDefault(QLocale::c());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_folder->path()).mkdir("pics"));
    m_reports.clear();
    m_questions.clear();
    QSettings().clear();
    m_window = std::make_unique<MainWindow>();
    m_window->setProgramFolder(m_folder->path());
    m_window->setReporter([this](const QString& message) { m_reports.append(message); });
    QVERIFY(shownActive(*m_window));
}

// Runs after a failed test as well. The window goes before the folder it works in. The presets
// must go too: keepRefusesNameOfNoFile() expects an empty folder, and the preset kept by
// keptPresetFoundByBatchLookup() would break that.
void tst_FramesPanel::cleanup()
{
    m_window.reset();
    m_folder.reset();
    QDir(presets()).removeRecursively();
}

// Beside the view in a window made wider; a window only made taller keeps its width for the view alone.
void tst_FramesPanel::panelBesideViewWhereThereIsRoom()
{
    // At the window's first size there is no panel at all, not merely a hidden one; the steps
    // below then go wide, tall only, back to the first size, and wide again. Layout follows a
    // resize through the event loop, hence the checks that wait.
    QVERIFY(!m_window->findChild<FramesPanel*>());
    m_window->resize(1300, 900);
    QTRY_VERIFY(panel()->isVisible());
    QVERIFY(view()->isVisible());
    QVERIFY(panel()->geometry().left() >= view()->geometry().right());
    QVERIFY(child<QPushButton>("saveFramed")->isVisible());
    m_window->resize(MainWindow::formSize().width(), 900);
    QTRY_VERIFY(!panel()->isVisible());
    QVERIFY(view()->isVisible());
    QTRY_COMPARE(view()->width(), child<ViewPanel>("viewPanel")->width() - 12);
    m_window->resize(MainWindow::formSize());
    QTRY_VERIFY(!child<ViewPanel>("viewPanel")->isVisible());
    // A panel that was hidden has to come back, not only appear the first time.
    m_window->resize(1300, 900);
    QTRY_VERIFY(panel()->isVisible());
}

// Each preset, the batch tool's list of them, by its name and as a small picture of the photo shown, drawn again for
// another photo.
void tst_FramesPanel::presetsDrawnAsPicturesOfThePhoto()
{
    // One flat colour, so that a single pixel of the small picture tells which photo it was drawn
    // from.
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(qRgb(220, 0, 0));
    open(red, "red.png");
    auto* list = child<QListWidget>("presetList");
    QStringList names, listed;
    // The leading colons call the free function that lists presets; without them the name would
    // mean this class's presets(), the path of the user's folder.
    for (const Preset& preset : ::presets())
        names.append(preset.name);
    for (int row = 0; row < list->count(); ++row)
        listed.append(list->item(row)->text());
    QCOMPARE(listed, names);
    // Makes sure the list holds "square" before the lambda below takes the first item found by
    // that name, which an empty result does not have.
    QVERIFY(names.contains("square") && names.contains("instant"));
    const double ratio = list->devicePixelRatioF();
    // An icon's pixmap comes in device pixels: at a ratio of 2 a tile of 96 by 72 may be 192 by
    // 144. Sizes are compared after multiplying by the ratio for that reason.
    const auto picture = [&](const QString& name) {
        const QIcon icon = list->findItems(name, Qt::MatchExactly).first()->icon();
        return icon.pixmap(QSize(96, 72), ratio).toImage();
    };
    // Padded to a square with white, the red photo lies across its middle.
    const QImage square = picture("square");
    QVERIFY(square.width() <= qRound(96 * ratio) && square.height() <= qRound(72 * ratio));
    QCOMPARE(square.width(), square.height());
    QCOMPARE(QColor(square.pixel(square.width() / 2, square.height() / 2)), QColor(220, 0, 0));
    // The photo of 160 by 120 in a square of 160 leaves 20 rows of white above it, an eighth of
    // the height. In a tile 72 high that is 9 rows, so row 1 is white while the middle is the
    // photo.
    QCOMPARE(QColor(square.pixel(square.width() / 2, 1)), QColor(Qt::white));

    QImage blue = red;
    blue.fill(qRgb(0, 0, 200));
    open(blue, "blue.png");
    const QImage again = picture("square");
    QCOMPARE(QColor(again.pixel(again.width() / 2, again.height() / 2)), QColor(0, 0, 200));
}

void tst_FramesPanel::choosingPresetShowsWhatSaveWrites_data()
{
    // An empty `userRecipe` means a shipped preset; otherwise the test first writes the recipe to
    // the user's folder under the name in `preset`.
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("userRecipe");
    QTest::newRow("shipped bevel in place") << "classic" << QString();
    QTest::newRow("shipped line, mat and bevel: a larger canvas") << "gallery" << QString();
    QTest::newRow("shipped pad to a shape") << "portrait-4x5" << QString();
    QTest::newRow("shipped fill from the picture") << "blur-4x5" << QString();
    QTest::newRow("user's caption of the file's name") << "zz-caption"
                                                       << "caption \"{FileName}\" south 30%; mat 2% 2% 20% 2% #ffffff";
    QTest::newRow("user's round corners and shadow") << "zz-shadow"
                                                     << "round 10%; shadow 2 3 4 50% #000000; mat 6%";
}

// Chosen, a preset shows at once in the view, drawn over the photo as the engine draws it at its own size, and Save
// writes that picture.
void tst_FramesPanel::choosingPresetShowsWhatSaveWrites()
{
    QFETCH(QString, preset);
    QFETCH(QString, userRecipe);
    if (!userRecipe.isEmpty()) {
        QVERIFY(QDir().mkpath(presets()));
        // The file object ends with this block, which writes out its buffer and closes it before
        // open() brings up the panel and its list of presets.
        QFile file(presets() + '/' + preset + ".frame");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userRecipe.toUtf8());
    }
    // Smaller than the view, so it is drawn at its own size and can be compared pixel for pixel; a
    // larger photo is scaled to the view, as largePhotoDrawnAtViewSize() checks.
    const QImage photo = noise(QSize(160, 120));
    const QString path = open(photo);
    const QString shipped = presetFile(preset).value_or(QString());
    QVERIFY(!shipped.isEmpty());
    const bevel::Frame frame = readPreset(shipped, bevel::qtColourByName);
    const QImage expected = framed(photo, frame, "photo.png");
    // Without this, a preset that changed nothing would pass the comparison after choose().
    QVERIFY(view()->picture() != expected);

    choose(preset);
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QVERIFY(child<ViewPanel>("viewPanel")->showsFramed());
    // Frames are compared by their recipe text, which puts the same frame in the same words and
    // shows the difference when a check fails.
    QCOMPARE(bevel::recipeText(panel()->frame()), bevel::recipeText(frame));
    QCOMPARE(opaque(view()->picture()), opaque(expected));
    // The box and its form keep what they showed.
    QCOMPARE(child<PictureBox>("Picture1")->snapshot(), photo);

    // The name Save picks puts "-border3d" before the extension: photo.png becomes
    // photo-border3d.png in the same folder.
    click("saveFramed");
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    const QImage saved(m_folder->filePath("photo-border3d.png"));
    QCOMPARE(opaque(saved), opaque(expected));
    QVERIFY(child<QLabel>("message")->text().contains("photo-border3d.png"));
}

void tst_FramesPanel::brokenPresetNamesItsFault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");
    // The fault is placed by line and column, counted from 1: in "mat banana" the word that is no
    // length starts at the fifth character of the first line, hence 1:5.
    QTest::newRow("no recipe") << QByteArray("mat banana\n") << "zz-broken.frame:1:5";
    // The length is given because the third byte is zero, where a plain C string would end. The 12
    // bytes are four escapes, seven letters and the literal's closing zero.
    QTest::newRow("binary") << QByteArray("\xff\xd8\x00\x01garbage", 12) << "zz-broken.frame:1:1";
    // 64 KB is 65536 bytes, so 70000 is over the limit.
    QTest::newRow("larger than a preset") << QByteArray(70000, '#') << "larger than 64 KB";
    QTest::newRow("empty") << QByteArray() << "zz-broken.frame:";
}

// A preset of the user's that cannot be read shows its name and why, and choosing it says why and changes nothing.
void tst_FramesPanel::brokenPresetNamesItsFault()
{
    // The fault has to show in two places: in the item's tooltip before anything is chosen, and in
    // the one report that choosing it brings. The frame's text is noted in between to show that
    // the choice left the panel's frame as it was.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QVERIFY(QDir().mkpath(presets()));
    QFile file(presets() + "/zz-broken.frame");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    open(noise(QSize(40, 30)));
    const QList<QListWidgetItem*> items = child<QListWidget>("presetList")->findItems("zz-broken", Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QVERIFY2(items.first()->toolTip().contains(fault), qPrintable(items.first()->toolTip()));
    QVERIFY(items.first()->icon().isNull());
    const QString before = bevel::recipeText(panel()->frame());
    choose("zz-broken");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().contains(fault), qPrintable(m_reports.first()));
    QCOMPARE(bevel::recipeText(panel()->frame()), before);
}

// A caption in a font that is not installed is drawn in fontconfig's nearest, and said so once a run.
void tst_FramesPanel::missingFontWarnedOnce()
{
    QVERIFY(QDir().mkpath(presets()));
    QFile file(presets() + "/zz-font.frame");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The mat's 20 pixels at the bottom give the caption a band to stand in.
    file.write("caption \"{FileName}\" south 9 \"Quenmoor Lettering Not Installed\"; mat 4 4 20 4\n");
    file.close();
    open(noise(QSize(80, 60)));
    choose("zz-font");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().contains("\"Quenmoor Lettering Not Installed\" is not installed"),
        qPrintable(m_reports.first()));
    // Another preset in between makes the second choice a real change, so the font is met again;
    // the count staying at 1 shows that the warning was not repeated.
    choose("classic");
    choose("zz-font");
    QCOMPARE(m_reports.size(), 1);
}

// A caption's template that names no field: its fault shows under it, and the caption keeps the text it had.
void tst_FramesPanel::captionOfNoFieldNamedUnderIt()
{
    const QImage photo = noise(QSize(80, 60));
    open(photo);
    const QString drawn = "caption \"{FileName}\" south; mat 4 4 20 4";
    // Sets the frame without a preset, so the fault seen below can come only from the template
    // typed.
    panel()->setFrame(recipe(drawn));
    const QImage before = view()->picture();
    auto* fault = child<QLabel>("templateFault");
    QVERIFY(!fault->isVisible());
    // Setting the text in code emits textChanged() but not textEdited(), and the checks follow
    // with no wait. The editor therefore has to answer the former, and at once.
    child<QLineEdit>("captionTemplate")->setText("{NoSuchField}");
    QVERIFY(fault->isVisible());
    QVERIFY2(fault->text().contains("NoSuchField"), qPrintable(fault->text()));
    QCOMPARE(bevel::recipeText(panel()->frame()), bevel::recipeText(recipe(drawn)));
    QCOMPARE(view()->picture(), before);
    // The photo, written from bare pixels, has no maker's name, yet the template stands: a known
    // field without a value is no fault, only an unknown name is.
    child<QLineEdit>("captionTemplate")->setText("{FileName} {Make}");
    QVERIFY(!fault->isVisible());
    QCOMPARE(panel()->frame().layers.first().caption.text, QStringLiteral("{FileName} {Make}"));
}

void tst_FramesPanel::editingLayerUpdatesView_data()
{
    // `layer` counts from 0 in the recipe of "instant", a bevel and then a mat. `value` is a
    // number for a spin box and an index for a combo box. The digit ending a control's name picks
    // one of the mat's four lengths, in the recipe's order of top, right, bottom, left:
    // layerLength2 turns 18% into 30%, and layerUnit3 at index 0 turns the last 4% into 4 pixels.
    QTest::addColumn<int>("layer");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("edited");
    QTest::newRow("mat's bottom") << 1 << "layerLength2" << QVariant(30.0)
                                  << "bevel 0.4% out light 40; mat 4% 4% 30% 4% #f6f4ef";
    QTest::newRow("mat's left in pixels")
        << 1 << "layerUnit3" << QVariant(0) << "bevel 0.4% out light 40; mat 4% 4% 18% 4 #f6f4ef";
    QTest::newRow("bevel's light") << 0 << "bevelLight" << QVariant(120.0)
                                   << "bevel 0.4% out light 120; mat 4% 4% 18% 4% #f6f4ef";
    QTest::newRow("bevel's style") << 0 << "bevelStyle" << QVariant(1)
                                   << "bevel 0.4% in light 40; mat 4% 4% 18% 4% #f6f4ef";
    QTest::newRow("mat turned pad") << 1 << "layerKind" << QVariant(3) << "bevel 0.4% out light 40; pad 1:1 #ffffff";
    QTest::newRow("mat's fill from the picture")
        << 1 << "layerFill" << QVariant(1) << "bevel 0.4% out light 40; mat 4% 4% 18% 4% average";
}

// Each change of a layer shows at once, as the edited recipe draws.
void tst_FramesPanel::editingLayerUpdatesView()
{
    QFETCH(int, layer);
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(QString, edited);
    const QImage photo = noise(QSize(160, 120));
    open(photo);
    choose("instant");
    child<QListWidget>("layerList")->setCurrentRow(layer);
    // Taken after the preset is chosen, so it serves twice: the edit must differ from it, and
    // choosing the preset again must bring it back.
    const QImage before = view()->picture();
    QWidget* widget = child<QWidget>(qPrintable(control));
    QVERIFY(widget->isVisible());
    // A row may name only a spin box for decimals or a combo box, as the other branch uses its
    // cast unchecked.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget))
        spin->setValue(value.toDouble());
    else
        qobject_cast<QComboBox*>(widget)->setCurrentIndex(value.toInt());

    QCOMPARE(bevel::recipeText(panel()->frame()), bevel::recipeText(recipe(edited)));
    QVERIFY(view()->picture() != before);
    QCOMPARE(opaque(view()->picture()), opaque(framed(photo, recipe(edited), "photo.png")));
    // The list names each layer by its own part of the recipe. For the mat's bottom at 30% the
    // edited text splits into two parts, and part 1 is "mat 4% 4% 30% 4% #f6f4ef". The split at ";
    // " holds as long as no row has a caption containing those characters.
    QCOMPARE(child<QListWidget>("layerList")->item(layer)->text(),
        bevel::recipeText(recipe(bevel::recipeText(recipe(edited)).split("; ").at(layer))));

    // Clicked again, the preset takes back its own frame.
    choose("instant");
    QCOMPARE(bevel::recipeText(panel()->frame()),
        bevel::recipeText(readPreset(*presetFile("instant"), bevel::qtColourByName)));
    QCOMPARE(view()->picture(), before);
}

void tst_FramesPanel::layersAddedRemovedAndMoved()
{
    const QImage photo = noise(QSize(160, 120));
    open(photo);
    choose("gallery");
    auto* layers = child<QListWidget>("layerList");
    // Checks panel and view together after each step, so the order of layers must be right in the
    // recipe and in the drawing alike.
    const auto shows = [&](const QString& text) {
        QCOMPARE(bevel::recipeText(panel()->frame()), bevel::recipeText(recipe(text)));
        QCOMPARE(opaque(view()->picture()), opaque(framed(photo, recipe(text), "photo.png")));
    };
    // The new layer goes in after the selected one and becomes the selected one itself: from row 0
    // to row 1. The moves below carry the selection with the layer, so each click acts on the same
    // mat.
    layers->setCurrentRow(0);
    click("addLayer");
    QCOMPARE(layers->currentRow(), 1);
    shows("line 2 2 2 2 #303030; mat 5% 5% 5% 5% #ffffff; mat 8% 8% 8% 8% #fbfbf8; bevel 0.6% in light 60");
    click("layerDown");
    QCOMPARE(layers->currentRow(), 2);
    shows("line 2 2 2 2 #303030; mat 8% 8% 8% 8% #fbfbf8; mat 5% 5% 5% 5% #ffffff; bevel 0.6% in light 60");
    click("layerUp");
    click("layerUp");
    QCOMPARE(layers->currentRow(), 0);
    QVERIFY(!child<QPushButton>("layerUp")->isEnabled());
    shows("mat 5% 5% 5% 5% #ffffff; line 2 2 2 2 #303030; mat 8% 8% 8% 8% #fbfbf8; bevel 0.6% in light 60");
    // Three of the four layers go, starting with the mat moved to the top, and the bevel at the
    // end is what remains.
    for (int left = 3; left >= 1; --left)
        click("removeLayer");
    shows("bevel 0.6% in light 60");
    // A frame keeps one layer at least, as a recipe does.
    QVERIFY(!child<QPushButton>("removeLayer")->isEnabled());
}

void tst_FramesPanel::editorShowsEachKindsControlsApart_data()
{
    // `shown` holds the object names of the controls a kind needs. A bevel needs a colour only
    // when it lies outside the picture, hence its two rows.
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QStringList>("shown");
    const QStringList coloured { "layerColour", "pickColour" };
    QTest::newRow("bevel over the picture")
        << "bevel 3 out light 40" << QStringList { "layerLength0", "bevelStyle", "bevelLight", "bevelOutside" };
    QTest::newRow("outside bevel") << "bevel 3 out light 40 outside #ffffff"
                                   << QStringList { "layerLength0", "bevelStyle", "bevelLight", "bevelOutside" }
            + coloured;
    QTest::newRow("mat") << "mat 2 3 4 5 #ffffff"
                         << QStringList { "layerLength0", "layerLength1", "layerLength2", "layerLength3", "layerFill" }
            + coloured;
    QTest::newRow("pad") << "pad 1:1" << QStringList { "padWidth", "padHeight", "layerFill" } + coloured;
    QTest::newRow("round") << "round 4" << QStringList { "layerLength0" };
    QTest::newRow("shadow") << "shadow 1 2 3 50% #000000"
                            << QStringList { "layerLength0", "layerLength1", "layerLength2" } + coloured;
    QTest::newRow("caption") << "caption \"{FileName}\""
                             << QStringList { "layerLength0", "captionTemplate" } + coloured;
}

// Each kind shows its own controls, each in a place of its own.
void tst_FramesPanel::editorShowsEachKindsControlsApart()
{
    QFETCH(QString, layer);
    QFETCH(QStringList, shown);
    open(noise(QSize(40, 30)));
    // The layer tested stands first, where the editor is expected to open.
    panel()->setFrame(recipe(layer + "; mat 4"));
    auto* editor = child<QWidget>("layerEditor");
    QStringList visible;
    QList<QRect> places;
    // Only direct children are checked for overlap: their geometries share the editor's
    // coordinates, while a control nested deeper is placed relative to its own parent. The names
    // are then looked for at any depth, the child itself included.
    for (QWidget* control : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisibleTo(editor))
            continue;
        const QRect place = control->geometry();
        for (const QRect& other : std::as_const(places))
            QVERIFY2(!place.intersects(other), qPrintable(control->objectName()));
        places.append(place);
        for (QWidget* named : control->findChildren<QWidget*>() + QList<QWidget*> { control })
            if (shown.contains(named->objectName()) && named->isVisibleTo(editor))
                visible.append(named->objectName());
    }
    // Children are found in the order of the widget tree, not that of the row, so both lists are
    // sorted. A name found twice would fail as well as one not found.
    visible.sort();
    shown.sort();
    QCOMPARE(visible, shown);
    QVERIFY(child<QComboBox>("layerKind")->isVisible());
}

// "Pick from View" takes the colour of the pixel clicked on the view.
void tst_FramesPanel::colourPickedFromView()
{
    // Green in its middle alone, where the middle of the view shows it.
    QImage photo(160, 120, QImage::Format_RGB32);
    photo.fill(qRgb(200, 30, 30));
    // The green covers x 70 to 89 and y 50 to 69, round the photo's centre at 80, 60. Its 20
    // pixels leave room for the view's centre to be a little off through rounding.
    for (int y = 50; y < 70; ++y)
        for (int x = 70; x < 90; ++x)
            photo.setPixel(x, y, qRgb(12, 200, 34));
    open(photo);
    choose("portrait-4x5");
    QVERIFY(child<QPushButton>("layerColour")->isVisible());
    // Arms the picking: the button stays down until a click on the view takes a colour, and that
    // click lets it up again.
    click("pickColour");
    QWidget* viewport = view()->viewport();
    const QPoint centre = viewport->rect().center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    QVERIFY(!child<QPushButton>("pickColour")->isChecked());
    QCOMPARE(QColor::fromRgba(panel()->frame().layers.first().colour), QColor(12, 200, 34));
    // The colour 12, 200, 34 is 0c, c8, 22 in hexadecimal, so the pad is redrawn in the colour
    // picked.
    QCOMPARE(opaque(view()->picture()), opaque(framed(photo, recipe("pad 4:5 #0cc822"), "photo.png")));
    // Unarmed, a click on the view takes nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(QColor::fromRgba(panel()->frame().layers.first().colour), QColor(12, 200, 34));
}

// A photo larger than the view is drawn at the view's size with its frame scaled likewise; at its actual pixels, at
// its own size, as Save writes it.
void tst_FramesPanel::largePhotoDrawnAtViewSize()
{
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 150));
    open(photo);
    choose("gallery");
    // The view's size is in logical pixels and the picture's in device pixels, so the ratio has to
    // come in before they are compared.
    const QSizeF area = QSizeF(view()->viewport()->size()) * view()->devicePixelRatioF();
    const QImage shown = view()->picture();
    const bevel::Frame frame = recipe("line 2 #303030; mat 8% #fbfbf8; bevel 0.6% in light 60");
    const bevel::FrameGeometry full = frame.geometry(photo.size());
    // The line and mat make the framed photo wider than 3000, so half of it is over 1500. At a
    // device ratio of 1 a view inside a window 1300 wide stays below that, and only a reduced
    // drawing passes.
    QVERIFY(shown.width() < full.width / 2);
    QVERIFY(shown.width() <= area.width() * 1.2 && shown.height() <= area.height() * 1.2);
    // Whole pixels and a scaled line of 2 pixels cannot keep the proportions exactly, hence the
    // tolerance.
    QVERIFY(qAbs(double(shown.width()) / shown.height() - double(full.width) / full.height) < 0.01);
    QVERIFY(view()->fits());

    // No wait follows, so the view must hold the full drawing as soon as the call returns.
    view()->actualPixels();
    QCOMPARE(view()->picture().size(), QSize(int(full.width), int(full.height)));
    QCOMPARE(opaque(view()->picture()), opaque(framed(photo, frame, "photo.png")));
}

// Kept, a frame is a preset of the user's: the batch tool's --preset finds it by its name, and it draws the same.
void tst_FramesPanel::keptPresetFoundByBatchLookup()
{
    open(noise(QSize(160, 120)));
    choose("instant");
    child<QListWidget>("layerList")->setCurrentRow(1);
    // Index 0 is pixels, so the mat's top goes from 4% to 7 pixels and its text begins "mat 7 4%
    // 18% 4%", which is looked for in the file further down.
    child<QComboBox>("layerUnit0")->setCurrentIndex(0);
    child<QDoubleSpinBox>("layerLength0")->setValue(7);
    auto* name = child<QLineEdit>("presetName");
    QCOMPARE(name->text(), QStringLiteral("instant"));
    name->setText("my-frame_2");
    click("keepPreset");
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    const std::optional<QString> file = presetFile("my-frame_2");
    QVERIFY(file);
    // Found by name is not enough: the file must lie in the user's own folder.
    QCOMPARE(QFileInfo(*file).absolutePath(), QFileInfo(presets()).absoluteFilePath());
    QCOMPARE(bevel::recipeText(readPreset(*file, bevel::qtColourByName)), bevel::recipeText(panel()->frame()));
    QCOMPARE(child<QListWidget>("presetList")->findItems("my-frame_2", Qt::MatchExactly).size(), 1);

    // Kept again under its name, it is replaced only when the user says so.
    child<QDoubleSpinBox>("layerLength0")->setValue(9);
    answerNextQuestion(QMessageBox::No);
    click("keepPreset");
    QCOMPARE(m_questions.size(), 1);
    // The panel is at 9 by now, so the 7 still in the file shows that "No" left it alone; after
    // "Yes" it reads 9.
    QVERIFY(bevel::recipeText(readPreset(*file, bevel::qtColourByName)).contains("mat 7 4% 18% 4%"));
    answerNextQuestion(QMessageBox::Yes);
    click("keepPreset");
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(bevel::recipeText(readPreset(*file, bevel::qtColourByName)).contains("mat 9 4% 18% 4%"));
}

void tst_FramesPanel::keepRefusesNameOfNoFile_data()
{
    // A preset's file is its name with ".frame" added, so a name must be neither empty, nor a
    // path, nor hold a blank, nor bring the extension itself.
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("a path out of the folder") << "../escaped";
    QTest::newRow("blanks") << "my frame";
    QTest::newRow("a file's extension") << "x.frame";
}

void tst_FramesPanel::keepRefusesNameOfNoFile()
{
    QFETCH(QString, name);
    open(noise(QSize(40, 30)));
    child<QLineEdit>("presetName")->setText(name);
    click("keepPreset");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().contains("cannot name a preset"), qPrintable(m_reports.first()));
    // Either no folder or an empty one will do, so the refusal may come before or after the folder
    // is made.
    QVERIFY(!QFileInfo::exists(presets()) || QDir(presets()).isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder->filePath("escaped.frame")));
}

void tst_FramesPanel::saveAsksOnlyBeforeReplacing_data()
{
    // NoButton stands for no question expected: the test then sets no timer and wants m_questions
    // empty.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("new file: no question") << false << QMessageBox::NoButton << true;
    QTest::newRow("replacing, answered no") << true << QMessageBox::No << false;
    QTest::newRow("replacing, answered yes") << true << QMessageBox::Yes << true;
}

void tst_FramesPanel::saveAsksOnlyBeforeReplacing()
{
    QFETCH(bool, existing);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, written);
    const QImage photo = noise(QSize(60, 40));
    open(photo);
    const QString target = m_folder->filePath("photo-border3d.png");
    // Five pixels square and red, unlike the framed photo in size and colour, so the file read
    // back tells plainly which of the two it is.
    QImage old(5, 5, QImage::Format_RGB32);
    old.fill(Qt::red);
    if (existing)
        QVERIFY(old.save(target));
    if (answer != QMessageBox::NoButton)
        answerNextQuestion(answer);
    choose("classic");
    click("saveFramed");
    QCOMPARE(m_questions.size(), existing ? 1 : 0);
    if (existing)
        QVERIFY2(m_questions.first().contains("photo-border3d.png"), qPrintable(m_questions.first()));
    // The recipe is that of "classic" written out. It has no caption, so framed() never uses the
    // file name and an empty one does.
    QCOMPARE(opaque(QImage(target)), opaque(written ? framed(photo, recipe("bevel 10 out light 50"), {}) : old));
    QVERIFY(m_reports.isEmpty());
}

void tst_FramesPanel::saveKeepsPhotosFormat_data()
{
    // The suffix goes before the last dot only, and the extension keeps its spelling: "a.b.png"
    // gives "a.b-border3d.png" and "SHOT.JPEG" gives "SHOT-border3d.JPEG".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("written");
    QTest::newRow("JPEG") << "shot.jpg" << QByteArray("jpeg") << "shot-border3d.jpg";
    QTest::newRow("upper-case extension") << "SHOT.JPEG" << QByteArray("jpeg") << "SHOT-border3d.JPEG";
    QTest::newRow("BMP") << "shot.bmp" << QByteArray("bmp") << "shot-border3d.bmp";
    QTest::newRow("two dots") << "a.b.png" << QByteArray("png") << "a.b-border3d.png";
}

// Beside the photo as Save As suggests, in its format, and the photo itself untouched.
void tst_FramesPanel::saveKeepsPhotosFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QString, written);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(40, 80, 120));
    const QString path = open(photo, name);
    // Read before Save, to be compared with the file's bytes at the end.
    const QByteArray photoBytes = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    choose("instant");
    click("saveFramed");
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QImageReader reader(m_folder->filePath(written));
    // Makes the reader go by the file's bytes and not its extension; otherwise the name could
    // vouch for a format the contents do not have.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    // A JPEG's shares rounded so that it keeps its blocks, as Save As writes it.
    const bevel::FrameGeometry geometry
        = frameKeepingBlocks(path, recipe("bevel 0.4% out light 40; mat 4% 4% 18% 4%")).geometry(photo.size());
    QCOMPARE(reader.size(), QSize(int(geometry.width), int(geometry.height)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), photoBytes);
}

// A camera's JPEG: its caption drawn from its EXIF in the view and the file alike, and its EXIF kept.
void tst_FramesPanel::saveKeepsPhotosMetadata()
{
    // The camera's bytes are written as they are, because open() would encode bare pixels and
    // leave no EXIF to keep. The inner block closes the file before the window reads it.
    const QString path = m_folder->filePath("camera.jpg");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cameraPhoto(1));
    }
    m_window->openPicture(path);
    m_window->resize(1300, 900);
    QTRY_VERIFY(view()->isVisible());
    choose("exif");
    QFile photo(path);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    const PhotoFields fields = photoFieldsOf(photo, "camera.jpg");
    QCOMPARE(fields.value("Make"), QStringLiteral("Quenmoor Optics"));
    // The shares are rounded to the JPEG's blocks first and the caption set after, so that the
    // text is laid out for the frame that is finally drawn.
    const bevel::Frame frame = label::inscribed(
        frameKeepingBlocks(path, readPreset(*presetFile("exif"), bevel::qtColourByName)), QSize(64, 48), fields);
    // Starts from the picture the window decoded, so the comparison tests the frame and not two
    // decodings of a JPEG.
    QImage expected = child<PictureBox>("Picture1")->backgroundPicture();
    bevel::drawFrame(expected, frame, frame.geometry(expected.size()));
    QCOMPARE(opaque(view()->picture()), opaque(expected));

    click("saveFramed");
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    // Exiv2 fills its EXIF and XMP data only on readMetadata(). It prints a title as a language
    // alternative, hence the lang="x-default" before the words.
    auto saved = Exiv2::ImageFactory::open(QFile::encodeName(m_folder->filePath("camera-border3d.jpg")).toStdString());
    saved->readMetadata();
    QCOMPARE(
        QString::fromStdString(saved->exifData()["Exif.Image.Make"].toString()), QStringLiteral("Quenmoor Optics"));
    QCOMPARE(QString::fromStdString(saved->xmpData()["Xmp.dc.title"].toString()),
        QStringLiteral("lang=\"x-default\" Harbour at dawn"));
    // Only the size is compared, as a JPEG does not give back the exact pixels it was given.
    QCOMPARE(QImage(m_folder->filePath("camera-border3d.jpg")).size(), expected.size());
}

void tst_FramesPanel::saveRefusesPictureFromNoFile()
{
    // No photo is opened, so the view shows a picture that has no file to be saved beside. The
    // folder's files are listed before and after to show that nothing was written.
    m_window->resize(1300, 900);
    QTRY_VERIFY(view()->isVisible());
    choose("classic");
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files);
    click("saveFramed");
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().contains("Save As"), qPrintable(m_reports.first()));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), before);
}

// Every control of the panel tells a screen reader what it does, in English and in German.
void tst_FramesPanel::newControlsNamedInBothLanguages()
{
    // Maps each visible control that can be operated to its accessible name and description,
    // joined by '|'. The line edit inside a spin box is passed over, since it is a part of the
    // spin box and not a control of its own.
    const auto named = [](const MainWindow& window) {
        QMap<QString, QString> texts;
        for (QWidget* control : window.findChild<FramesPanel*>()->findChildren<QWidget*>()) {
            const bool interactive = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)
                || qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLineEdit*>(control)
                || qobject_cast<QListWidget*>(control);
            if (!interactive || !control->isVisibleTo(window.findChild<FramesPanel*>())
                || qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            if (!accessible)
                qFatal("no accessible of %s", qPrintable(control->objectName()));
            texts.insert(control->objectName(),
                accessible->text(QAccessible::Name) + '|' + accessible->text(QAccessible::Description));
        }
        return texts;
    };
    // The frame has a bevel, a mat and a pad; `layer` selects one of them, so three passes bring
    // the controls of all three kinds into sight.
    const auto shown = [](MainWindow& window, int layer) {
        window.resize(1300, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QListWidget*>("presetList")->setCurrentRow(0);
        window.findChild<FramesPanel*>()->setFrame(recipe("bevel 3 out light 40; mat 2 3 4 5 #fff; pad 1:1"));
        window.findChild<QListWidget*>("layerList")->setCurrentRow(layer);
    };
    for (int layer = 0; layer < 3; ++layer) {
        QMap<QString, QString> english;
        {
            // Built in a block of its own, so that the English window is gone before the
            // translations are installed.
            MainWindow window;
            shown(window, layer);
            english = named(window);
        }
        // Keeps the loops below from passing on an empty or nearly empty map.
        QVERIFY(english.size() >= 8);
        for (auto text = english.cbegin(); text != english.cend(); ++text) {
            QVERIFY2(!text.key().isEmpty(), qPrintable(text.value()));
            // With the two joined by '|', a text that starts with it has no name and one that ends
            // with it has no description.
            QVERIFY2(!text.value().startsWith('|') && !text.value().endsWith('|'), qPrintable(text.key()));
        }
        // The locale is set before the translations are installed, and both before the window is
        // built. At the end of the pass the window goes first, then the guard restores the C
        // locale, then the translations are let go, so the next pass starts in English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto translations = installTranslations();
        const auto english_ = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        MainWindow window;
        shown(window, layer);
        const QMap<QString, QString> german = named(window);
        // The same controls must be there in both languages before the texts are compared by key;
        // a key missing from the English map would give an empty text, which differs from any
        // German one.
        QCOMPARE(german.keys(), english.keys());
        for (auto text = german.cbegin(); text != german.cend(); ++text)
            QVERIFY2(text.value() != english.value(text.key()), qPrintable(text.key() + ": " + text.value()));
    }
}

// Makes the main() that creates the application and runs the slots in the order they are declared.
// The class is declared in a source file, so its generated meta-object code has to be included
// after it.
QTEST_MAIN(tst_FramesPanel)
#include "tst_frames_panel.moc"
