// Serial port records as the rest of the program sees them, and the enumeration behind a small
// interface so that tests can list ports of their own.
#pragma once

#include <QList>
#include <QString>

struct PortRecord {
    QString device;  // the name used to open the port
    QString description;
    // "USB VID:PID=XXXX:YYYY" (upper-case hex) optionally followed by " SER=..." and
    // " LOCATION=..."; "n/a" for a port without hardware information.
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

// The hardware-id text of a port from what the enumeration reports.
QString hardwareIdText(bool hasIds, quint16 vendorId, quint16 productId,
                       const QString& serialNumber, const QString& location);

// The enumerator used where none is given: the system's, unless a test replaced it.
PortEnumerator& defaultPortEnumerator();
void setDefaultPortEnumerator(PortEnumerator* enumerator);  // nullptr restores the system's
