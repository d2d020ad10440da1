#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/picture_view.h"
#include "app/view_panel.h"
#include "bevel/bevel_engine.h"
#include "bevel/block_rounding.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"
#include "caption/caption_control_p.h"
#include "label/inscription.h"
#include "tests/support/test_home.h"
#include "tests/support/window_fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Pixels that differ from each neighbour, so that a scaled or shifted copy never equals it.
QImage noise(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000);
    return picture;
}

QImage bevelled(QImage image, qint32 size = 10, double light = 50)
{
    bevel::Image3D(image, size, 1, light);
    return image;
}

}

// The window beyond its stored form: run at scale factor 1 and again at 2.
class tst_WindowView : public QObject {
    Q_OBJECT

public slots:
    // Where "Open Folder" sends the user.
    void openUrl(const QUrl& url) { m_openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enlargingShowsViewBesideUnchangedForm_data();
    void enlargingShowsViewBesideUnchangedForm();
    void zoomLevels();
    void newControlsNamedForScreenReaders();
    void actualPixelsAtTheScreensRatio();
    void viewShowsWhatSaveWrites();
    void pictureBoxAtTheScreensRatio();
    void saveLeavesMessageUntilNextCommand_data();
    void saveLeavesMessageUntilNextCommand();
    void failedSaveLeavesNoMessage();
    void bannerAtTheScreensRatio();
    void undoAndRedoEachCommand_data();
    void undoAndRedoEachCommand();
    void undoHoldsAtMostItsBytes();
    void frameMenuWritesThePhotosCaptions();
    void frameBeyondMemoryChangesNothing();
    void frameMenuShowsTheBlocksSaveAsKeeps();
    void frameMenuAppliesPreset_data();
    void frameMenuAppliesPreset();
    void sizeBoxTakesShareOfShorterSide_data();
    void sizeBoxTakesShareOfShorterSide();

private:
    template <typename T> T* child(const char* name) const { return controlOf<T>(*m_window, name); }
    PictureView* view() const { return child<PictureView>("pictureView"); }
    BoxPictures box() const
    {
        const auto* picture = child<PictureBox>("Picture1");
        return { picture->backgroundPicture(), picture->snapshot(), {} };
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    void keyOnPicture(Qt::KeyboardModifiers modifiers)
    {
        child<PictureBox>("Picture1")->setFocus();
        QTest::keyClick(child<PictureBox>("Picture1"), Qt::Key_Z, modifiers);
    }
    QImage layer() const { return child<PictureBox>("Picture1")->snapshot(); }
    // Opens a picture as "Load Image" does.
    void open(const QImage& picture)
    {
        const QString path = m_folder->filePath("picture.png");
        QVERIFY(picture.save(path));
        m_window->openPicture(path);
    }
    // A preset of the user's, as the batch tool's --preset finds it, for as long as the guard lives.
    auto userPreset(const QString& recipe)
    {
        const QString folder
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/border3d/presets";
        QDir().mkpath(folder);
        const QString path = folder + "/zz-test.frame";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(recipe.toUtf8());
        return qScopeGuard([path] { QFile::remove(path); });
    }
    // Chooses the preset zz-test from the Frame menu on `holder`.
    bool choosePreset(QWidget* holder)
    {
        for (QAction* action : holder->actions())
            if (action->menu() && action->text() == QStringLiteral("Frame")) {
                QMenu* menu = action->menu();
                emit menu->aboutToShow();
                for (QAction* preset : menu->actions())
                    if (preset->text() == QStringLiteral("zz-test")) {
                        preset->trigger();
                        return true;
                    }
            }
        return false;
    }
    void wheel(int notches)
    {
        QWidget* viewport = view()->viewport();
        const QPointF centre = QRectF(viewport->rect()).center();
        QWheelEvent event(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
            Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_reports;
    QList<QUrl> m_openedUrls;
};

void tst_WindowView::initTestCase() { useHomeOfItsOwn(m_home); }

void tst_WindowView::init()
{
    QLocale::setDefault(QLocale::c());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_folder->path()).mkdir("pics"));
    m_reports.clear();
    m_openedUrls.clear();
    QSettings().clear();
    m_window = std::make_unique<MainWindow>();
    m_window->setProgramFolder(m_folder->path());
    m_window->setReporter([this](const QString& message) { m_reports.append(message); });
    QVERIFY(shownActive(*m_window));
}

void tst_WindowView::cleanup()
{
    m_window.reset();
    m_folder.reset();
}

void tst_WindowView::enlargingShowsViewBesideUnchangedForm_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("panel");
    QTest::newRow("wider") << QSize(900, 600) << QRect(322, 0, 578, 600);
    QTest::newRow("taller") << QSize(322, 800) << QRect(0, 371, 322, 429);
}

void tst_WindowView::enlargingShowsViewBesideUnchangedForm()
{
    QFETCH(QSize, size);
    QFETCH(QRect, panel);
    QCOMPARE(m_window->size(), QSize(322, 371));
    QCOMPARE(m_window->minimumSize(), QSize(322, 371));
    // At its stored size the window holds the form alone.
    QVERIFY(!m_window->findChild<ViewPanel*>());
    QList<QPair<QWidget*, QRect>> form;
    for (QWidget* widget : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!widget->isWindow())
            form.append({ widget, widget->geometry() });
    QCOMPARE(form.size(), 12);

    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    auto* viewPanel = child<ViewPanel>("viewPanel");
    QVERIFY(viewPanel->isVisible());
    QCOMPARE(viewPanel->geometry(), panel);
    QVERIFY(view()->isVisible());
    for (const auto& [widget, geometry] : form)
        QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(view()->picture(), child<PictureBox>("Picture1")->shownPicture());

    m_window->resize(MainWindow::formSize());
    QTRY_COMPARE(m_window->size(), QSize(322, 371));
    QVERIFY(!viewPanel->isVisible());
}

void tst_WindowView::newControlsNamedForScreenReaders()
{
    m_window->resize(900, 600);
    QTest::mouseClick(child<QPushButton>("savepic"), Qt::LeftButton);
    const QList<QWidget*> controls { child<QComboBox>("shownPicture"), child<QLabel>("zoom"), child<QLabel>("viewNote"),
        view(), child<QLabel>("message"), child<QPushButton>("openFolder"), child<QMenu>("frameMenu") };
    for (QWidget* control : controls) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(control->objectName()));
    }
}

void tst_WindowView::zoomLevels()
{
    open(noise(QSize(2000, 1500)));
    m_window->resize(900, 600);
    QTRY_VERIFY(view()->isVisible());
    QCOMPARE(view()->picture().size(), QSize(2000, 1500));
    const QSizeF area = QSizeF(view()->viewport()->size()) * view()->devicePixelRatioF();
    QVERIFY(view()->fits());
    QCOMPARE(view()->zoom(), std::min(area.width() / 2000, area.height() / 1500));
    auto* zoom = child<QLabel>("zoom");
    QCOMPARE(zoom->text(), QStringLiteral("Fitted, %1 %").arg(std::lround(view()->zoom() * 100)));

    QTest::keyClick(m_window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(!view()->fits());
    QCOMPARE(view()->zoom(), 1.0);
    QCOMPARE(zoom->text(), QStringLiteral("100 %"));
    wheel(1);
    QCOMPARE(view()->zoom(), 1.5);
    wheel(-3);
    QCOMPARE(view()->zoom(), 0.5);
    wheel(-100);
    QCOMPARE(view()->zoom(), 1.0 / 16);
    wheel(100);
    QCOMPARE(view()->zoom(), 16.0);
    // From a fitted zoom between two levels, one step goes to the next level above.
    QTest::keyClick(m_window.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(view()->fits());
    const double fitted = view()->zoom();
    wheel(1);
    const QList<double>& levels = PictureView::zoomLevels();
    QCOMPARE(view()->zoom(), *std::upper_bound(levels.cbegin(), levels.cend(), fitted));
}

// At 100 % each pixel of the picture is one pixel of the screen, at scale factor 2 as at 1.
void tst_WindowView::actualPixelsAtTheScreensRatio()
{
    const QImage picture = noise(QSize(120, 90));
    open(picture);
    m_window->resize(900, 600);
    QTRY_VERIFY(view()->isVisible());
    view()->actualPixels();
    QImage grabbed = view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = view()->devicePixelRatioF();
    QCOMPARE(grabbed.size(), view()->viewport()->size() * ratio);
    grabbed.setDevicePixelRatio(1);
    const int left = (grabbed.width() - 120) / 2, top = (grabbed.height() - 90) / 2;
    QCOMPARE(grabbed.copy(left, top, 120, 90), picture);
}

void tst_WindowView::viewShowsWhatSaveWrites()
{
    m_window->resize(900, 600);
    QTRY_VERIFY(view()->isVisible());
    auto* shows = child<QComboBox>("shownPicture");
    QCOMPARE(shows->currentText(), QStringLiteral("The picture"));
    QTest::mouseClick(child<QPushButton>("adjbev"), Qt::LeftButton);
    const QImage once = layer();
    QCOMPARE(view()->picture(), once);

    shows->setCurrentIndex(1);
    QCOMPARE(shows->currentText(), QStringLiteral("What Save BMP writes"));
    QCOMPARE(view()->picture(), bevelled(once));
    child<QLineEdit>("bevsize")->setText("4");
    QCOMPARE(view()->picture(), bevelled(once, 4));
    child<QLineEdit>("bevlight")->setText("dim");
    QVERIFY(view()->picture().isNull());
    QCOMPARE(child<QLabel>("viewNote")->text(), QStringLiteral("Bevel light level: \"dim\" is not a number."));
    QVERIFY(child<QLabel>("viewNote")->isVisible());
    child<QLineEdit>("bevlight")->setText("50");
    QVERIFY(!child<QLabel>("viewNote")->isVisible());

    // After a save the layer holds the bevel twice; the view shows what the next save writes, while the box still
    // shows the bevel once.
    child<QLineEdit>("bevsize")->setText("10");
    QTest::mouseClick(child<QPushButton>("savepic"), Qt::LeftButton);
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(view()->picture(), bevelled(bevelled(once)));
    shows->setCurrentIndex(0);
    QCOMPARE(view()->picture(), once);
}

// The message of a save stays in the window, with the way to the file's folder, until the next command. At its
// stored size the window has no room for it beyond the form: it grows below the form for it, and back after.
void tst_WindowView::saveLeavesMessageUntilNextCommand_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("sizeWithMessage");
    QTest::newRow("stored size") << QSize(322, 371) << QSize();
    QTest::newRow("enlarged") << QSize(900, 600) << QSize(900, 600);
}

void tst_WindowView::saveLeavesMessageUntilNextCommand()
{
    QFETCH(QSize, size);
    QFETCH(QSize, sizeWithMessage);
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    QList<QPair<QWidget*, QRect>> form;
    for (QWidget* widget : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<ViewPanel*>(widget))
            form.append({ widget, widget->geometry() });

    QTest::mouseClick(child<QPushButton>("savepic"), Qt::LeftButton);
    QVERIFY(m_reports.isEmpty());
    auto* message = child<QLabel>("message");
    const QString saved = QDir::toNativeSeparators(m_folder->filePath("pics/1.bmp"));
    QCOMPARE(message->text(), QStringLiteral("Saved %1").arg(saved));
    QTRY_VERIFY(message->isVisible());
    if (sizeWithMessage.isEmpty()) {
        QCOMPARE(m_window->width(), 322);
        QVERIFY(m_window->height() > 371);
        QVERIFY(!view()->isVisible());
        QVERIFY(child<ViewPanel>("viewPanel")->geometry().top() >= 371);
    } else {
        QCOMPARE(m_window->size(), sizeWithMessage);
    }
    for (const auto& [widget, geometry] : form)
        QCOMPARE(widget->geometry(), geometry);
    QVERIFY(message->geometry().translated(message->mapTo(m_window.get(), QPoint())).intersects(QRect(0, 0, 322, 371))
        == false);

    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    const auto unhandle = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    QTest::mouseClick(child<QPushButton>("openFolder"), Qt::LeftButton);
    QCOMPARE(m_openedUrls, QList<QUrl> { QUrl::fromLocalFile(m_folder->filePath("pics")) });
    // Nothing but a command takes it away.
    QTest::qWait(50);
    QVERIFY(message->isVisible());

    QTest::mouseClick(child<QPushButton>("adjbev"), Qt::LeftButton);
    QTRY_VERIFY(!message->isVisible());
    QTRY_COMPARE(m_window->size(), size);
}

// A save that fails leaves no message, and the box and the view show the bevel they showed.
void tst_WindowView::failedSaveLeavesNoMessage()
{
    m_window->resize(900, 600);
    QTRY_VERIFY(view()->isVisible());
    QTest::mouseClick(child<QPushButton>("adjbev"), Qt::LeftButton);
    const QImage shown = child<PictureBox>("Picture1")->shownPicture();
    QVERIFY(QDir(m_folder->filePath("pics")).removeRecursively());
    QTest::mouseClick(child<QPushButton>("savepic"), Qt::LeftButton);
    QCOMPARE(m_reports.size(), 1);
    QVERIFY(!child<QLabel>("message")->isVisible());
    QCOMPARE(child<PictureBox>("Picture1")->shownPicture(), shown);
    QCOMPARE(view()->picture(), shown);
}

// A picture larger than the box is made smaller to the box's screen pixels, not to its pixels and then blown up.
void tst_WindowView::pictureBoxAtTheScreensRatio()
{
    open(noise(QSize(1200, 900)));
    auto* box = child<PictureBox>("Picture1");
    const double ratio = box->devicePixelRatioF();
    QImage shown = box->grab(box->contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(300, 225) * ratio);
    shown.setDevicePixelRatio(1);
    QCOMPARE(shown, layer().scaled(QSize(300, 225) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The banner on the screen: its own layer at scale factor 1; at 2 drawn at the screen's pixels, its letters no longer
// blocks of 2 x 2 of one colour, and still in the layer's colours only (unsmoothed, as the layer is).
void tst_WindowView::bannerAtTheScreensRatio()
{
    auto* banner = child<Caption>("Caption1");
    const QImage drawn = CaptionInternals::drawingLayer(*banner);
    const double ratio = banner->devicePixelRatioF();
    QImage shown = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), drawn.size() * ratio);
    shown.setDevicePixelRatio(1);
    if (ratio == 1) {
        QCOMPARE(shown, drawn);
        return;
    }
    const auto colours = [](const QImage& image) {
        QSet<QRgb> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found.insert(image.pixel(x, y));
        return found;
    };
    QCOMPARE(colours(shown), colours(drawn));
    int mixedBlocks = 0;
    for (int y = 0; y + 1 < shown.height(); y += 2)
        for (int x = 0; x + 1 < shown.width(); x += 2) {
            const QRgb corner = shown.pixel(x, y);
            if (shown.pixel(x + 1, y) != corner || shown.pixel(x, y + 1) != corner
                || shown.pixel(x + 1, y + 1) != corner)
                ++mixedBlocks;
        }
    QVERIFY2(mixedBlocks > 50, qPrintable(QString::number(mixedBlocks)));
}

enum class Command { Bevel, Restore, Load, Paste, Save };

void tst_WindowView::undoAndRedoEachCommand_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("bevel") << Command::Bevel;
    QTest::newRow("restore") << Command::Restore;
    QTest::newRow("load") << Command::Load;
    QTest::newRow("paste") << Command::Paste;
    QTest::newRow("save: its bevel on the layer") << Command::Save;
}

// Ctrl+Z brings back the box's pictures from before the command and shows them; Ctrl+Shift+Z those after it.
void tst_WindowView::undoAndRedoEachCommand()
{
    QFETCH(Command, command);
    click("adjbev");
    const BoxPictures before = box();
    switch (command) {
    case Command::Bevel:
        child<QLineEdit>("bevsize")->setText("30");
        click("adjbev");
        break;
    case Command::Restore:
        click("refpic");
        break;
    case Command::Load:
        open(noise(QSize(40, 30)));
        break;
    case Command::Paste:
        QGuiApplication::clipboard()->setImage(noise(QSize(50, 20)));
        m_window->pastePicture();
        break;
    case Command::Save:
        click("savepic");
        break;
    }
    QVERIFY(m_reports.isEmpty());
    const BoxPictures after = box();
    QVERIFY(!(after == before));
    auto* picture = child<PictureBox>("Picture1");

    keyOnPicture(Qt::ControlModifier);
    QVERIFY(box() == before);
    QCOMPARE(picture->shownPicture(), before.layer);
    keyOnPicture(Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box() == after);
    QCOMPARE(picture->shownPicture(), after.layer);
    // Nothing more forward; back twice reaches the picture before any bevel.
    keyOnPicture(Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box() == after);
    keyOnPicture(Qt::ControlModifier);
    keyOnPicture(Qt::ControlModifier);
    QCOMPARE(box().layer, box().background);
    QVERIFY(!m_window->history().canUndo());
}

// Each bevel of a 100 x 100 picture keeps its layer of 40000 bytes; the layer before the first bevel is the
// background itself and costs nothing. With room for 100000 bytes two steps stay.
void tst_WindowView::undoHoldsAtMostItsBytes()
{
    m_window->setUndoBytes(100000);
    // The stored picture and the layer over it, 270000 bytes, pass the bound: the load cannot be undone.
    open(noise(QSize(100, 100)));
    QVERIFY(!m_window->history().canUndo());
    for (const char* size : { "1", "2", "3", "4" }) {
        child<QLineEdit>("bevsize")->setText(size);
        click("adjbev");
        QVERIFY(m_window->history().bytes(box()) <= 100000);
    }
    QCOMPARE(m_window->history().stepsBack(), 2);
    QCOMPARE(m_window->history().bytes(box()), 80000);
    const QImage picture = box().background;
    keyOnPicture(Qt::ControlModifier);
    keyOnPicture(Qt::ControlModifier);
    QCOMPARE(box().layer, bevelled(picture, 2));
    keyOnPicture(Qt::ControlModifier);
    QCOMPARE(box().layer, bevelled(picture, 2));
    // Forward again holds the same pictures: nothing is lost on the way.
    keyOnPicture(Qt::ControlModifier | Qt::ShiftModifier);
    keyOnPicture(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(box().layer, bevelled(picture, 4));
    QCOMPARE(m_window->history().bytes(box()), 80000);
}

// A preset's caption reads the fields of the photo the picture came from, as the batch tool's does.
void tst_WindowView::frameMenuWritesThePhotosCaptions()
{
    const QString recipe = QStringLiteral("caption \"{FileName}\" south 12px #000000; mat 4 4 20 4 #ffffff");
    const auto remove = userPreset(recipe);
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(recipe, error, bevel::qtColourByName);
    QVERIFY2(frame, qPrintable(error.message));
    open(noise(QSize(60, 40)));
    const QImage picture = box().background;
    QVERIFY(choosePreset(child<PictureBox>("Picture1")));
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QImage expected = picture, plain = picture;
    const bevel::Frame written = label::inscribed(*frame, picture.size(), { { "FileName", "picture.png" } });
    bevel::drawFrame(expected, written, written.geometry(expected.size()));
    bevel::drawFrame(plain, *frame, frame->geometry(plain.size()));
    QCOMPARE(box().layer, expected);
    QVERIFY(expected != plain);
}

// A preset drawn on a JPEG shows as Save As into a JPEG writes it, its shares rounded so that the photo keeps its
// blocks: a picture of no JPEG gets the widths as given.
void tst_WindowView::frameMenuShowsTheBlocksSaveAsKeeps()
{
    const QString recipe = QStringLiteral("mat 5% #ffffff");
    const auto remove = userPreset(recipe);
    bevel::RecipeError error;
    const bevel::Frame frame = *bevel::readRecipe(recipe, error, bevel::qtColourByName);
    const QString photo = m_folder->filePath("photo.jpg");
    // Qt writes 4:2:0: MCUs of 16 x 16.
    QVERIFY(noise(QSize(203, 157)).save(photo, "JPG", 95));
    for (const bool jpeg : { true, false }) {
        if (jpeg)
            m_window->openPicture(photo);
        else
            open(noise(QSize(203, 157)));
        const QImage picture = box().background;
        QVERIFY(choosePreset(child<PictureBox>("Picture1")));
        QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
        const bevel::Frame shown = jpeg
            ? bevel::roundedToBlocks(frame, picture.size(), { 16, 16, 1 }, bevel::BlockRounding::Shares).frame
            : frame;
        QImage expected = picture;
        bevel::drawFrame(expected, shown, shown.geometry(expected.size()));
        QCOMPARE(box().layer, expected);
        QCOMPARE(box().layer.size(), jpeg ? QSize(16 + 203 + 8, 16 + 157 + 8) : QSize(8 + 203 + 8, 8 + 157 + 8));
    }
}

// A preset whose canvas Qt cannot hold is refused with a message, the picture as it was: it became an empty one.
void tst_WindowView::frameBeyondMemoryChangesNothing()
{
    const auto remove = userPreset(QStringLiteral("pad 100x100in@10000"));
    open(noise(QSize(60, 40)));
    click("adjbev");
    const BoxPictures before = box();
    QVERIFY(choosePreset(child<PictureBox>("Picture1")));
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().contains("1000000 x 1000000"), qPrintable(m_reports.first()));
    QCOMPARE(box().layer, before.layer);
}

void tst_WindowView::frameMenuAppliesPreset_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::newRow("bevel in place") << "bevel 3% in light 80";
    QTest::newRow("mat and outside bevel: a larger canvas") << "line 2 #303030\nmat 8% #fbfbf8\nbevel 0.6% in light 60";
    QTest::newRow("named colour and pad") << "mat 6 teal\npad 1:1 white";
}

// A preset of the user's, as the batch tool's --preset finds it, from the picture's menu and the large view's: drawn
// over the picture without the bevel before, as the engine draws it, and undone in one step.
void tst_WindowView::frameMenuAppliesPreset()
{
    QFETCH(QString, recipe);
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/border3d/presets";
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/zz-test.frame");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recipe.toUtf8());
    file.close();
    const auto remove = qScopeGuard([&file] { file.remove(); });
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(recipe, error, bevel::qtColourByName);
    QVERIFY2(frame, qPrintable(error.message));
    m_window->resize(900, 600);
    QTRY_VERIFY(view()->isVisible());

    for (QWidget* holder : { static_cast<QWidget*>(child<PictureBox>("Picture1")), static_cast<QWidget*>(view()) }) {
        click("adjbev");
        const QImage picture = box().background;
        QAction* frameAction = nullptr;
        for (QAction* action : holder->actions())
            if (action->menu() && action->text() == QStringLiteral("Frame"))
                frameAction = action;
        QVERIFY(frameAction);
        QMenu* menu = frameAction->menu();
        emit menu->aboutToShow();
        QAction* preset = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("zz-test"))
                preset = action;
        QVERIFY(preset);
        preset->trigger();
        QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
        QImage expected = picture;
        bevel::drawFrame(expected, *frame, frame->geometry(expected.size()));
        QCOMPARE(box().layer, expected);
        QCOMPARE(child<PictureBox>("Picture1")->shownPicture(), expected);
        QCOMPARE(view()->picture(), expected);
        keyOnPicture(Qt::ControlModifier);
        QCOMPARE(box().layer, bevelled(picture));
    }
}

void tst_WindowView::sizeBoxTakesShareOfShorterSide_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<qint32>("pixels");
    // 225 is the shorter side: 3% is 6.75, 2% is 4.5, which rounds to the even 4.
    QTest::newRow("3%") << "3%" << 7;
    QTest::newRow("half to even") << "2%" << 4;
    QTest::newRow("pixels as before") << "4.5" << 4;
}

// The size box takes a share of the shorter side as --size does, for the bevel and for Save BMP.
void tst_WindowView::sizeBoxTakesShareOfShorterSide()
{
    QFETCH(QString, size);
    QFETCH(qint32, pixels);
    const QImage picture = box().background;
    child<QLineEdit>("bevsize")->setText(size);
    click("adjbev");
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(box().layer, bevelled(picture, pixels));
    click("savepic");
    QCOMPARE(QImage(m_folder->filePath("pics/1.bmp")).convertToFormat(QImage::Format_RGB32),
        bevelled(bevelled(picture, pixels), pixels));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_WindowView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_view.moc"
