// A bench power supply on its USB serial port (vendor 0416, product 5011): set-up, output
// voltage and current limit, output on and off, and reading the output current. Every command
// is plain ASCII without a terminator, sent after a 50 ms pause so the supply can take it.
//
// Serial ports need a QCoreApplication: a bench program creates one before a supply.
#pragma once

#include "common/SerialPort.h"
#include "common/SerialPorts.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class PowerSupply {
public:
    // Waits, without a time-out, for the supply's port, then switches over-current protection
    // off and over-voltage protection on and sets the voltage and the current limit; the output
    // itself is left as it is. A failing step is printed ("Something failed during power
    // supply init:") and ends the set-up; the object is usable as far as it got.
    // `ports`: nullptr for defaultPortEnumerator().
    PowerSupply(double output_voltage, double current_limit, const PortEnumerator* ports = nullptr);
    ~PowerSupply();
    PowerSupply(const PowerSupply&) = delete;
    PowerSupply& operator=(const PowerSupply&) = delete;

    // Opens the first port, in order of device name, whose hardware-id text holds both `vid`
    // and `pid`; looks again at once until there is one. A port that cannot be opened throws
    // std::runtime_error.
    void connect();

    // The commands below throw std::runtime_error when the port is not open or a write fails.
    void printInfo();  // "*IDN?"; prints the reply
    void disableOverCurrentProtection();
    void enableOverVoltageProtection();
    void setOutputVoltage(double output_voltage);
    void setCurrentLimit(double current_limit);
    // "IOUT1?": the current in amperes, rounded to 5 decimal places. A reply that is no number
    // (also none within the 1 s read time-out) or a failed read prints "Power supply read
    // current error" and gives no value.
    std::optional<double> readCurrent();
    void turnOutputOn();
    void turnOutputOff();

    // The decimal text of a voltage or current in a command: the shortest plain decimal form
    // ("5", "1.5", "0.025").
    static QString decimalText(double value);
    // The current in a reply to "IOUT1?": its text (blanks around it allowed) read as a
    // decimal number and rounded to 5 decimal places; nothing when it is no finite number.
    static std::optional<double> currentOfReply(const QByteArray& reply);

    QString vid = QStringLiteral("0416");
    QString pid = QStringLiteral("5011");
    std::unique_ptr<SerialPort> serial;  // empty until connect() opened the port
    double current_limit = 0.0;

private:
    void command(const QByteArray& text);
    // Up to n bytes: returns when n bytes arrived or the read time-out passed.
    QByteArray readUpTo(qint64 n);

    const PortEnumerator* m_ports;
};
