// A module the batch tool must refuse without calling it: of another interface version, or with UNVERSIONED one that
// names none, as modules did before they were versioned.

#include "cli/picture_jobs.h"

#include <cstdlib>

#ifndef UNVERSIONED
extern "C" Q_DECL_EXPORT int border3d_picture_jobs_interface() { return PictureJobsInterface + 1; }
#endif

extern "C" Q_DECL_EXPORT const PictureJobs* border3d_picture_jobs() { std::abort(); }
