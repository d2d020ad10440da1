#pragma once

#include "bevel/frame.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QProcess;
class QProgressBar;
class QPushButton;

// A frame as Frame All writes it: into border3d-NAME beside each photo, as the file managers' "Add a 3D border" names
// its folders.
struct NamedFrame {
    QString name;
    bevel::Frame frame;
};

// The name of `frame`: `preset`, the preset it was chosen as; else that of a preset whose recipe it is (the boxes'
// first bevel is the preset "classic"); else its recipe's words joined by '-' (bevel-12-in-light-40).
QString frameName(const bevel::Frame& frame, const QString& preset = QString());

// What a Frame All did, as the batch tool counted it.
struct FrameAllOutcome {
    // `total` photos were given.
    int total = 0, written = 0, failed = 0, skipped = 0;
    // The batch tool's lines on each photo not written, each naming it, and why a photo was left out.
    QStringList messages;
    // border3d-NAME beside each folder of photos, in the order of the photos.
    QStringList folders;
    bool cancelled = false;
};

// The window's photos framed by the batch tool, border3d-cli, run beside the window's own program: the same routes,
// the same bytes as the tool run by hand or by the file managers. A run of the tool for each folder of photos, one
// after another. Photos already in a border3d-NAME folder are left out, as the file managers leave them: framing them
// would nest border3d-NAME/border3d-NAME; outputs there already stay as they are (the tool's -n).
class FrameAll : public QWidget {
    Q_OBJECT

public:
    explicit FrameAll(QWidget* parent = nullptr);
    ~FrameAll() override;

    // Starts framing `photos` with `tool`; the progress shows until finished(). Throws CommandError when the tool
    // cannot be found.
    void start(const QString& tool, const NamedFrame& frame, const QStringList& photos);
    void cancel();
    bool isRunning() const;
    // Whether there are photos to frame; the button is enabled only then, and when no run goes.
    void setAvailable(bool available);
    // The button, disabled while a run goes.
    QPushButton* button() const { return m_button; }

signals:
    void finished(const FrameAllOutcome& outcome);

private:
    struct Run;
    void startNext();
    void readLines();
    void runEnded();
    void showProgress();

    QPushButton* m_button;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    std::unique_ptr<Run> m_run;
    bool m_available = false;
};
