// Placeholder of the Windows port listing until the program's own Win32 listing is in: no
// ports, so that the device tab shows none rather than failing to build.
#include "common/SerialPorts.h"

QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber, const QString& location) {
    if (!hasIds)
        return QStringLiteral("n/a");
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
    return {};
}

PortEnumerator& defaultPortEnumerator() {
    static SystemPortEnumerator system;
    return system;
}
