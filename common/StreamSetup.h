// How a child process's standard streams are set up: what the process runner asks of the
// platform's process start, in a header of its own so that the two stand apart.
#pragma once

#include <QtGlobal>

// Pipe: a pipe that is never written. Its write end is closed as soon as the child runs, so the
// child finds the end of its input at once (an input path "-" fails instead of waiting).
enum class StdinMode { Null, Pipe };
enum class StdoutMode { Pipe, Null };
// Merge: into standard output. Inherit: this program's own standard error.
enum class StderrMode { Pipe, Merge, Null, Inherit };

struct StreamSetup {
    StdinMode in = StdinMode::Null;
    StdoutMode out = StdoutMode::Pipe;
    StderrMode err = StderrMode::Null;
    // Size of the read buffer on the pipe, in bytes; 0 for the system default.
    qint64 readBuffer = 0;
};
