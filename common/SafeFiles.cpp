#include "common/SafeFiles.h"

#include "common/FileReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace safefiles {

namespace {

QString notRegular() {
    return QStringLiteral("not a regular file");
}

#ifndef Q_OS_WIN
QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}
#endif

}  // namespace

bool openForReading(QFile& file, QString& error) {
    const QString path = file.fileName();
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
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

std::optional<QString> inputProblem(const QString& path) {
    QFile file(path);
    QString error;
    if (openForReading(file, error))
        return std::nullopt;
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
#else
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                   (truncate ? QIODevice::Truncate : QIODevice::Append))) {
        error = heldOpenElsewhere(path).value_or(file.errorString());
        return false;
    }
    return true;
#endif
}

bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error) {
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(data + done, size - done);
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
    if (!file.isOpen())
        return true;
    if (!file.flush()) {
        error = file.errorString();
        file.close();
        return false;
    }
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
        file.close();
        return false;
    }
    return closeChecked(file, error);
}

QString writtenPath(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the system follows itself; a loop then fails at the open, with its reason.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            break;
        current = next;
    }
    return current;
}

namespace {

const QString kPartTag = QStringLiteral(".part");
constexpr int kRandomLength = 6;

QString randomPart() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < kRandomLength; ++i)
        text += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return text;
}

QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot);
}

// ".clip.avi." + random + ".part" + ".avi": hidden, and the output's extension last (also when
// the output is a link to a file named otherwise).
QString temporaryName(const QString& fileName, const QString& random, const QString& extension) {
    return u'.' + fileName + u'.' + random + kPartTag + extension;
}

// ".<name>." + six ASCII letters or digits + ".part" at `partAt`.
bool temporaryPartAt(const QString& fileName, qsizetype partAt) {
    const qsizetype randomAt = partAt - kRandomLength;
    // The name before it holds at least one character after the leading dot.
    if (randomAt - 1 < 2 || fileName.mid(partAt, kPartTag.size()) != kPartTag ||
        fileName.at(randomAt - 1) != u'.')
        return false;
    for (qsizetype i = randomAt; i < partAt; ++i) {
        const char16_t c = fileName.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

}  // namespace

bool isTemporaryOutputName(const QString& fileName) {
    // Matched by hand rather than by a regular expression: the conversions' threads ask, and
    // Qt's per-thread matching stack is torn down wrongly at a thread's end in the MinGW builds
    // for Windows (the program then crashes as a conversion's thread ends).
    if (!fileName.startsWith(u'.'))
        return false;
    // ".part" last, or followed by the output's extension, which holds no dot.
    if (fileName.endsWith(kPartTag) && temporaryPartAt(fileName, fileName.size() - kPartTag.size()))
        return true;
    const qsizetype lastDot = fileName.lastIndexOf(u'.');
    return lastDot > 0 && temporaryPartAt(fileName, lastDot - kPartTag.size());
}

TemporaryOutput::~TemporaryOutput() {
    if (!m_done && !m_path.isEmpty())
        discard();
    release();
}

void TemporaryOutput::release() {
#ifndef Q_OS_WIN
    if (m_lock >= 0)
        ::close(m_lock);
#endif
    m_lock = -1;
}

bool TemporaryOutput::create(const QString& output, QString& error) {
    m_target = writtenPath(output);
    const QFileInfo target(m_target);
    const QString folder = target.absolutePath();
#ifndef Q_OS_WIN
    // The mode of the file it replaces; a new file gets the umask's, as any new file.
    struct stat existing {};
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &existing) == 0 &&
                          S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            folder + u'/' + temporaryName(target.fileName(), randomPart(), extensionOf(output));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = systemReason(errno);
            return false;
        }
        m_path = path;
        m_lock = fd;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0)) {
            error = systemReason(errno);
            discard();
            release();
            return false;
        }
        return true;
    }
    error = QStringLiteral("no free temporary name");
    return false;
#else
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            folder + u'/' + temporaryName(target.fileName(), randomPart(), extensionOf(output));
        QFile file(path);
        if (file.exists())
            continue;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = file.errorString();
            return false;
        }
        file.close();
        m_path = path;
        return true;
    }
    error = QStringLiteral("no free temporary name");
    return false;
#endif
}

bool TemporaryOutput::commit(QString& error) {
    if (m_path.isEmpty() || m_done)
        return true;
    if (const QString problem = replaceFile(m_path, m_target); !problem.isEmpty()) {
        error = problem;
        m_done = true;  // what it holds is the user's now: it stays
        return false;
    }
    m_done = true;
    release();
    return true;
}

void TemporaryOutput::discard() {
    if (!m_path.isEmpty() && !m_done)
        QFile::remove(m_path);
    m_done = true;
}

QStringList leftOverTemporaries(const QString& output) {
    const QFileInfo target(writtenPath(output));
    const QString prefix = u'.' + target.fileName() + u'.';
    QStringList found;
    const QDir folder(target.absolutePath());
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // Its own name, not one of another output's that begins alike (".clip.avi.x.avi").
        if (!name.startsWith(prefix) || !isTemporaryOutputName(name) ||
            temporaryName(target.fileName(), name.mid(prefix.size(), kRandomLength),
                          extensionOf(output)) != name)
            continue;
        const QString path = folder.filePath(name);
#ifndef Q_OS_WIN
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A run that still writes holds its lock.
        const bool leftOver =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        if (!leftOver)
            continue;
#endif
        found << path;
    }
    return found;
}

}  // namespace safefiles
