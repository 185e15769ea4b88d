// The device link: a Vidlet device's USB serial port, opened with the line settings the device
// expects, and the pin commands sent when it opens.
#pragma once

#include "common/SerialPorts.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QSerialPort;

// A port that cannot be opened, or a failed write, flush or read.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerIO {
public:
    static constexpr const char* VidletHwid = "VID:PID=03EB:8009";

    explicit SerIO(PortEnumerator* ports = nullptr);  // nullptr: defaultPortEnumerator()
    ~SerIO();
    SerIO(const SerIO&) = delete;
    SerIO& operator=(const SerIO&) = delete;

    // The device name of the first port whose hardware-id text contains `hwid`.
    std::optional<QString> get_port(const QString& hwid = QString::fromLatin1(VidletHwid)) const;

    // Opens the port (115200 8N1, no flow control, no write time-out) and sends the pin-setup
    // sequence. timeoutSeconds < 0: reads wait until data arrives. An empty port opens
    // nothing, so the first pin command fails. Throws SerialError.
    void connect(const QString& port, int baudrate = 115200, int bytesize = 8,
                 double timeoutSeconds = -1.0);
    void disconnect();
    bool isOpen() const;

    void pinMode(int pin, const QString& state);
    void digitalWrite(int pin, const QString& state);

    // One command, written whole and flushed. Throws SerialError.
    void write(const QByteArray& bytes);
    // One line read: up to and including a line feed, or what arrived before the read time-out.
    // Throws SerialError when the port is not open or fails.
    QByteArray readLine();

    QSerialPort* ser() const { return m_ser.get(); }

private:
    PortEnumerator* m_ports;
    std::unique_ptr<QSerialPort> m_ser;
    int m_readTimeoutMs = -1;
};
