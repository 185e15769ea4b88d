// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal or SSH session) for vidlet-convert.
// The handler only writes the signal's number into a pipe (the one thing a signal handler may
// safely do here); the main loop waits on that pipe and does the real work: ending every
// running FFmpeg. SIGPIPE is ignored, so a closed standard output (| head) is a failed write
// and not the end of the process, which would leave its FFmpeg runs behind.
// On Windows the console's events (Ctrl+C, Ctrl+Break, a closed console, log-off) arrive as the
// signals they stand for (see common/Console.h).
#pragma once

#include <QtGlobal>

#include <memory>

class SignalWatch {
public:
    SignalWatch();   // installs the handlers
    ~SignalWatch();  // restores the previous ones
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Waits up to `milliseconds` for a signal. Returns the number of a signal that arrived since
    // the last call, or 0.
    int wait(int milliseconds);

private:
    struct Impl;  // the platform's (SignalWatch_posix.cpp, SignalWatch_win.cpp)
    std::unique_ptr<Impl> d;
};
