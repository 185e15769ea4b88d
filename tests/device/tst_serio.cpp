// The device link on a real QSerialPort over a pseudo-terminal pair: the line settings, the
// pin-setup sequence, the pin commands, line reads with and without a time-out, a lost device,
// ports that cannot be opened, a device that stops taking bytes, waits cut short by the stop
// flag, the port lookup and the hardware-id texts.
#include "common/SerIO.h"
#include "support/DeviceSimulator.h"
#include "support/DiagCapture.h"
#include "support/FakePorts.h"

#include <QSerialPort>
#include <QtTest>

#include <thread>

namespace {
// The bytes that connect is expected to send: pins 00 to 19 as inputs, five bytes each, then pin 4
// as output and driven high. That makes 22 commands of five bytes, 110 in all. Tests that look at
// later writes first wait for this sequence and clear it from the simulator's record.
QByteArray pinSetupBytes() {
    QByteArray bytes;
    // Padding to two digits keeps each command at five bytes: pin 7 gives "$P07I" and pin 12 gives
    // "$P12I".
    for (int pin = 0; pin < 20; ++pin)
        bytes += QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + 'I';
    // The order counts: the loop has just made pin 4 an input like the others, so its output mode
    // and level must come last to stay in force.
    return bytes + "$P04O" + "$W04H";
}
}  // namespace

// Each test builds its own simulator and link, so nothing carries over from one to the next. A
// slot ending in _data fills the table for the slot of the same name, which Qt Test then runs once
// per row. Objects a link depends on are declared before it, so they outlive it.
class TestSerIO : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectSendsOnlyThePinSetup();
    void pinCommands_data();
    void pinCommands();
    void readLine_data();
    void readLine();
    void readWithoutTimeOutWaitsForData();
    void timeOutCountsFromTheLastByte();
    void lostDeviceFailsReadsAndWrites();
    void linkWithoutOpenPortFails();
    void deviceThatStopsReadingHoldsWrites();
    void writeLimitAtThePinSetup();
    void stopFlagEndsWaits_data();
    void stopFlagEndsWaits();
    void abandonDropsWhatWasNotTaken();
    void openFailures_data();
    void openFailures();
    void getPort_data();
    void getPort();
    void hardwareIdText_data();
    void hardwareIdText();
};

void TestSerIO::connectSendsOnlyThePinSetup() {
    DeviceSimulator sim;
    QVERIFY(sim.isValid());
    // Something the device said before the link opened: connect must leave it unread.
    sim.send("hello\n");
    // The capture starts before connect, because the message about the opened port is printed
    // during that call.
    DiagCapture out;
    SerIO link;
    // The last argument is the read time-out in seconds; 0.2 comes back as 200 from readTimeoutMs
    // below.
    link.connect(sim.portName(), 115200, 8, 0.2);
    QVERIFY(link.isOpen());
    QCOMPARE(out.lines(), QStringList{QStringLiteral("Opened serial port ") + sim.portName()});

    // Checks the helper itself, since pinCommands waits for the plain number 110.
    QCOMPARE(pinSetupBytes().size(), 110);
    // The bytes cross the pseudo-terminal in their own time, so the record is polled for up to
    // five seconds instead of being compared once.
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), pinSetupBytes(), 5000);
    // Nothing after the sequence: the next bytes on the wire are the next write's.
    link.write("#");
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), pinSetupBytes() + "#", 5000);
    // The greeting was sent before the port was opened and is still there, so opening must not
    // clear the input buffer.
    QCOMPARE(link.readLine(), QByteArray("hello\n"));

    // The settings come from the terminal's own termios record, so they show what was really
    // applied and not what the link believes.
    const termios t = sim.lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B115200));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    // One masked comparison covers three settings: no parity, one stop bit (CSTOPB clear) and no
    // RTS/CTS handshake.
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // With software flow control on, the XON and XOFF byte values would be taken out of the data
    // and could halt the output.
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
    QCOMPARE(link.readTimeoutMs(), 200);

    link.disconnect();
    QVERIFY(!link.isOpen());
}

void TestSerIO::pinCommands_data() {
    QTest::addColumn<bool>("level");  // digitalWrite rather than pinMode
    QTest::addColumn<int>("pin");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("sent");  // empty: nothing, "Unexpected state: " printed

    // "INPUT_PULLUP" also contains "INPUT", so the pull modes have to be recognised before the
    // plain input mode, or this row would send "$P07I".
    QTest::newRow("pull-up") << false << 7 << "INPUT_PULLUP" << QByteArray("$P07U");
    QTest::newRow("pull-down") << false << 12 << "INPUT_PULLDOWN" << QByteArray("$P12D");
    QTest::newRow("input") << false << 3 << "INPUT" << QByteArray("$P03I");
    QTest::newRow("output") << false << 4 << "OUTPUT" << QByteArray("$P04O");
    // The text holds both "INPUT" and "OUTPUT"; the expected O fixes which one wins.
    QTest::newRow("output tested first") << false << 5 << "INPUT_OUTPUT" << QByteArray("$P05O");
    QTest::newRow("contains pull-up") << false << 1 << "MY_INPUT_PULLUP" << QByteArray("$P01U");
    // Two digits are a minimum width: a longer number is not cut, and the command grows to six
    // bytes.
    QTest::newRow("three digits") << false << 123 << "INPUT" << QByteArray("$P123I");
    QTest::newRow("mode is case-sensitive") << false << 4 << "output" << QByteArray();
    QTest::newRow("mode unknown") << false << 4 << "ANALOG" << QByteArray();
    QTest::newRow("high") << true << 4 << "HIGH" << QByteArray("$W04H");
    QTest::newRow("low") << true << 4 << "LOW" << QByteArray("$W04L");
    QTest::newRow("high tested first") << true << 9 << "LOW_HIGH" << QByteArray("$W09H");
    // A level is recognised by name; a numeric "1" counts as unknown, although it might be taken
    // for high.
    QTest::newRow("level unknown") << true << 4 << "1" << QByteArray();
    QTest::newRow("level empty") << true << 4 << "" << QByteArray();
}

void TestSerIO::pinCommands() {
    QFETCH(bool, level);
    QFETCH(int, pin);
    QFETCH(QString, state);
    QFETCH(QByteArray, sent);

    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName(), 115200, 8, 0.2);
    // The set-up must have arrived in full before the record is cleared, or its late bytes would
    // mix with those of the command under test.
    QTRY_COMPARE_WITH_TIMEOUT(sim.received().size(), 110, 5000);
    sim.clearReceived();

    // Started after connect, so the message about the opened port is not among the captured lines.
    DiagCapture out;
    if (level)
        link.digitalWrite(pin, state);
    else
        link.pinMode(pin, state);
    // The marker makes silence testable: when a state is refused, "#" arrives with nothing before
    // it, and there is no need to wait for bytes that never come.
    link.write("#");
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), sent + "#", 5000);
    // An unknown state is reported as text and does not throw, so the caller goes on with the pin
    // unchanged.
    if (sent.isEmpty())
        QCOMPARE(out.lines(), QStringList{QStringLiteral("Unexpected state: ") + state});
    else
        QCOMPARE(out.lines(), QStringList());
    // The link stays usable.
    link.pinMode(2, QStringLiteral("INPUT"));
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), sent + "#$P02I", 5000);
}

void TestSerIO::readLine_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<QByteArray>>("lines");  // the reads, the last one after a time-out

    // The line end stays part of the returned text, CR included. The empty last entry is a read
    // that finds nothing before its time-out.
    QTest::newRow("CR LF") << QByteArray("{\"a\":1}\r\n") << QList<QByteArray>{"{\"a\":1}\r\n", ""};
    QTest::newRow("bare LF, two lines")
        << QByteArray("one\ntwo\n") << QList<QByteArray>{"one\n", "two\n", ""};
    QTest::newRow("CR alone ends nothing") << QByteArray("a\rb\n") << QList<QByteArray>{"a\rb\n"};
    // A time-out hands over the bytes gathered so far and does not keep them for the next read, so
    // a caller can get a piece of a line and must check for the line end itself.
    QTest::newRow("unfinished line at the time-out")
        << QByteArray("part") << QList<QByteArray>{"part", ""};
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{""};
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("\xff\xfe\n") << QList<QByteArray>{"\xff\xfe\n", ""};
    // A device that streams without line ends gives lines of the cap's length, not one that
    // grows for as long as it sends.
    const QByteArray endless(SerIO::MaxLineBytes * 2 + 10, 'x');
    // Twice the cap plus ten bytes gives two full lines at once; the last ten have no line end and
    // come back when the time-out has passed.
    QTest::newRow("no line end: cut at the cap")
        << endless
        << QList<QByteArray>{endless.left(SerIO::MaxLineBytes),
                             endless.mid(SerIO::MaxLineBytes, SerIO::MaxLineBytes),
                             endless.right(10), ""};
    // The read returns as soon as the cap is reached, without looking one byte further, so the
    // line feed is left over and forms a line of its own.
    QTest::newRow("a line end just past the cap")
        << QByteArray(SerIO::MaxLineBytes, 'y') + "\n"
        << QList<QByteArray>{QByteArray(SerIO::MaxLineBytes, 'y'), "\n", ""};
}

void TestSerIO::readLine() {
    QFETCH(QByteArray, sent);
    QFETCH(QList<QByteArray>, lines);
    DeviceSimulator sim;
    SerIO link;
    // Kept short, because most rows finish with a read that has to sit out the whole time-out.
    link.connect(sim.portName(), 115200, 8, 0.05);
    sim.send(sent);
    // Several lines may arrive in one go, so these reads also show that bytes beyond the first
    // line end are kept for the following call.
    for (const QByteArray& expected : lines)
        QCOMPARE(link.readLine(), expected);
}

void TestSerIO::readWithoutTimeOutWaitsForData() {
    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName());
    // Connecting with the port name alone leaves the time-out off, which is reported as -1.
    QCOMPARE(link.readTimeoutMs(), -1);
    // The line comes in two pieces, well apart; the read waits for both.
    sim.sendAfter(100, "{\"volume\"");
    sim.sendAfter(300, ":3}\r\n");
    // The first piece has no line end, so returning as soon as some data is there would give half
    // a line.
    QCOMPARE(link.readLine(), QByteArray("{\"volume\":3}\r\n"));
}

void TestSerIO::timeOutCountsFromTheLastByte() {
    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName(), 115200, 8, 0.4);
    // Each piece comes well within the time-out of the one before, the whole line after it.
    sim.sendAfter(250, "{\"loop");
    // Worked through: the gaps are 250 ms and 250 ms, both under 400, while the line is complete
    // only after 500. With one deadline for the whole read, the call would return "{\"loop" at 400
    // ms.
    sim.sendAfter(500, "Video\":true}\r\n");
    QCOMPARE(link.readLine(), QByteArray("{\"loopVideo\":true}\r\n"));
}

void TestSerIO::lostDeviceFailsReadsAndWrites() {
    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName(), 115200, 8, 0.05);
    sim.send("last words\n");
    // A good read first, so that the failures below can only come from the loss of the device.
    QCOMPARE(link.readLine(), QByteArray("last words\n"));
    sim.vanish();
    // The loss must not look like silence: with a time-out set, a quiet device gives an empty
    // line, a lost one throws.
    QVERIFY_THROWS_EXCEPTION(SerialError, link.readLine());
    QVERIFY_THROWS_EXCEPTION(SerialError, link.write("{SET: loopVideo=true}"));
    // The error is not reported once and then forgotten; reads go on failing after the failed
    // write.
    QVERIFY_THROWS_EXCEPTION(SerialError, link.readLine());
    // Closing must work without throwing even though the device is gone.
    link.disconnect();
    QVERIFY(!link.isOpen());
}

void TestSerIO::linkWithoutOpenPortFails() {
    SerIO fresh;
    QVERIFY(!fresh.isOpen());
    QVERIFY_THROWS_EXCEPTION(SerialError, fresh.readLine());
    QVERIFY_THROWS_EXCEPTION(SerialError, fresh.write("x"));
    fresh.disconnect();  // nothing to close

    // No port name (the lookup found none): nothing opens and the first pin command fails.
    DiagCapture out;
    SerIO unnamed;
    // The failure reaches the caller as an exception out of connect itself, so no separate check
    // of isOpen is needed to notice it.
    QVERIFY_THROWS_EXCEPTION(SerialError, unnamed.connect(QString(), 115200, 8, 0.5));
    QVERIFY(!unnamed.isOpen());
    // The port object exists after the failed connect although it was never opened, so a non-null
    // ser() does not mean an open link.
    QVERIFY(unnamed.ser());
    QCOMPARE(out.lines(), QStringList());

    // A closed link fails like a lost one.
    DeviceSimulator sim;
    SerIO closed;
    closed.connect(sim.portName(), 115200, 8, 0.05);
    closed.disconnect();
    QVERIFY_THROWS_EXCEPTION(SerialError, closed.readLine());
    QVERIFY_THROWS_EXCEPTION(SerialError, closed.pinMode(1, QStringLiteral("INPUT")));
}

// The simulator's stop holds the program's bytes however few they are, and they go out once it
// reads again; a write limit turns the wait into a failure that leaves the link usable.
void TestSerIO::deviceThatStopsReadingHoldsWrites() {
    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName(), 115200, 8, 0.05);
    // Without a limit set, a write waits for as long as the device takes nothing.
    QCOMPARE(link.writeLimitMs(), -1);
    // The simulator may stop only after the set-up has passed, or those bytes would be held too
    // and turn up in the final comparison.
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), pinSetupBytes(), 5000);
    sim.clearReceived();
    sim.stopReading();
    link.setWriteLimitMs(200);
    // A timed-out write is not taken back. Its text stays queued, and the "#" behind it, which is
    // why both arrive in order once reading resumes. A caller that repeats the write would send
    // the text twice.
    QVERIFY_THROWS_EXCEPTION(SerialTimeoutError, link.write("{SET: loopVideo=true}"));
    QVERIFY_THROWS_EXCEPTION(SerialTimeoutError, link.write("#"));
    QCOMPARE(sim.received(), QByteArray());
    // Reads still work while the device takes nothing.
    sim.send("still here\n");
    QCOMPARE(link.readLine(), QByteArray("still here\n"));
    sim.resumeReading();
    link.write("!");
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), QByteArray("{SET: loopVideo=true}#!"), 5000);
}

void TestSerIO::writeLimitAtThePinSetup() {
    DeviceSimulator sim;
    sim.stopReading();  // before the port is opened
    SerIO link;
    // Set before connect, because connect itself writes the pin set-up and would otherwise wait
    // without end on this device.
    link.setWriteLimitMs(200);
    try {
        link.connect(sim.portName(), 115200, 8, 0.05);
        QFAIL("the pin set-up went out");
    } catch (const SerialTimeoutError& e) {
        // The message names the limit that ran out, so a user can tell it from other failures.
        QVERIFY2(e.message().contains(QStringLiteral("within 200 ms")), e.what());
    }
    // Unlike a failed open, this leaves the port open with the pins not set, so the caller still
    // holds the device after the exception.
    QVERIFY(link.isOpen());
    QCOMPARE(sim.received(), QByteArray());
}

void TestSerIO::stopFlagEndsWaits_data() {
    QTest::addColumn<QString>("wait");
    QTest::newRow("a read without time-out") << "read";
    QTest::newRow("a write without limit") << "write";
}

// Waits that would never end on their own end soon after another thread sets the flag.
void TestSerIO::stopFlagEndsWaits() {
    QFETCH(QString, wait);
    DeviceSimulator sim;
    // The link is given a pointer to this flag, so the flag is declared first and outlives it.
    std::atomic<bool> stop{false};
    SerIO link;
    link.setStopFlag(&stop);
    link.connect(sim.portName());
    QCOMPARE(link.readTimeoutMs(), -1);
    // Done after connect: with no write limit, the pin set-up would already hang there.
    if (wait == QLatin1String("write"))
        sim.stopReading();
    // The delay lets the main thread get into its wait first. This thread touches nothing but the
    // atomic flag; the link is used from one thread alone.
    std::thread stopper([&] {
        QThread::msleep(100);
        stop = true;
    });
    if (wait == QLatin1String("read"))
        QVERIFY_THROWS_EXCEPTION(SerialStopped, link.readLine());
    else
        QVERIFY_THROWS_EXCEPTION(SerialStopped, link.write("{SET: volume=3}"));
    stopper.join();
    // Once stopped, nothing more is tried.
    QVERIFY_THROWS_EXCEPTION(SerialStopped, link.write("x"));
}

void TestSerIO::abandonDropsWhatWasNotTaken() {
    DeviceSimulator sim;
    SerIO link;
    link.connect(sim.portName(), 115200, 8, 0.05);
    QTRY_COMPARE_WITH_TIMEOUT(sim.received(), pinSetupBytes(), 5000);
    sim.clearReceived();
    sim.stopReading();
    link.setWriteLimitMs(100);
    // Leaves the text queued in the link, as deviceThatStopsReadingHoldsWrites shows; abandon then
    // has something to drop.
    QVERIFY_THROWS_EXCEPTION(SerialTimeoutError, link.write("{SET: static=true}"));
    link.abandon();
    QVERIFY(!link.isOpen());
    // The port must really be released, since another opener sends the marker below.
    QVERIFY(sim.portFree());
    // The device reads again: a marker from another opener is all it gets.
    sim.resumeReading();
    QVERIFY(sim.receiveMarker());
    QCOMPARE(sim.received(), QByteArray("#"));
}

void TestSerIO::openFailures_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("no such port") << "missing";
    QTest::newRow("held by another program") << "busy";
    QTest::newRow("impossible data bits") << "bits";
}

void TestSerIO::openFailures() {
    QFETCH(QString, why);
    DeviceSimulator sim;
    // Naming the port does not open it; only the "busy" row does, and the object then holds the
    // port until the test ends.
    QSerialPort other(sim.portName());
    QString port = sim.portName();
    // QSerialPort accepts five to eight data bits, so the 9 set below is refused.
    int bits = 8;
    if (why == QLatin1String("missing"))
        port = QStringLiteral("/dev/vidlet-no-such-port");
    else if (why == QLatin1String("busy"))
        QVERIFY(other.open(QIODevice::ReadWrite));
    else
        bits = 9;

    SerIO link;
    try {
        link.connect(port, 115200, bits, 0.5);
        QFAIL("the port opened");
    } catch (const SerialOpenError& e) {
        QCOMPARE(e.port(), port);
        QVERIFY(!e.reason().isEmpty());
        QVERIFY(e.message().contains(port));
    }
    QVERIFY(!link.isOpen());
    // In the "bits" row the port exists and could take bytes, so this shows that the failure comes
    // before the pin set-up.
    QCOMPARE(sim.received(), QByteArray());
}

void TestSerIO::getPort_data() {
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::addColumn<QString>("hwid");   // empty: the default
    QTest::addColumn<QString>("found");  // empty: no port

    const PortRecord na{"/dev/ttyS0", "n/a", "n/a"};
    const PortRecord other{"/dev/ttyUSB0", "FT232R", "USB VID:PID=0403:6001 SER=A1"};
    const PortRecord first{"/dev/ttyACM3", "Vidlet", "USB VID:PID=03EB:8009 SER=1"};
    const PortRecord second{"/dev/ttyACM0", "Vidlet", "USB VID:PID=03EB:8009 SER=2"};
    // The listed order decides, not the name: ttyACM3 stands before ttyACM0 and is taken.
    QTest::newRow("first match in the listed order")
        << QList<PortRecord>{na, other, first, second} << QString() << "/dev/ttyACM3";
    QTest::newRow("no match") << QList<PortRecord>{na, other} << QString() << QString();
    QTest::newRow("no ports") << QList<PortRecord>{} << QString() << QString();
    // The id is looked for within the longer hardware text, so the serial number after it does not
    // matter.
    QTest::newRow("other ids") << QList<PortRecord>{first, other} << "VID:PID=0403:6001"
                               << "/dev/ttyUSB0";
    QTest::newRow("case-sensitive") << QList<PortRecord>{first} << "vid:pid=03eb:8009" << QString();
    // Skipping the four characters of "USB " and taking 17 gives "VID:PID=03EB:8009": eight for
    // the label and nine for the two ids with their colon.
    QTest::newRow("the VID:PID part of a chooser entry")
        << QList<PortRecord>{other, second} << second.hwid.mid(4, 17) << "/dev/ttyACM0";
}

void TestSerIO::getPort() {
    QFETCH(QList<PortRecord>, ports);
    QFETCH(QString, hwid);
    QFETCH(QString, found);
    FakePorts fake;
    fake.setPorts(ports);
    SerIO link(&fake);
    // An empty cell calls the form without an argument, so those rows test the built-in id and not
    // a search for empty text.
    const std::optional<QString> port = hwid.isEmpty() ? link.get_port() : link.get_port(hwid);
    QCOMPARE(port.value_or(QString()), found);
    // The line above cannot tell a missing value from a present but empty name; this one can.
    QCOMPARE(port.has_value(), !found.isEmpty());
}

void TestSerIO::hardwareIdText_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // The flag decides and the numbers are then ignored, so ids of zero are not printed as if they
    // were real.
    QTest::newRow("no ids") << ::hardwareIdText(false, 0, 0) << "n/a";
    // The leading :: is needed because the test slot of the same name would otherwise hide the
    // free function.
    QTest::newRow("upper-case hex")
        << ::hardwareIdText(true, 0x03eb, 0x8009) << "USB VID:PID=03EB:8009";
    QTest::newRow("padded") << ::hardwareIdText(true, 0x1, 0xab) << "USB VID:PID=0001:00AB";
    // Only the ids are turned into upper case; the serial number keeps its letters, which matters
    // as get_port compares with regard to case.
    QTest::newRow("serial number kept as it is")
        << ::hardwareIdText(true, 0x03eb, 0x8009, "a1b2") << "USB VID:PID=03EB:8009 SER=a1b2";
    QTest::newRow("location") << ::hardwareIdText(true, 0x03eb, 0x8009, "X", "1-1.2:1.0")
                              << "USB VID:PID=03EB:8009 SER=X LOCATION=1-1.2:1.0";
    QTest::newRow("VID:PID at characters 4 to 20")
        << ::hardwareIdText(true, 0x03eb, 0x8009, "X").mid(4, 17) << "VID:PID=03EB:8009";
}

void TestSerIO::hardwareIdText() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestSerIO)
#include "tst_serio.moc"
