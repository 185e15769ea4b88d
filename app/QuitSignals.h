// SIGTERM, SIGINT and SIGHUP (a log-out, a closed terminal, a system shutting down) end the
// window through its quit handler, as a close does, instead of ending the process under a
// running conversion. The handler only writes the signal's number into a pipe (the one thing a
// signal handler may safely do here); the event loop watches the pipe and reports the signal on
// the GUI thread.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class SignalPipe;

class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);  // installs the handlers
    ~QuitSignals() override;                          // restores the previous ones

    // "SIGTERM" for SIGTERM's number.
    static QString signalName(int signo);

Q_SIGNALS:
    // On the GUI thread, once per signal that arrived.
    void received(int signo);

private:
    void readPipe();

#ifndef Q_OS_WIN
    std::unique_ptr<SignalPipe> m_pipe;  // the signal pipe is POSIX's
#endif
    QSocketNotifier* m_notifier = nullptr;
};
