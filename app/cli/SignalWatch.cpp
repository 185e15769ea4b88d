/*
 * Lets a loop wait for a signal in short turns. Outside Windows, wait polls a pipe; on Windows,
 * onSignal stores the number in an atomic that wait checks every 10 ms. The replaced handlers are
 * saved in file-level variables, so one watch must be gone before the next is made.
 */
#include "app/cli/SignalWatch.h"

#include <QtGlobal>

#include <csignal>
#include <iterator>

#ifndef Q_OS_WIN
#include "common/SignalPipe.h"

#include <poll.h>
#else
#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace {

#ifndef Q_OS_WIN

struct sigaction g_previousPipe;

#else

constexpr int kWatched[] = {SIGINT, SIGTERM};
std::atomic<int> g_received{0};
using Handler = void (*)(int);
Handler g_previous[sizeof(kWatched) / sizeof(kWatched[0])];

void onSignal(int signo) {
    g_received.store(signo);
    // The Windows C runtime resets a signal to its default action before calling the handler;
    // without this a second Ctrl+C would end the process.
    std::signal(signo, onSignal);
}

#endif

}  // namespace

#ifndef Q_OS_WIN

SignalWatch::SignalWatch() : m_pipe(std::make_unique<SignalPipe>()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

SignalWatch::~SignalWatch() {
    ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
}

int SignalWatch::wait(int milliseconds) {
    pollfd p{m_pipe->readEnd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    if (ready <= 0)
        return 0;
    const QList<int> arrived = m_pipe->take();
    return arrived.isEmpty() ? 0 : arrived.last();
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
        // Reads and clears in one step, so a signal is reported once.
        if (const int signo = g_received.exchange(0))
            return signo;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look, and the only one when the timeout is zero or negative.
    return g_received.exchange(0);
}

#endif
