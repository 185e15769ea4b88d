/*
 * Plays the supply's side of a serial line. The constructor opens both ends of a pseudo-terminal
 * and starts a thread; run() collects bytes from the master end, cuts them into commands and
 * passes each to handle(), which logs, counts and perhaps answers it. The test's thread changes
 * the replies under m_mutex and follows progress through the atomic counter. The destructor stops
 * the thread before closing the descriptors it uses.
 */
#include "SupplySimulator.h"

#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>

#include <chrono>

namespace {

// The commands the supply knows; a command has no terminator, so the words are told apart by
// their spelling, and the set commands end where their number ends.
const char* const kWords[] = {"*IDN?", "IOUT1?", "VOUT1?", "OCP0", "OCP1",
                              "OVP0",  "OVP1",   "OUT0",   "OUT1"};
const char* const kSetters[] = {"VSET1:", "ISET1:"};

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

// On any failure m_master stays -1 and no thread starts, so isReady() is false.
SupplySimulator::SupplySimulator(EventLog* log) : m_log(log) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return;
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0) {
        ::close(master);
        return;
    }
    // Raw mode matters: otherwise the terminal could echo replies back as commands and hold them
    // until a newline.
    termios raw;
    if (::tcgetattr(m_slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    // Set before the thread starts, because run() reads it without a lock.
    m_master = master;
    m_slaveName = QString::fromLocal8Bit(name);
    m_thread = std::thread([this] { run(); });
}

termios SupplySimulator::lineSettings() const {
    termios t{};
    if (m_slave >= 0)
        ::tcgetattr(m_slave, &t);
    return t;
}

SupplySimulator::~SupplySimulator() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void SupplySimulator::setIdentity(const QByteArray& reply) {
    QMutexLocker lock(&m_mutex);
    m_identity = reply;
}

void SupplySimulator::setCurrentReply(const QByteArray& reply) {
    QMutexLocker lock(&m_mutex);
    m_current = reply;
}

bool SupplySimulator::waitForCommands(int n, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_commands.load() < n) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void SupplySimulator::run() {
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The 10 ms limit lets the loop notice m_stop, so the destructor's join is short.
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[256];
        const ssize_t got = ::read(m_master, buf, sizeof buf);
        if (got <= 0)
            continue;
        m_pending.append(buf, got);
        // Split what has arrived into commands. The library writes each command whole after
        // a pause, so a command does not arrive in pieces.
        for (;;) {
            qsizetype used = 0;
            for (const char* word : kWords) {
                if (m_pending.startsWith(word)) {
                    used = qsizetype(qstrlen(word));
                    break;
                }
            }
            for (const char* setter : kSetters) {
                if (used == 0 && m_pending.startsWith(setter)) {
                    qsizetype end = qsizetype(qstrlen(setter));
                    while (end < m_pending.size() && isNumberChar(m_pending[end]))
                        ++end;
                    // For "VSET1:5.00OUT1" this is 10: the number ends at the "O", leaving "OUT1"
                    // for the next round.
                    used = end;
                }
            }
            if (used == 0 && !m_pending.isEmpty())
                used = 1;  // an unknown byte: logged on its own
            if (used == 0)
                break;
            handle(m_pending.left(used));
            m_pending.remove(0, used);
        }
    }
}

void SupplySimulator::handle(const QByteArray& command) {
    QByteArray reply;
    {
        // Held only while copying the reply, not during the log call or the write.
        QMutexLocker lock(&m_mutex);
        if (command == "*IDN?")
            reply = m_identity;
        else if (command == "IOUT1?")
            reply = m_current;
    }
    m_log->append(QString::fromLatin1(command));
    // Counted after logging, so once waitForCommands sees n commands, their lines are in the log.
    ++m_commands;
    if (!reply.isEmpty()) {
        const ssize_t written = ::write(m_master, reply.constData(), size_t(reply.size()));
        Q_UNUSED(written);
    }
}
