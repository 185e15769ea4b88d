#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <QString>

#include <csignal>
#include <iterator>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

constexpr int kWatched[] = {SIGTERM, SIGINT,
#ifndef Q_OS_WIN
                            SIGHUP
#endif
};

#ifndef Q_OS_WIN

int g_writeEnd = -1;
int g_readEnd = -1;
struct sigaction g_previous[std::size(kWatched)];

void onSignal(int signo) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Non-blocking: with the pipe full a signal is noted already.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

#endif

}  // namespace

QString QuitSignals::signalName(int signo) {
    switch (signo) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
#ifndef Q_OS_WIN
        case SIGHUP:
            return QStringLiteral("SIGHUP");
#endif
        default:
            return QStringLiteral("signal %1").arg(signo);
    }
}

#ifndef Q_OS_WIN

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;  // the signals keep their default action
    // Close-on-exec: no FFmpeg run or viewer inherits them.
    for (const int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_readEnd);
    ::close(g_writeEnd);
    g_readEnd = g_writeEnd = -1;
}

void QuitSignals::readPipe() {
    unsigned char byte = 0;
    while (::read(g_readEnd, &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

#else

// A window on Windows gets no such signals from its desktop: closing it is the one way, and
// that runs the quit handler already.
QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
}
QuitSignals::~QuitSignals() = default;
void QuitSignals::readPipe() {
}

#endif
