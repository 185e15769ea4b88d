// The device link of the Windows build over COM ports, each mapped to a device simulator on a
// pseudo-terminal of the machine that runs Wine (tests/wine/device_ports.sh starts them and
// names the ports and the files of what each received): the link connects and reads the
// options back, writes them and reads back what the device holds, gives up on a device that
// never answers or takes no bytes with its own words, stops a pending read at once on close,
// and hears of a pulled cable while it reads or watches.
#include "device/DeviceLink.h"
#include "support/DiagCapture.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The port the run script mapped for `name`, and the file holding every byte its simulator
// has received.
QString port(const char* name) {
    return qEnvironmentVariable(QByteArray("VIDLET_DEVICE_") + name);
}

QByteArray receivedBy(const char* name) {
    QFile file(qEnvironmentVariable(QByteArray("VIDLET_DEVICE_") + name + "_RECEIVED"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not readable)");
}

QByteArray pinSetupBytes() {
    QByteArray bytes;
    for (int pin = 0; pin < 20; ++pin)
        bytes += QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + 'I';
    return bytes + "$P04O$W04H";
}

const QStringList kKeys{"loopVideo",   "randStartTime", "randStartChan", "liveVideo",
                        "alphabetize", "showVolume",    "showChannel",   "volume"};

QByteArray getsOf(const QStringList& keys) {
    QByteArray gets;
    for (const QString& key : keys)
        gets += "{GET: " + key.toLatin1() + "}";
    return gets;
}

// Every signal of a link, in the order they came.
struct Answers {
    explicit Answers(DeviceLink& link) {
        QObject::connect(&link, &DeviceLink::connected, [this] { seen << "connected"; });
        QObject::connect(&link, &DeviceLink::written,
                         [this](const QString& c) { seen << "written " + c; });
        QObject::connect(&link, &DeviceLink::readBack, [this](const QString& k, double v) {
            seen << QStringLiteral("readBack %1=%2").arg(k).arg(v);
        });
        QObject::connect(&link, &DeviceLink::readBackDone, [this](const QStringList& missing) {
            seen << (missing.isEmpty() ? QStringLiteral("readBackDone")
                                       : "readBackDone without " + missing.join(' '));
        });
        QObject::connect(&link, &DeviceLink::notVidlet, [this](const QString& p, bool nothing) {
            seen << "notVidlet " + p + (nothing ? " heard nothing" : " no reply");
        });
        QObject::connect(&link, &DeviceLink::openFailed,
                         [this](const QString& p, const QString& r) {
                             seen << "openFailed " + p;
                             reason = r;
                         });
        QObject::connect(&link, &DeviceLink::failed, [this](const QString& p, const QString& r) {
            seen << "failed " + p + ": " + r;
        });
        QObject::connect(&link, &DeviceLink::serialError, [this](const QString& r) {
            seen << "serialError";
            reason = r;
        });
        QObject::connect(&link, &DeviceLink::disconnected, [this](const QString& r) {
            seen << "disconnected";
            reason = r;
        });
    }
    bool has(const QString& what) const { return seen.contains(what); }
    QStringList seen;
    QString reason;
};

QStringList readBacks(const QHash<QString, double>& values) {
    QStringList seen;
    for (const QString& key : kKeys)
        seen << QStringLiteral("readBack %1=%2").arg(key).arg(values.value(key));
    return seen;
}

}  // namespace

class TestDeviceLinkCom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void connectsAndReadsTheOptions();
    void writesAndReadsBackWhatTheDeviceHolds();
    void portThatDoesNotOpen();
    void deviceThatNeverAnswers();
    void closeEndsAPendingRead();
    void deviceTakingNoBytes();
    void cablePulledDuringReadBack();
    void cablePulledWhileWatching();

private:
    // A wait of the link that never ends ends the run with a message, not at ctest's time-out.
    std::unique_ptr<Watchdog> m_watchdog;
};

void TestDeviceLinkCom::initTestCase() {
    for (const char* name : {"ANSWERING", "SILENT", "STOPPED", "PULLED", "WATCHED"})
        QVERIFY2(port(name).startsWith(QLatin1String("COM")),
                 "Run through tests/wine/device_ports.sh, which maps the COM ports");
}

void TestDeviceLinkCom::init() {
    m_watchdog = std::make_unique<Watchdog>(
        std::chrono::seconds(60), [] { qFatal("The device link did not answer within 60 s"); });
}

void TestDeviceLinkCom::cleanup() {
    m_watchdog.reset();
}

void TestDeviceLinkCom::connectsAndReadsTheOptions() {
    // The simulator holds loopVideo and showChannel on and volume 4.
    const QString com = port("ANSWERING");
    DeviceLink link;
    Answers answers(link);
    DiagCapture out;
    link.open(com, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    QVERIFY(out.text().contains("Opened serial port " + com));
    QTRY_COMPARE(receivedBy("ANSWERING"), pinSetupBytes());
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("readBackDone"), 10000);
    QCOMPARE(answers.seen, QStringList{"connected"} +
                               readBacks({{"loopVideo", 1}, {"showChannel", 1}, {"volume", 4}}) +
                               QStringList{"readBackDone"});
    QTRY_COMPARE(receivedBy("ANSWERING"), pinSetupBytes() + getsOf(kKeys));
    QVERIFY(out.text().contains(QStringLiteral("\n{\"volume\":4}\r\n\n")));
    link.close();
}

void TestDeviceLinkCom::writesAndReadsBackWhatTheDeviceHolds() {
    const QString com = port("ANSWERING");
    const qsizetype before = receivedBy("ANSWERING").size();
    DeviceLink link;
    Answers answers(link);
    link.open(com, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    const QStringList commands{"{SET: loopVideo=false}", "{SET: randStartTime=true}",
                               "{SET: liveVideo=true}",  "{SET: showChannel=false}",
                               "{SET: volume=2}",        "{SET: static=true}"};
    for (const QString& command : commands)
        link.write(command);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("written {SET: static=true}"), 10000);
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("readBackDone"), 10000);
    QStringList expected{"connected"};
    for (const QString& command : commands)
        expected << "written " + command;
    expected += readBacks({{"randStartTime", 1}, {"liveVideo", 1}, {"volume", 2}});
    expected << "readBackDone";
    QCOMPARE(answers.seen, expected);
    // The bytes on the wire, one command after the other, nothing between them.
    QTRY_COMPARE(receivedBy("ANSWERING").mid(before),
                 pinSetupBytes() + commands.join(QString()).toLatin1() + getsOf(kKeys));
    link.close();
}

void TestDeviceLinkCom::portThatDoesNotOpen() {
    DeviceLink link;
    Answers answers(link);
    link.open(QStringLiteral("COM42"), 0.5);
    QTRY_VERIFY(answers.has("openFailed COM42"));
    QVERIFY(!answers.reason.isEmpty());
    link.readOptions();
    link.close();
    QCOMPARE(answers.seen, QStringList{"openFailed COM42"});
}

void TestDeviceLinkCom::deviceThatNeverAnswers() {
    // Ten reads of 50 ms while the first key is read: the link gives up with its own words.
    const QString com = port("SILENT");
    const qsizetype before = receivedBy("SILENT").size();
    DeviceLink link;
    Answers answers(link);
    link.open(com, 0.05);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    DiagCapture out;
    link.readOptions();
    const QString notVidlet = "notVidlet " + com + " heard nothing";
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(notVidlet), 10000);
    QCOMPARE(answers.seen, (QStringList{"connected", notVidlet}));
    QVERIFY2(out.text().contains("Nothing came from " + com + ": it is not a Vidlet"),
             qPrintable(out.text()));
    QTRY_COMPARE(receivedBy("SILENT").mid(before), pinSetupBytes() + "{GET: loopVideo}");
    link.close();
}

void TestDeviceLinkCom::closeEndsAPendingRead() {
    // Reads of 30 s from a silent device: the read-back would take 40 minutes; close() ends it
    // within the link's slices.
    const QString com = port("SILENT");
    const qsizetype before = receivedBy("SILENT").size();
    DeviceLink link;
    Answers answers(link);
    link.open(com, 30.0);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(receivedBy("SILENT").mid(before).endsWith("{GET: loopVideo}"), 10000);
    DiagCapture out;
    QElapsedTimer closing;
    closing.start();
    link.close();
    // Far below the 30 s read, far above a slice on a loaded machine.
    QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(answers.seen, QStringList{"connected"});
    QCOMPARE(out.text(), QString());
    // The port is let go: a new link opens it.
    DeviceLink again;
    Answers second(again);
    again.open(com, 0.05);
    QTRY_VERIFY_WITH_TIMEOUT(second.has("connected"), 10000);
    QCOMPARE(receivedBy("SILENT").mid(before),
             pinSetupBytes() + "{GET: loopVideo}" + pinSetupBytes());
}

void TestDeviceLinkCom::deviceTakingNoBytes() {
    // The device takes nothing from the start: the pin set-up fails at the write limit.
    const QString com = port("STOPPED");
    DeviceLink link;
    link.setWriteLimitMs(300);
    Answers answers(link);
    link.open(com, 0.5);
    const QString failure = "failed " + com + ": The device did not take the data within 0.3 s.";
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(failure), 10000);
    link.write(QStringLiteral("{SET: volume=1}"));
    link.startWatch();
    link.close();
    QCOMPARE(answers.seen, QStringList{failure});
}

void TestDeviceLinkCom::cablePulledDuringReadBack() {
    // The simulator ends when randStartChan is asked for, without an answer. With reads of 30 s
    // the read under way fails as the cable goes, not when its time is up.
    const QString com = port("PULLED");
    DeviceLink link;
    Answers answers(link);
    link.open(com, 30.0);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    DiagCapture out;
    link.readOptions();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("serialError"), 15000);
    QCOMPARE(answers.seen, (QStringList{"connected", "readBack loopVideo=0",
                                        "readBack randStartTime=0", "serialError"}));
    // The step and the port once, then the system's reason.
    QVERIFY2(answers.reason.startsWith("Reading from " + com + " failed: ") &&
                 answers.reason.count(com) == 1,
             qPrintable(answers.reason));
    QVERIFY(out.text().contains(QStringLiteral("The Vidlet device failed: ")));
    // The link stays until its watch finds the device gone.
    link.startWatch();
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("disconnected"), 15000);
    QCOMPARE(answers.seen.last(), QStringLiteral("disconnected"));
}

void TestDeviceLinkCom::cablePulledWhileWatching() {
    // The simulator ends on a get of volume, which the test sends as a command of its own
    // while the watch reads.
    const QString com = port("WATCHED");
    DeviceLink link;
    Answers answers(link);
    link.open(com, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("connected"), 10000);
    link.startWatch();
    DiagCapture out;
    link.write(QStringLiteral("{GET: volume}"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.has("disconnected"), 15000);
    QCOMPARE(answers.seen, (QStringList{"connected", "written {GET: volume}", "disconnected"}));
    QVERIFY2(answers.reason.startsWith("Reading from " + com + " failed: ") &&
                 answers.reason.count(com) == 1,
             qPrintable(answers.reason));
    QVERIFY(out.text().contains(QStringLiteral("The Vidlet device is gone: ")));
}

QTEST_GUILESS_MAIN(TestDeviceLinkCom)
#include "tst_devicelink_com.moc"
