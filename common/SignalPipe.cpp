/*
 * Carries caught signals from the handler to ordinary code through file-wide descriptors, since a
 * signal handler gets no object to work on. The constructor opens the pipe before it installs the
 * handlers, and the destructor restores the old ones before it closes the pipe, so the handler has
 * an open descriptor to write to. take() empties the pipe without waiting.
 */
#include "common/SignalPipe.h"

#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

int g_writeEnd = -1;
int g_readEnd = -1;
// Holds the old action of each signal at the signal's index in kWatched.
struct sigaction g_previous[std::size(kWatched)];

void onSignal(int signo) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Non-blocking: with the pipe full the signal is noted already.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe() {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Close-on-exec: no FFmpeg run or viewer inherits them.
    for (const int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &action, &g_previous[i]);
}

SignalPipe::~SignalPipe() {
    // Without a pipe no handler was installed, so there is nothing to restore.
    if (g_readEnd < 0)
        return;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &g_previous[i], nullptr);
    ::close(g_readEnd);
    ::close(g_writeEnd);
    g_readEnd = g_writeEnd = -1;
}

int SignalPipe::readEnd() const {
    return g_readEnd;
}

QList<int> SignalPipe::take() {
    QList<int> arrived;
    unsigned char byte = 0;
    // An empty pipe makes the non-blocking read return -1, which ends the loop.
    while (g_readEnd >= 0 && ::read(g_readEnd, &byte, 1) == 1)
        arrived.push_back(int(byte));
    return arrived;
}

QString SignalPipe::signalName(int signo) {
    switch (signo) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        default:
            return QStringLiteral("signal %1").arg(signo);
    }
}
