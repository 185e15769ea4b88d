#include "common/SerIO.h"

#include "common/Diagnostics.h"

#include <cmath>

SerialOpenError::SerialOpenError(const QString& port, const QString& reason)
    : SerialError(QStringLiteral("Could not open %1: %2").arg(port, reason).toStdString()),
      m_port(port),
      m_reason(reason) {
}

SerIO::SerIO(PortEnumerator* ports) : m_ports(ports ? ports : &defaultPortEnumerator()) {
}

SerIO::~SerIO() = default;

std::optional<QString> SerIO::get_port(const QString& hwid) const {
    const QList<PortRecord> ports = m_ports->ports();
    for (const PortRecord& port : ports) {
        if (port.hwid.contains(hwid))
            return port.device;
    }
    return std::nullopt;
}

void SerIO::connect(const QString& port, int baudrate, int bytesize,
                    std::optional<double> timeout) {
    m_ser = makeSerialPort();
    m_received.clear();
    m_readTimeoutMs = (timeout && *timeout >= 0.0) ? int(std::lround(*timeout * 1000.0)) : -1;
    if (!port.isEmpty()) {
        if (bytesize < 5 || bytesize > 8)
            throw SerialOpenError(port,
                                  QStringLiteral("%1 data bits are not possible").arg(bytesize));
        SerialSettings settings;
        settings.baudRate = baudrate;
        settings.dataBits = bytesize;
        if (!m_ser->open(port, settings))
            throw SerialOpenError(port, m_ser->errorString());
        diag(QStringLiteral("Opened serial port ") + port);
    }
    for (int pin = 0; pin < 20; ++pin)
        pinMode(pin, QStringLiteral("INPUT"));
    pinMode(4, QStringLiteral("OUTPUT"));
    digitalWrite(4, QStringLiteral("HIGH"));
}

void SerIO::disconnect() {
    if (m_ser && m_ser->isOpen())
        m_ser->close();
}

void SerIO::abandon() {
    if (!isOpen())
        return;
    // Bytes left in the driver would make a USB port's close wait for them.
    m_ser->discardOutput();
    m_ser->close();
}

bool SerIO::isOpen() const {
    return m_ser && m_ser->isOpen();
}

namespace {
// Pads the pin to two digits without cutting longer numbers: prefix "$P", pin 4 and letter 'O'
// give "$P04O".
QByteArray pinCommand(const char* prefix, int pin, char letter) {
    return QByteArray(prefix) + QByteArray::number(pin).rightJustified(2, '0') + letter;
}
}  // namespace

// The plain INPUT test comes last because INPUT_PULLUP and INPUT_PULLDOWN contain that word too
// and would otherwise be sent as 'I'.
void SerIO::pinMode(int pin, const QString& state) {
    char letter;
    if (state.contains(QLatin1String("OUTPUT")))
        letter = 'O';
    else if (state.contains(QLatin1String("INPUT_PULLUP")))
        letter = 'U';
    else if (state.contains(QLatin1String("INPUT_PULLDOWN")))
        letter = 'D';
    else if (state.contains(QLatin1String("INPUT")))
        letter = 'I';
    else {
        diag(QStringLiteral("Unexpected state: ") + state);
        return;
    }
    write(pinCommand("$P", pin, letter));
}

void SerIO::digitalWrite(int pin, const QString& state) {
    char letter;
    if (state.contains(QLatin1String("HIGH")))
        letter = 'H';
    else if (state.contains(QLatin1String("LOW")))
        letter = 'L';
    else {
        diag(QStringLiteral("Unexpected state: ") + state);
        return;
    }
    write(pinCommand("$W", pin, letter));
}

void SerIO::fail(const QString& what) const {
    const QString why = m_ser ? m_ser->errorString() : QString();
    throw SerialError((why.isEmpty() ? what : what + QStringLiteral(": ") + why).toStdString());
}

void SerIO::checkStop() const {
    if (m_stop && m_stop->load())
        throw SerialStopped();
}

int SerIO::waitSliceMs(const QDeadlineTimer& deadline) const {
    // Short enough that a stop is seen at once, long enough not to spin.
    constexpr qint64 slice = 20;
    // A wait without end is a row of long ones.
    constexpr qint64 longSlice = 60 * 60 * 1000;
    if (deadline.isForever())
        return int(m_stop ? slice : longSlice);
    const qint64 left = qMax<qint64>(0, deadline.remainingTime());
    return int(m_stop ? qMin(left, slice) : left);
}

void SerIO::write(const QByteArray& bytes) {
    if (!isOpen())
        throw SerialError("The serial port is not open");
    checkStop();
    if (!m_ser->write(bytes))
        fail(QStringLiteral("Writing to %1 failed").arg(m_ser->portName()));
    const QDeadlineTimer deadline = m_writeLimitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                       : QDeadlineTimer(m_writeLimitMs);
    // The port only buffers; wait until the system has taken every byte.
    while (m_ser->bytesToWrite() > 0) {
        checkStop();
        if (deadline.hasExpired()) {
            throw SerialTimeoutError(QStringLiteral("%1 did not take the bytes within %2 ms")
                                         .arg(m_ser->portName())
                                         .arg(m_writeLimitMs)
                                         .toStdString());
        }
        if (m_ser->waitForWritten(waitSliceMs(deadline)) == SerialPort::Wait::Failed)
            fail(QStringLiteral("Writing to %1 failed").arg(m_ser->portName()));
    }
}

QByteArray SerIO::readLine() {
    if (!isOpen())
        throw SerialError("The serial port is not open");
    const auto fresh = [this] {
        return m_readTimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                   : QDeadlineTimer(m_readTimeoutMs);
    };
    QByteArray line;
    QDeadlineTimer deadline = fresh();
    for (;;) {
        checkStop();
        for (;;) {
            if (m_received.isEmpty())
                m_received = m_ser->readAvailable(MaxLineBytes);
            if (m_received.isEmpty())
                break;
            const qsizetype end = m_received.indexOf('\n');
            // A device that never sends a line end would otherwise keep this read, and the
            // line's memory, growing for as long as it sends.
            const qsizetype take =
                qMin(end < 0 ? m_received.size() : end + 1, MaxLineBytes - line.size());
            line += m_received.first(take);
            m_received.remove(0, take);
            if (line.endsWith('\n') || line.size() >= MaxLineBytes)
                return line;
            // The time-out counts from the last byte that came.
            deadline = fresh();
        }
        switch (m_ser->waitForReadable(waitSliceMs(deadline))) {
            case SerialPort::Wait::Ready:
                continue;
            case SerialPort::Wait::Failed:
                fail(QStringLiteral("Reading from %1 failed").arg(m_ser->portName()));
            case SerialPort::Wait::TimedOut:
                break;
        }
        if (deadline.hasExpired())
            return line;
    }
}
