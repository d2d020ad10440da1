#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one run of the batch tool is asked to do.
struct BatchOptions {
    qint32 size = 10;
    double light = 50;
    qint16 style = 1;
    QString output;
    QString directory;
    int jobs = 1;
    bool quiet = false;
    QStringList inputs;
};

// Reads the command line. Prints --help and --version itself and gives exitCode 0, or a usage error and exitCode 2;
// otherwise gives the options.
struct ParsedArguments {
    std::optional<BatchOptions> options;
    int exitCode = 0;
};
ParsedArguments parseArguments(const QStringList& arguments);

// Bevels every input into its output, `jobs` at a time. Each failure is reported on stderr and the other inputs
// go on. Returns 0 when every output was written, else 1.
int runBatch(const BatchOptions& options);
