// One serial port as the program's links use it: open with line settings, raw bytes out and in,
// waits that end after a time-out, close. Each platform has its own serial layer behind it (Qt's
// serial port where Qt ships one; the program's own on Windows), so that a link's protocol and
// time-outs are written once. A port belongs to one thread; every call blocks at most as long as
// the time-out it is given.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct SerialSettings {
    int baudRate = 115200;
    int dataBits = 8;  // 5 to 8; no parity, one stop bit, no flow control
    // The modem lines set when the port opens.
    bool dataTerminalReady = true;
    bool requestToSend = true;
};

class SerialPort {
public:
    enum class Wait {
        Ready,     // the bytes are taken (a write) or there is something to read
        TimedOut,  // nothing happened within the time-out: no error
        Failed,    // the port failed (a pulled cable, a lost device): errorString() says how
    };

    virtual ~SerialPort() = default;

    // Opens `name` ("/dev/ttyACM0", "COM3") with `settings`; false with errorString() when the
    // port cannot be opened or does not take the settings (it is then closed).
    virtual bool open(const QString& name, const SerialSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;
    // The system's reason for the last failure.
    virtual QString errorString() const = 0;

    // Hands the bytes to the port's output; false when the port refuses them.
    virtual bool write(const QByteArray& bytes) = 0;
    // Bytes handed over that the system has not yet taken.
    virtual qint64 bytesToWrite() const = 0;
    // Waits up to `ms` (at least 0) until every byte handed over is taken by the system.
    virtual Wait waitForWritten(int ms) = 0;

    // What has arrived, at most `maxBytes`, without waiting.
    virtual QByteArray readAvailable(qint64 maxBytes) = 0;
    // Waits up to `ms` (at least 0) until there is something to read.
    virtual Wait waitForReadable(int ms) = 0;

    // Drops the bytes not yet taken by the device, so that close() does not wait for them.
    virtual void discardOutput() = 0;
    virtual void close() = 0;
};

// A closed port of this platform's serial layer.
std::unique_ptr<SerialPort> makeSerialPort();
