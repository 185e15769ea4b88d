// SIGINT, SIGTERM and SIGHUP turned into bytes on a pipe: the handler only writes the signal's
// number (the one thing a signal handler may safely do here), and the program reads the pipe
// where it can do the real work, from its event loop or its main loop. POSIX; one at a time.
#pragma once

#include <QList>
#include <QString>

class SignalPipe {
public:
    SignalPipe();   // installs the handlers; without a pipe the signals keep their actions
    ~SignalPipe();  // restores the previous handlers and closes the pipe
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The pipe's read end (non-blocking, close-on-exec), to be watched; -1 without a pipe.
    int readEnd() const;
    // The signals that arrived since the last call, in their order.
    QList<int> take();

    // "SIGTERM" for SIGTERM's number.
    static QString signalName(int signo);
};
