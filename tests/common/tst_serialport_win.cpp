// The Windows serial layer on real COM ports: under Wine, ports mapped to pseudo-terminals with a
// peer on the other side (tests/common/com_peer.cpp, set up by wine_com_ports.sh, which names
// the ports in the environment). The line settings go into the blocks drivers hand out and reach
// the terminal, lines go out and come back, every wait ends within its time (so a link that
// waits in short slices closes at once), a device that stops taking bytes times a write out, a
// pulled cable fails the waits, and the port listing finds the ports through the registry where
// SetupAPI lists none.
#include "common/SerialLine_win.h"
#include "common/SerialPort.h"
#include "common/SerialPorts.h"
#include "support/Watchdog.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The ports the run script mapped: one whose peer answers every line, one whose peer goes away
// on "@hangup", one whose peer stops reading on "@stop".
QString portFromEnvironment(const char* variable) {
    return qEnvironmentVariable(variable);
}

// Far above every wait below, far below the test's time-out: a wait that does not end when it
// should fails the check instead of hanging the run.
constexpr qint64 kSlackMs = 1500;

// One line, read as a link reads it: waits of 20 ms until a line feed or `ms` have passed.
QByteArray readLine(SerialPort& port, int ms, SerialPort::Wait* last = nullptr) {
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    SerialPort::Wait wait = SerialPort::Wait::TimedOut;
    while (!line.endsWith('\n') && timer.elapsed() < ms) {
        wait = port.waitForReadable(20);
        if (wait == SerialPort::Wait::Failed)
            break;
        while (!line.endsWith('\n')) {
            const QByteArray byte = port.readAvailable(1);
            if (byte.isEmpty())
                break;
            line += byte;
        }
    }
    if (last)
        *last = wait;
    return line;
}

bool sendLine(SerialPort& port, const QByteArray& line) {
    return port.write(line) && port.waitForWritten(2000) == SerialPort::Wait::Ready &&
           port.bytesToWrite() == 0;
}

}  // namespace

class TestSerialPortWin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void lineSettingsIntoTheDriversBlock_data();
    void lineSettingsIntoTheDriversBlock();
    void lineSettingsReachTheTerminal_data();
    void lineSettingsReachTheTerminal();
    void linesGoOutAndComeBack();
    void waitEndsWithTheFirstByte();
    void waitsEndAfterTheirTime_data();
    void waitsEndAfterTheirTime();
    void closeAfterASliceOfWaiting();
    void writeTheDeviceDoesNotTakeTimesOut();
    void pulledCableFailsTheWaits();
    void openFailures_data();
    void openFailures();
    void listingFindsTheRegistryPorts();

private:
    QString m_echo;
    QString m_hangup;
    QString m_stall;
    // A wait that never ends ends the run with a message, rather than at the test's time-out.
    std::unique_ptr<Watchdog> m_watchdog;
};

void TestSerialPortWin::initTestCase() {
    m_echo = portFromEnvironment("VIDLET_ECHO_PORT");
    m_hangup = portFromEnvironment("VIDLET_HANGUP_PORT");
    m_stall = portFromEnvironment("VIDLET_STALL_PORT");
    QVERIFY2(!m_echo.isEmpty() && !m_hangup.isEmpty() && !m_stall.isEmpty(),
             "Run through wine_com_ports.sh, which maps the COM ports and names them");
}

void TestSerialPortWin::init() {
    m_watchdog = std::make_unique<Watchdog>(std::chrono::seconds(30), [] {
        qFatal("A wait of the serial port did not end within 30 s");
    });
}

void TestSerialPortWin::cleanup() {
    m_watchdog.reset();
}

void TestSerialPortWin::lineSettingsIntoTheDriversBlock_data() {
    // The blocks drivers hand out through GetCommState.
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("modemLines");
    DCB zeros{};
    zeros.DCBlength = sizeof zeros;
    DCB handshakes = zeros;
    handshakes.BaudRate = CBR_9600;
    handshakes.ByteSize = 7;
    handshakes.Parity = EVENPARITY;
    handshakes.StopBits = TWOSTOPBITS;
    handshakes.fParity = TRUE;
    handshakes.fOutxCtsFlow = TRUE;
    handshakes.fOutxDsrFlow = TRUE;
    handshakes.fDsrSensitivity = TRUE;
    handshakes.fOutX = TRUE;
    handshakes.fInX = TRUE;
    handshakes.fDtrControl = DTR_CONTROL_HANDSHAKE;
    handshakes.fRtsControl = RTS_CONTROL_HANDSHAKE;
    handshakes.fAbortOnError = TRUE;
    handshakes.fNull = TRUE;
    handshakes.XonChar = 0x11;
    handshakes.XoffChar = 0x13;
    handshakes.XonLim = 2048;
    handshakes.XoffLim = 512;
    DCB sameCharacters = handshakes;
    sameCharacters.XoffChar = sameCharacters.XonChar;
    const auto bytes = [](const DCB& dcb) {
        return QByteArray(reinterpret_cast<const char*>(&dcb), sizeof dcb);
    };
    // Some virtual and Bluetooth ports' drivers hand out a block of zeros.
    QTest::newRow("a block of zeros") << bytes(zeros) << true;
    QTest::newRow("every handshake on") << bytes(handshakes) << true;
    QTest::newRow("every handshake on, modem lines off") << bytes(handshakes) << false;
    QTest::newRow("one character for XON and XOFF") << bytes(sameCharacters) << true;
}

void TestSerialPortWin::lineSettingsIntoTheDriversBlock() {
    QFETCH(QByteArray, block);
    QFETCH(bool, modemLines);
    DCB dcb{};
    QCOMPARE(block.size(), qsizetype(sizeof dcb));
    memcpy(&dcb, block.constData(), sizeof dcb);
    const DCB given = dcb;
    SerialSettings settings;
    settings.dataTerminalReady = modemLines;
    settings.requestToSend = modemLines;
    applySerialSettings(dcb, settings);
    QCOMPARE(dcb.BaudRate, DWORD(115200));
    QCOMPARE(dcb.ByteSize, BYTE(8));
    QCOMPARE(dcb.Parity, BYTE(NOPARITY));
    QCOMPARE(dcb.StopBits, BYTE(ONESTOPBIT));
    QCOMPARE(dcb.fBinary, DWORD(TRUE));
    QCOMPARE(dcb.fParity, DWORD(FALSE));
    QCOMPARE(dcb.fOutxCtsFlow, DWORD(FALSE));
    QCOMPARE(dcb.fOutxDsrFlow, DWORD(FALSE));
    QCOMPARE(dcb.fDsrSensitivity, DWORD(FALSE));
    QCOMPARE(dcb.fOutX, DWORD(FALSE));
    QCOMPARE(dcb.fInX, DWORD(FALSE));
    QCOMPARE(dcb.fDtrControl, DWORD(modemLines ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE));
    QCOMPARE(dcb.fRtsControl, DWORD(modemLines ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE));
    QCOMPARE(dcb.fNull, DWORD(FALSE));
    QCOMPARE(dcb.fAbortOnError, DWORD(FALSE));
    // SetCommState refuses a block whose XON and XOFF characters are one, flow control off or
    // not; distinct ones a driver gave are kept.
    QVERIFY2(
        dcb.XonChar != dcb.XoffChar,
        qPrintable(QStringLiteral("XON %1, XOFF %2").arg(int(dcb.XonChar)).arg(int(dcb.XoffChar))));
    if (given.XonChar != given.XoffChar) {
        QCOMPARE(dcb.XonChar, given.XonChar);
        QCOMPARE(dcb.XoffChar, given.XoffChar);
    }
    QCOMPARE(dcb.XonLim, given.XonLim);
    QCOMPARE(dcb.XoffLim, given.XoffLim);
}

void TestSerialPortWin::lineSettingsReachTheTerminal_data() {
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("the device's 115200 8N1")
        << 115200 << QByteArray("B115200 CS8 -PARENB -CSTOPB -CRTSCTS -IXON\n");
    QTest::newRow("the bench supply's 9600 8N1")
        << 9600 << QByteArray("B9600 CS8 -PARENB -CSTOPB -CRTSCTS -IXON\n");
}

void TestSerialPortWin::lineSettingsReachTheTerminal() {
    QFETCH(int, baudRate);
    QFETCH(QByteArray, expected);
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    SerialSettings settings;
    settings.baudRate = baudRate;
    QVERIFY2(port->open(m_echo, settings), qPrintable(port->errorString()));
    QVERIFY(port->isOpen());
    QCOMPARE(port->portName(), m_echo);
    QVERIFY(sendLine(*port, "@settings\n"));
    QCOMPARE(readLine(*port, 3000), expected);
}

void TestSerialPortWin::linesGoOutAndComeBack() {
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_echo, SerialSettings()), qPrintable(port->errorString()));
    // Longer than one read of the layer, and bytes a text mode would change.
    const QByteArray longLine = QByteArray(6000, 'v') + QByteArray("\r\x1a\x00\xff\n", 5);
    QVERIFY(port->write("{GET: loopVideo}\n"));
    QVERIFY(port->write(longLine));
    QCOMPARE(port->bytesToWrite(), qint64(17 + longLine.size()));
    QCOMPARE(port->waitForWritten(3000), SerialPort::Wait::Ready);
    QCOMPARE(port->bytesToWrite(), qint64(0));
    QCOMPARE(readLine(*port, 3000), QByteArray("{GET: loopVideo}\n"));
    QCOMPARE(readLine(*port, 3000), longLine);
    // Nothing more came: the next wait times out.
    QCOMPARE(port->waitForReadable(50), SerialPort::Wait::TimedOut);
    QVERIFY(port->readAvailable(100).isEmpty());
}

void TestSerialPortWin::waitEndsWithTheFirstByte() {
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_echo, SerialSettings()), qPrintable(port->errorString()));
    QVERIFY(sendLine(*port, "@later 300 late\n"));
    QElapsedTimer timer;
    timer.start();
    // One long wait: it ends when the reply comes, not when its time is up.
    QCOMPARE(port->waitForReadable(8000), SerialPort::Wait::Ready);
    QVERIFY2(timer.elapsed() < 300 + kSlackMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(readLine(*port, 3000), QByteArray("late\n"));
}

void TestSerialPortWin::waitsEndAfterTheirTime_data() {
    QTest::addColumn<int>("ms");
    QTest::newRow("no wait") << 0;
    QTest::newRow("a link's slice") << 20;
    QTest::newRow("the device tab's read time-out") << 500;
}

void TestSerialPortWin::waitsEndAfterTheirTime() {
    QFETCH(int, ms);
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_echo, SerialSettings()), qPrintable(port->errorString()));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port->waitForReadable(ms), SerialPort::Wait::TimedOut);
    QVERIFY2(timer.elapsed() < ms + kSlackMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(port->isOpen());
}

void TestSerialPortWin::closeAfterASliceOfWaiting() {
    // A link on its own thread waits in slices and closes once it is told to stop: the stop ends
    // the pending wait within a slice, not at the read time-out.
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_echo, SerialSettings()), qPrintable(port->errorString()));
    std::atomic<bool> stop{false};
    std::atomic<int> slices{0};
    std::atomic<bool> failed{false};
    QElapsedTimer sinceStop;
    std::thread link([&] {
        while (!stop.load()) {
            if (port->waitForReadable(20) == SerialPort::Wait::Failed) {
                failed = true;
                break;
            }
            ++slices;
        }
        port->close();
    });
    QTRY_VERIFY(slices.load() >= 3);
    sinceStop.start();
    stop = true;
    link.join();
    const qint64 took = sinceStop.elapsed();
    QVERIFY(!failed.load());
    QVERIFY(!port->isOpen());
    QVERIFY2(took < kSlackMs, qPrintable(QString::number(took)));
}

void TestSerialPortWin::writeTheDeviceDoesNotTakeTimesOut() {
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_stall, SerialSettings()), qPrintable(port->errorString()));
    QVERIFY(sendLine(*port, "@stop\n"));
    // Far more than the terminal holds once nobody reads it.
    const QByteArray flood(4 * 1024 * 1024, 'x');
    QVERIFY(port->write(flood));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port->waitForWritten(200), SerialPort::Wait::TimedOut);
    QVERIFY2(timer.elapsed() < 200 + kSlackMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(port->bytesToWrite() > 0);
    QVERIFY(port->bytesToWrite() < flood.size() + 1);
    port->discardOutput();
    QCOMPARE(port->bytesToWrite(), qint64(0));
    QCOMPARE(port->waitForWritten(0), SerialPort::Wait::Ready);
    timer.restart();
    port->close();
    QVERIFY(!port->isOpen());
    QVERIFY2(timer.elapsed() < kSlackMs, qPrintable(QString::number(timer.elapsed())));
}

void TestSerialPortWin::pulledCableFailsTheWaits() {
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    QVERIFY2(port->open(m_hangup, SerialSettings()), qPrintable(port->errorString()));
    QVERIFY(sendLine(*port, "@hangup\n"));
    SerialPort::Wait last = SerialPort::Wait::Ready;
    const QByteArray read = readLine(*port, 5000, &last);
    QVERIFY(read.isEmpty());
    QCOMPARE(last, SerialPort::Wait::Failed);
    // The system's reason alone: the link names the port and the step.
    QVERIFY(!port->errorString().isEmpty());
    QVERIFY2(!port->errorString().contains(m_hangup), qPrintable(port->errorString()));
    // The write side fails as well, rather than taking bytes into nowhere.
    QVERIFY(port->write("{GET: volume}"));
    QCOMPARE(port->waitForWritten(500), SerialPort::Wait::Failed);
    QVERIFY(!port->errorString().isEmpty());
    QVERIFY2(!port->errorString().contains(m_hangup), qPrintable(port->errorString()));
}

void TestSerialPortWin::openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<QString>("reason");
    // The system's own words, which differ between Windows versions and Wine.
    QTest::newRow("no such port") << "COM42" << 8 << ".+";
    QTest::newRow("four data bits") << "" << 4 << "^4 data bits are not possible$";
}

void TestSerialPortWin::openFailures() {
    QFETCH(QString, name);
    QFETCH(int, dataBits);
    QFETCH(QString, reason);
    const std::unique_ptr<SerialPort> port = makeSerialPort();
    SerialSettings settings;
    settings.dataBits = dataBits;
    QVERIFY(!port->open(name.isEmpty() ? m_echo : name, settings));
    QVERIFY(!port->isOpen());
    QVERIFY2(QRegularExpression(reason).match(port->errorString()).hasMatch(),
             qPrintable(port->errorString()));
    QCOMPARE(port->waitForReadable(0), SerialPort::Wait::Failed);
    QVERIFY(!port->write("x"));
}

void TestSerialPortWin::listingFindsTheRegistryPorts() {
    const QList<PortRecord> ports = SystemPortEnumerator().ports();
    for (const QString& name : {m_echo, m_hangup, m_stall}) {
        int found = 0;
        for (const PortRecord& port : ports) {
            if (port.device != name)
                continue;
            ++found;
            QCOMPARE(port.description, QStringLiteral("n/a"));
            QCOMPARE(port.hwid, QStringLiteral("n/a"));
        }
        QVERIFY2(found == 1, qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestSerialPortWin)
#include "tst_serialport_win.moc"
