// The serial layer on Windows: a COM port through the Win32 communications functions, with
// blocking reads and writes on the port's own thread. Every wait is one ReadFile or WriteFile
// whose time-outs (SetCommTimeouts) are the wait's own, so no call outlasts the time it is given
// and a link that stops its waits in short slices sees a stop at once.
#include "common/SerialLine_win.h"
#include "common/SerialPort.h"

#include <QDeadlineTimer>

#include <windows.h>

#include <string>

namespace {

// The system's words for an error code.
QString systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message;
    if (length > 0 && text)
        message = QString::fromWCharArray(text, int(length)).trimmed();
    if (text)
        LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("System error %1").arg(code);
    return message;
}

class WinSerialPort final : public SerialPort {
public:
    WinSerialPort() = default;
    ~WinSerialPort() override { close(); }
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    bool open(const QString& name, const SerialSettings& settings) override;
    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
    QString portName() const override { return m_name; }
    QString errorString() const override { return m_error; }

    bool write(const QByteArray& bytes) override;
    qint64 bytesToWrite() const override { return m_out.size(); }
    Wait waitForWritten(int ms) override;

    QByteArray readAvailable(qint64 maxBytes) override;
    Wait waitForReadable(int ms) override;

    void discardOutput() override;
    void close() override;

private:
    // The read and write time-outs of the next ReadFile or WriteFile; unchanged ones are not
    // set again.
    bool setTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                     DWORD writeConstant);
    // Reads what the driver holds without waiting, into m_in.
    bool readWaiting();
    // A failed wait, with the system's reason for errorString(); `what` names a step of the
    // layer's own before it. The caller names the port and whether it read or wrote, as it does
    // with Qt's serial port's reasons.
    Wait failed(const QString& what, DWORD code);
    bool refuse(const QString& what, DWORD code);
    // Whether the device is still there: a driver whose device has gone fails this, where a
    // read may just return nothing.
    bool stillThere();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    QString m_name;
    QString m_error;
    QByteArray m_in;   // read from the driver, not yet handed out
    QByteArray m_out;  // handed over, not yet taken by the driver
    COMMTIMEOUTS m_timeouts{};
    bool m_timeoutsKnown = false;
};

constexpr DWORD kReadChunk = 4096;

bool WinSerialPort::open(const QString& name, const SerialSettings& settings) {
    close();
    m_error.clear();
    m_name = name;
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        m_error = QStringLiteral("%1 data bits are not possible").arg(settings.dataBits);
        return false;
    }
    if (settings.baudRate <= 0) {
        m_error = QStringLiteral("A baud rate of %1 is not possible").arg(settings.baudRate);
        return false;
    }
    // The device namespace reaches every port; "COM10" and above exist only there.
    const QString path =
        name.startsWith(QLatin1String("\\\\.\\")) ? name : QStringLiteral("\\\\.\\") + name;
    const std::wstring wide = path.toStdWString();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return refuse(QString(), GetLastError());
    m_handle = handle;
    m_timeoutsKnown = false;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_handle, &dcb))
        return refuse(QStringLiteral("Reading the line settings failed"), GetLastError());
    applySerialSettings(dcb, settings);
    if (!SetCommState(m_handle, &dcb))
        return refuse(QStringLiteral("The port does not take the line settings"), GetLastError());
    if (!setTimeouts(MAXDWORD, 0, 0, 0))
        return refuse(QStringLiteral("Setting the time-outs failed"), GetLastError());
    return true;
}

bool WinSerialPort::refuse(const QString& what, DWORD code) {
    m_error =
        what.isEmpty() ? systemMessage(code) : what + QStringLiteral(": ") + systemMessage(code);
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    return false;
}

SerialPort::Wait WinSerialPort::failed(const QString& what, DWORD code) {
    // Some drivers fail a call on a vanished device without saying why.
    const QString reason =
        code == ERROR_SUCCESS ? QStringLiteral("The device does not answer") : systemMessage(code);
    m_error = what.isEmpty() ? reason : what + QStringLiteral(": ") + reason;
    return Wait::Failed;
}

bool WinSerialPort::setTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                                DWORD writeConstant) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = readInterval;
    t.ReadTotalTimeoutMultiplier = readMultiplier;
    t.ReadTotalTimeoutConstant = readConstant;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeConstant;
    if (m_timeoutsKnown && t.ReadIntervalTimeout == m_timeouts.ReadIntervalTimeout &&
        t.ReadTotalTimeoutMultiplier == m_timeouts.ReadTotalTimeoutMultiplier &&
        t.ReadTotalTimeoutConstant == m_timeouts.ReadTotalTimeoutConstant &&
        t.WriteTotalTimeoutConstant == m_timeouts.WriteTotalTimeoutConstant)
        return true;
    m_timeoutsKnown = SetCommTimeouts(m_handle, &t) != FALSE;
    if (m_timeoutsKnown)
        m_timeouts = t;
    return m_timeoutsKnown;
}

bool WinSerialPort::stillThere() {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(m_handle, &errors, &status) != FALSE;
}

bool WinSerialPort::write(const QByteArray& bytes) {
    if (!isOpen()) {
        m_error = QStringLiteral("The serial port is not open");
        return false;
    }
    // Taken by the driver in waitForWritten, which alone may wait.
    m_out += bytes;
    return true;
}

SerialPort::Wait WinSerialPort::waitForWritten(int ms) {
    if (!isOpen()) {
        m_error = QStringLiteral("The serial port is not open");
        return Wait::Failed;
    }
    const QDeadlineTimer deadline(qMax(0, ms));
    while (!m_out.isEmpty()) {
        // Both write time-outs at zero would mean no time-out at all.
        const DWORD limit = DWORD(qMax<qint64>(1, deadline.remainingTime()));
        if (!setTimeouts(m_timeouts.ReadIntervalTimeout, m_timeouts.ReadTotalTimeoutMultiplier,
                         m_timeouts.ReadTotalTimeoutConstant, limit))
            return failed(QStringLiteral("Setting the time-outs failed"), GetLastError());
        DWORD written = 0;
        const BOOL ok =
            WriteFile(m_handle, m_out.constData(), DWORD(m_out.size()), &written, nullptr);
        const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
        m_out.remove(0, qsizetype(qMin<DWORD>(written, DWORD(m_out.size()))));
        // A time-out ends a write with what was taken; some drivers call it an error.
        if (!ok && code != ERROR_TIMEOUT && code != ERROR_SEM_TIMEOUT)
            return failed(QString(), code);
        if (m_out.isEmpty())
            break;
        if (deadline.hasExpired())
            return stillThere() ? Wait::TimedOut : failed(QString(), GetLastError());
    }
    return Wait::Ready;
}

bool WinSerialPort::readWaiting() {
    if (!setTimeouts(MAXDWORD, 0, 0, m_timeouts.WriteTotalTimeoutConstant))
        return false;
    char buffer[kReadChunk];
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, kReadChunk, &got, nullptr))
        return false;
    m_in.append(buffer, qsizetype(got));
    return true;
}

SerialPort::Wait WinSerialPort::waitForReadable(int ms) {
    if (!isOpen()) {
        m_error = QStringLiteral("The serial port is not open");
        return Wait::Failed;
    }
    if (!m_in.isEmpty())
        return Wait::Ready;
    // Interval and multiplier at MAXDWORD: the read returns at once with what is there, or
    // with the first byte that comes within the constant, or with nothing when the constant has
    // passed. A constant of zero with a zero multiplier means: do not wait at all. One byte is
    // asked for, since some drivers wait for the whole buffer or the constant, whichever comes
    // first; the rest follows without waiting.
    const bool wait = ms > 0;
    if (!setTimeouts(MAXDWORD, wait ? MAXDWORD : 0, wait ? DWORD(ms) : 0,
                     m_timeouts.WriteTotalTimeoutConstant))
        return failed(QStringLiteral("Setting the time-outs failed"), GetLastError());
    char first = 0;
    DWORD got = 0;
    if (!ReadFile(m_handle, &first, 1, &got, nullptr)) {
        const DWORD code = GetLastError();
        // Ended by a line error the driver still held: the port itself may be fine.
        if (code == ERROR_OPERATION_ABORTED && stillThere())
            return Wait::TimedOut;
        return failed(QString(), code);
    }
    if (got == 0) {
        // A pulled USB device can make reads return nothing at once rather than fail.
        if (!stillThere())
            return failed(QString(), GetLastError());
        return Wait::TimedOut;
    }
    m_in.append(first);
    if (!readWaiting())
        return failed(QString(), GetLastError());
    return Wait::Ready;
}

QByteArray WinSerialPort::readAvailable(qint64 maxBytes) {
    if (maxBytes <= 0)
        return QByteArray();
    // A failure here shows in the next wait, which is where the link looks for one.
    if (m_in.isEmpty() && isOpen())
        readWaiting();
    const qsizetype n = qsizetype(qMin<qint64>(maxBytes, m_in.size()));
    QByteArray bytes = m_in.left(n);
    m_in.remove(0, n);
    return bytes;
}

void WinSerialPort::discardOutput() {
    m_out.clear();
    if (isOpen())
        PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
}

void WinSerialPort::close() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_in.clear();
    m_out.clear();
    m_timeoutsKnown = false;
}

}  // namespace

void applySerialSettings(DCB& dcb, const SerialSettings& settings) {
    dcb.BaudRate = DWORD(settings.baudRate);
    dcb.ByteSize = BYTE(settings.dataBits);
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    // No flow control of any kind: the modem lines are set once and left alone.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fDtrControl = settings.dataTerminalReady ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = settings.requestToSend ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A line error (a framing error on a noisy line) would otherwise stop every read and write
    // until it is cleared.
    dcb.fAbortOnError = FALSE;
    // SetCommState refuses a block whose XON and XOFF characters are one, flow control off or
    // not, and some drivers hand out a block of zeros.
    if (dcb.XonChar == dcb.XoffChar) {
        dcb.XonChar = 0x11;   // DC1
        dcb.XoffChar = 0x13;  // DC3
    }
}

std::unique_ptr<SerialPort> makeSerialPort() {
    return std::make_unique<WinSerialPort>();
}
