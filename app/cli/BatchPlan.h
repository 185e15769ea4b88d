// The plan of a command-line conversion: which files are converted and where each output goes,
// decided before anything runs. Inputs are files or directories (scanned like the window's
// directory step, but following links to folders); outputs are named as the window's directory
// conversion names them. The plan never lets an output write over an input (any input of the run,
// not only its own) and refuses an output directory in which two inputs would get the same output
// name, unless the caller allows it; then the outputs of the same name are written one after the
// other, in input order, so the later input's output is the one that stays, as in the window.
#pragma once

#include "convert/BatchItems.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace batch {

struct Plan {
    QList<PlanItem> items;
    // The folder to create before the first conversion; empty when the one output is a file.
    QString outputDirectory;
    // Notes for the user that are no failure: directories without videos, links to folders
    // searched already.
    QStringList notes;
    // A usage error: nothing may be converted.
    QString error;
    // The paths in `notes` and `error` have their control characters escaped (they are shown
    // as they are); those of the items are kept as they are.

    bool ok() const { return error.isEmpty(); }
};

struct PlanRequest {
    QStringList inputs;  // as given, relative to the working directory or absolute
    QString output;      // -o; empty: the working directory
    int outputFormat = 1;
    bool overwrite = false;
    QString workingDirectory;
};

// Builds the plan. Directories are scanned together, links to folders followed and each real
// folder searched once (scanVideoTrees; a link to a folder searched already is a note), their
// video files in scan order; what a scan passes over (a FIFO named like a video, a folder that
// cannot be read, a name that is not UTF-8) becomes an item with a problem; a file is taken
// whatever its name; a path that does not exist becomes an item with a problem. A name given
// twice (also through a directory) is converted once; two names of one file (a hard link, a link
// to a file) are two inputs, each with its own output.
//
// The output: with one input that is a file and an -o that is neither an existing directory nor
// ends in a separator, -o is the output file, and its name must end in the format's extension
// (the window's rule); otherwise -o (or the working directory) is the output directory, and an
// -o that is an existing non-directory is a usage error.
Plan makePlan(const PlanRequest& request);

}  // namespace batch
