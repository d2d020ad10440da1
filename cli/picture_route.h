#pragma once

#include "blocks/route.h"
#include "cli/batch.h"
#include "cli/picture_jobs.h"
#include "strips/gain_map.h"

#include <QByteArray>
#include <QString>

class ReplacementBatch;

// The way each picture of the batch goes (blocks/route.h chooses it), and its output saved that way.

// The module for a picture that needs it; a failure to load it names the picture.
const PictureJobs& picturesFor(const QString& name);

// The way a job goes, as routeFor() chooses it, within `budget` and with cores to spare or not. Standard input and
// output are never files to stream.
Candidates routeOf(const Job& job, const BatchOptions& options, qint64 budget, bool spareCores);

// What the job's output does with its input's HDR gain map (`standardInput`'s where it comes from there).
GainMapStep gainMapOf(const Job& job, const BatchOptions& options, const QByteArray& standardInput);

// The frame the way draws on the picture, which its gain map takes too.
const bevel::Frame& frameOf(const Candidates& way, const BatchOptions& coded);

// The job's output saved the way chosen, from `coded`, the options with the quality the way codes it at, with its
// input's gain map where `gainMap` keeps it; the rows written go to `progress`. Throws CommandError.
void saveByRoute(const Candidates& way, const Job& job, const BatchOptions& coded, const QByteArray& standardInput,
    ReplacementBatch& replacements, const RowProgress& progress, GainMapStep& gainMap);
