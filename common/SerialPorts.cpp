/*
 * Lists the system's serial ports as PortRecord values and builds the hardware-id text that
 * SerIO::get_port searches. Each call to ports() asks the system anew, so a device plugged in
 * between two calls can show up in the second.
 */
#include "common/SerialPorts.h"

#include <QSerialPortInfo>

QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber, const QString& location) {
    if (!hasIds)
        return QStringLiteral("n/a");
    // Ids 0x03EB and 0x8009 give "USB VID:PID=03EB:8009". The upper-casing is done before the
    // serial number is added, which therefore keeps its own case.
    QString text = QStringLiteral("USB VID:PID=%1:%2")
                       .arg(vendorId, 4, 16, QLatin1Char('0'))
                       .arg(productId, 4, 16, QLatin1Char('0'))
                       .toUpper();
    if (!serialNumber.isEmpty())
        text += QStringLiteral(" SER=") + serialNumber;
    if (!location.isEmpty())
        text += QStringLiteral(" LOCATION=") + location;
    return text;
}

QList<PortRecord> SystemPortEnumerator::ports() const {
    QList<PortRecord> result;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        PortRecord r;
#ifdef Q_OS_WIN
        // "COM3" rather than "\\.\COM3": the name people know, and QSerialPort opens either.
        r.device = info.portName();
#else
        r.device = info.systemLocation();
#endif
        r.description = info.description().isEmpty() ? QStringLiteral("n/a") : info.description();
        r.hwid =
            hardwareIdText(info.hasVendorIdentifier() && info.hasProductIdentifier(),
                           info.vendorIdentifier(), info.productIdentifier(), info.serialNumber());
        result.push_back(r);
    }
    return result;
}

PortEnumerator& defaultPortEnumerator() {
    // Built on first use and kept until the program ends, so links may hold its address.
    static SystemPortEnumerator system;
    return system;
}
