/*
 * Plays a serial device on a pseudo-terminal pair. One thread waits in run() for the program's
 * bytes, for a due timed line or for a byte on the wake pipe, and hands what it reads to
 * handleInput(), which cuts out the commands and answers through writeToProgram(). The test's
 * calls change the settings and records under m_mutex, which the thread takes for each step but
 * not while it waits. To end, m_stop is set first, then the wake byte is written and the thread
 * joined, and only then are the descriptors closed.
 */
#include "support/DeviceSimulator.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <cerrno>

namespace {
QElapsedTimer& simClock() {
    // One clock for the due times of sendAfter() and the checks in run(); both count milliseconds
    // from its first use. The static is initialised once even if two threads come here together.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
}  // namespace

DeviceSimulator::DeviceSimulator() {
    char name[256] = {};
    // On this failure, and on that of the pipe below, no thread is started and m_valid stays
    // false.
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_portName = QString::fromLocal8Bit(name);
    // Raw from the start: no echo, no line editing, no CR/LF translation.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    // Without close-on-exec a child process would inherit the ends and keep the pair alive after
    // closeEnds().
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (pipe(m_wake) != 0) {
        closeEnds();
        return;
    }
    for (const char* key : {"loopVideo", "randStartTime", "randStartChan", "liveVideo",
                            "alphabetize", "showVolume", "showChannel", "static"})
        m_options.insert(QString::fromLatin1(key), QByteArrayLiteral("false"));
    m_options.insert(QStringLiteral("volume"), QByteArrayLiteral("0"));
    simClock();
    m_valid = true;
    // Started last, because the thread uses the descriptors and options set up above.
    m_thread = std::thread([this] { run(); });
}

DeviceSimulator::~DeviceSimulator() {
    // Set before the wake byte: a thread that woke first would find m_stop still false and go back
    // to waiting.
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    closeEnds();
    // The pipe outlives the thread, which polls its read end until it is joined.
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

PortRecord DeviceSimulator::record(const QString& hwid) const {
    return PortRecord{m_portName, QStringLiteral("Vidlet simulator"), hwid};
}

QByteArray DeviceSimulator::received() const {
    QMutexLocker lock(&m_mutex);
    // A copy of its own: the simulator's thread goes on appending to the original.
    return QByteArray(m_received.constData(), m_received.size());
}

void DeviceSimulator::clearReceived() {
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_getKeys.clear();
}

QStringList DeviceSimulator::getKeys() const {
    QMutexLocker lock(&m_mutex);
    return m_getKeys;
}

// The value goes into the reply as it stands, so it must be JSON text: true gives {"static":true},
// and a string needs its own quotes.
void DeviceSimulator::setOption(const QString& key, const QByteArray& value) {
    QMutexLocker lock(&m_mutex);
    m_options.insert(key, value);
}

// Goes before the option's value for this key and is sent unchanged, so a line end must be part of
// the bytes. An empty array still counts as a reply, one that sends nothing.
void DeviceSimulator::setReply(const QString& key, const QByteArray& bytes) {
    QMutexLocker lock(&m_mutex);
    m_replies.insert(key, bytes);
}

void DeviceSimulator::setBehaviour(Behaviour behaviour) {
    QMutexLocker lock(&m_mutex);
    m_behaviour = behaviour;
}

// False selects Answers whatever the behaviour was before, so it also ends DeepJson or NulBytes.
void DeviceSimulator::setSilent(bool silent) {
    setBehaviour(silent ? Behaviour::Silent : Behaviour::Answers);
}

void DeviceSimulator::vanishOnGet(const QString& key) {
    QMutexLocker lock(&m_mutex);
    m_vanishKey = key;
}

void DeviceSimulator::setKeepsSettings(bool keeps) {
    QMutexLocker lock(&m_mutex);
    m_keepsSettings = keeps;
}

void DeviceSimulator::stopReading() {
    QMutexLocker lock(&m_mutex);
    if (m_slave >= 0)
        tcflow(m_slave, TCOOFF);
}

void DeviceSimulator::resumeReading() {
    QMutexLocker lock(&m_mutex);
    if (m_slave >= 0)
        tcflow(m_slave, TCOON);
}

void DeviceSimulator::send(const QByteArray& bytes) {
    QMutexLocker lock(&m_mutex);
    writeToProgram(bytes);
}

// The line is queued here and written by run(). The wake byte makes a waiting poll start over and
// work out its timeout with the new entry; otherwise an idle thread, which waits without limit,
// would not notice it.
void DeviceSimulator::sendAfter(int ms, const QByteArray& bytes) {
    {
        QMutexLocker lock(&m_mutex);
        m_timed.push_back(Timed{simClock().elapsed() + ms, bytes});
    }
    const char c = 't';
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
}

void DeviceSimulator::vanish() {
    m_stop = true;
    const char c = 'x';
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    // Joined before closing, so the thread is not polling or reading a descriptor that is closed
    // under it.
    if (m_thread.joinable())
        m_thread.join();
    closeEnds();
}

bool DeviceSimulator::portFree() const {
    // A serial port is held exclusively, so a second opener is turned away while it is open.
    QSerialPort probe(m_portName);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

bool DeviceSimulator::receiveMarker(const QByteArray& marker) {
    QSerialPort opener(m_portName);
    // Fails while the program still holds the port, so the marker cannot get in among the
    // program's own writes.
    if (!opener.open(QIODevice::ReadWrite))
        return false;
    opener.write(marker);
    if (!opener.waitForBytesWritten(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    // The terminal keeps the order of the bytes, so once the marker ends the record, everything
    // written before it is there too.
    while (!received().endsWith(marker)) {
        if (waited.elapsed() > 5000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// All fields are zero once the pair is closed.
termios DeviceSimulator::lineSettings() const {
    termios t{};
    QMutexLocker lock(&m_mutex);
    if (m_slave >= 0)
        tcgetattr(m_slave, &t);
    return t;
}

void DeviceSimulator::closeEnds() {
    QMutexLocker lock(&m_mutex);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // With both at -1 a second call closes nothing, as when the destructor follows vanish().
    m_master = m_slave = -1;
    m_vanished = true;
}

// Called with m_mutex held.
void DeviceSimulator::writeToProgram(const QByteArray& bytes) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped. A signal
    // only repeats the write; another error drops the rest without a report.
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Bytes arrive in pieces of any size, so a command may be spread over several calls. m_received
// keeps everything for the test, while m_pending holds only what is not yet scanned. The mutex is
// held throughout, so a test's change takes effect before or after a whole batch of commands.
void DeviceSimulator::handleInput(const QByteArray& bytes) {
    QMutexLocker lock(&m_mutex);
    m_received += bytes;
    m_pending += bytes;
    for (;;) {
        const qsizetype start = m_pending.indexOf("{GET: ");
        const qsizetype set = m_keepsSettings ? m_pending.indexOf("{SET: ") : -1;
        // The command that came first is taken first, so a get answers with the value of a set
        // sent before it and not of one sent after.
        if (set >= 0 && (start < 0 || set < start)) {
            const qsizetype end = m_pending.indexOf('}', set);
            if (end < 0) {
                m_pending = m_pending.mid(set);
                return;
            }
            // Both openings are six characters long. For {SET: volume=40} set is 0 and end is 15,
            // so nine characters from position 6 give volume=40, and the next get answers
            // {"volume":40}.
            const QByteArray assignment = m_pending.mid(set + 6, end - set - 6);
            m_pending = m_pending.mid(end + 1);
            const qsizetype equals = assignment.indexOf('=');
            // An assignment without an equals sign, or with nothing before it, is dropped.
            if (equals > 0)
                m_options.insert(QString::fromUtf8(assignment.left(equals)),
                                 assignment.mid(equals + 1));
            continue;
        }
        if (start < 0) {
            // Keep a tail that may be the start of a command cut in two.
            m_pending = m_pending.right(5);
            return;
        }
        const qsizetype end = m_pending.indexOf('}', start);
        if (end < 0) {
            m_pending = m_pending.mid(start);
            return;
        }
        const QString key = QString::fromUtf8(m_pending.mid(start + 6, end - start - 6));
        m_pending = m_pending.mid(end + 1);
        // Noted before the behaviour is looked at, so silent or vanishing devices record the key
        // as well.
        m_getKeys.push_back(key);
        if (!m_vanishKey.isEmpty() && key == m_vanishKey) {
            // The pair cannot be closed here: closeEnds() takes m_mutex, which this method holds
            // and which is not recursive. The flags let run() do it after its loop.
            m_vanishing = true;
            m_stop = true;
            return;
        }
        const QByteArray reply =
            m_replies.contains(key) ? m_replies.value(key)
                                    : "{\"" + key.toUtf8() + "\":" + m_options.value(key) + "}\r\n";
        switch (m_behaviour) {
            case Behaviour::Answers:
                writeToProgram(reply);
                break;
            case Behaviour::Silent:
                break;
            case Behaviour::UnaskedLines:
                writeToProgram(QByteArray("{\"status\":\"busy\"}\r\n").repeated(3));
                break;
            case Behaviour::NulBytes:
                writeToProgram(QByteArray(16, '\0'));
                break;
            case Behaviour::DeepJson: {
                // The line end is trimmed so that the nesting stays on one line. Each level adds
                // six bytes, so {"volume":0} grows from 12 to 6012 before CR LF.
                QByteArray line = reply.trimmed();
                for (int i = 0; i < 1000; ++i)
                    line = "{\"a\":" + line + "}";
                writeToProgram(line + "\r\n");
                break;
            }
            case Behaviour::HalfReplyThenGone:
                // For {"loopVideo":true} the colon is at 12, so 15 bytes go out, ending in tr.
                writeToProgram(reply.left(reply.indexOf(':') + 3));
                m_vanishing = true;
                m_stop = true;
                return;
        }
    }
}

void DeviceSimulator::run() {
    char buffer[4096];
    while (!m_stop) {
        // No timed line means no timeout: poll then waits for input or a wake byte.
        int timeout = -1;
        {
            QMutexLocker lock(&m_mutex);
            const qint64 now = simClock().elapsed();
            for (qsizetype i = 0; i < m_timed.size();) {
                if (m_timed[i].dueMs <= now) {
                    writeToProgram(m_timed[i].bytes);
                    // The index stays, because the next entry has moved into this place.
                    m_timed.removeAt(i);
                } else {
                    const int left = int(m_timed[i].dueMs - now);
                    // The nearest due time decides: with 30 and 50 ms left, poll waits 30.
                    timeout = timeout < 0 ? left : qMin(timeout, left);
                    ++i;
                }
            }
        }
        // m_master is read without the mutex, since closeEnds() runs on this thread or after it
        // has been joined.
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        // After a signal revents are still the zeros set above, so both checks below are skipped
        // and the loop starts over.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[16];
            // The byte's value does not matter; the top of the loop looks at m_stop and m_timed
            // again.
            [[maybe_unused]] ssize_t n = ::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                handleInput(QByteArray(buffer, n));
        }
    }
    // A vanish asked for by a get command closes the pair from here.
    bool vanishing = false;
    {
        QMutexLocker lock(&m_mutex);
        vanishing = m_vanishing;
    }
    if (vanishing) {
        waitUntilRead();
        closeEnds();
    }
}

// Closing the pair at once could discard a half reply the program has yet to read. The count is
// taken on the terminal side, whose input is what the program reads. The lock is released between
// looks, and two seconds is the limit for a program that does not read.
void DeviceSimulator::waitUntilRead() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int unread = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &unread) != 0)
                return;
        }
        if (unread == 0 || waited.elapsed() > 2000)
            return;
        QThread::msleep(2);
    }
}
