// Finding a serial port by its USB ids with a time-out, the order ports are looked at in, and
// the terminal colours.
#include "BenchTestSupport.h"
#include "benchlib/BenchBase.h"
#include "support/FakePorts.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The description is the same for every port, so only the device name and the hardware text can
// decide a result.
PortRecord port(const QString& device, const QString& hwid) {
    return PortRecord{device, QStringLiteral("USB Serial Device"), hwid};
}

// Has no "USB " in front, unlike the hardware texts below, because the id is looked for as a
// substring.
const QString kVidlet = QStringLiteral("VID:PID=03EB:8009");

}  // namespace

// The ports come from a FakePorts that counts how often it is listed, and most lookups run under a
// PauseRecorder. Together they show the cost of a search: one listing per pass and a 50 ms pause
// for each port looked at, the matching one included.
class TestBenchBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colours();
    void defaultTimeoutListsNothing();
    void findsFirstMatchInDeviceNameOrder_data();
    void findsFirstMatchInDeviceNameOrder();
    void thirdPortFoundAfterAPausePerPort();
    void passRunsToItsEndAfterTheTimeout();
    void deviceNameOrder_data();
    void deviceNameOrder();
};

void TestBenchBase::colours() {
    QCOMPARE(QByteArray(bcolors::HEADER), QByteArray("\x1b[95m"));
    QCOMPARE(QByteArray(bcolors::OKBLUE), QByteArray("\x1b[94m"));
    QCOMPARE(QByteArray(bcolors::OKCYAN), QByteArray("\x1b[96m"));
    QCOMPARE(QByteArray(bcolors::OKGREEN), QByteArray("\x1b[92m"));
    QCOMPARE(QByteArray(bcolors::WARNING), QByteArray("\x1b[93m"));
    QCOMPARE(QByteArray(bcolors::FAIL), QByteArray("\x1b[91m"));
    QCOMPARE(QByteArray(bcolors::ENDC), QByteArray("\x1b[0m"));
    QCOMPARE(QByteArray(bcolors::BOLD), QByteArray("\x1b[1m"));
    QCOMPARE(QByteArray(bcolors::UNDERLINE), QByteArray("\x1b[4m"));
}

// A matching port is present, yet a time-out of 0 gives no result: the search ends before its
// first pass, with no listing and no pause.
void TestBenchBase::defaultTimeoutListsNothing() {
    FakePorts ports;
    ports.setPorts({port(QStringLiteral("/dev/ttyACM0"), QStringLiteral("USB ") + kVidlet)});
    PauseRecorder pauses;
    QCOMPARE(GetPortString(kVidlet, 0, &ports), std::nullopt);
    QCOMPARE(ports.calls(), 0);
    QCOMPARE(pauses.pauses(), QList<int>());
}

void TestBenchBase::findsFirstMatchInDeviceNameOrder_data() {
    QTest::addColumn<QList<PortRecord>>("listed");  // in the enumeration's order
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // How many ports are looked at up to and including the match, in name order.
    QTest::addColumn<int>("pauses");

    const QString vidlet = QStringLiteral("USB VID:PID=03EB:8009");
    // Sorted, the match comes after ACM0 and ACM1, hence 3 pauses although it is listed first.
    QTest::newRow("third by name")
        << QList<PortRecord>{port(QStringLiteral("/dev/ttyACM2"), vidlet + " SER=1"),
                             port(QStringLiteral("/dev/ttyACM0"), "USB VID:PID=0416:5011"),
                             port(QStringLiteral("/dev/ttyACM1"), QStringLiteral("n/a"))}
        << kVidlet << QStringLiteral("/dev/ttyACM2") << 3;
    // ACM0 wins although it is listed second, and the search stops there after 1 pause.
    QTest::newRow("first of two matches by name")
        << QList<PortRecord>{port(QStringLiteral("/dev/ttyACM1"), vidlet + " SER=B"),
                             port(QStringLiteral("/dev/ttyACM0"), vidlet + " SER=A")}
        << kVidlet << QStringLiteral("/dev/ttyACM0") << 1;
    // Both ports match, so the order alone decides; plain text order would put COM10 first.
    QTest::newRow("numbers in names sort as numbers")
        << QList<PortRecord>{port(QStringLiteral("COM10"), vidlet),
                             port(QStringLiteral("COM2"), vidlet)}
        << kVidlet << QStringLiteral("COM2") << 1;
    // COM1 differs only in the lower-case "03eb". It is passed over but still costs its pause, so
    // the count is 2.
    QTest::newRow("matching is case-sensitive")
        << QList<PortRecord>{port(QStringLiteral("COM1"), "USB VID:PID=03eb:8009"),
                             port(QStringLiteral("COM3"), vidlet)}
        << kVidlet << QStringLiteral("COM3") << 2;
    QTest::newRow("substring anywhere in the text")
        << QList<PortRecord>{port(QStringLiteral("/dev/ttyUSB0"),
                                  "USB VID:PID=0416:5011 SER=NT2009101400 LOCATION=1-1.4")}
        << QStringLiteral("SER=NT2009101400") << QStringLiteral("/dev/ttyUSB0") << 1;
}

void TestBenchBase::findsFirstMatchInDeviceNameOrder() {
    QFETCH(QList<PortRecord>, listed);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QFETCH(int, pauses);

    FakePorts ports;
    ports.setPorts(listed);
    // Records without sleeping, so the rows take no real time.
    PauseRecorder recorder;
    QCOMPARE(GetPortString(id, 10000, &ports), std::optional<QString>(expected));
    QCOMPARE(ports.calls(), 1);
    // Builds a list of that many entries of 50: a count of 3 gives {50, 50, 50}.
    QCOMPARE(recorder.pauses(), QList<int>(pauses, 50));
}

void TestBenchBase::thirdPortFoundAfterAPausePerPort() {
    FakePorts ports;
    ports.setPorts({port(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB ") + kVidlet),
                    port(QStringLiteral("/dev/ttyACM1"), QStringLiteral("n/a")),
                    port(QStringLiteral("/dev/ttyACM0"), QStringLiteral("n/a"))});
    // Real pauses: the 50 ms per port are what is measured here.
    QElapsedTimer clock;
    // By name the order is ACM0, ACM1, USB0, so the match costs 3 x 50 = 150 ms. The limit of 140
    // leaves room for pauses that end slightly early.
    clock.start();
    QCOMPARE(GetPortString(kVidlet, 2000, &ports), std::optional<QString>("/dev/ttyUSB0"));
    QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ports.calls(), 1);
}

void TestBenchBase::passRunsToItsEndAfterTheTimeout() {
    // The time-out is looked at only before a pass: a 100 ms time-out with three ports still
    // costs the whole pass of 150 ms, and then no further pass starts.
    FakePorts ports;
    ports.setPorts({port(QStringLiteral("COM1"), QStringLiteral("n/a")),
                    port(QStringLiteral("COM2"), QStringLiteral("USB VID:PID=0416:5011")),
                    port(QStringLiteral("COM3"), QStringLiteral("n/a"))});
    // The pauses must really sleep here: if they were only recorded, the 100 ms would not be used
    // up by the first pass and more passes would follow.
    PauseRecorder pauses(true);
    QCOMPARE(GetPortString(kVidlet, 100, &ports), std::nullopt);
    QCOMPARE(ports.calls(), 1);
    // The extra parentheses keep the macro from splitting its argument at the commas in the
    // braces.
    QCOMPARE(pauses.pauses(), (QList<int>{50, 50, 50}));
}

void TestBenchBase::deviceNameOrder_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");

    QTest::newRow("COM2 < COM10") << "COM2"
                                  << "COM10" << true;
    QTest::newRow("COM10 > COM2") << "COM10"
                                  << "COM2" << false;
    QTest::newRow("ttyACM9 < ttyACM10") << "/dev/ttyACM9"
                                        << "/dev/ttyACM10" << true;
    // The letters differ before any digit is reached, so 3 against 0 plays no part.
    QTest::newRow("ACM before USB") << "/dev/ttyACM3"
                                    << "/dev/ttyUSB0" << true;
    // Equal names are not less than each other, as a sort's comparison requires.
    QTest::newRow("equal") << "/dev/ttyS0"
                           << "/dev/ttyS0" << false;
    QTest::newRow("prefix first") << "COM"
                                  << "COM1" << true;
    // Both numbers are 1, so the tie goes to the name without the leading zero. The reversed row
    // shows that the two names still have a fixed order.
    QTest::newRow("leading zero after") << "COM01"
                                        << "COM1" << false;
    QTest::newRow("leading zero after, reversed") << "COM1"
                                                  << "COM01" << true;
    // After equal numbers the comparison goes on with the text that follows, "a" before "b".
    QTest::newRow("text after equal numbers") << "ttyS1a"
                                              << "ttyS1b" << true;
}

void TestBenchBase::deviceNameOrder() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(deviceNameLess(a, b), less);
}

// Nothing here needs a window, so the tests run with a core application and no display.
QTEST_GUILESS_MAIN(TestBenchBase)
#include "tst_benchbase.moc"
