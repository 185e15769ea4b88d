/*
 * Each setter formats one ASCII command and hands it to command(), which pauses, writes it and
 * waits for the bytes to leave. The two queries then call readUpTo(), which collects the reply by
 * length and time. Failures travel as exceptions built by supplyError(); the constructor and
 * readCurrent() turn them into printed messages, while the other methods let them through. A
 * command works only once connect() has filled the serial pointer.
 */
#include "benchlib/PowerSupply.h"

#include "benchlib/BenchBase.h"
#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"

#include <QDeadlineTimer>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int kPauseBeforeCommandMs = 50;
constexpr int kReadTimeoutMs = 1000;
// Replies are read by count, with no end mark looked for. One shorter than this is returned only
// after the read time-out has passed.
constexpr qint64 kIdentityBytes = 30;
constexpr qint64 kCurrentBytes = 5;

std::runtime_error supplyError(const QString& text) {
    return std::runtime_error(text.toStdString());
}

}  // namespace

// One try block covers the whole set-up, so order matters: connect() comes first because the
// commands need its port, and a throw while setting the voltage leaves the current limit unsent.
// The current_limit member already holds the requested value by then.
PowerSupply::PowerSupply(double output_voltage, double current_limit, const PortEnumerator* ports)
    : current_limit(current_limit), m_ports(ports) {
    try {
        connect();
        disableOverCurrentProtection();
        enableOverVoltageProtection();
        setOutputVoltage(output_voltage);
        setCurrentLimit(current_limit);
    } catch (const std::exception& e) {
        diag(QStringLiteral("Something failed during power supply init: ") +
             QString::fromStdString(e.what()));
    }
}

PowerSupply::~PowerSupply() = default;

void PowerSupply::connect() {
    diagRaw(QStringLiteral("Waiting for power supply... "));
    serial.reset();
    const PortEnumerator& enumerator = m_ports ? *m_ports : defaultPortEnumerator();
    // The ports are listed afresh on each pass, so a supply plugged in later is found. The serial
    // member is filled only after a successful open, so a throw leaves it empty.
    while (!serial) {
        for (const PortRecord& port : portsByDeviceName(enumerator)) {
            if (!port.hwid.contains(vid) || !port.hwid.contains(pid))
                continue;
            std::unique_ptr<SerialPort> opened = makeSerialPort();
            SerialSettings settings;
            settings.baudRate = 9600;
            if (!opened->open(port.device, settings))
                throw supplyError(port.device + QStringLiteral(": ") + opened->errorString());
            serial = std::move(opened);
            diag(QStringLiteral("Connected! ") + port.device);
            break;
        }
    }
}

void PowerSupply::command(const QByteArray& text) {
    benchPause(kPauseBeforeCommandMs);
    if (!serial || !serial->isOpen())
        throw supplyError(QStringLiteral("the power supply port is not open"));
    if (!serial->write(text))
        throw supplyError(QStringLiteral("writing to the power supply failed: ") +
                          serial->errorString());
    // No limit: the supply takes its commands however long that lasts.
    constexpr int waitSliceMs = 60 * 60 * 1000;
    // A wait that merely times out goes round again; only a failed one throws. Returning with
    // bytes still queued would start the reply's time-out too early.
    while (serial->bytesToWrite() > 0) {
        if (serial->waitForWritten(waitSliceMs) == SerialPort::Wait::Failed)
            throw supplyError(QStringLiteral("writing to the power supply failed: ") +
                              serial->errorString());
    }
}

QByteArray PowerSupply::readUpTo(qint64 n) {
    if (!serial || !serial->isOpen())
        throw supplyError(QStringLiteral("the power supply port is not open"));
    QByteArray got;
    // One deadline covers the whole reply, not each piece. If 3 of 5 bytes arrive after 300 ms,
    // the other 2 have about 700 ms left. On time-out the caller gets what has come, perhaps
    // nothing, without an exception.
    QDeadlineTimer deadline(kReadTimeoutMs);
    while (got.size() < n) {
        const QByteArray more = serial->readAvailable(n - got.size());
        if (!more.isEmpty()) {
            got += more;
            continue;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        const SerialPort::Wait wait = serial->waitForReadable(int(left));
        if (wait == SerialPort::Wait::Failed)
            throw supplyError(QStringLiteral("reading from the power supply failed: ") +
                              serial->errorString());
        if (wait == SerialPort::Wait::TimedOut)
            break;
    }
    return got;
}

QString PowerSupply::decimalText(double value) {
    // The 'f' format keeps exponents out of the command: 0.00001 gives "0.00001", not "1e-05".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

void PowerSupply::printInfo() {
    command("*IDN?");
    diag(QLatin1Char('\n') + decodeUtf8Lossy(readUpTo(kIdentityBytes)));
}

void PowerSupply::disableOverCurrentProtection() {
    command("OCP0");
}

void PowerSupply::enableOverVoltageProtection() {
    command("OVP1");
}

void PowerSupply::setOutputVoltage(double output_voltage) {
    command("VSET1:" + decimalText(output_voltage).toLatin1());
}

void PowerSupply::setCurrentLimit(double current_limit) {
    this->current_limit = current_limit;
    command("ISET1:" + decimalText(current_limit).toLatin1());
}

std::optional<double> PowerSupply::currentOfReply(const QByteArray& reply) {
    bool ok = false;
    const double amperes = reply.trimmed().toDouble(&ok);
    // Text such as "nan" or "inf" converts successfully, so the finite check is needed as well as
    // ok. An empty reply fails the conversion. "1.234567" is scaled to 123456.7, rounded to 123457
    // and returned as 1.23457.
    if (!ok || !std::isfinite(amperes))
        return std::nullopt;
    // Beyond about 1e303 the scaling overflows; such a number has no decimal places to round.
    const double rounded = std::round(amperes * 1e5) / 1e5;
    return std::isfinite(rounded) ? rounded : amperes;
}

std::optional<double> PowerSupply::readCurrent() {
    try {
        command("IOUT1?");
        // An unusable reply and an exception both fall through to the one message below.
        if (const std::optional<double> amperes = currentOfReply(readUpTo(kCurrentBytes)))
            return amperes;
    } catch (const std::exception&) {
    }
    diag(QStringLiteral("Power supply read current error"));
    return std::nullopt;
}

void PowerSupply::turnOutputOn() {
    command("OUT1");
}

void PowerSupply::turnOutputOff() {
    command("OUT0");
}
