// The platform part of running a child process: start with redirected streams, read, signal,
// wait. Handles are plain integers so the common code stays free of platform headers.
#pragma once

#include "ffmpeg/FfmpegProcess.h"

#include <QString>
#include <QStringList>

namespace processplatform {

struct Spawned {
    qint64 pid = -1;       // process id (a process handle on Windows)
    qintptr readFd = -1;   // the pipe the caller reads
    qintptr stdinFd = -1;  // the write end of a never-written standard input pipe
    QString error;         // why the start failed
};

Spawned spawn(const QStringList& args, const StreamSetup& setup);
// Reads up to n bytes; 0 at the end of the stream, -1 on an error.
qint64 readSome(qintptr fd, char* buf, qint64 n);
void closeHandle(qintptr fd);
void hintPipeSize(qintptr fd, qint64 bytes);
// True when the process has ended; it is not reaped by this call.
bool hasExited(qint64 pid);
// Waits for the end and releases the process; returns its exit code, -1 after a signal.
int reap(qint64 pid);
void sendTerminate(qint64 pid);
void sendKill(qint64 pid);

}  // namespace processplatform
