#include "common/SerIO.h"

#include "app/Diagnostics.h"

#include <QDeadlineTimer>
#include <QSerialPort>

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

void SerIO::connect(const QString& port, int baudrate, int bytesize, double timeoutSeconds) {
    m_ser = std::make_unique<QSerialPort>();
    m_readTimeoutMs = timeoutSeconds < 0 ? -1 : int(timeoutSeconds * 1000.0 + 0.5);
    if (!port.isEmpty()) {
        m_ser->setPortName(port);
        if (!m_ser->open(QIODevice::ReadWrite))
            throw SerialError(QStringLiteral("could not open port %1: %2")
                                  .arg(port, m_ser->errorString())
                                  .toStdString());
        const bool configured =
            m_ser->setBaudRate(baudrate) && m_ser->setDataBits(QSerialPort::DataBits(bytesize)) &&
            m_ser->setParity(QSerialPort::NoParity) && m_ser->setStopBits(QSerialPort::OneStop) &&
            m_ser->setFlowControl(QSerialPort::NoFlowControl);
        if (!configured) {
            const QString why = m_ser->errorString();
            m_ser->close();
            throw SerialError(
                QStringLiteral("could not configure port %1: %2").arg(port, why).toStdString());
        }
        diag(QStringLiteral("Opened port ") + port);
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

bool SerIO::isOpen() const {
    return m_ser && m_ser->isOpen();
}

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
    write(QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + letter);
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
    write(QByteArray("$W") + QByteArray::number(pin).rightJustified(2, '0') + letter);
}

void SerIO::write(const QByteArray& bytes) {
    if (!isOpen())
        throw SerialError("port not open");
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = m_ser->write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            throw SerialError(m_ser->errorString().toStdString());
        written += n;
    }
    // Return only when the bytes have been handed to the device.
    while (m_ser->bytesToWrite() > 0) {
        if (!m_ser->waitForBytesWritten(5000))
            throw SerialError(m_ser->errorString().toStdString());
    }
    if (m_ser->error() != QSerialPort::NoError && m_ser->error() != QSerialPort::TimeoutError)
        throw SerialError(m_ser->errorString().toStdString());
}

QByteArray SerIO::readLine() {
    if (!isOpen())
        throw SerialError("port not open");
    QByteArray line;
    QDeadlineTimer deadline(m_readTimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(m_readTimeoutMs));
    for (;;) {
        char c;
        while (m_ser->getChar(&c)) {
            line.append(c);
            if (c == '\n')
                return line;
        }
        if (deadline.hasExpired())
            return line;
        const qint64 remaining = deadline.remainingTime();
        if (!m_ser->waitForReadyRead(remaining < 0 ? -1 : int(remaining))) {
            const QSerialPort::SerialPortError err = m_ser->error();
            if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError)
                throw SerialError(m_ser->errorString().toStdString());
            m_ser->clearError();
        }
    }
}
