/*
 * Turns what a port listing knows about a port into the text and records the program shows. A
 * Windows instance id is first split into vendor id, product id and serial number, and these go
 * through the same formatter that takes ids already known as numbers, so both routes give one
 * format. Registry names are merged into a finished list as records without hardware information.
 * Apart from the shared enumerator at the end, the functions keep no state between calls that
 * affects a result.
 */
#include "common/SerialPorts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber, const QString& location) {
    if (!hasIds)
        return QStringLiteral("n/a");
    // Ids 0x03EB and 0x8009 give "USB VID:PID=03EB:8009": padding to four digits keeps the field's
    // width fixed. Upper-casing comes before the serial number and location are appended, so those
    // keep their own case.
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

namespace {

// The parts of a device instance id: "USB\VID_03EB&PID_8009\5&2A1C&0&2" is the enumerator, the
// device's ids (split at '&', or at '+' as FTDI's driver writes them) and the instance.
struct InstanceId {
    bool hasIds = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool interfaceOfComposite = false;  // an "MI_nn" field: one function of a USB device
    QString ownSerial;                  // a field of the device part that is no id (FTDI's)
    QString instance;
};

// The number after `prefix`, or nothing unless exactly four characters follow and parse as hex:
// "VID_03EB" gives 0x03EB, "VID_3EB" nothing.
std::optional<quint16> hexId(const QString& field, QLatin1String prefix) {
    if (!field.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = field.mid(prefix.size());
    if (digits.size() != 4)
        return std::nullopt;
    bool ok = false;
    const quint16 value = digits.toUShort(&ok, 16);
    return ok ? std::optional<quint16>(value) : std::nullopt;
}

InstanceId parseInstanceId(const QString& id) {
    InstanceId result;
    const QStringList parts = id.split(QLatin1Char('\\'));
    if (parts.size() < 2)
        return result;
    static const QRegularExpression separators(QStringLiteral("[&+]"));
    std::optional<quint16> vendor;
    std::optional<quint16> product;
    // "VID_0403+PID_6001+AB12" yields both ids and the serial "AB12". The test for '+' keeps extra
    // fields of a plain USB id, such as "REV_0100", from passing as a serial number.
    for (const QString& field : parts[1].split(separators)) {
        if (const auto v = hexId(field, QLatin1String("VID_")))
            vendor = v;
        else if (const auto p = hexId(field, QLatin1String("PID_")))
            product = p;
        else if (field.startsWith(QLatin1String("MI_"), Qt::CaseInsensitive))
            result.interfaceOfComposite = true;
        else if (parts[1].contains(QLatin1Char('+')) && result.ownSerial.isEmpty())
            result.ownSerial = field;
    }
    // Tests presence, not value, so an id of 0 still counts as known.
    result.hasIds = vendor && product;
    result.vendorId = vendor.value_or(0);
    result.productId = product.value_or(0);
    result.instance = parts.size() > 2 ? parts[2] : QString();
    return result;
}

// The system makes up an instance with '&' in it for a device that reports no serial number.
QString serialOfInstance(const QString& instance) {
    return instance.contains(QLatin1Char('&')) ? QString() : instance;
}

}  // namespace

QString hardwareIdTextOfInstance(const QString& instanceId, const QString& parentInstanceId) {
    const InstanceId id = parseInstanceId(instanceId);
    if (!id.hasIds)
        return hardwareIdText(false, 0, 0);
    QString serial = id.ownSerial;
    if (serial.isEmpty() && id.interfaceOfComposite) {
        const InstanceId parent = parseInstanceId(parentInstanceId);
        // Only a parent with the same ids is the same device; another parent's instance would be a
        // foreign serial number, so the serial then stays empty.
        if (parent.hasIds && parent.vendorId == id.vendorId && parent.productId == id.productId)
            serial = serialOfInstance(parent.instance);
    } else if (serial.isEmpty()) {
        serial = serialOfInstance(id.instance);
    }
    return hardwareIdText(true, id.vendorId, id.productId, serial);
}

QList<PortRecord> withRegistryPorts(QList<PortRecord> listed, const QStringList& registryNames) {
    for (const QString& name : registryNames) {
        // An empty name counts as known and is skipped. `listed` grows in this loop, so a name
        // repeated in the registry is added once.
        const bool known =
            name.isEmpty() || std::any_of(listed.cbegin(), listed.cend(), [&](const PortRecord& p) {
                return p.device.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (!known)
            listed.push_back({name, QStringLiteral("n/a"), hardwareIdText(false, 0, 0)});
    }
    return listed;
}

PortEnumerator& defaultPortEnumerator() {
    static SystemPortEnumerator system;
    return system;
}
