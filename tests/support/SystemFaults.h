// Faults of the system, made for tests: a small disk that fills up (a tmpfs mounted in a mount
// namespace of the test's own, so nothing shows outside it), and files that cannot be read even
// by root (whose powers otherwise read anything). Where the machine cannot make a fault the test
// is skipped with the reason, except on CI (CI=true), where such a skip is a failure.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace faults {

// Takes a mount namespace of this process's own, in which mounts are private. Call it first
// thing in main(), before any thread exists: a thread stays in the namespace it started in, and
// children follow the thread that starts them. Remembers why it failed, for SmallDisk.
void takeOwnMountNamespace();

// True on CI, where a fault the machine cannot make fails the test instead of skipping it.
bool onCi();

// A tmpfs of about `bytes` (whole pages) at a new folder, unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isValid() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    QString m_error;
    bool m_mounted = false;
};

// Makes `process` start its program without the powers that let root read and search any file
// (the user stays the same, so the files it made stay its own). Nothing changes for other users.
void withoutFileAccessPowers(QProcess& process);
// Why withoutFileAccessPowers cannot work here; empty when it can.
QString fileAccessPowersCannotBeDropped();

// While it lives, the calling thread has no power to read or search files that its permission
// bits close (for root; other users have none anyway). Children it starts get their powers back.
class NoFileAccessPowers {
public:
    NoFileAccessPowers();
    ~NoFileAccessPowers();
    NoFileAccessPowers(const NoFileAccessPowers&) = delete;
    NoFileAccessPowers& operator=(const NoFileAccessPowers&) = delete;
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QString m_error;
    bool m_dropped = false;
};

// Folders of 200-byte names inside each other below `root`, until their path is longer than
// PATH_MAX, with an empty "deep.mp4" at the bottom. Returns the path of the first of them
// (empty when they cannot be made). POSIX.
QString makeTreeDeeperThanPathMax(const QString& root);

// A file of `size` bytes made at once whatever its size, one hole that reads as zeros and takes
// no room on the disk: an input that only reading it whole would make slow. False when the file
// system cannot hold a file that large.
bool makeSparseFile(const QString& path, qint64 size);

// A file that a reader must neither wait on nor read whole, for the tables of such inputs:
//   "fifo"       a FIFO at `path` that no writer ever opens (opening it to read waits for ever)
//   "/dev/zero"  the device that never ends, itself (`path` is not used)
//   "zero link"  a link at `path` to /dev/zero
//   "huge"       a sparse file of kHugeFileBytes at `path`, made at once
// Returns the path to hand to the code under test; empty when it cannot be made (or the kind is
// none of these). POSIX.
QString makeHostileFile(const QString& kind, const QString& path);
constexpr qint64 kHugeFileBytes = 100 * 1024 * 1024;

// Removes everything below `path` by descriptors, so that paths longer than the system takes
// go too. POSIX.
void removeEverythingBelow(const QString& path);

}  // namespace faults

// Skips the test with `why`, or fails it on CI.
#define VIDLET_SKIP_OR_FAIL(why)                                                   \
    do {                                                                           \
        const QString vidletWhy = (why);                                           \
        if (faults::onCi())                                                        \
            QFAIL(qPrintable(QStringLiteral("CI must be able to: ") + vidletWhy)); \
        QSKIP(qPrintable(vidletWhy));                                              \
    } while (false)
