// Serial port records as the rest of the program sees them, and the enumeration behind a small
// interface so that the window and tests can be given ports of their own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct PortRecord {
    QString device;       // the name used to open the port ("/dev/ttyACM0", "COM3")
    QString description;  // "n/a" when the system has none
    // "USB VID:PID=XXXX:YYYY" (upper-case hex) optionally followed by " SER=..." and
    // " LOCATION=..."; "n/a" for a port without hardware information. The VID:PID field is
    // always characters 4 to 20.
    QString hwid;
};

class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    // The ports in the platform's own order.
    virtual QList<PortRecord> ports() const = 0;
};

// The ports the system reports: Qt's serial-port enumeration where Qt has one; on Windows,
// SetupAPI's COM ports and the ports the registry's SERIALCOMM key names that SetupAPI does not
// list (description and hardware id "n/a").
class SystemPortEnumerator : public PortEnumerator {
public:
    QList<PortRecord> ports() const override;
};

// The hardware-id text of a port from what the enumeration reports: "n/a" unless both ids are
// known.
QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber = QString(),
                       const QString& location = QString());

// The hardware-id text of a Windows port from its device instance id, as SetupAPI reports it:
// "USB\VID_03EB&PID_8009\<serial>" or "FTDIBUS\VID_0403+PID_6001+<serial>\0000". For one
// function of a composite USB device ("...&MI_00\...") the serial number is in the instance id
// of the parent device, `parentInstanceId`. "n/a" without both ids; no " SER=" for a device
// without a serial number (an instance the system made up, with '&' in it).
QString hardwareIdTextOfInstance(const QString& instanceId,
                                 const QString& parentInstanceId = QString());

// `listed` (SetupAPI's ports, in its order) followed by the ports among `registryNames` (the
// registry's SERIALCOMM names, "COM5") that it does not list, as ports without hardware
// information. Port names compare without regard to case.
QList<PortRecord> withRegistryPorts(QList<PortRecord> listed, const QStringList& registryNames);

// The enumerator used where none is given: the system's.
PortEnumerator& defaultPortEnumerator();
