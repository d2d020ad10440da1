#include "cli/job_plan.h"

#include "cli/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

QString identity(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// With -d or --suffix an output keeps its input's format where Qt writes it, under the input's own extension; else
// PNG. It goes into -d DIR, else beside its input, named after it with the --suffix.
Job folderJob(const BatchOptions& options, const QString& input)
{
    const QFileInfo info(input);
    const QString suffix = info.suffix();
    Job job { input, {}, options.format, {}, {} };
    QString extension = QString::fromLatin1(options.format);
    if (job.format.isEmpty()) {
        const bool keeps = batchWritesFormat(suffix.toLower().toLatin1());
        job.format = keeps ? suffix.toLower().toLatin1() : QByteArray("png");
        extension = keeps ? suffix : QStringLiteral("png");
    }
    const QDir folder = options.directory.isEmpty() ? info.dir() : QDir(options.directory);
    job.output = folder.filePath(info.completeBaseName() + options.outputSuffix + '.' + extension);
    return job;
}

// --in-place: the output is the input itself, in its own format.
Job inPlaceJob(const QString& input)
{
    const QByteArray format = QFileInfo(input).suffix().toLower().toLatin1();
    Job job { input, input, format, {}, {} };
    if (!batchWritesFormat(format))
        job.refusal = QStringLiteral("%1: not replaced, pictures of the kind \"%2\" cannot be written.")
                          .arg(input, QString::fromLatin1(format));
    return job;
}

// --suffix run again over a folder meets its own outputs: the picture beside an input that this run would frame into
// that input. Each folder is listed once, its names by their bases.
class OwnOutputs {
public:
    explicit OwnOutputs(const BatchOptions& options)
        : m_options(options)
    {
    }

    // The picture `input` is this run's output of, none when it is named as no such output is or none is beside it.
    std::optional<QString> madeFrom(const QString& input)
    {
        const QFileInfo info(input);
        const QString base = info.completeBaseName();
        if (m_options.outputSuffix.isEmpty() || !base.endsWith(m_options.outputSuffix))
            return std::nullopt;
        const QString target = identity(input);
        for (const QString& name : namesIn(info.path()).values(base.chopped(m_options.outputSuffix.size()))) {
            const QString picture = input.chopped(info.fileName().size()) + name;
            if (identity(folderJob(m_options, picture).output) == target)
                return picture;
        }
        return std::nullopt;
    }

private:
    const QMultiHash<QString, QString>& namesIn(const QString& folder)
    {
        auto listed = m_folders.find(folder);
        if (listed == m_folders.end()) {
            QMultiHash<QString, QString> names;
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                names.insert(QFileInfo(name).completeBaseName(), name);
            listed = m_folders.insert(folder, names);
        }
        return *listed;
    }

    const BatchOptions& m_options;
    QHash<QString, QMultiHash<QString, QString>> m_folders;
};

}

QList<Job> planJobs(const BatchOptions& options, const Inputs& list)
{
    const QStringList& inputs = list.names;
    // An input that is this run's own output is left alone, and may be written again from its picture.
    OwnOutputs ownOutputs(options);
    QHash<qsizetype, QString> skipped;
    QSet<QString> inputIdentities;
    for (qsizetype position = 0; position < inputs.size(); ++position) {
        const QString& input = inputs.at(position);
        if (input == StandardStream || list.refusals.contains(position))
            continue;
        if (const std::optional<QString> picture = ownOutputs.madeFrom(input))
            skipped.insert(position,
                QStringLiteral("%1: skipped, it is the output of %2 (--suffix %3).")
                    .arg(input, *picture, options.outputSuffix));
        else
            inputIdentities.insert(identity(input));
    }

    QList<Job> jobs;
    QSet<QString> outputs;
    for (qsizetype position = 0; position < inputs.size(); ++position) {
        const QString& input = inputs.at(position);
        Job job = options.inPlace      ? inPlaceJob(input)
            : options.output.isEmpty() ? folderJob(options, input)
                                       : Job { input, options.output, options.format, {}, {} };
        if (job.format.isEmpty())
            job.format = QFileInfo(job.output).suffix().toLower().toLatin1();
        if (list.refusals.contains(position))
            job.refusal = list.refusals.value(position);
        job.skipped = skipped.value(position);
        if (job.refusal.isEmpty() && job.skipped.isEmpty() && job.output != StandardStream) {
            const QString target = identity(job.output);
            if (inputIdentities.contains(target) && !(options.inPlace && target == identity(input)))
                job.refusal = QStringLiteral("%1: not written, %2 is one of the inputs.").arg(input, job.output);
            else if (outputs.contains(target))
                job.refusal
                    = QStringLiteral("%1: not written, %2 is the output of an earlier input.").arg(input, job.output);
            outputs.insert(target);
        }
        if (position % options.shards == options.shard - 1)
            jobs.append(job);
    }
    return jobs;
}

namespace {

// The longest list of inputs read, and a list longer than the batch's memory is refused too: ten million names fit.
constexpr qint64 ListLimitMB = 1024;

}

std::optional<Inputs> collectInputs(const BatchOptions& options, qint64 budget)
{
    Inputs inputs;
    for (const QString& input : options.inputs) {
        if (options.undecodable.contains(input))
            inputs.addUndecodable(input);
        else
            inputs.names.append(input);
    }
    if (options.filesFrom.isEmpty())
        return inputs;
    QFile list;
    const bool opened = options.filesFrom == StandardStream
        ? list.open(stdin, QIODevice::ReadOnly)
        : (list.setFileName(options.filesFrom), list.open(QIODevice::ReadOnly));
    const char separator = options.nulSeparated ? '\0' : '\n';
    const auto addName = [&](const QByteArray& line) {
        if (line.isEmpty())
            return;
        // Qt names files in Unicode: a name whose bytes are no UTF-8 would come back as another file's.
        const QString name = QFile::decodeName(line);
        if (QFile::encodeName(name) == line)
            inputs.names.append(name);
        else
            inputs.addUndecodable(escapedName(line));
    };
    // Only the names are kept: a list of nothing but separators (/dev/zero) takes no memory while it is read.
    QByteArray partLine;
    const qint64 limit = std::min(ListLimitMB << 20, budget);
    const bool whole = opened && readPieces(list, limit, [&](const QByteArray& piece) {
        qsizetype start = 0;
        for (qsizetype end; (end = piece.indexOf(separator, start)) >= 0; start = end + 1) {
            addName(partLine + piece.mid(start, end - start));
            partLine.clear();
        }
        partLine += piece.mid(start);
    });
    if (!opened || list.error() != QFileDevice::NoError) {
        printMessage(QStringLiteral("--files-from: cannot read %1: %2").arg(options.filesFrom, list.errorString()));
        return std::nullopt;
    }
    if (!whole) {
        printMessage(QStringLiteral("--files-from: cannot read %1: it is longer than the %2 MB a list may take.")
                         .arg(options.filesFrom)
                         .arg(limit >> 20));
        return std::nullopt;
    }
    addName(partLine);
    return inputs;
}
