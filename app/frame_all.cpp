#include "app/frame_all.h"

#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"
#include "core/errors.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The batch tool's lines start with its name.
const QByteArray ToolPrefix = "border3d-cli: ";

// As the file managers' helper tells an output folder.
bool isFramedFolder(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName();
    return name.startsWith(QStringLiteral("border3d-")) && name.size() > 9;
}

}

QString frameName(const bevel::Frame& frame, const QString& preset)
{
    if (!preset.isEmpty())
        return preset;
    const QString recipe = bevel::recipeText(frame);
    for (const Preset& known : presets()) {
        try {
            if (bevel::recipeText(readPreset(known.path, bevel::qtColourByName)) == recipe)
                return known.name;
        } catch (const CommandError&) {
            // A preset that cannot be read names no frame.
        }
    }
    static const QRegularExpression apart(QStringLiteral("[^A-Za-z0-9.%]+"));
    return recipe.split(apart, Qt::SkipEmptyParts).join('-').left(64);
}

struct FrameAll::Run {
    QString tool;
    QStringList arguments;
    QString folderName;
    // The folders still to frame, each with its photos.
    QList<QPair<QString, QStringList>> waiting;
    int total = 0, done = 0;
    // The run of the tool going now: its photos and what it has said of them.
    QProcess* process = nullptr;
    int photos = 0, written = 0, skipped = 0;
    bool summed = false;
    QByteArray unread;
    FrameAllOutcome outcome;
};

FrameAll::FrameAll(QWidget* parent)
    : QWidget(parent)
    , m_button(new QPushButton(tr("Frame All"), this))
    , m_progress(new QProgressBar(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    m_button->setObjectName(QStringLiteral("frameAll"));
    m_button->setAccessibleName(tr("Frame all photos"));
    m_button->setAccessibleDescription(tr("Frames every photo of the window with the current frame, as the batch tool "
                                          "does, into a folder border3d-NAME beside them"));
    m_progress->setObjectName(QStringLiteral("frameAllProgress"));
    m_progress->setAccessibleName(tr("Photos framed"));
    m_progress->setAccessibleDescription(tr("How many of the photos Frame All has framed"));
    m_progress->setFormat(tr("%v of %m"));
    m_cancel->setObjectName(QStringLiteral("cancelFrameAll"));
    m_cancel->setAccessibleName(tr("Cancel Frame All"));
    m_cancel->setAccessibleDescription(
        tr("Stops framing the photos: those framed stay, the others are not written at all"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_cancel);
    layout->addStretch();
    m_progress->hide();
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &FrameAll::cancel);
}

// A window closed during a run ends it as Cancel does.
FrameAll::~FrameAll()
{
    if (!m_run || !m_run->process)
        return;
    m_run->process->disconnect(this);
    m_run->process->kill();
    m_run->process->waitForFinished();
}

void FrameAll::setAvailable(bool available)
{
    m_available = available;
    m_button->setEnabled(m_available && !m_run);
}

bool FrameAll::isRunning() const { return m_run != nullptr; }

// The window does no work in the background but this: the photos are framed by the batch tool in a process of its own,
// so that they are framed exactly as the tool frames them and the window answers meanwhile, and Cancel ends it at once.
void FrameAll::start(const QString& tool, const NamedFrame& frame, const QStringList& photos)
{
    if (m_run)
        return;
    if (!QFileInfo(tool).isExecutable())
        throw CommandError(
            tr("Frame All needs the batch tool %1, which is not there.").arg(QDir::toNativeSeparators(tool)));
    auto run = std::make_unique<Run>();
    run->tool = tool;
    run->folderName = QStringLiteral("border3d-") + frame.name;
    run->arguments = { QStringLiteral("-v"), QStringLiteral("-n"), QStringLiteral("--frame"),
        bevel::recipeText(frame.frame), QStringLiteral("--fill"), QColor(frame.frame.fill).name() };
    for (const QString& photo : photos) {
        const QFileInfo file(photo);
        const QString folder = file.absolutePath();
        run->total += 1;
        if (isFramedFolder(folder)) {
            run->outcome.skipped += 1;
            run->done += 1;
            run->outcome.messages.append(tr("%1: left out, it is framed already (in %2); choose the photo it was made "
                                            "from.")
                                             .arg(photo, QFileInfo(folder).fileName()));
            continue;
        }
        auto same = std::find_if(run->waiting.begin(), run->waiting.end(),
            [&](const QPair<QString, QStringList>& group) { return group.first == folder; });
        if (same == run->waiting.end()) {
            run->waiting.append({ folder, {} });
            run->outcome.folders.append(folder + '/' + run->folderName);
            same = run->waiting.end() - 1;
        }
        same->second.append(file.absoluteFilePath());
    }
    run->outcome.total = run->total;
    m_run = std::move(run);
    m_button->setEnabled(false);
    m_progress->setRange(0, m_run->total);
    m_progress->show();
    m_cancel->show();
    showProgress();
    startNext();
}

void FrameAll::startNext()
{
    if (m_run->waiting.isEmpty()) {
        const FrameAllOutcome outcome = m_run->outcome;
        m_run.reset();
        m_button->setEnabled(m_available);
        m_progress->hide();
        m_cancel->hide();
        emit finished(outcome);
        return;
    }
    const auto [folder, photos] = m_run->waiting.takeFirst();
    m_run->photos = photos.size();
    m_run->written = m_run->skipped = 0;
    m_run->summed = false;
    m_run->unread.clear();
    auto* process = new QProcess(this);
    m_run->process = process;
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardError, this, &FrameAll::readLines);
    connect(process, &QProcess::finished, this, &FrameAll::runEnded);
    // Queued: a tool that cannot start says so from within start().
    connect(
        process, &QProcess::errorOccurred, this,
        [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && m_run && m_run->process == process)
                runEnded();
        },
        Qt::QueuedConnection);
    // The names on standard input, NUL-separated: any name, and as many as there are.
    process->start(m_run->tool,
        m_run->arguments
            + QStringList { QStringLiteral("-d"), folder + '/' + m_run->folderName, QStringLiteral("--files-from"),
                QStringLiteral("-"), QStringLiteral("-0") });
    for (const QString& photo : photos)
        process->write(QFile::encodeName(photo) + '\0');
    process->closeWriteChannel();
}

// Each line the tool writes of a photo counts it done: "wrote", "skipped", or what kept it from being written.
void FrameAll::readLines()
{
    Run& run = *m_run;
    run.unread += run.process->readAllStandardError();
    static const QRegularExpression summary(QStringLiteral("^(\\d+) written, (\\d+) failed, (\\d+) skipped$"));
    for (qsizetype end; (end = run.unread.indexOf('\n')) >= 0;) {
        QByteArray bytes = run.unread.left(end);
        run.unread.remove(0, end + 1);
        if (bytes.startsWith(ToolPrefix))
            bytes.remove(0, ToolPrefix.size());
        const QString line = QString::fromLocal8Bit(bytes);
        if (const QRegularExpressionMatch sum = summary.match(line); sum.hasMatch()) {
            run.outcome.written += sum.captured(1).toInt();
            run.outcome.failed += sum.captured(2).toInt();
            run.outcome.skipped += sum.captured(3).toInt();
            run.summed = true;
            continue;
        }
        if (line.startsWith(QStringLiteral("wrote ")))
            run.written += 1;
        else if (line.contains(QStringLiteral(": skipped, ")))
            run.skipped += 1;
        if (!line.startsWith(QStringLiteral("wrote ")))
            run.outcome.messages.append(line);
        run.done += 1;
    }
    showProgress();
}

void FrameAll::runEnded()
{
    Run& run = *m_run;
    readLines();
    run.process->deleteLater();
    const QProcess& process = *run.process;
    run.process = nullptr;
    // Stopped before its summary: cancelled or ended by a signal, or never started. Its photos not said to be written
    // or skipped were not.
    if (!run.summed) {
        run.outcome.written += run.written;
        run.outcome.skipped += run.skipped;
        if (!run.outcome.cancelled) {
            run.outcome.failed += run.photos - run.written - run.skipped;
            run.outcome.messages.append(process.error() == QProcess::FailedToStart
                    ? tr("Cannot run %1: %2").arg(run.tool, process.errorString())
                    : tr("%1 stopped before it framed every photo.").arg(run.tool));
        }
    }
    run.done = std::min(run.total, run.done);
    startNext();
}

void FrameAll::cancel()
{
    if (!m_run || !m_run->process)
        return;
    m_run->outcome.cancelled = true;
    m_run->waiting.clear();
    // The tool gives an output its name only once it is whole: ended at once, it leaves none half written.
    m_run->process->kill();
}

void FrameAll::showProgress() { m_progress->setValue(std::min(m_run->done, m_run->total)); }
