#pragma once

#include "cli/batch.h"
#include "cli/picture_jobs.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The run's inputs and where each goes, planned before any picture is read.

// The inputs named on the command line, then those of the --files-from list, and why some cannot be read at all.
struct Inputs {
    QStringList names;
    QHash<qsizetype, QString> refusals;

    void addUndecodable(const QString& escaped)
    {
        refusals.insert(names.size(), QStringLiteral("Cannot load %1: its name is not valid UTF-8.").arg(escaped));
        names.append(escaped);
    }
};

// The inputs of the command line and of --files-from (whose list takes at most `budget` bytes, nor more than a GB),
// in order; none, with the reason said, where the list cannot be read.
std::optional<Inputs> collectInputs(const BatchOptions& options, qint64 budget);

// Plans the whole list, so that every shard refuses the same collisions, then keeps this shard's part.
QList<Job> planJobs(const BatchOptions& options, const Inputs& list);

// Reads `device` a megabyte at a time, handing each piece to `take`; false when more than `limit` bytes come.
template <typename Take> bool readPieces(QIODevice& device, qint64 limit, Take take)
{
    constexpr qint64 Piece = 1 << 20;
    QByteArray piece;
    for (qint64 total = 0; !device.atEnd() || device.isSequential();) {
        piece = device.read(Piece);
        if (piece.isEmpty())
            break;
        total += piece.size();
        if (total > limit)
            return false;
        take(piece);
    }
    return true;
}
