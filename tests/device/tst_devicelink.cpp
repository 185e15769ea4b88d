// The device link off the GUI thread, on a real QSerialPort over a pseudo-terminal with the
// device simulator: the serial work happens on the link's thread and every answer comes on the
// owner's; the order of the bytes, the read-back's answers, a port that does not open, a device
// that stops taking bytes, close() cutting short what is pending, and the disconnect watch.
#include "device/DeviceLink.h"
#include "support/DeviceSimulator.h"
#include "support/DiagCapture.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

Q_DECLARE_METATYPE(DeviceSimulator::Behaviour)

namespace {
QByteArray pinSetupBytes() {
    QByteArray bytes;
    for (int pin = 0; pin < 20; ++pin)
        bytes += QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + 'I';
    return bytes + "$P04O$W04H";
}

// Every signal of a link, in the order they came, with their arguments; and the thread each
// came on.
struct Answers {
    explicit Answers(DeviceLink& link) {
        const auto note = [this](QString what) {
            seen << what;
            threads << QThread::currentThread();
        };
        QObject::connect(&link, &DeviceLink::connected, [note] { note("connected"); });
        QObject::connect(&link, &DeviceLink::written,
                         [note](const QString& c) { note("written " + c); });
        QObject::connect(&link, &DeviceLink::readBack, [note](const QString& k, double v) {
            note(QStringLiteral("readBack %1=%2").arg(k).arg(v));
        });
        QObject::connect(&link, &DeviceLink::readBackDone, [note](const QStringList& missing) {
            note(missing.isEmpty() ? QStringLiteral("readBackDone")
                                   : "readBackDone without " + missing.join(' '));
        });
        QObject::connect(&link, &DeviceLink::notVidlet, [note](const QString& p, bool nothing) {
            note("notVidlet " + p + (nothing ? " heard nothing" : " no reply"));
        });
        QObject::connect(&link, &DeviceLink::openFailed,
                         [note](const QString& p, const QString&) { note("openFailed " + p); });
        QObject::connect(&link, &DeviceLink::failed, [note](const QString& p, const QString& r) {
            note("failed " + p + ": " + r);
        });
        QObject::connect(&link, &DeviceLink::serialError,
                         [note](const QString&) { note("serialError"); });
        QObject::connect(&link, &DeviceLink::disconnected,
                         [note](const QString&) { note("disconnected"); });
    }
    bool has(const QString& what) const { return seen.contains(what); }
    QStringList seen;
    QList<QThread*> threads;
};

void openAndWait(DeviceLink& link, Answers& answers, DeviceSimulator& sim, double timeout = 0.1) {
    link.open(sim.portName(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
}
}  // namespace

class TestDeviceLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void workOnItsThreadAnswersOnOwners();
    void readOptionsAnswersEveryKey();
    void requestsKeepTheirOrder();
    void portThatDoesNotOpen();
    void deviceTakingNoBytes_data();
    void deviceTakingNoBytes();
    void noVidletOnThePort_data();
    void noVidletOnThePort();
    void closeCutsReadBackShort();
    void closeGivesUpAStuckWrite();
    void noAnswerAfterClose();
    void watchNoticesLostDevice();
    void lostDeviceDuringReadBack();
};

void TestDeviceLink::workOnItsThreadAnswersOnOwners() {
    DeviceSimulator sim;
    DeviceLink link;
    Answers answers(link);
    QSet<QThread*> printers;
    const DiagnosticSink previous =
        setDiagnosticSink([&](const QString&) { printers << QThread::currentThread(); });
    openAndWait(link, answers, sim);
    link.write(QStringLiteral("{SET: loopVideo=true}"));
    QTRY_VERIFY(answers.has("written {SET: loopVideo=true}"));
    setDiagnosticSink(previous);

    // Written means the system took the bytes; the simulator reads them a moment later.
    QTRY_COMPARE(sim.received(), pinSetupBytes() + "{SET: loopVideo=true}");
    // "Opened serial port" and "Writing serial command" were printed where the port lives.
    QCOMPARE(printers.size(), 1);
    QVERIFY(!printers.contains(QThread::currentThread()));
    for (QThread* t : answers.threads)
        QCOMPARE(t, QThread::currentThread());
    QVERIFY(!sim.portFree());
    link.close();
    QVERIFY(link.isClosed());
    QVERIFY(sim.portFree());
}

void TestDeviceLink::readOptionsAnswersEveryKey() {
    DeviceSimulator sim;
    sim.setOption("loopVideo", "true");
    sim.setOption("showVolume", "true");
    sim.setOption("volume", "4");
    sim.setReply("alphabetize", "{\"alphabetize\" true}\r\n");  // no colon: not answered
    sim.setOption("static", "true");
    DeviceLink link;
    Answers answers(link);
    openAndWait(link, answers, sim);
    DiagCapture out;
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("readBackDone without alphabetize"), 10000);
    QCOMPARE(answers.seen,
             (QStringList{"connected", "readBack loopVideo=1", "readBack randStartTime=0",
                          "readBack randStartChan=0", "readBack liveVideo=0",
                          "readBack showVolume=1", "readBack showChannel=0", "readBack volume=4",
                          "readBackDone without alphabetize"}));
    QCOMPARE(sim.getKeys(), (QStringList{"loopVideo", "randStartTime", "randStartChan", "liveVideo",
                                         "alphabetize", "showVolume", "showChannel", "volume"}));
    // The volume's reply line is printed whole, with its own line end.
    QVERIFY(out.text().contains(QStringLiteral("\n{\"volume\":4}\r\n\n")));
    QVERIFY(out.text().contains(QStringLiteral("The reply for alphabetize has no colon")));
}

void TestDeviceLink::requestsKeepTheirOrder() {
    // Asked for in one go, before the port is even open: served one after the other.
    DeviceSimulator sim;
    DeviceLink link;
    Answers answers(link);
    link.open(sim.portName(), 0.1);
    link.write(QStringLiteral("{SET: static=true}"));
    link.readOptions();
    link.write(QStringLiteral("{SET: volume=2}"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("written {SET: volume=2}"), 10000);
    QByteArray gets;
    for (const char* key : {"loopVideo", "randStartTime", "randStartChan", "liveVideo",
                            "alphabetize", "showVolume", "showChannel", "volume"})
        gets += QByteArray("{GET: ") + key + "}";
    QTRY_COMPARE(sim.received(), pinSetupBytes() + "{SET: static=true}" + gets + "{SET: volume=2}");
    QCOMPARE(answers.seen.first(), QStringLiteral("connected"));
    QCOMPARE(answers.seen.at(1), QStringLiteral("written {SET: static=true}"));
    QCOMPARE(answers.seen.at(answers.seen.size() - 2), QStringLiteral("readBackDone"));
}

void TestDeviceLink::portThatDoesNotOpen() {
    DeviceLink link;
    Answers answers(link);
    link.open(QStringLiteral("/dev/vidlet-no-such-port"), 0.1);
    QTRY_VERIFY(answers.has("openFailed /dev/vidlet-no-such-port"));
    // The link is spent: later requests do nothing.
    link.write(QStringLiteral("{SET: loopVideo=true}"));
    link.readOptions();
    link.close();
    QCOMPARE(answers.seen, QStringList{"openFailed /dev/vidlet-no-such-port"});
}

void TestDeviceLink::deviceTakingNoBytes_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("the pin set-up") << "open";
    QTest::newRow("a command") << "write";
    QTest::newRow("a get of the read-back") << "readBack";
}

void TestDeviceLink::deviceTakingNoBytes() {
    QFETCH(QString, when);
    DeviceSimulator sim;
    DeviceLink link;
    link.setWriteLimitMs(300);
    Answers answers(link);
    if (when == QLatin1String("open")) {
        sim.stopReading();
        link.open(sim.portName(), 0.1);
    } else {
        openAndWait(link, answers, sim);
        sim.stopReading();
        if (when == QLatin1String("write"))
            link.write(QStringLiteral("{SET: loopVideo=true}"));
        else
            link.readOptions();
    }
    const QString failure =
        "failed " + sim.portName() + ": The device did not take the data within 0.3 s.";
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(failure), 10000);
    // The port is closed, and the link does nothing more.
    QVERIFY(sim.portFree());
    link.write(QStringLiteral("{SET: volume=1}"));
    link.startWatch();
    link.close();
    QCOMPARE(answers.seen.last(), failure);
    QCOMPARE(answers.seen.count(failure), 1);
    QVERIFY(!answers.has("readBackDone"));
}

void TestDeviceLink::noVidletOnThePort_data() {
    QTest::addColumn<DeviceSimulator::Behaviour>("behaviour");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("verdict");
    const QStringList all{"loopVideo",   "randStartTime", "randStartChan", "liveVideo",
                          "alphabetize", "showVolume",    "showChannel",   "volume"};
    QTest::newRow("silent: the first key only")
        << DeviceSimulator::Behaviour::Silent << QStringList{"loopVideo"} << "heard nothing";
    QTest::newRow("unasked lines: every key")
        << DeviceSimulator::Behaviour::UnaskedLines << all << "no reply";
}

// A port whose device gives no reply is let go: the link says so once and closes the port.
void TestDeviceLink::noVidletOnThePort() {
    QFETCH(DeviceSimulator::Behaviour, behaviour);
    QFETCH(QStringList, asked);
    QFETCH(QString, verdict);
    DeviceSimulator sim;
    sim.setBehaviour(behaviour);
    DeviceLink link;
    Answers answers(link);
    // Ten reads of 50 ms: half a second for the device to say anything while the first key is
    // read.
    openAndWait(link, answers, sim, 0.05);
    link.readOptions();
    const QString notVidlet = "notVidlet " + sim.portName() + " " + verdict;
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(notVidlet), 10000);
    QCOMPARE(answers.seen, (QStringList{"connected", notVidlet}));
    QCOMPARE(sim.getKeys(), asked);
    QVERIFY(sim.portFree());
    // The link is spent.
    link.write(QStringLiteral("{SET: volume=1}"));
    link.close();
    QCOMPARE(answers.seen.last(), notVidlet);
}

void TestDeviceLink::closeCutsReadBackShort() {
    // A silent device and reads of 30 s: the whole read-back would take 40 minutes.
    DeviceSimulator sim;
    sim.setSilent(true);
    DeviceLink link;
    Answers answers(link);
    openAndWait(link, answers, sim, 30.0);
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(sim.getKeys().contains(QStringLiteral("loopVideo")), 10000);
    DiagCapture out;
    link.close();
    QCOMPARE(sim.getKeys(), QStringList{"loopVideo"});
    QCOMPARE(answers.seen, QStringList{"connected"});
    QVERIFY(sim.portFree());
    // Nothing more was printed either: no next key was asked.
    QCOMPARE(out.text(), QString());
}

void TestDeviceLink::closeGivesUpAStuckWrite() {
    // No write limit at all: only close() ends the wait.
    DeviceSimulator sim;
    DeviceLink link;
    link.setWriteLimitMs(-1);
    Answers answers(link);
    openAndWait(link, answers, sim);
    sim.stopReading();
    sim.clearReceived();
    DiagCapture out;
    link.write(QStringLiteral("{SET: liveVideo=true}"));
    link.write(QStringLiteral("{SET: liveVideo=false}"));
    QTRY_VERIFY(out.text().contains(QStringLiteral("{SET: liveVideo=true}")));
    link.close();
    QCOMPARE(answers.seen, QStringList{"connected"});
    QVERIFY(sim.portFree());
    // What the device never took is dropped, and the queued command was never sent.
    sim.resumeReading();
    QVERIFY(sim.receiveMarker());
    QCOMPARE(sim.received(), QByteArray("#"));
    QVERIFY(!out.text().contains(QStringLiteral("{SET: liveVideo=false}")));
}

void TestDeviceLink::noAnswerAfterClose() {
    DeviceSimulator sim;
    DeviceLink link;
    Answers answers(link);
    link.open(sim.portName(), 0.1);
    // The thread opens the port and answers meanwhile; with no event served before close(),
    // the answer is not delivered.
    QDeadlineTimer deadline(10000);
    while (sim.received().size() < pinSetupBytes().size() && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(sim.received(), pinSetupBytes());
    link.close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(answers.seen, QStringList());
    link.open(sim.portName(), 0.1);
    link.close();
    QCOMPARE(answers.seen, QStringList());
}

void TestDeviceLink::watchNoticesLostDevice() {
    DeviceSimulator sim;
    DeviceLink link;
    Answers answers(link);
    openAndWait(link, answers, sim);
    link.startWatch();
    link.startWatch();  // a second start changes nothing
    // What the device says unasked is no answer of the link's.
    sim.send("{\"event\":\"button\"}\r\n");
    DiagCapture out;
    sim.vanish();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("disconnected"), 5000);
    QCOMPARE(answers.seen, (QStringList{"connected", "disconnected"}));
    QVERIFY(out.text().contains(QStringLiteral("The Vidlet device is gone: ")));
}

void TestDeviceLink::lostDeviceDuringReadBack() {
    DeviceSimulator sim;
    sim.vanishOnGet("randStartChan");
    DeviceLink link;
    Answers answers(link);
    openAndWait(link, answers, sim);
    DiagCapture out;
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("serialError"), 10000);
    QCOMPARE(answers.seen, (QStringList{"connected", "readBack loopVideo=0",
                                        "readBack randStartTime=0", "serialError"}));
    QVERIFY(out.text().contains(QStringLiteral("The Vidlet device failed: ")));
    // The link stays until its watch finds the device gone.
    link.startWatch();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("disconnected"), 5000);
}

QTEST_GUILESS_MAIN(TestDeviceLink)
#include "tst_devicelink.moc"
