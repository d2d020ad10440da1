/*
 * Gives messages words for "-"; other inputs keep their own name.
 */
#include "cli/picture_jobs.h"

QString nameOf(const QString& input) { return input == StandardStream ? QStringLiteral("standard input") : input; }
