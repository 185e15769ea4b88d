// The platform part of running a child process: start with redirected streams, read, signal,
// reap. Handles are plain integers so the common code stays free of platform headers.
#pragma once

#include "common/StreamSetup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace processplatform {

struct Spawned {
    qint64 pid = -1;      // process id (a process handle on Windows)
    qintptr readFd = -1;  // the pipe the caller reads, -1 when nothing is piped
    QString error;        // why the start failed
};

// Starts args[0] with the other elements as its arguments. A piped standard input is never
// written: its write end is closed before this returns, so the child finds its end at once.
// No pipe of one run is inherited by any other child, also when runs start at the same time.
// On Linux the child runs in a process group of its own, so a Ctrl+C at the terminal reaches
// this program alone, which then ends its runs itself; and the child is killed when the thread
// that started it ends, so that no run outlives a program that was killed outright. (Every run
// is read and ended by the thread that started it.)
Spawned spawn(const QStringList& args, const StreamSetup& setup);
// Reads up to n bytes; 0 at the end of the stream, -1 on an error.
qint64 readSome(qintptr fd, char* buf, qint64 n);
void closeHandle(qintptr fd);
// Asks for a pipe buffer of about this size where the system allows it.
void hintPipeSize(qintptr fd, qint64 bytes);
// How a process ended: its exit code, or the signal that ended it (on Windows the end that
// sendTerminate, sendKill or a Ctrl+C gave it, as the POSIX signal's number).
struct Ended {
    int exitCode = -1;  // -1 after a signal
    int signal = 0;     // 0 when it exited by itself
};

// Releases the process if it has ended and says how it ended; nothing while it runs. Never
// blocks. After it returned a value the pid must not be used again.
std::optional<Ended> tryReap(qint64 pid);
void sendTerminate(qint64 pid);
void sendKill(qint64 pid);

}  // namespace processplatform
