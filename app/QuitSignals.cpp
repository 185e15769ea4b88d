#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <QString>

#ifndef Q_OS_WIN
#include "common/SignalPipe.h"

QString QuitSignals::signalName(int signo) {
    return SignalPipe::signalName(signo);
}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent), m_pipe(std::make_unique<SignalPipe>()) {
    if (m_pipe->readEnd() < 0)
        return;  // the signals keep their default action
    m_notifier = new QSocketNotifier(m_pipe->readEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

QuitSignals::~QuitSignals() {
    // The notifier goes before the pipe it watches.
    delete m_notifier;
    m_notifier = nullptr;
}

void QuitSignals::readPipe() {
    for (const int signo : m_pipe->take())
        Q_EMIT received(signo);
}

#else

#include <csignal>

QString QuitSignals::signalName(int signo) {
    switch (signo) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        default:
            return QStringLiteral("signal %1").arg(signo);
    }
}

// A window on Windows gets no such signals from its desktop: closing it is the one way, and
// that runs the quit handler already.
QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
}
QuitSignals::~QuitSignals() = default;
void QuitSignals::readPipe() {
}

#endif
