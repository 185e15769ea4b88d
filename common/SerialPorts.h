// Serial port records as the rest of the program sees them, and the enumeration behind a small
// interface so that the window and tests can be given ports of their own.
#pragma once

#include <QList>
#include <QString>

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

// The ports Qt's serial-port enumeration reports.
class SystemPortEnumerator : public PortEnumerator {
public:
    QList<PortRecord> ports() const override;
};

// The hardware-id text of a port from what the enumeration reports: "n/a" unless both ids are
// known.
QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber = QString(),
                       const QString& location = QString());

// The enumerator used where none is given: the system's.
PortEnumerator& defaultPortEnumerator();
