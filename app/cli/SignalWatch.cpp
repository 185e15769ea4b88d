/*
 * Turns asynchronous signals into a number the main loop can ask for, in two builds chosen by
 * Q_OS_WIN. Elsewhere than Windows the handler puts one byte into a pipe and wait() sleeps in
 * poll() on the other end; on Windows it stores an atomic that wait() checks every 10 ms. A
 * handler gets no object pointer, so this state is global and only one SignalWatch may live at a
 * time.
 */
#include "app/cli/SignalWatch.h"

#include <QtGlobal>

#include <csignal>
#include <iterator>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#else
#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM,
#ifndef Q_OS_WIN
                            SIGHUP
#endif
};

#ifndef Q_OS_WIN

int g_writeEnd = -1;
int g_readEnd = -1;
struct sigaction g_previous[sizeof(kWatched) / sizeof(kWatched[0])];
struct sigaction g_previousPipe;

void onSignal(int signo) {
    // The interrupted code may be about to read errno, so write() must not change it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Non-blocking: with the pipe full the signal is already noted.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

#else

std::atomic<int> g_received{0};
using Handler = void (*)(int);
Handler g_previous[sizeof(kWatched) / sizeof(kWatched[0])];

void onSignal(int signo) {
    g_received.store(signo);
    // Windows resets a signal to its default action before calling the handler; without this a
    // second Ctrl+C would end the process.
    std::signal(signo, onSignal);
}

#endif

}  // namespace

#ifndef Q_OS_WIN

SignalWatch::SignalWatch() {
    int fds[2];
    if (::pipe(fds) == 0) {
        // Close-on-exec: no FFmpeg run inherits them.
        for (const int fd : fds) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        // Set before the handlers go in, so an immediate signal finds the pipe.
        g_readEnd = fds[0];
        g_writeEnd = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &action, &g_previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

SignalWatch::~SignalWatch() {
    // Handlers go back before the pipe closes, or onSignal could write to a closed or reused
    // descriptor.
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &g_previous[i], nullptr);
    ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
    if (g_readEnd >= 0)
        ::close(g_readEnd);
    if (g_writeEnd >= 0)
        ::close(g_writeEnd);
    g_readEnd = g_writeEnd = -1;
}

int SignalWatch::wait(int milliseconds) {
    pollfd p{g_readEnd, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    // SA_RESTART does not restart poll(): a signal during the wait can give 0 here, its byte
    // staying for the next call.
    if (ready <= 0)
        return 0;
    int signo = 0;
    unsigned char byte = 0;
    // Drains the pipe until the non-blocking read finds nothing; the last byte wins, so SIGINT
    // then SIGTERM returns SIGTERM.
    while (::read(g_readEnd, &byte, 1) == 1)
        signo = byte;
    return signo;
}

#else

SignalWatch::SignalWatch() {
    for (size_t i = 0; i < std::size(kWatched); ++i)
        g_previous[i] = std::signal(kWatched[i], onSignal);
}

SignalWatch::~SignalWatch() {
    for (size_t i = 0; i < std::size(kWatched); ++i)
        std::signal(kWatched[i], g_previous[i]);
}

int SignalWatch::wait(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (const int signo = g_received.exchange(0))
            return signo;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a signal from the last sleep, or any pending one when milliseconds is 0.
    return g_received.exchange(0);
}

#endif
