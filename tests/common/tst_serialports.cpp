// The Windows port listing on given data: the hardware-id text made from the device instance ids
// SetupAPI reports (the form the device lookup matches, "VID:PID=03EB:8009" at characters 4 to
// 20, the serial number where the id carries one, "n/a" for ports that are no USB device), and
// the registry's ports added where SetupAPI lists none or not all.
#include "common/SerialPorts.h"

#include <QTest>

// Table-driven checks of two free functions, hardwareIdTextOfInstance and withRegistryPorts, on
// plain strings, so neither real ports nor a registry is needed. Each _data slot fills a table,
// and Qt Test then runs the slot of the same name once for each row. For the port lists, records()
// turns compact row texts into PortRecord values for the call, and texts() turns the result back
// into strings to compare. The rows share no state, so they can be added or reordered freely.
class TestSerialPorts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hardwareIdTextOfInstance_data();
    void hardwareIdTextOfInstance();
    void withRegistryPorts_data();
    void withRegistryPorts();
};

namespace {

// Ports written "device|description|hwid", one to a string.
QList<PortRecord> records(const QStringList& texts) {
    QList<PortRecord> result;
    for (const QString& text : texts) {
        const QStringList f = text.split(QLatin1Char('|'));
        // value() gives an empty string for a field the text lacks, so a short row yields empty
        // members instead of an index out of range. Fields after the third are dropped.
        result.push_back({f.value(0), f.value(1), f.value(2)});
    }
    return result;
}

// The reverse of records(), so that a failed comparison shows readable strings. The round trip
// holds only while no field contains '|'.
QStringList texts(const QList<PortRecord>& ports) {
    QStringList result;
    for (const PortRecord& p : ports)
        result.push_back(p.device + QLatin1Char('|') + p.description + QLatin1Char('|') + p.hwid);
    return result;
}

}  // namespace

void TestSerialPorts::hardwareIdTextOfInstance_data() {
    QTest::addColumn<QString>("instanceId");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("USB device with a serial number") << "USB\\VID_03EB&PID_8009\\A1B2C3"
                                                     << ""
                                                     << "USB VID:PID=03EB:8009 SER=A1B2C3";
    // The '&' in the last part marks an instance id that Windows generated itself; it must not
    // appear as SER.
    QTest::newRow("USB device without one: a made-up instance")
        << "USB\\VID_03EB&PID_8009\\5&2A1C3B4&0&2"
        << ""
        << "USB VID:PID=03EB:8009";
    QTest::newRow("lower-case id, serial kept as it is") << "usb\\vid_03eb&pid_8009\\a1b2"
                                                         << ""
                                                         << "USB VID:PID=03EB:8009 SER=a1b2";
    // The serial is the third '+' field, A1B2C3D; the 0000 after the last backslash must not be
    // taken for it.
    QTest::newRow("FTDI's driver: '+' between the fields, serial in the device part")
        << "FTDIBUS\\VID_0403+PID_6001+A1B2C3D\\0000"
        << ""
        << "USB VID:PID=0403:6001 SER=A1B2C3D";
    // MI_00 names one interface, whose own last part is generated, so the serial can only come
    // from parentId.
    QTest::newRow("one function of a composite device: the parent's serial")
        << "USB\\VID_2E8A&PID_000A&MI_00\\6&1F2E3D4C&0&0000"
        << "USB\\VID_2E8A&PID_000A\\E6614103E7"
        << "USB VID:PID=2E8A:000A SER=E6614103E7";
    QTest::newRow("composite whose parent has no serial")
        << "USB\\VID_2E8A&PID_000A&MI_02\\6&1F2E3D4C&0&0002"
        << "USB\\VID_2E8A&PID_000A\\5&9&0&1"
        << "USB VID:PID=2E8A:000A";
    QTest::newRow("composite, parent not known")
        << "USB\\VID_2E8A&PID_000A&MI_00\\6&1F2E3D4C&0&0000"
        << ""
        << "USB VID:PID=2E8A:000A";
    // HUB1 would pass as a serial, having no '&', but 05E3:0608 is not 2E8A:000A, so it belongs to
    // another device.
    QTest::newRow("composite, the parent is some other device (a hub)")
        << "USB\\VID_2E8A&PID_000A&MI_00\\6&1F2E3D4C&0&0000"
        << "USB\\VID_05E3&PID_0608\\HUB1"
        << "USB VID:PID=2E8A:000A";
    QTest::newRow("a motherboard port") << "ACPI\\PNP0501\\1"
                                        << ""
                                        << "n/a";
    QTest::newRow("a virtual port") << "ROOT\\PORTS\\0000"
                                    << ""
                                    << "n/a";
    QTest::newRow("Bluetooth serial: no USB ids")
        << "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&1A2B3C4D&0&0"
        << ""
        << "n/a";
    QTest::newRow("vendor id alone") << "USB\\VID_03EB\\A1"
                                     << ""
                                     << "n/a";
    // Four characters long, but X is no hex digit; the next row has valid digits, but only three.
    QTest::newRow("id that is no hex") << "USB\\VID_03XB&PID_8009\\A1"
                                       << ""
                                       << "n/a";
    QTest::newRow("id of the wrong length") << "USB\\VID_3EB&PID_8009\\A1"
                                            << ""
                                            << "n/a";
    QTest::newRow("nothing") << ""
                             << ""
                             << "n/a";
}

void TestSerialPorts::hardwareIdTextOfInstance() {
    QFETCH(QString, instanceId);
    QFETCH(QString, parentId);
    QFETCH(QString, expected);
    // The leading :: is needed: inside this slot the plain name finds the member, which takes no
    // arguments.
    QCOMPARE(::hardwareIdTextOfInstance(instanceId, parentId), expected);
}

void TestSerialPorts::withRegistryPorts_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QStringList>("expected");
    // Used as both input and expectation, so the rows also prove that a listed record comes back
    // unchanged.
    const QString vidlet = QStringLiteral("COM3|USB Serial Device|USB VID:PID=03EB:8009 SER=A1");

    QTest::newRow("SetupAPI lists nothing (Wine): the registry's ports, no hardware information")
        << QStringList() << QStringList{"COM1", "COM5"}
        << QStringList{"COM1|n/a|n/a", "COM5|n/a|n/a"};
    // COM3 is already listed and is skipped, though it comes second in the registry; only COM4 is
    // appended, with n/a in both other fields.
    QTest::newRow("a port both list keeps SetupAPI's record; the other is added after")
        << QStringList{vidlet} << QStringList{"COM4", "COM3"}
        << QStringList{vidlet, "COM4|n/a|n/a"};
    QTest::newRow("names compare without regard to case")
        << QStringList{vidlet} << QStringList{"com3"} << QStringList{vidlet};
    QTest::newRow("an empty registry name is no port")
        << QStringList() << QStringList{""} << QStringList();
    QTest::newRow("no registry key") << QStringList{vidlet} << QStringList() << QStringList{vidlet};
}

void TestSerialPorts::withRegistryPorts() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, registry);
    QFETCH(QStringList, expected);
    // Comparing whole lists checks the order and the number of ports too, so a duplicate fails the
    // row.
    QCOMPARE(texts(::withRegistryPorts(records(listed), registry)), expected);
}

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
