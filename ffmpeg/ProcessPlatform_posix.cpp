// Child processes on POSIX systems: posix_spawn with pipes that are close-on-exec in the parent,
// so that no other child inherits them and every pipe sees its end when its process ends.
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
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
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
        result.error = errnoText(errno);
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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

    // The child's ends belong to the child now.
    if (inPipe.r >= 0)
        ::close(inPipe.r);
    if (outPipe.w >= 0)
        ::close(outPipe.w);
    if (rc != 0) {
        if (inPipe.w >= 0)
            ::close(inPipe.w);
        if (outPipe.r >= 0)
            ::close(outPipe.r);
        result.error = QStringLiteral("%1: %2").arg(args.first(), errnoText(rc));
        return result;
    }
    result.pid = pid;
    result.readFd = outPipe.r;
    result.stdinFd = inPipe.w;
    return result;
}

qint64 readSome(qintptr fd, char* buf, qint64 n) {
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

bool hasExited(qint64 pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    for (;;) {
        const int rc = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true;  // not our child any more: nothing to wait for
    }
}

int reap(qint64 pid) {
    int status = 0;
    for (;;) {
        const pid_t rc = ::waitpid(pid_t(pid), &status, 0);
        if (rc == pid_t(pid))
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (rc < 0 && errno != EINTR)
            return -1;
    }
}

void sendTerminate(qint64 pid) {
    ::kill(pid_t(pid), SIGTERM);
}

void sendKill(qint64 pid) {
    ::kill(pid_t(pid), SIGKILL);
}

}  // namespace processplatform
