/*
 * Impl holds both the pipe that wait polls and the SIGPIPE action that the constructor replaces
 * and the destructor puts back.
 */
#include "app/cli/SignalWatch.h"

#include "common/SignalPipe.h"

#include <csignal>

#include <poll.h>

struct SignalWatch::Impl {
    SignalPipe pipe;
    struct sigaction previousPipe {};
};

SignalWatch::SignalWatch() : d(std::make_unique<Impl>()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &d->previousPipe);
}

SignalWatch::~SignalWatch() {
    ::sigaction(SIGPIPE, &d->previousPipe, nullptr);
}

int SignalWatch::wait(int milliseconds) {
    pollfd p{d->pipe.readEnd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    // A timeout and a failed poll, such as one interrupted by a signal, both give 0.
    if (ready <= 0)
        return 0;
    const QList<int> arrived = d->pipe.take();
    return arrived.isEmpty() ? 0 : arrived.last();
}
