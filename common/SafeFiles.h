// Opening the files a conversion reads and writes without ever being stalled or fooled by what a
// name stands for. A FIFO blocks whoever opens it until another program opens its other end, a
// device such as /dev/zero never ends, and a short write on a full disk says nothing by itself:
// these functions refuse what is not a regular file before it is opened (a link to a regular
// file counts as one), open without waiting, and give the system's own reason for a failed
// write or close.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <optional>

namespace safefiles {

// Why `path` cannot be read as an input file, or nothing when it is a regular file that opens
// for reading: "cannot read: Permission denied", "cannot read: No such file or directory" (also
// for a link that leads nowhere), "not a regular file" (a FIFO, a device, a directory, a socket).
// Never blocks.
std::optional<QString> inputProblem(const QString& path);

// Opens `file` (its name set) for reading when it is a regular file, never blocking; false with
// the reason in `error`: the system's ("Permission denied") or "not a regular file". The file is
// open on a descriptor: see openForWriting.
bool openForReading(QFile& file, QString& error);

// Why an existing `path` cannot take an output: "not a regular file", or nothing when it does not
// exist or is a regular file.
std::optional<QString> outputProblem(const QString& path);

// Opens `file` (its name set) for writing: refuses an existing name that is not a regular file,
// creates a missing one, and empties it only with `truncate`. Never blocks. The file is open
// unbuffered on a descriptor, so operations by name (remove, rename) must use the path. False
// with the reason in `error`.
bool openForWriting(QFile& file, bool truncate, QString& error);

// Writes all `size` bytes, going on after a short write until the system reports why it cannot
// (a full disk reports its reason only on the write after the one that filled it). False with
// the system's reason in `error`.
bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error);
bool writeAll(QIODevice& out, const QByteArray& bytes, QString& error);

// Flushes and closes `file`; false with the reason when either failed (a network file system, or
// a full disk under a buffered file, reports only here).
bool closeChecked(QFile& file, QString& error);

// Writes `bytes` into a new or emptied regular file `path`, checked to its close.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace safefiles
