// The console's events as the signals the programs end their runs on (and report as 128 + the
// number), and the bytes they print names with.
#include "common/Console.h"

#include <QtTest>

class TestConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventsAsSignals_data();
    void eventsAsSignals();
    void namesPrintAsTheTerminalReadsThem();
};

void TestConsole::eventsAsSignals_data() {
    QTest::addColumn<quint32>("event");
    QTest::addColumn<int>("signo");
    // The events' values as Windows' documentation gives them; the signals' numbers as POSIX
    // has them (SIGHUP 1, SIGINT 2, SIGTERM 15), which Windows' C runtime does not all know.
    QTest::newRow("Ctrl+C") << quint32(0) << 2;
    QTest::newRow("Ctrl+Break") << quint32(1) << 2;
    QTest::newRow("console closed") << quint32(2) << 1;
    QTest::newRow("log-off") << quint32(5) << 15;
    QTest::newRow("shutdown") << quint32(6) << 15;
    QTest::newRow("undocumented 3") << quint32(3) << 0;
    QTest::newRow("undocumented 4") << quint32(4) << 0;
    QTest::newRow("far beyond") << quint32(0xffffffffu) << 0;
}

void TestConsole::eventsAsSignals() {
    QFETCH(quint32, event);
    QFETCH(int, signo);
    QCOMPARE(console::signalOfEvent(event), signo);
}

void TestConsole::namesPrintAsTheTerminalReadsThem() {
    // The tests run with a UTF-8 locale, which is what the terminal decodes.
    const QString name = QStringLiteral("Äpfel 東京 \U0001F3AC.mp4");
    QCOMPARE(QString::fromUtf8(console::encode(name)), name);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
