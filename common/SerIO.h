// The device link: a Vidlet device's USB serial port, opened with the line settings the device
// expects, the pin commands sent when it opens, and blocking line reads with a time-out. Every
// call blocks the calling thread; a link belongs to one thread.
#pragma once

#include "common/SerialPort.h"
#include "common/SerialPorts.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

// A port that cannot be opened, or a failed write or read, or any use of a link whose port is
// not open. The link never catches these; its callers decide what a lost device means.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromStdString(what()); }
};

// The port named could not be opened (gone, busy, no permission, bad settings).
class SerialOpenError : public SerialError {
public:
    SerialOpenError(const QString& port, const QString& reason);
    const QString& port() const { return m_port; }
    const QString& reason() const { return m_reason; }

private:
    QString m_port;
    QString m_reason;
};

// The device did not take a write's bytes within the link's write limit.
class SerialTimeoutError : public SerialError {
public:
    using SerialError::SerialError;
};

// A wait of the link ended because its owner told it to stop.
class SerialStopped : public SerialError {
public:
    SerialStopped() : SerialError("The serial link was told to stop") {}
};

class SerIO {
public:
    static constexpr const char* VidletHwid = "VID:PID=03EB:8009";

    // `ports` lists the ports for get_port; nullptr: defaultPortEnumerator(). It must outlive
    // the link.
    explicit SerIO(PortEnumerator* ports = nullptr);
    ~SerIO();
    SerIO(const SerIO&) = delete;
    SerIO& operator=(const SerIO&) = delete;

    // The device name of the first port, in the enumeration's order, whose hardware-id text
    // contains `hwid` (case-sensitive); nothing when none does.
    std::optional<QString> get_port(const QString& hwid = QString::fromLatin1(VidletHwid)) const;

    // Opens the port (8N1 at the given rate and data bits, no flow control, writes that wait
    // as long as it takes), prints the port's name and sends the pin-setup sequence. `timeout`
    // is the read time-out in seconds; none (or a negative value) makes reads wait until data
    // arrives. An empty port name opens nothing, and the first pin command then fails.
    // Throws SerialOpenError when the port cannot be opened, SerialError when a write fails.
    void connect(const QString& port, int baudrate = 115200, int bytesize = 8,
                 std::optional<double> timeout = std::nullopt);
    // Closes the port. The link stays unusable afterwards: a new connection is a new link.
    void disconnect();
    bool isOpen() const;

    // "$P<pin><O|U|D|I>" for a state containing OUTPUT, INPUT_PULLUP, INPUT_PULLDOWN or INPUT
    // (tested in that order); any other state prints "Unexpected state: <state>" and sends
    // nothing. The pin number has at least two digits.
    void pinMode(int pin, const QString& state);
    // "$W<pin><H|L>" for a state containing HIGH or LOW, else as pinMode.
    void digitalWrite(int pin, const QString& state);

    // Writes the bytes as one command and returns once all of them are handed to the system's
    // driver. Throws SerialTimeoutError when that takes longer than the write limit, SerialError
    // when the write fails.
    void write(const QByteArray& bytes);
    // One line: the bytes up to and including a line feed, the first MaxLineBytes bytes of a
    // longer one (the rest comes with the next reads), or what has arrived (possibly nothing)
    // when no further byte comes within the read time-out. A time-out is no error.
    // Throws SerialError when the port is not open or fails (a lost device).
    QByteArray readLine();
    // Far above any reply of the device.
    static constexpr qsizetype MaxLineBytes = 4096;

    // The read time-out in milliseconds; -1 for none.
    int readTimeoutMs() const { return m_readTimeoutMs; }

    // How long one write may wait for the device to take its bytes, in milliseconds; -1 (the
    // default) waits as long as it takes.
    void setWriteLimitMs(int ms) { m_writeLimitMs = ms; }
    int writeLimitMs() const { return m_writeLimitMs; }
    // Once `*stop` is true, every wait of the link (a write, a read, also one under way) ends
    // within a few milliseconds with SerialStopped. Null: waits are never cut short.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Drops the bytes not yet taken by the device and closes the port, so that closing never
    // waits for a device that stopped reading.
    void abandon();
    // The port; null until connect() has run.
    SerialPort* ser() const { return m_ser.get(); }

private:
    [[noreturn]] void fail(const QString& what) const;
    // Throws SerialStopped once the stop flag is set.
    void checkStop() const;
    // How long the next wait may last before the stop flag and the deadline are looked at again.
    int waitSliceMs(const QDeadlineTimer& deadline) const;

    PortEnumerator* m_ports;
    std::unique_ptr<SerialPort> m_ser;
    // What has come from the port beyond the line last returned.
    QByteArray m_received;
    int m_readTimeoutMs = -1;
    int m_writeLimitMs = -1;
    const std::atomic<bool>* m_stop = nullptr;
};
