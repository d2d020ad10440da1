#pragma once

#include "cli/picture_jobs.h"

#include <QList>
#include <QSet>
#include <QString>

// Where the outputs go: their folders, and the originals that --backup keeps.

// -d DIR, made with its parents; false, with the reason said, when it cannot be.
bool makeFolder(const QString& folder);

QString folderOf(const QString& output);

// Each folder the outputs go to, looked at once before any picture: one that cannot be written into is said once,
// naming its first output (its other pictures fail without a line each); one with less room than the inputs going
// there take is warned about.
QSet<QString> unwritableFolders(const QList<Job>& jobs);

// --backup: the original stays beside its replacement under the suffixed name. A backup there is never replaced:
// where one is, or numbered ones are, the original goes to NAME.~N~, N one above the highest there, as
// cp --backup=numbered names them, so that a run again keeps what the run before kept. Gives the name it took.
// Throws CommandError.
QString keepOriginal(const QString& input, const QString& backup);
