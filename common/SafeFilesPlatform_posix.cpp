// Opening by descriptor, so that the test of what a name is and the open are one file, and the
// lock of a temporary output as flock(2): the system lets go of it when the run that held it
// ends, however it ends.
#include "common/SafeFiles.h"
#include "common/SafeFilesPlatform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace safefiles {

namespace {

QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

bool openForReading(QFile& file, QString& error) {
    const QString path = file.fileName();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        error = systemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = platform::notRegular();
        return false;
    }
    // Non-blocking, so that a FIFO put in its place meanwhile cannot hold this up either; the
    // descriptor's own test below then refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = platform::notRegular();
        return false;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = systemReason(errno);
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QString> outputProblem(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;  // nothing there yet; whether it can be created is the open's part
    if (!S_ISREG(st.st_mode))
        return platform::notRegular();
    return std::nullopt;
}

bool openForWriting(QFile& file, bool truncate, QString& error) {
    const QString path = file.fileName();
    if (const std::optional<QString> problem = outputProblem(path)) {
        error = *problem;
        return false;
    }
    // Opened without O_TRUNC and without waiting: only a regular file is emptied, and a FIFO
    // that took the name after the test above fails at once instead of waiting for a reader.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = platform::notRegular();
        return false;
    }
    if ((truncate && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = systemReason(errno);
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

namespace platform {

Created createLocked(const QString& path, const QString& replaced, Lock& lock, QString& error) {
    // The mode of the file it replaces; a new file gets the umask's, as any new file.
    struct stat existing {};
    const bool replaces = ::stat(QFile::encodeName(replaced).constData(), &existing) == 0 &&
                          S_ISREG(existing.st_mode);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return Created::NameTaken;
        error = systemReason(errno);
        return Created::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0)) {
        error = systemReason(errno);
        QFile::remove(path);
        ::close(fd);
        return Created::Failed;
    }
    lock = fd;
    return Created::Yes;
}

void releaseLock(Lock& lock) {
    if (lock >= 0)
        ::close(int(lock));
    lock = kNoLock;
}

bool unlocked(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // A run that still writes holds its lock.
    const bool leftOver =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return leftOver;
}

}  // namespace platform

}  // namespace safefiles
