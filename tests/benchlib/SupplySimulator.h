// A bench power supply behind a pseudo-terminal: the library opens the terminal's device with
// a real serial port; the simulator reads the commands from the other end, logs them and
// answers "*IDN?" and "IOUT1?".
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <termios.h>

#include <atomic>
#include <thread>

// Lines from the simulator and from the test (pauses) in the order they happened.
class EventLog {
public:
    void append(const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines.push_back(line);
    }
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class SupplySimulator {
public:
    explicit SupplySimulator(EventLog* log);
    ~SupplySimulator();
    SupplySimulator(const SupplySimulator&) = delete;
    SupplySimulator& operator=(const SupplySimulator&) = delete;

    bool isReady() const { return m_master >= 0; }
    QString portName() const { return m_slaveName; }

    void setIdentity(const QByteArray& reply);
    // The answer to "IOUT1?"; empty: the supply stays silent.
    void setCurrentReply(const QByteArray& reply);

    // The line settings the library set on the terminal.
    termios lineSettings() const;

    // Commands received since the start.
    int commandCount() const { return m_commands.load(); }
    // Waits up to `ms` for at least n commands; false on the time-out.
    bool waitForCommands(int n, int ms) const;

private:
    void run();
    void handle(const QByteArray& command);

    EventLog* m_log;
    int m_master = -1;
    int m_slave = -1;  // kept open so the terminal lives while the library opens and closes it
    QString m_slaveName;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_commands{0};
    QMutex m_mutex;
    QByteArray m_identity = "BENCH PSU 30V5A V1.0";
    QByteArray m_current = "0.000";
    QByteArray m_pending;
    std::thread m_thread;
};
