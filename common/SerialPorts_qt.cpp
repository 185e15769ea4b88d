// The port listing where Qt ships its serial-port module.
#include "common/SerialPorts.h"

#include <QSerialPortInfo>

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
