// Child processes on POSIX systems: posix_spawn with pipes that are close-on-exec in the parent
// from their creation on, so that no other child inherits them (several runs may start at once
// on different threads) and every pipe sees its end when its own process ends.
#include "ffmpeg/ProcessPlatform.h"

#include <QFile>
#include <QVector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace processplatform {
namespace {

struct Pipe {
    int r = -1;
    int w = -1;
    bool open() {
        int fds[2];
#ifdef __APPLE__
        // No pipe2 here: the flag is set afterwards, and POSIX_SPAWN_CLOEXEC_DEFAULT below keeps
        // a pipe of another thread's run out of a child started in between.
        if (::pipe(fds) != 0)
            return false;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
#endif
        r = fds[0];
        w = fds[1];
        return true;
    }
    void closeBoth() {
        if (r >= 0)
            ::close(r);
        if (w >= 0)
            ::close(w);
        r = w = -1;
    }
};

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

Spawned spawn(const QStringList& args, const StreamSetup& setup) {
    Spawned result;
    if (args.isEmpty() || args.first().isEmpty()) {
        result.error = QStringLiteral("no program given");
        return result;
    }

    Pipe inPipe;
    Pipe outPipe;  // the pipe the parent reads: standard output, or standard error
    const bool readStdout = setup.out == StdoutMode::Pipe;
    const bool readStderr = !readStdout && setup.err == StderrMode::Pipe;
    if ((setup.in == StdinMode::Pipe && !inPipe.open()) ||
        ((readStdout || readStderr) && !outPipe.open())) {
        result.error = QStringLiteral("%1: %2").arg(args.first(), errnoText(errno));
        inPipe.closeBoth();
        outPipe.closeBoth();
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* nullDevice = "/dev/null";
    if (setup.in == StdinMode::Pipe)
        posix_spawn_file_actions_adddup2(&actions, inPipe.r, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, nullDevice, O_RDONLY, 0);

    if (readStdout)
        posix_spawn_file_actions_adddup2(&actions, outPipe.w, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, nullDevice, O_WRONLY, 0);

    switch (setup.err) {
        case StderrMode::Pipe:
            if (readStderr)
                posix_spawn_file_actions_adddup2(&actions, outPipe.w, STDERR_FILENO);
            else  // both piped: only one pipe is read, so the other stream is discarded
                posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, nullDevice, O_WRONLY, 0);
            break;
        case StderrMode::Merge:
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
            break;
        case StderrMode::Null:
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, nullDevice, O_WRONLY, 0);
            break;
        case StderrMode::Inherit:
#ifdef __APPLE__
            posix_spawn_file_actions_addinherit_np(&actions, STDERR_FILENO);
#endif
            break;
    }

    // The child starts with default signal handling and nothing blocked, whatever this
    // process's threads have set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigmask(&attr, &noneBlocked);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef __APPLE__
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attr, flags);

    QVector<QByteArray> storage;
    storage.reserve(args.size());
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    QVector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool searchPath = !args.first().contains(QLatin1Char('/'));
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    // The child's ends belong to the child now, and the standard input is never written.
    if (inPipe.r >= 0)
        ::close(inPipe.r);
    if (inPipe.w >= 0)
        ::close(inPipe.w);
    if (outPipe.w >= 0)
        ::close(outPipe.w);
    if (rc != 0) {
        if (outPipe.r >= 0)
            ::close(outPipe.r);
        result.error = QStringLiteral("%1: %2").arg(args.first(), errnoText(rc));
        return result;
    }
    result.pid = pid;
    result.readFd = outPipe.r;
    return result;
}

qint64 readSome(qintptr fd, char* buf, qint64 n) {
    if (fd < 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(int(fd), buf, size_t(n));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

void closeHandle(qintptr fd) {
    if (fd >= 0)
        ::close(int(fd));
}

void hintPipeSize(qintptr fd, qint64 bytes) {
#ifdef F_SETPIPE_SZ
    // Best effort: the kernel rounds up and caps at its own limit.
    if (fd >= 0 && bytes > 65536)
        ::fcntl(int(fd), F_SETPIPE_SZ, int(qMin<qint64>(bytes, 1 << 20)));
#else
    Q_UNUSED(fd);
    Q_UNUSED(bytes);
#endif
}

std::optional<int> tryReap(qint64 pid) {
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (rc == 0)
            return std::nullopt;
        if (rc == pid_t(pid))
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (errno == EINTR)
            continue;
        return -1;  // not our child any more (reaped elsewhere): nothing to wait for
    }
}

void sendTerminate(qint64 pid) {
    ::kill(pid_t(pid), SIGTERM);
}

void sendKill(qint64 pid) {
    ::kill(pid_t(pid), SIGKILL);
}

}  // namespace processplatform
