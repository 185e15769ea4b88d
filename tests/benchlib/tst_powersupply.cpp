// The bench power supply against a simulated supply on a pseudo-terminal, through a real
// serial port: the set-up commands with their pauses, the other commands, and current reads.
#include "BenchTestSupport.h"
#include "SupplySimulator.h"
#include "benchlib/PowerSupply.h"
#include "support/DiagCapture.h"
#include "support/FakePorts.h"

#include <QTest>

#include <memory>

namespace {

const QString kPause = QStringLiteral("pause 50");

// A simulated supply listed among other ports, with every pause of the library logged in
// order with the commands the supply receives.
struct Bench {
    Bench() : supply(&log), pauses(false) {
        ports.setPorts({// Vendor id only, product id only: not the supply, and never to be opened.
                        PortRecord{QStringLiteral("/nonexistent/ttyA"), QStringLiteral("n/a"),
                                   QStringLiteral("USB VID:PID=0416:1234")},
                        PortRecord{QStringLiteral("/nonexistent/ttyB"), QStringLiteral("n/a"),
                                   QStringLiteral("USB VID:PID=1234:5011")},
                        PortRecord{supply.portName(), QStringLiteral("USB Serial"),
                                   QStringLiteral("USB VID:PID=0416:5011 SER=NT2009101400")}});
        // Every command follows its own pause: at the n-th pause, n-1 commands have been
        // sent. Waiting for them to arrive keeps the log in the order things happened.
        pauses.beforeRecord = [this](int number, int ms) {
            supply.waitForCommands(number - 1, 2000);
            log.append(QStringLiteral("pause %1").arg(ms));
        };
    }

    EventLog log;
    SupplySimulator supply;
    FakePorts ports;
    PauseRecorder pauses;
};

}  // namespace

class TestPowerSupply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setUpSendsCommandsInOrderWithPauses();
    void commands();
    void printInfo();
    void readCurrent_data();
    void readCurrent();
    void failedSetUpIsReported();
};

void TestPowerSupply::setUpSendsCommandsInOrderWithPauses() {
    Bench bench;
    QVERIFY(bench.supply.isReady());
    DiagCapture out;

    PowerSupply psu(5, 1.5, &bench.ports);

    QTRY_COMPARE(bench.log.lines(), (QStringList{kPause, "OCP0", kPause, "OVP1", kPause, "VSET1:5",
                                                 kPause, "ISET1:1.5"}));
    QCOMPARE(out.text(), QStringLiteral("Waiting for power supply... Connected! ") +
                             bench.supply.portName() + '\n');
    QVERIFY(psu.serial && psu.serial->isOpen());
    const termios t = bench.supply.lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(psu.current_limit, 1.5);
    QCOMPARE(psu.vid, QStringLiteral("0416"));
    QCOMPARE(psu.pid, QStringLiteral("5011"));
}

void TestPowerSupply::commands() {
    Bench bench;
    PowerSupply psu(12, 2, &bench.ports);
    QVERIFY(bench.supply.waitForCommands(4, 5000));
    bench.log.clear();

    psu.turnOutputOn();
    psu.setOutputVoltage(3.3);
    psu.setCurrentLimit(0.025);
    psu.disableOverCurrentProtection();
    psu.enableOverVoltageProtection();
    psu.turnOutputOff();

    QTRY_COMPARE(bench.log.lines(),
                 (QStringList{kPause, "OUT1", kPause, "VSET1:3.3", kPause, "ISET1:0.025", kPause,
                              "OCP0", kPause, "OVP1", kPause, "OUT0"}));
    QCOMPARE(psu.current_limit, 0.025);
}

void TestPowerSupply::printInfo() {
    Bench bench;
    // 34 bytes: only the first 30 are read.
    bench.supply.setIdentity("BENCH PSU 30V5A V1.0 SN:000123456");
    PowerSupply psu(5, 1, &bench.ports);
    DiagCapture out;
    psu.printInfo();
    QCOMPARE(out.text(), QStringLiteral("\nBENCH PSU 30V5A V1.0 SN:000123\n"));
}

void TestPowerSupply::readCurrent_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("amperes");

    QTest::newRow("reading") << QByteArray("0.532") << true << 0.532;
    QTest::newRow("blanks around") << QByteArray(" 1.5 ") << true << 1.5;
    QTest::newRow("first five bytes") << QByteArray("1.2345") << true << 1.234;
    QTest::newRow("rounded to five places") << QByteArray("1e-06") << true << 0.0;
    QTest::newRow("short reply") << QByteArray("2") << true << 2.0;
    QTest::newRow("not a number") << QByteArray("ERR!?") << false << 0.0;
    // Found by the fuzzer: rounding to five places overflowed to an infinite current.
    QTest::newRow("too large to round") << QByteArray("1e308") << true << 1e308;
    QTest::newRow("silent supply") << QByteArray() << false << 0.0;
}

void TestPowerSupply::readCurrent() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, hasValue);
    QFETCH(double, amperes);

    Bench bench;
    bench.supply.setCurrentReply(reply);
    PowerSupply psu(5, 1, &bench.ports);
    QVERIFY(bench.supply.waitForCommands(4, 5000));
    bench.log.clear();
    DiagCapture out;

    const std::optional<double> current = psu.readCurrent();

    QCOMPARE(bench.log.lines(), (QStringList{kPause, "IOUT1?"}));
    if (hasValue) {
        QVERIFY(current);
        QCOMPARE(*current, amperes);
        QCOMPARE(out.text(), QString());
    } else {
        QVERIFY(!current);
        QCOMPARE(out.text(), QStringLiteral("Power supply read current error\n"));
    }
}

void TestPowerSupply::failedSetUpIsReported() {
    FakePorts ports;
    ports.setPorts({PortRecord{QStringLiteral("/nonexistent/ttyPSU"), QStringLiteral("n/a"),
                               QStringLiteral("USB VID:PID=0416:5011")}});
    PauseRecorder pauses;
    DiagCapture out;

    PowerSupply psu(5, 1, &ports);

    QVERIFY2(out.text().startsWith(QStringLiteral("Waiting for power supply... Something failed "
                                                  "during power supply init: /nonexistent/ttyPSU")),
             qPrintable(out.text()));
    QVERIFY(!psu.serial);
    QCOMPARE(pauses.pauses(), QList<int>());  // no command was tried after the failure

    out.clear();
    QCOMPARE(psu.readCurrent(), std::nullopt);
    QCOMPARE(out.text(), QStringLiteral("Power supply read current error\n"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, psu.setOutputVoltage(5));
}

QTEST_GUILESS_MAIN(TestPowerSupply)
#include "tst_powersupply.moc"
