/*
 * Makes system conditions that tests need but ordinary calls do not give: a tiny disk, root
 * without its file powers, paths beyond PATH_MAX and awkward input files. takeOwnMountNamespace
 * must succeed before a SmallDisk can mount anything; its outcome is kept in one shared error
 * text. File powers are removed in two ways, for a program about to be started or for the calling
 * thread while an object lives. Failures are reported as texts, empty paths or false, so the
 * caller can decide to skip.
 */
#include "support/SystemFaults.h"

#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace faults {

namespace {
// Empty means the namespace is ready. It starts with a text, so a SmallDisk made without
// takeOwnMountNamespace refuses instead of mounting in the system's own namespace.
QString g_namespaceError = QStringLiteral("no mount namespace was taken");

#ifdef Q_OS_LINUX
// Reads errno as it is now, so it belongs directly after the call that failed.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Version 3 of the interface carries 64 capability bits in two 32-bit halves, hence the array of
// two. Pid 0 in the header means the calling thread.
bool capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Capabilities 1 and 2, so the mask is 2 | 4 = 6. Both lie below 32 and are therefore found in
// data[0].
constexpr quint32 kFileAccessPowers = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
#endif
}  // namespace

void takeOwnMountNamespace() {
#ifdef Q_OS_LINUX
    if (::unshare(CLONE_NEWNS) != 0) {
        g_namespaceError = QStringLiteral("cannot take a mount namespace: ") + errnoText();
        return;
    }
    // Private, so that the mounts made here never reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_namespaceError = QStringLiteral("cannot make the mounts private: ") + errnoText();
        return;
    }
    // Only now may a SmallDisk mount: if the second step failed, the namespace is taken but its
    // mounts could still spread.
    g_namespaceError.clear();
#else
    g_namespaceError = QStringLiteral("mount namespaces are Linux's");
#endif
}

bool onCi() {
    // Exactly "true" counts; CI=1 or an unset variable does not.
    return qgetenv("CI") == "true";
}

SmallDisk::SmallDisk(qint64 bytes) {
    if (!g_namespaceError.isEmpty()) {
        m_error = QStringLiteral("no small disk can be made here: ") + g_namespaceError;
        return;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    if (!m_folder->isValid()) {
        m_error = QStringLiteral("no folder for the small disk");
        return;
    }
    m_path = m_folder->path();
#ifdef Q_OS_LINUX
    // For 1048576 bytes this gives "size=1048576,mode=0777"; the mode lets users other than root
    // write there too.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_error =
            QStringLiteral("cannot mount a tmpfs of %1 bytes: %2").arg(bytes).arg(errnoText());
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(bytes);
#endif
}

SmallDisk::~SmallDisk() {
#ifdef Q_OS_LINUX
    // This runs before the members are destroyed, so QTemporaryDir afterwards removes a plain
    // folder and not a mount point. MNT_DETACH lets the unmount succeed even while files on the
    // disk are open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
#endif
}

void withoutFileAccessPowers(QProcess& process) {
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec, so this process keeps its powers. The result of
    // prctl is not reported; ask fileAccessPowersCannotBeDropped beforehand.
    process.setChildProcessModifier([] {
        if (::geteuid() != 0)
            return;
        // Root keeps its user but gets no capabilities from the program it starts, so its
        // permission bits stop it like anyone else.
        ::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0);
    });
#else
    Q_UNUSED(process);
#endif
}

QString fileAccessPowersCannotBeDropped() {
#ifdef Q_OS_LINUX
    if (::geteuid() != 0)
        return QString();
    // Tried in a child of its own: the change cannot be undone.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) == 0 ? 0
                                                                                               : 1);
    int status = 0;
    // A failed fork is tested first, since waitpid with -1 would wait for some other child.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return QStringLiteral("running as root without the power to give up root's powers");
    return QString();
#else
    return QStringLiteral("file access powers are Linux's");
#endif
}

NoFileAccessPowers::NoFileAccessPowers() {
#ifdef Q_OS_LINUX
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data)) {
        m_error = QStringLiteral("cannot read the capabilities: ") + errnoText();
        return;
    }
    // Nothing to give up, as for an ordinary user: the object is valid, and m_dropped stays false
    // so that the destructor changes nothing.
    if ((data[0].effective & kFileAccessPowers) == 0)
        return;
    // Only the effective set shrinks. The permitted set keeps the bits, which is what lets the
    // destructor raise them again.
    data[0].effective &= ~kFileAccessPowers;
    if (!setCapabilities(data)) {
        m_error = QStringLiteral("cannot give up the file access capabilities: ") + errnoText();
        return;
    }
    m_dropped = true;
#else
    m_error = QStringLiteral("capabilities are Linux's");
#endif
}

NoFileAccessPowers::~NoFileAccessPowers() {
#ifdef Q_OS_LINUX
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (capabilities(data)) {
        // Masked with the permitted set, because the kernel refuses a whole capset that asks for
        // an effective bit outside it.
        data[0].effective |= kFileAccessPowers & data[0].permitted;
        setCapabilities(data);
    }
#endif
}

#ifndef Q_OS_WIN
namespace {
// Empties the folder behind dirfd, depth first, naming entries relative to descriptors so that no
// long path is ever passed. The stream gets a duplicate because closedir closes its descriptor,
// while dirfd stays the caller's to close.
void removeBelow(int dirfd) {
    DIR* d = ::fdopendir(::dup(dirfd));
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        // A link to a folder is not followed: it counts as a file here and is unlinked, and its
        // target keeps its contents.
        if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            // A folder a test locked must open again for its contents to go.
            [[maybe_unused]] const int unlocked = ::fchmodat(dirfd, e->d_name, 0700, 0);
            const int sub = ::openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                removeBelow(sub);
                ::close(sub);
            }
            ::unlinkat(dirfd, e->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(dirfd, e->d_name, 0);
        }
    }
    ::closedir(d);
}
}  // namespace
#endif

QString makeTreeDeeperThanPathMax(const QString& root) {
#ifndef Q_OS_WIN
    const int top = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    if (top < 0)
        return QString();
    const QByteArray name(200, 'd');
    int fd = top;
    // Each level adds 201 bytes, the name and a slash. With a PATH_MAX of 4096 the limit is 4496,
    // so depths 0 to 22 run and make 23 folders, 4623 bytes below root. Working from the parent's
    // descriptor keeps each call's own path short.
    for (int depth = 0; depth * (name.size() + 1) < PATH_MAX + 400; ++depth) {
        ::mkdirat(fd, name.constData(), 0755);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        // The parent is no longer needed once its child is open, but top is closed separately on
        // every way out.
        if (fd != top)
            ::close(fd);
        if (next < 0) {
            ::close(top);
            return QString();
        }
        fd = next;
    }
    ::close(::openat(fd, "deep.mp4", O_WRONLY | O_CREAT, 0644));
    if (fd != top)
        ::close(fd);
    ::close(top);
    return root + u'/' + QString::fromLatin1(name);
#else
    Q_UNUSED(root);
    return QString();
#endif
}

bool makeSparseFile(const QString& path, qint64 size) {
    QFile file(path);
    // The size is read back, so success means that the file really has the length asked for.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size) &&
           file.size() == size;
}

QString makeHostileFile(const QString& kind, const QString& path) {
#ifndef Q_OS_WIN
    if (kind == u"fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0 ? path : QString();
    if (kind == u"/dev/zero")
        return kind;
    if (kind == u"zero link")
        return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
#endif
    // Outside the POSIX block, so this kind can be made on Windows as well.
    if (kind == u"huge")
        return makeSparseFile(path, kHugeFileBytes) ? path : QString();
    return QString();
}

void removeEverythingBelow(const QString& path) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    // The folder at path itself stays; only its contents go.
    removeBelow(fd);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

}  // namespace faults
