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
#include <QStringList>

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
// with the reason in `error`. These three: SafeFilesPlatform_posix.cpp, SafeFilesPlatform_win.cpp.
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

// The path a write to `path` lands on: `path` itself, or when it is a symbolic link (also one
// that leads nowhere yet), the end of its chain of links, absolute.
QString writtenPath(const QString& path);

// An output written under a temporary name and renamed to its own name at the end, so that the
// name always holds the bytes of one run, whole or cut short, and never two writers' bytes
// mixed. The temporary file lies in the folder of the file the output's name leads to (a
// symbolic link's target, so the rename stays on one file system and the link stays a link), is
// hidden, and ends in the output's extension, which is how FFmpeg picks the container:
// ".clip.avi.Xy12ab.part.avi". A replaced file's mode carries over.
//
// While the object lives it holds a lock on the file, by which another run tells a temporary
// file being written from one left over by a run that was killed (whose lock the system let
// go). The destructor removes a temporary file that was not renamed.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates the empty temporary file for `output`; false with the system's reason.
    bool create(const QString& output, QString& error);
    // The temporary file, to be written.
    QString path() const { return m_path; }
    // Where the rename goes: the output, or the file it links to.
    QString target() const { return m_target; }
    // Renames the temporary file to the target, replacing what is there; false with the
    // system's reason (the temporary file then stays, for the user to take).
    bool commit(QString& error);
    // Removes the temporary file.
    void discard();

private:
    void release();

    QString m_path;
    QString m_target;
    qintptr m_lock = -1;  // a descriptor or a handle: SafeFilesPlatform.h
    bool m_done = false;
};

// True for a name (not a path) made as TemporaryOutput makes them.
bool isTemporaryOutputName(const QString& fileName);

// The temporary files of `output` (by its name, in the folder the name leads to) that no living
// run writes: left behind by a run that was killed, told by its lock, which the system let go.
QStringList leftOverTemporaries(const QString& output);

}  // namespace safefiles
