// The serial layer on Qt's serial port, for the platforms where Qt ships one that the program
// can rely on. Qt's port buffers what is written and read; the waits below are its blocking
// waits, so the port needs no event loop on its thread.
#include "common/SerialPort.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {

class QtSerialPort final : public SerialPort {
public:
    bool open(const QString& name, const SerialSettings& settings) override {
        close();
        m_error.clear();
        if (settings.dataBits < 5 || settings.dataBits > 8) {
            m_error = QStringLiteral("%1 data bits are not possible").arg(settings.dataBits);
            return false;
        }
        // Set before opening, so that the port never runs with other settings.
        m_port.setPortName(name);
        m_port.setBaudRate(settings.baudRate);
        m_port.setDataBits(QSerialPort::DataBits(settings.dataBits));
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        // Opening raises both lines already; a pseudo-terminal has no lines to set, so they are
        // only touched when they are to be low.
        if ((!settings.dataTerminalReady && !m_port.setDataTerminalReady(false)) ||
            (!settings.requestToSend && !m_port.setRequestToSend(false))) {
            m_error = m_port.errorString();
            m_port.close();
            return false;
        }
        return true;
    }

    bool isOpen() const override { return m_port.isOpen(); }
    QString portName() const override { return m_port.portName(); }
    QString errorString() const override {
        return m_error.isEmpty() ? m_port.errorString() : m_error;
    }

    bool write(const QByteArray& bytes) override {
        m_error.clear();
        return m_port.write(bytes) == bytes.size();
    }
    qint64 bytesToWrite() const override { return m_port.bytesToWrite(); }
    Wait waitForWritten(int ms) override {
        m_error.clear();
        const QDeadlineTimer deadline(qMax(0, ms));
        // One wait may take only part of the bytes.
        while (m_port.bytesToWrite() > 0) {
            if (m_port.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime()))))
                continue;
            if (m_port.error() != QSerialPort::TimeoutError)
                return Wait::Failed;
            m_port.clearError();
            return Wait::TimedOut;
        }
        return Wait::Ready;
    }

    QByteArray readAvailable(qint64 maxBytes) override {
        m_error.clear();
        return m_port.read(maxBytes);
    }
    Wait waitForReadable(int ms) override {
        m_error.clear();
        if (m_port.bytesAvailable() > 0)
            return Wait::Ready;
        if (m_port.waitForReadyRead(qMax(0, ms)))
            return Wait::Ready;
        const QSerialPort::SerialPortError error = m_port.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            return Wait::Failed;
        m_port.clearError();
        return Wait::TimedOut;
    }

    void discardOutput() override {
        if (m_port.isOpen())
            m_port.clear(QSerialPort::Output);
    }
    void close() override {
        if (m_port.isOpen())
            m_port.close();
    }

private:
    QSerialPort m_port;
    // A failure found before Qt's port was asked (settings it cannot take); Qt's own text
    // otherwise.
    QString m_error;
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort() {
    return std::make_unique<QtSerialPort>();
}
