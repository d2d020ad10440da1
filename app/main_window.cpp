/*
 * Lays out the main window at fixed positions and carries out its commands: drawing a bevel on the
 * picture, saving it as a numbered BMP, loading another and going back to the original. Commands
 * that touch the picture run inside runCommand(), which turns exceptions into reports, records the
 * pictures before and after in m_history and brings the view up to date. m_source tells where the
 * picture came from and what was drawn on it, so code that clears, loads or draws has to update it
 * in the same step.
 */
#include "app/main_window.h"

#include "app/face_button.h"
#include "app/photo_list.h"
#include "app/picture_box.h"
#include "bevel/bevel_engine.h"
#include "bevel/bevel_size.h"
#include "caption/caption_control.h"
#include "caption/property_bag.h"
#include "caption/theme_colour.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "core/picture_file.h"
#include "core/twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>

#include <new>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this stands outside the unnamed one below.
// The constructor calls it before the first ":/border3d/" path is read.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Layout positions are stored in twips.
QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// The check box's state as the bevel takes it: 0 unchecked, 1 checked, 2 grey. Qt numbers them 0, 2, 1.
qint16 checkBoxValue(const QCheckBox& box)
{
    switch (box.checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        break;
    }
    return 2;
}

// The banner's stored property set: only what differs from the control's defaults.
PropertyBag caption1Properties()
{
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(18.75);
    tahoma.setWeight(QFont::Normal);
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("_extentx"), 8070, 0);
    bag.WriteProperty(QStringLiteral("_extenty"), 873, 0);
    bag.WriteProperty(
        QStringLiteral("caption"), QCoreApplication::translate("MainWindow", "A Nice Picture Tarnwick"), QString());
    bag.WriteProperty(QStringLiteral("font"), tahoma, QFont());
    bag.WriteProperty(QStringLiteral("captionincolor"), 0x00E0E0E0, 0);
    return bag;
}

// A widget hands out its palette read-only, so a copy is changed and set back, with the other
// roles as they were. For the Window role a child widget also needs setAutoFillBackground(true)
// before the colour is seen, as with the shape and the check box.
void setColour(QWidget* widget, QPalette::ColorRole role, qint32 value)
{
    QPalette palette = widget->palette();
    palette.setColor(role, resolveColour(value, palette));
    widget->setPalette(palette);
}

// The parent owns the widget, so the pointer returned must not be deleted by whoever keeps it.
template <typename Widget> Widget* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QRect& geometry, const QString& caption, qint32 face)
{
    auto* widget = place<FaceButton>(parent, name, geometry);
    widget->setText(caption);
    setColour(widget, QPalette::Button, face);
    return widget;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QRect& geometry, const QString& text, const QString& tip)
{
    auto* widget = place<QLineEdit>(parent, name, geometry);
    widget->setText(text);
    widget->setToolTip(tip);
    return widget;
}

}

// The commands choose files, ask and report through the functions set here instead of opening
// dialogs themselves. The member initialisers only store them; none is called while the window is
// being built here.
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_chooseFiles([this](const QString& folder, const QStringList& filters) {
        // A cancelled dialog gives an empty list, which loadpiccmd_Click() takes as nothing
        // chosen.
        return QFileDialog::getOpenFileNames(this, QString(), folder, filters.join(QStringLiteral(";;")));
    })
    , m_chooseSaveFile(
          [this](const QString& start, const QList<SaveKind>& kinds) { return askSaveFile(this, start, kinds); })
    , m_ask([this](const QString& question) {
        // No is the default button and only Yes counts as consent, so a stray Enter agrees to
        // nothing.
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    })
    , m_report([this](const QString& message) { QMessageBox::critical(this, windowTitle(), message); })
    , m_programFolder(QCoreApplication::applicationDirPath())
    , m_picturesFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
    , m_batchTool(QCoreApplication::applicationDirPath() + QStringLiteral("/border3d-cli"))
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Tarnwick For Quenmoor"));
    resize(formSize());
    setMinimumSize(formSize());
    setColour(this, QPalette::Window, 0x00FFC0C0);
    setAutoFillBackground(true);
    // A small sans-serif face, so that the captions fit their stored button sizes.
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    setFont(small);
    QIcon icon;
    icon.addFile(QStringLiteral(":/border3d/icon32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/border3d/icon48.png"), QSize(48, 48));
    setWindowIcon(icon);
    setAcceptDrops(true);

    auto* shape = place<QWidget>(this, "Shape1", twips(120, 600, 4575, 1095));
    setColour(shape, QPalette::Window, 0x00C0C0C0);
    shape->setAutoFillBackground(true);
    // The shape is only a backdrop for the boxes: clicks on it go to the window, and lower()
    // further down keeps it beneath its siblings.
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_refpic = button(this, "refpic", twips(240, 1080, 2175, 195), tr("Restore Original Picture"), 0x00FFFF00);
    QFont narrow(QStringLiteral("Arial Narrow"));
    narrow.setPointSizeF(8.25);
    narrow.setWeight(QFont::Normal);
    m_refpic->setFont(narrow);
    m_bevlight = textBox(this, "bevlight", twips(1920, 720, 495, 285), QStringLiteral("50"), tr("Bevel light level"));
    m_loadpiccmd = button(this, "loadpiccmd", twips(3960, 720, 615, 855), tr("Load Image"), 0x008080FF);
    m_savepic = button(this, "savepic", twips(2520, 1200, 1335, 375), tr("Save BMP"), 0x0000FFFF);
    m_savepic->setToolTip(tr("Save the captured picture"));
    m_picname = textBox(this, "picname", twips(2520, 720, 855, 285), QString(), tr("Filename"));
    // Starts at 3360 twips while `picname` ends at 2520 + 855 = 3375, so the two share a strip of
    // 15 twips.
    m_picno = textBox(this, "picno", twips(3360, 720, 495, 285), QStringLiteral("1"), tr("Filename Number"));
    m_bevsize = textBox(this, "bevsize", twips(1440, 720, 375, 285), QStringLiteral("10"), tr("Bevel size"));
    m_inoutchk = place<QCheckBox>(this, "inoutchk", twips(240, 720, 1095, 255));
    m_inoutchk->setText(tr("In or Out"));
    m_inoutchk->setToolTip(tr("Select an In / Out Bevel"));
    m_inoutchk->setCheckState(Qt::Checked);
    setColour(m_inoutchk, QPalette::Window, 0x00C0C0C0);
    m_inoutchk->setAutoFillBackground(true);
    m_adjbev = button(this, "adjbev", twips(240, 1320, 2175, 255), tr("Adjust And Make 3D Border"), 0x0000FF00);
    m_Picture1 = place<PictureBox>(this, "Picture1", twips(120, 1920, 4560, 3435));
    m_Caption1 = place<Caption>(this, "Caption1", twips(120, 0, 4575, 495));
    m_Caption1->setFocusPolicy(Qt::TabFocus);
    m_Caption1->UserControl_ReadProperties(caption1Properties());
    m_Picture1->setBackgroundPicture(QImage(QStringLiteral(":/border3d/default.jpg")));

    // `picname` and `picno` overlap by one pixel; the later one in tab order lies on top.
    m_picno->raise();
    shape->lower();

    // Each call puts its second widget right after its first, so the pairs form a chain: a pair
    // begins with the widget the one before it ended with. A widget put in between needs both of
    // its neighbours' calls changed.
    setTabOrder(m_Picture1, m_adjbev);
    setTabOrder(m_adjbev, m_inoutchk);
    setTabOrder(m_inoutchk, m_bevsize);
    setTabOrder(m_bevsize, m_picno);
    setTabOrder(m_picno, m_picname);
    setTabOrder(m_picname, m_savepic);
    setTabOrder(m_savepic, m_loadpiccmd);
    setTabOrder(m_loadpiccmd, m_bevlight);
    setTabOrder(m_bevlight, m_Caption1);
    setTabOrder(m_Caption1, m_refpic);
    m_Picture1->setFocus();

    connect(m_adjbev, &QPushButton::clicked, this, &MainWindow::adjbev_Click);
    connect(m_savepic, &QPushButton::clicked, this, &MainWindow::savepic_Click);
    connect(m_loadpiccmd, &QPushButton::clicked, this, &MainWindow::loadpiccmd_Click);
    connect(m_refpic, &QPushButton::clicked, this, &MainWindow::refpic_Click);
    // clicked() does not come from setCheckState(), so the text stays "In or Out" until the first
    // click although the box starts checked.
    connect(m_inoutchk, &QCheckBox::clicked, this, &MainWindow::inoutchk_Click);
    addShortcutsAndMenu();
    describeControls();
    addViewPanel();
    addUndo();
    addFrameMenu();
    addPhotos();
}

// The three overloads hand on to one another: values become a frame, the picture box gives its
// layer, and the last one draws.
void MainWindow::Image3D(PictureBox& Pic, qint32 Bevel, qint16 Style, double VL)
{
    Image3D(Pic, bevel::Frame::bevelled({ Bevel, std::nullopt, bevel::styleFromStored(Style), VL }));
}

void MainWindow::Image3D(PictureBox& Pic, const bevel::Frame& frame) { Image3D(Pic.layer(), frame); }

void MainWindow::Image3D(QImage& layer, const bevel::Frame& frame)
{
    bevel::drawFrame(layer, frame, frame.geometry(layer.size()));
}

void MainWindow::adjbev_Click()
{
    runCommand([this] {
        // Clearing first makes the new border replace the one drawn before instead of adding to
        // it. It also comes before the boxes are read, so a number that cannot be read ends the
        // command with the picture cleared, and m_source already knows.
        m_Picture1->clear();
        m_source.cleared();
        const bevel::Frame frame = readFrame();
        // Dropped only after readFrame() has succeeded: a faulty number leaves the chosen frame in
        // place.
        m_chosenFrame.reset();
        // Taken before the drawing, because a frame can grow the picture and m_source is given the
        // size it was drawn on.
        const QSize drawnOn = m_Picture1->layer().size();
        Image3D(*m_Picture1, frame);
        m_source.drew(frame, drawnOn);
        m_Picture1->refresh();
    });
}

void MainWindow::savepic_Click()
{
    runCommand([this] {
        // Read before the picture is touched, so a faulty number changes nothing. Unlike
        // adjbev_Click(), nothing is cleared: the border goes onto the box as it stands, and the
        // snapshot saved is taken after that.
        const bevel::Frame frame = readFrame();
        const QSize drawnOn = m_Picture1->layer().size();
        Image3D(*m_Picture1, frame);
        m_source.drew(frame, drawnOn);
        const QImage snapshot = m_Picture1->snapshot();
        const bool intoPictures = savesIntoPictures();
        const QString folder = intoPictures ? m_picturesFolder + "/border3d/" : m_programFolder + "/pics/";
        // Name and number are joined with nothing between them: "rose" and "1" give rose1.bmp, and
        // after the save the next one is rose2.bmp.
        const QString path = folder + m_picname->text() + m_picno->text() + ".bmp";
        // The number starts at 1 in every run: an earlier run's file is replaced only when the user says so.
        if (QFileInfo(path).isFile()
            && !m_ask(tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path))))
            return;
        // mkpath() also succeeds when the folder is already there, so later saves need no test.
        if (intoPictures)
            QDir().mkpath(folder);
        savePicture(snapshot, path);
        showSaved(path);
        // The file is written by now, so a number that cannot be read must not look like a failed
        // save: the new message names the saved file first and then gives the reason.
        try {
            m_picno->setText(doubleToText(textToDouble(tr("File number"), m_picno->text()) + 1));
        } catch (const CommandError& error) {
            throw CommandError(tr("Saved %1, but the number cannot be advanced. %2").arg(path, error.message()));
        }
    });
}

void MainWindow::loadpiccmd_Click()
{
    runCommand([this] {
        // Done before the dialog opens, so cancelling it still leaves the picture cleared.
        m_Picture1->clear();
        m_source.cleared();
        const QStringList paths = m_chooseFiles(dialogFolder(), openFilters());
        // The return leaves only the lambda; runCommand() goes on to record the cleared picture.
        if (paths.isEmpty())
            return;
        // Remembered before the files are opened, so the folder is kept even if opening them
        // fails.
        rememberDialogFolder(paths.first());
        openChosen(paths);
    });
}

void MainWindow::refpic_Click()
{
    runCommand([this] {
        m_Picture1->clear();
        m_source.cleared();
    });
}

// Changes only the wording: the bevel follows when readFrame() next reads the box. A grey box
// would keep the text it had.
void MainWindow::inoutchk_Click()
{
    if (checkBoxValue(*m_inoutchk) == 1)
        m_inoutchk->setText(tr("Bevel OUT"));
    if (checkBoxValue(*m_inoutchk) == 0)
        m_inoutchk->setText(tr("Bevel IN"));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a single local file is let in, which is why dropEvent() can take the first URL without
    // looking further.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    openPicture(event->mimeData()->urls().value(0).toLocalFile());
}

void MainWindow::openPicture(const QString& path)
{
    // A photo from elsewhere than the strip (a drop) becomes the window's only photo, as Load Image opens one.
    if (!m_photos->photos().contains(path))
        m_photos->setPhotos({ path });
    // runCommand() runs the command before it returns, so holding `path` by reference is enough.
    runCommand([this, &path] {
        m_Picture1->clear();
        m_source.cleared();
        loadPictureFile(path);
    });
}

// "Save BMP" writes into pics/ beside the program, which it never makes itself. An installed copy has no such folder
// and could never save: told by the desktop entry installed beside it, under any prefix, it saves into the user's
// Pictures folder instead.
bool MainWindow::savesIntoPictures() const
{
    const QString desktopEntry
        = m_programFolder + QStringLiteral("/" BORDER3D_DATA_FROM_BIN "/applications/" BORDER3D_APP_ID ".desktop");
    // A pics/ folder beside the program wins even in an installed copy. With neither the folder
    // nor the desktop entry this is false, and savepic_Click() aims at pics/ all the same.
    return !QFileInfo(m_programFolder + "/pics").isDir() && QFileInfo(desktopEntry).isFile();
}

// The boxes in the order the commands read them: the light level is converted before the size, so a fault in both
// names the light level.
bevel::Frame MainWindow::readFrame() const
{
    const QString sizeText = m_bevsize->text();
    const qint16 style = checkBoxValue(*m_inoutchk);
    const QString lightText = m_bevlight->text();
    const double light = textToDouble(tr("Bevel light level"), lightText);
    // The size is only a placeholder of 0 pixels until readBevelSize() has read its text into
    // `boxes`.
    bevel::Bevel boxes { 0, std::nullopt, bevel::styleFromStored(style), light };
    bevel::readBevelSize(tr("Bevel size"), sizeText, boxes);
    return bevel::Frame::bevelled(boxes);
}

void MainWindow::loadPictureFile(const QString& path)
{
    const QImage picture = loadPicture(path);
    showPicture(picture);
    // Set only once the picture is loaded and shown. If loading throws, m_source stays as the
    // caller's cleared() left it, and does not name a file that is not on show.
    m_source = { path, picture.colorSpace(), bevel::Frame {} };
}

void MainWindow::showPicture(const QImage& picture)
{
    m_Picture1->setBackgroundPicture(picture);
    // The box's own snapshot becomes the background, so later commands start from the picture as
    // the box shows it, not as the file holds it.
    m_Picture1->setBackgroundPicture(m_Picture1->snapshot());
}

void MainWindow::runCommand(const std::function<void()>& command)
{
    clearMessage();
    // Taken before the command runs, as most commands begin by clearing the picture.
    const BoxPictures before = boxPictures();
    // An exception must not leave a slot: Qt would end the program.
    try {
        command();
    } catch (const CommandError& error) {
        m_report(error.message());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand before the
        // general one to be reached.
        m_report(tr("There is not enough memory for that."));
    } catch (const std::exception& error) {
        m_report(tr("That failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    // Reached after a failure too: a command that cleared the picture and then stopped at a faulty
    // number has still changed it, and both the history and the view have to learn of that.
    m_history.record(before, boxPictures());
    showInView();
}
