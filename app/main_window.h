#pragma once

#include "app/frame_all.h"
#include "app/photo_save.h"
#include "app/picture_dialogs.h"
#include "app/picture_history.h"
#include "bevel/frame.h"

#include <QWidget>

#include <functional>

class Caption;
class FramesPanel;
class PhotoList;
class PictureBox;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class ViewPanel;

// The bevel tool's window. Each *_Click handler runs one command to its end; a step that fails ends the command,
// the steps before it keep their effect, and the reporter tells the user what failed and why.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The modal dialogs. A chooser gives the chosen file, or an empty path when the user cancels; the save chooser
    // starts in a folder, or at the file it suggests. The question is answered true for Yes.
    using FileChooser = std::function<QString(const QString& folder, const QStringList& filters)>;
    // The same for several files at once, as Load Image chooses them; an empty list when the user cancels.
    using FilesChooser = std::function<QStringList(const QString& folder, const QStringList& filters)>;
    using SaveChoice = ::SaveChoice;
    using SaveChooser = std::function<SaveChoice(const QString& start, const QList<SaveKind>& kinds)>;
    using Question = std::function<bool(const QString& question)>;
    using Reporter = std::function<void(const QString& message)>;

    explicit MainWindow(QWidget* parent = nullptr);

    // Tests replace the modal dialogs and the folder beside the program.
    void setFileChooser(FileChooser chooser);
    void setFilesChooser(FilesChooser chooser) { m_chooseFiles = std::move(chooser); }
    // The batch tool that Frame All runs; at the start, border3d-cli beside the program.
    void setBatchTool(const QString& path) { m_batchTool = path; }
    void setSaveChooser(SaveChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    void setQuestion(Question question) { m_ask = std::move(question); }
    void setReporter(Reporter reporter) { m_report = std::move(reporter); }
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    void setPicturesFolder(const QString& folder) { m_picturesFolder = folder; }
    void setUndoBytes(qint64 bytes) { m_history.setMostBytes(bytes); }
    const PictureHistory& history() const { return m_history; }

    static void Image3D(PictureBox& Pic, qint32 Bevel, qint16 Style, double VL);
    // The same for the frame the boxes give.
    static void Image3D(PictureBox& Pic, const bevel::Frame& frame);
    // The same on a picture of its own: what the next "Save BMP" writes, for the large view.
    static void Image3D(QImage& layer, const bevel::Frame& frame);

    // The stored form's size: the window's default and smallest size.
    static QSize formSize();

    // Opens a picture as "Load Image" does once a file is chosen: for a file named on the command line.
    void openPicture(const QString& path);
    // Opens the photos `names` give (files, and the pictures of folders) as the command line gives them: the first
    // shown as "Load Image" shows it, the others in the strip of photos. A folder without pictures is reported.
    void openPictures(const QStringList& names);
    // Whether the window is large enough to show the large view beside its form.
    bool showsLargeView() const;

public slots:
    void adjbev_Click();
    void savepic_Click();
    void loadpiccmd_Click();
    void refpic_Click();
    void inoutchk_Click();

    // Reached by keyboard and the picture's context menu.
    void saveAs();
    void copyPicture();
    void pastePicture();
    // Steps back and forward through what the commands did to the picture.
    void undo();
    void redo();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bevel::Frame readFrame() const;
    bool savesIntoPictures() const;
    void loadPictureFile(const QString& path);
    void showPicture(const QImage& picture);
    void runCommand(const std::function<void()>& command);
    void addShortcutsAndMenu();
    void describeControls();
    void addViewPanel();
    ViewPanel* viewPanel();
    void showInView();
    // The message of a save, in the window until the next command.
    void showSaved(const QString& path);
    void clearMessage();
    BoxPictures boxPictures() const;
    void addUndo();
    void addFrameMenu();
    void listPresets(QMenu& menu);
    void applyPreset(const QString& path);
    void warnOfMissingFonts(const bevel::Frame& frame);
    // The presets and layers beside the large view, and its Save.
    void addFramesPanel();
    void updateFramesPanel();
    void saveFramed();
    void addPhotos();
    // Load Image's files: one as it always opened one, several into the strip, the window enlarged to show it.
    void openChosen(const QStringList& paths);
    void addPhotosTo(ViewPanel& panel);
    void frameAll();
    void framedAll(const FrameAllOutcome& outcome);
    // What Frame All draws: the preset last chosen, until the boxes' bevel is drawn again; else the boxes' bevel.
    NamedFrame currentFrame() const;
    void stepThroughHistory(
        bool (PictureHistory::*can)() const, BoxPictures (PictureHistory::*step)(const BoxPictures&));

    QPushButton* m_refpic;
    QLineEdit* m_bevlight;
    QPushButton* m_loadpiccmd;
    QPushButton* m_savepic;
    QLineEdit* m_picname;
    QLineEdit* m_picno;
    QLineEdit* m_bevsize;
    QCheckBox* m_inoutchk;
    QPushButton* m_adjbev;
    PictureBox* m_Picture1;
    Caption* m_Caption1;
    ViewPanel* m_viewPanel = nullptr;
    FramesPanel* m_framesPanel = nullptr;
    QList<QAction*> m_viewActions;
    // The size the window took to show a message below its form, when it had no room beyond it.
    QSize m_grownForMessage;
    PictureHistory m_history;

    FilesChooser m_chooseFiles;
    SaveChooser m_chooseSaveFile;
    Question m_ask;
    Reporter m_report;
    QString m_programFolder;
    QString m_picturesFolder;
    // What the picture shown was loaded from, for Save As.
    PhotoSource m_source;
    PhotoList* m_photos = nullptr;
    FrameAll* m_frameAll = nullptr;
    std::optional<NamedFrame> m_chosenFrame;
    QString m_batchTool;
};
