// Child processes on POSIX systems, with pipes that are close-on-exec in the parent from their
// creation on, so that no other child inherits them (several runs may start at once on
// different threads) and every pipe sees its end when its own process ends. Linux vforks and
// sets the child up itself (its own process group, killed with its parent); other systems use
// posix_spawn.
#include "common/ProcessPlatform.h"
#include "common/ProcessStartup.h"

#include <QFile>
#include <QStandardPaths>
#include <QVector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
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

#ifdef __linux__

// The executable that execve() is given: a name without a slash is looked up in PATH here,
// before the vfork, since the child may call nothing that allocates.
QByteArray executablePath(const QString& program) {
    if (program.contains(QLatin1Char('/')))
        return QFile::encodeName(program);
    const QString found = QStandardPaths::findExecutable(program);
    return QFile::encodeName(found.isEmpty() ? program : found);
}

// The child's side, between vfork() and execve(): system calls only, no allocation, no write to
// memory but its own stack (and errno). Returns only when something failed, with the errno to
// report.
int becomeChild(const QByteArray& path, char* const* argv, const StreamSetup& setup,
                const Pipe& inPipe, const Pipe& outPipe, bool readStdout, bool readStderr,
                pid_t parent) {
    // Ends with the thread that started it (a killed program included). The parent may have
    // gone already before the request was made.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return errno;
    if (::getppid() != parent)
        return ESRCH;
    if (::setpgid(0, 0) != 0)
        return errno;

    // Default handling for every signal this program catches, and the four the child must
    // never inherit as ignored.
    for (int signo = 1; signo < NSIG; ++signo) {
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0)
            continue;
        const bool forced =
            signo == SIGPIPE || signo == SIGTERM || signo == SIGINT || signo == SIGHUP;
        if (forced || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)) {
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            ::sigaction(signo, &defaults, nullptr);
        }
    }

    const auto fromNull = [](int target, int flags) {
        const int fd = ::open("/dev/null", flags | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::dup2(fd, target) == target;
        ::close(fd);
        return ok;
    };
    // dup2 clears close-on-exec on the new descriptor; the pipes themselves are close-on-exec.
    if (setup.in == StdinMode::Pipe ? ::dup2(inPipe.r, STDIN_FILENO) != STDIN_FILENO
                                    : !fromNull(STDIN_FILENO, O_RDONLY))
        return errno;
    if (readStdout ? ::dup2(outPipe.w, STDOUT_FILENO) != STDOUT_FILENO
                   : !fromNull(STDOUT_FILENO, O_WRONLY))
        return errno;
    bool errOk = true;
    switch (setup.err) {
        case StderrMode::Pipe:
            // Both piped: only one pipe is read, so the other stream is discarded.
            errOk = readStderr ? ::dup2(outPipe.w, STDERR_FILENO) == STDERR_FILENO
                               : fromNull(STDERR_FILENO, O_WRONLY);
            break;
        case StderrMode::Merge:
            errOk = ::dup2(STDOUT_FILENO, STDERR_FILENO) == STDERR_FILENO;
            break;
        case StderrMode::Null:
            errOk = fromNull(STDERR_FILENO, O_WRONLY);
            break;
        case StderrMode::Inherit:
            break;
    }
    if (!errOk)
        return errno;

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path.constData(), argv, environ);
    return errno;
}

// vfork() and the child's own set-up rather than posix_spawn: the child must ask to end with its
// parent, which no spawn attribute can do. (vfork, like posix_spawn, copies nothing of this
// process's memory; a fork of a large process costs milliseconds per run.) The child shares this
// process's memory until it execs, so it only makes system calls and writes its one result
// into the report pipe.
// Signals stay blocked across the vfork so that no handler of this program runs in the child.
int startChild(pid_t& pid, const QString& program, char* const* argv, const StreamSetup& setup,
               const Pipe& inPipe, const Pipe& outPipe, bool readStdout, bool readStderr) {
    const QByteArray path = executablePath(program);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    // The child writes why it could not become the program into a pipe that its execve closes:
    // nothing to read means it has. (A write to shared memory would not reach this process
    // where vfork is a fork, as under ThreadSanitizer.)
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int pipeErrno = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return pipeErrno;
    }
    pid = ::vfork();
    if (pid == 0) {
        const int err =
            becomeChild(path, argv, setup, inPipe, outPipe, readStdout, readStderr, parent);
        [[maybe_unused]] const ssize_t written = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    int childErr = 0;
    if (pid > 0) {
        ssize_t got = 0;
        while ((got = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
        }
        if (got != ssize_t(sizeof childErr))
            childErr = 0;
    }
    ::close(report[0]);
    if (pid < 0)
        return forkErrno;
    if (childErr != 0) {
        // The child never became the program: release it.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return childErr;
    }
    return 0;
}

#else

int startChild(pid_t& pid, const QString& program, char* const* argv, const StreamSetup& setup,
               const Pipe& inPipe, const Pipe& outPipe, bool readStdout, bool readStderr) {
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

    const bool searchPath = !program.contains(QLatin1Char('/'));
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ)
                              : posix_spawn(&pid, argv[0], &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

#endif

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
    const int rc =
        startChild(pid, args.first(), argv.data(), setup, inPipe, outPipe, readStdout, readStderr);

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

std::optional<Ended> tryReap(qint64 pid) {
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (rc == 0)
            return std::nullopt;
        Ended ended;
        if (rc == pid_t(pid)) {
            if (WIFEXITED(status))
                ended.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                ended.signal = WTERMSIG(status);
            return ended;
        }
        if (errno == EINTR)
            continue;
        return ended;  // not our child any more (reaped elsewhere): nothing to wait for
    }
}

void sendTerminate(qint64 pid) {
    ::kill(pid_t(pid), SIGTERM);
}

void sendKill(qint64 pid) {
    ::kill(pid_t(pid), SIGKILL);
}

}  // namespace processplatform

QString tieRunsToThisProcess() {
    return QString();
}
