// Quit and the teardown after it, in a process of its own: the built window program on the
// offscreen platform quits on SIGTERM with status 0 after its whole teardown (under
// AddressSanitizer with the leak check at its exit, which finds nothing), and a window built as
// the program builds it ends within FFmpeg's kill grace while its device link waits on a read
// that a silent device never answers.
#include "app/DeviceTab.h"
#include "app/VidletConverter.h"
#include "common/FfmpegProcess.h"
#include "support/DeviceSimulator.h"
#include "support/ProgramWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VIDLET_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDLET_TEST_ASAN 1
#endif
#endif

namespace {

// The child: the window as main() builds it and the quit signals as main() wires them, with
// `port` as the one port listed. It connects to the device there with reads that wait
// `readTimeout` seconds, and runs until it quits; main() returns then, so the teardown runs.
int runWindowChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    const QString port = args[2];
    const double readTimeout = args[3].toDouble();

    ProgramWindow program(
        {PortRecord{port, QStringLiteral("Vidlet"), QString::fromLatin1(DeviceSimulator::kHwid)}});
    VidletConverter* window = program.window;

    QTimer::singleShot(0, window, [window, readTimeout] {
        DeviceTab& tab = window->deviceTab();
        tab.setReadTimeout(readTimeout);
        tab.selectVDL();
        auto* chooser = window->findChild<QDialog*>(QStringLiteral("deviceChooser"));
        if (!chooser) {
            std::fputs("no device chooser\n", stderr);
            QCoreApplication::exit(3);
            return;
        }
        chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(0);
        chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();
    });
    return app.exec();
}

// Whether process `pid` has a handler of its own for `signo` (Linux: its status in /proc).
bool catches(qint64 pid, int signo) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signo - 1)) & 1;
    }
    return false;
}

// What a sanitizer says when it finds a fault or a leak.
bool hasSanitizerReport(const QString& err) {
    return err.contains(QLatin1String("LeakSanitizer")) ||
           err.contains(QLatin1String("ERROR: AddressSanitizer")) ||
           err.contains(QLatin1String("runtime error:")) ||
           err.contains(QLatin1String("ThreadSanitizer"));
}

}  // namespace

class TestTeardown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programQuitsThroughItsTeardown();
    void quitWhileASerialReadBlocks();
};

void TestTeardown::programQuitsThroughItsTeardown() {
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef VIDLET_TEST_ASAN
    // The exit statistics come from the sanitizer's exit handler, where the leak check runs
    // too: they show that the process ended by returning from main, not around its teardown.
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("atexit=1"));
#endif
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VIDLET_CONVERTER_BIN), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // Once the quit signals are caught, SIGTERM is the quit handler's and no longer kills.
    QVERIFY(QTest::qWaitFor([&] { return catches(program.processId(), SIGTERM); }, 30000));
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(out + err));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(out.contains(QLatin1String("SIGTERM received: quitting\nRunning quit handler!\n")),
             qPrintable(out));
    QVERIFY2(!hasSanitizerReport(err), qPrintable(err));
#ifdef VIDLET_TEST_ASAN
    QVERIFY2(err.contains(QLatin1String("Stats:")), qPrintable(err));
#endif
}

void TestTeardown::quitWhileASerialReadBlocks() {
    // Silent, with reads that wait 30 s each: the read-back would take five minutes.
    DeviceSimulator sim;
    QVERIFY(sim.isValid());
    sim.setSilent(true);
    QProcess window;
    window.setProcessChannelMode(QProcess::SeparateChannels);
    window.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--window-child"), sim.portName(), QStringLiteral("30")});
    QVERIFY(window.waitForStarted());
    const bool reading =
        QTest::qWaitFor([&] { return sim.getKeys().contains(QStringLiteral("loopVideo")); }, 30000);
    if (!reading) {
        window.kill();
        window.waitForFinished();
    }
    QVERIFY2(reading, (window.readAllStandardOutput() + window.readAllStandardError()).constData());

    QCOMPARE(::kill(pid_t(window.processId()), SIGTERM), 0);
    QVERIFY2(window.waitForFinished(FfmpegProcess::kTerminateGraceMs),
             "the window was still running after FFmpeg's kill grace");
    const QString out = QString::fromLocal8Bit(window.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(window.readAllStandardError());
    QVERIFY2(window.exitStatus() == QProcess::NormalExit, qPrintable(out + err));
    QCOMPARE(window.exitCode(), 0);
    QVERIFY2(out.contains(QLatin1String("Running quit handler!\nTV disconnected!\n")),
             qPrintable(out));
    QVERIFY2(!hasSanitizerReport(err), qPrintable(err));
    // Only the first key was asked, and the port is let go.
    QCOMPARE(sim.getKeys(), QStringList{QStringLiteral("loopVideo")});
    QVERIFY(sim.portFree());
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--window-child") == 0)
        return runWindowChild(argc, argv);
    QApplication app(argc, argv);
    TestTeardown test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_teardown.moc"
