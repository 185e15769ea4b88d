/*
 * Opens, writes and closes files, giving a reason text on failure, and refuses whatever is not a
 * regular file, such as a folder or a FIFO. On POSIX systems the name is tested first and the
 * opened descriptor again, since the name may lead to something else by then. writeWholeFile shows
 * the full order: open, write until all bytes are taken, then a checked close that brings out late
 * errors.
 */
#include "common/SafeFiles.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace safefiles {

namespace {

// The text also serves as a mark: inputProblem compares an error with it to decide on the prefix.
QString notRegular() {
    return QStringLiteral("not a regular file");
}

#ifndef Q_OS_WIN
QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}
#endif

}  // namespace

// The file must have its name set and not be open yet. On success it owns the descriptor and
// closes it.
bool openForReading(QFile& file, QString& error) {
    const QString path = file.fileName();
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &st) != 0) {
        error = systemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegular();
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
        error = notRegular();
        return false;
    }
    // The non-blocking flag was needed only for the open, so it is removed before the file is
    // handed to Qt.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = systemReason(errno);
        ::close(fd);
        return false;
    }
    return true;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("No such file or directory");
        return false;
    }
    if (!info.isFile()) {
        error = notRegular();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

// Really opens the file, so missing permission is found as well as a missing file; the local QFile
// closes it again on return.
std::optional<QString> inputProblem(const QString& path) {
    QFile file(path);
    QString error;
    if (openForReading(file, error))
        return std::nullopt;
    // Gives "not a regular file" unchanged, but "cannot read: No such file or directory" for a
    // missing one.
    return error == notRegular() ? error : QStringLiteral("cannot read: ") + error;
}

std::optional<QString> outputProblem(const QString& path) {
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;  // nothing there yet; whether it can be created is the open's part
    if (!S_ISREG(st.st_mode))
        return notRegular();
    return std::nullopt;
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return notRegular();
    return std::nullopt;
#endif
}

bool openForWriting(QFile& file, bool truncate, QString& error) {
    const QString path = file.fileName();
    if (const std::optional<QString> problem = outputProblem(path)) {
        error = *problem;
        return false;
    }
#ifndef Q_OS_WIN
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
        error = notRegular();
        return false;
    }
    // Emptying waits until fstat has confirmed a regular file.
    if ((truncate && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = systemReason(errno);
        ::close(fd);
        return false;
    }
    // Unbuffered, so a failed write shows up in the write call itself and not at a later flush.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    // In Qt, WriteOnly alone would empty the file; Append is what keeps its content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                   (truncate ? QIODevice::Truncate : QIODevice::Append))) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error) {
    qint64 done = 0;
    while (done < size) {
        // A write may take only part: if 4 of 10 bytes go out, the next round offers 6 from data +
        // 4.
        const qint64 n = out.write(data + done, size - done);
        // Zero counts as a failure too, as the loop would otherwise never end.
        if (n <= 0) {
            error = out.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

bool writeAll(QIODevice& out, const QByteArray& bytes, QString& error) {
    return writeAll(out, bytes.constData(), bytes.size(), error);
}

bool closeChecked(QFile& file, QString& error) {
    // A file that is not open counts as closed without error.
    if (!file.isOpen())
        return true;
    if (!file.flush()) {
        // The reason is read before close, which may change the file's error state.
        error = file.errorString();
        file.close();
        return false;
    }
    // Clears older errors, so that the test after close sees only what close itself reports.
    file.unsetError();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!openForWriting(file, true, error))
        return false;
    if (!writeAll(file, bytes, error)) {
        // A plain close, because closeChecked could replace the reason the write gave.
        file.close();
        return false;
    }
    return closeChecked(file, error);
}

}  // namespace safefiles
