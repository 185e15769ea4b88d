// The process runner with real child processes: where each standard stream goes, arguments
// that arrive whole, exact blocks and lines through a real pipe, the common end, terminate()
// from another thread while the owner reads, a child that ignores the polite signal, runs that
// start at the same time, the shared conversion handle, and the real FFmpeg on "-" as input.
#include "common/FfmpegProcess.h"
#include "common/ProcessStartup.h"
#include "common/Resources.h"
#include "support/MediaTools.h"
#include "support/Watchdog.h"

#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kHelper = QStringLiteral(PROC_HELPER);

QStringList helper(const QStringList& args) {
    return QStringList{kHelper} + args;
}

QByteArray pattern(qint64 n, qint64 from = 0) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) {
        const qint64 k = from + i;
        out[i] = char((k * 7 + k / 251) & 0xff);
    }
    return out;
}

// A process started for a test, with a failure message when it cannot start.
std::shared_ptr<FfmpegProcess> startHelper(const QStringList& args, const StreamSetup& setup) {
    auto p = std::make_shared<FfmpegProcess>();
    if (!p->start(helper(args), setup))
        qWarning("helper did not start: %s", qPrintable(p->errorString()));
    return p;
}

// Ends a run that is still going after a generous time, so that a run waiting for input that
// never comes fails its test instead of hanging the suite.
Watchdog endAfter(FfmpegProcess& p, int ms = 15000) {
    return Watchdog(std::chrono::milliseconds(ms), [&p] {
        p.terminate();
        p.waitForExit(500);
    });
}

// Reads a run's output to its end on a thread of its own, as a job's thread does while another
// thread ends the run. A check that fails before the join ends the run, so the thread never
// outlives the test.
class ReadToEnd {
public:
    explicit ReadToEnd(FfmpegProcess& p)
        : m_process(p), m_thread([this] {
              while (m_process.readLine()) {
              }
              m_done = true;
          }) {}
    ~ReadToEnd() {
        if (!m_thread.joinable())
            return;
        m_process.terminate();
        m_process.waitForExit(500);
        m_thread.join();
    }
    ReadToEnd(const ReadToEnd&) = delete;
    ReadToEnd& operator=(const ReadToEnd&) = delete;

    bool done() const { return m_done.load(); }
    void join() { m_thread.join(); }

private:
    FfmpegProcess& m_process;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

const StreamSetup kStdoutOnly{StdinMode::Null, StdoutMode::Pipe, StderrMode::Null, 0};

// The CRT rules Windows programs use to split their command line (argv[0] included, which
// never holds a quote in a Windows path).
QStringList splitWindowsCommandLine(const QString& line) {
    QStringList args;
    QString cur;
    bool inQuotes = false;
    bool have = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (have)
                args << cur;
            cur.clear();
            have = false;
            ++i;
            continue;
        }
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                cur += QString(n / 2, u'\\');
                if (n % 2) {
                    cur += u'"';
                    ++i;
                }
            } else {
                cur += QString(n, u'\\');
            }
            have = true;
            continue;
        }
        if (c == u'"') {
            inQuotes = !inQuotes;
            have = true;
            ++i;
            continue;
        }
        cur += c;
        have = true;
        ++i;
    }
    if (have)
        args << cur;
    return args;
}

}  // namespace

Q_DECLARE_METATYPE(StreamSetup)

class TestFfmpegProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void streamRouting_data();
    void streamRouting();
    void argumentsArriveWhole();
    void standardInputIsAtItsEnd_data();
    void standardInputIsAtItsEnd();
    void ffmpegGivenDashFailsAtOnce_data();
    void ffmpegGivenDashFailsAtOnce();
    void exactBlocksThroughAPipe_data();
    void exactBlocksThroughAPipe();
    void linesThroughAPipe();
    void missingProgram_data();
    void missingProgram();

    void endOfARunThatEndedByItself();
    void waitWithoutTerminateLetsTheRunFinish();
    void terminateFromAnotherThreadWhileOwnerReads();
    void cancelThroughTheSlotWhileJobReads();
    void childIgnoringTerminateIsKilledAndReaped();
    void runEndedThroughTheSlotIsReapedBeforeTheSlotGoes();
    void terminateBeforeStartEndsTheRun();
    void startsOnlyOnce();
    void concurrentRunsDoNotShareTheirPipes();
    void manyRunsOnManyThreads();
    void slotRaceBetweenJobAndCancel();
    void howARunEndedIsTold_data();
    void howARunEndedIsTold();
#ifdef Q_OS_LINUX  // process groups and the parent-death signal
    void runsInAProcessGroupOfTheirOwn();
    void aRunEndsWithTheThreadThatStartedIt();
#endif

    void windowsStartupRecord();
    void windowsJobEndsRunsWithTheProgram();
    void runsStartHiddenInTheProgramsJob();
    void windowsExitCodes_data();
    void windowsExitCodes();
    void windowsCommandLineKeepsEveryArgument_data();
    void windowsCommandLineKeepsEveryArgument();
    void lossyUtf8_data();
    void lossyUtf8();
};

void TestFfmpegProcess::initTestCase() {
    QVERIFY2(QFileInfo(kHelper).isExecutable(), qPrintable(kHelper));
}

void TestFfmpegProcess::streamRouting_data() {
    QTest::addColumn<int>("out");
    QTest::addColumn<int>("err");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("stdout piped, stderr discarded")
        << int(StdoutMode::Pipe) << int(StderrMode::Null) << QByteArray("out\n");
    QTest::newRow("stderr merged into stdout")
        << int(StdoutMode::Pipe) << int(StderrMode::Merge) << QByteArray("out\nerr\n");
    QTest::newRow("stdout discarded, stderr piped (the probe)")
        << int(StdoutMode::Null) << int(StderrMode::Pipe) << QByteArray("err\n");
    QTest::newRow("both piped reads stdout")
        << int(StdoutMode::Pipe) << int(StderrMode::Pipe) << QByteArray("out\n");
    QTest::newRow("nothing piped")
        << int(StdoutMode::Null) << int(StderrMode::Null) << QByteArray();
}

void TestFfmpegProcess::streamRouting() {
    QFETCH(int, out);
    QFETCH(int, err);
    QFETCH(QByteArray, read);
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("both")}),
                    {StdinMode::Null, StdoutMode(out), StderrMode(err), 0}));
    QCOMPARE(p.readAll(), read);
    p.waitForExit();
    p.finish();
    QCOMPARE(p.exitCode(), 0);
}

void TestFfmpegProcess::argumentsArriveWhole() {
    // No shell between the list and the program: every element is one argument, unchanged.
    const QStringList args{QStringLiteral("my clip; rm -rf $HOME.mp4"),
                           QStringLiteral("\"quoted\" 'single'"),
                           QStringLiteral("Äpfel – 東京 ☃.mov"),
                           QStringLiteral("`date` $(id) * ? [a] | > <"),
                           QStringLiteral(""),
                           QStringLiteral("back\\slash\\"),
                           QStringLiteral("tab\there\nnewline")};
    FfmpegProcess p;
    QVERIFY(p.start(helper(QStringList{QStringLiteral("args")} + args), kStdoutOnly));
    const QByteArray out = p.readAll();
    p.finish();
    QList<QByteArray> parts = out.split('\0');
    QCOMPARE(parts.takeLast(), QByteArray());
    QStringList got;
    for (const QByteArray& a : parts)
        got << QString::fromUtf8(a);
    QCOMPARE(got, args);
}

void TestFfmpegProcess::standardInputIsAtItsEnd_data() {
    QTest::addColumn<int>("in");
    QTest::newRow("null device (jobs, peak)") << int(StdinMode::Null);
    QTest::newRow("never-written pipe (probe, fallback, preview)") << int(StdinMode::Pipe);
}

void TestFfmpegProcess::standardInputIsAtItsEnd() {
    QFETCH(int, in);
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("stdin")}),
                    {StdinMode(in), StdoutMode::Pipe, StderrMode::Null, 0}));
    const Watchdog watchdog = endAfter(p);
    QCOMPARE(p.readAll(), QByteArray("stdin-bytes=0\n"));
    p.finish();
    QVERIFY(!watchdog.fired());
    // Ended by itself (0), not by the terminate of finish() (-1).
    QCOMPARE(p.exitCode(), 0);
}

void TestFfmpegProcess::ffmpegGivenDashFailsAtOnce_data() {
    QTest::addColumn<StreamSetup>("setup");
    QTest::newRow("probe") << Streams::probe();
    QTest::newRow("decode fallback") << Streams::decodeFallback(420 * 270 * 3);
    QTest::newRow("conversion job") << Streams::conversionJob();
    QTest::newRow("peak measurement") << Streams::peakMeasurement();
}

void TestFfmpegProcess::ffmpegGivenDashFailsAtOnce() {
    // After a failed probe a job can be handed "-": FFmpeg reads its standard input, must find
    // it at its end and give up, instead of waiting for data that never comes.
    QFETCH(StreamSetup, setup);
    const QString ffmpeg = media::ffmpeg();
    QVERIFY(!ffmpeg.isEmpty());
    FfmpegProcess p;
    QVERIFY(
        p.start({ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-i"), QStringLiteral("-"),
                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                setup));
    const Watchdog watchdog = endAfter(p);
    const QString text = QString::fromUtf8(p.readAll());
    p.finish();
    QVERIFY2(!watchdog.fired(), "FFmpeg waited for its standard input");
    QVERIFY2(text.contains(QStringLiteral("Invalid data")), qPrintable(text));
    QVERIFY2(p.exitCode() > 0, "FFmpeg ended with its own error, not by our signal");
}

void TestFfmpegProcess::exactBlocksThroughAPipe_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("block");
    QTest::addColumn<qint64>("writeChunk");
    QTest::newRow("Plus RVF frames") << qint64(56700 * 60 + 99) << qint64(56700) << qint64(56700);
    QTest::newRow("audio blocks, odd writes") << qint64(2048 * 200) << qint64(2048) << qint64(1000);
    QTest::newRow("Nano frames, one big write")
        << qint64(8192 * 100) << qint64(8192) << qint64(8192 * 100);
}

void TestFfmpegProcess::exactBlocksThroughAPipe() {
    QFETCH(qint64, total);
    QFETCH(qint64, block);
    QFETCH(qint64, writeChunk);
    FfmpegProcess p;
    QVERIFY(p.start(
        helper({QStringLiteral("pattern"), QString::number(total), QString::number(writeChunk)}),
        Streams::rvfVideo(block)));
    QByteArray buf(block, Qt::Uninitialized);
    qint64 at = 0;
    while (const qint64 got = p.readBlock(buf.data(), block)) {
        QCOMPARE(got, qMin(block, total - at));
        QVERIFY(QByteArray::fromRawData(buf.constData(), got) == pattern(got, at));
        at += got;
    }
    QCOMPARE(at, total);
    p.finish();
}

void TestFfmpegProcess::linesThroughAPipe() {
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("write"),
                            QStringLiteral("Input #0\\nframe=1 time=00:00:00.04\\rframe=2 "
                                           "time=00:00:00.08\\r\\nvideo:1kB\\nlast")}),
                    Streams::conversionJob()));
    QStringList lines;
    while (const std::optional<QString> line = p.readTextLine())
        lines << *line;
    p.finish();
    QCOMPARE(lines,
             QStringList({QStringLiteral("Input #0"), QStringLiteral("frame=1 time=00:00:00.04"),
                          QStringLiteral("frame=2 time=00:00:00.08"), QStringLiteral("video:1kB"),
                          QStringLiteral("last")}));
}

void TestFfmpegProcess::missingProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");
    // The system's own words: POSIX's, or Windows' (and Wine's, which are its own).
#ifdef Q_OS_WIN
    const QString missing =
        QStringLiteral("cannot find the (file|path) specified|(File|Path) not found");
    const QString folder = QStringLiteral("Access is denied|Invalid handle");
    const QString notProgram =
        QStringLiteral("the file is not a valid Win32 application|Bad EXE format for the file");
#else
    const QString missing = QStringLiteral("No such file");
    const QString folder = QStringLiteral("denied");
    const QString notProgram = QStringLiteral("denied");
#endif
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/folder/ffmpeg.exe") << missing;
    QTest::newRow("a folder") << QDir::tempPath() << folder;
    QTest::newRow("not executable") << QStringLiteral("NOT_EXECUTABLE") << notProgram;
    QTest::newRow("bare name not on the path")
        << QStringLiteral("no-such-tool-anywhere") << missing;
}

void TestFfmpegProcess::missingProgram() {
    QFETCH(QString, program);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (program == QStringLiteral("NOT_EXECUTABLE")) {
        program = dir.filePath(QStringLiteral("ffmpeg.exe"));
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a program\n");
    }
    FfmpegProcess p;
    QVERIFY(!p.start({program, QStringLiteral("-i"), QStringLiteral("x.mp4")}, Streams::probe()));
    QVERIFY(!p.started());
    QVERIFY2(p.errorString().contains(program), qPrintable(p.errorString()));
    QVERIFY2(p.errorString().contains(QRegularExpression(reason)), qPrintable(p.errorString()));
    // Every read reports the end at once and the common end does not wait for anything.
    QCOMPARE(p.readAll(), QByteArray());
    QVERIFY(!p.readLine());
    char c;
    QCOMPARE(p.readBlock(&c, 1), qint64(0));
    p.terminate();
    p.finish();
    QCOMPARE(p.exitCode(), -1);
}

void TestFfmpegProcess::endOfARunThatEndedByItself() {
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("exit"), QStringLiteral("3")}), kStdoutOnly));
    QCOMPARE(p.readAll(), QByteArray());
    // terminate() reaches a process that has ended but is not released yet: harmless.
    p.finish();
    QCOMPARE(p.exitCode(), 3);
    p.terminate();
    p.finish();
    QCOMPARE(p.exitCode(), 3);
}

void TestFfmpegProcess::waitWithoutTerminateLetsTheRunFinish() {
    // The kill after the grace time is only for runs asked to end.
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("sleep"), QStringLiteral("300")}), kStdoutOnly));
    p.waitForExit(10);
    QCOMPARE(p.exitCode(), 0);
}

void TestFfmpegProcess::terminateFromAnotherThreadWhileOwnerReads() {
    auto p = startHelper({QStringLiteral("sleep"), QStringLiteral("20000")}, kStdoutOnly);
    QCOMPARE(p->readLine(), std::optional<QByteArray>("ready"));
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::optional<QByteArray> after;
    std::jthread owner([&] {
        reading = true;
        after = p->readLine();  // blocks: the child writes nothing more
        p->finish();
        done = true;
    });
    QTRY_VERIFY(reading.load());
    QVERIFY(!done.load());
    p->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    owner.join();
    QVERIFY(!after);
    QVERIFY(p->terminateRequested());
    QCOMPARE(p->exitCode(), -1);  // ended by the signal, long before its 20 s
}

void TestFfmpegProcess::cancelThroughTheSlotWhileJobReads() {
    // Cancel's road: the job reads on its thread, the GUI thread empties the slot, terminates
    // and waits; the job sees the end and learns that it was cancelled.
    ProcessSlot slot;
    auto p = std::make_shared<FfmpegProcess>();
    slot.hold(p);
    QVERIFY(slot.holds(p.get()));
    QVERIFY(p->start(helper({QStringLiteral("sleep"), QStringLiteral("20000")}), kStdoutOnly));
    std::atomic<bool> reading{false};
    std::atomic<int> jobLines{0};
    std::atomic<bool> cancelled{false};
    std::thread job([&] {
        reading = true;
        while (p->readLine())
            ++jobLines;
        p->finish();
        cancelled = !slot.releaseIf(p.get());
    });
    QTRY_VERIFY(reading.load());
    QTRY_COMPARE(jobLines.load(), 1);
    QVERIFY(slot.terminateHeld());
    QVERIFY(slot.isEmpty());
    QCOMPARE(p->exitCode(), -1);
    job.join();
    QVERIFY(cancelled.load());
    QVERIFY(!slot.terminateHeld());
}

void TestFfmpegProcess::childIgnoringTerminateIsKilledAndReaped() {
    auto p = startHelper({QStringLiteral("ignoreterm"), QStringLiteral("20000")}, kStdoutOnly);
    QCOMPARE(p->readLine(), std::optional<QByteArray>("ready"));
    ReadToEnd owner(*p);
    p->terminate();
    p->waitForExit(200);
    QCOMPARE(p->exitCode(), -1);  // killed: its own end would have been 0
    QTRY_VERIFY_WITH_TIMEOUT(owner.done(), 10000);
    owner.join();
    p->finish();
}

void TestFfmpegProcess::runEndedThroughTheSlotIsReapedBeforeTheSlotGoes() {
    // Cancel's road on the GUI thread, with a child that ignores the polite signal: the slot
    // waits for nothing then, but no wait for the kill outlives the slot.
    auto p = startHelper({QStringLiteral("ignoreterm"), QStringLiteral("20000")}, kStdoutOnly);
    QCOMPARE(p->readLine(), std::optional<QByteArray>("ready"));
    ReadToEnd owner(*p);
    {
        ProcessSlot slot;
        slot.hold(p);
        QVERIFY(slot.endHeld());
        QVERIFY(slot.isEmpty());
        QVERIFY(!slot.endHeld());
    }
#ifdef Q_OS_WIN
    // TerminateProcess cannot be ignored: the terminate itself ended it, and was waited for.
    QCOMPARE(p->exitSignal(), 15);
#else
    QCOMPARE(p->exitSignal(), 9);  // killed after the grace time, and waited for
#endif
    QTRY_VERIFY_WITH_TIMEOUT(owner.done(), 10000);
    owner.join();
    p->finish();
}

void TestFfmpegProcess::terminateBeforeStartEndsTheRun() {
    // Cancel between the job's hold and its start: the run ends as soon as it exists.
    ProcessSlot slot;
    auto p = std::make_shared<FfmpegProcess>();
    slot.hold(p);
    QVERIFY(slot.terminateHeld());
    QVERIFY(p->start(helper({QStringLiteral("sleep"), QStringLiteral("20000")}), kStdoutOnly));
    while (p->readLine()) {
    }
    p->finish();
    QCOMPARE(p->exitCode(), -1);
    QVERIFY(!slot.releaseIf(p.get()));
}

void TestFfmpegProcess::startsOnlyOnce() {
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("write"), QStringLiteral("x")}), kStdoutOnly));
    QVERIFY(!p.start(helper({QStringLiteral("write"), QStringLiteral("y")}), kStdoutOnly));
    QCOMPARE(p.readAll(), QByteArray("x"));
    p.finish();
    QCOMPARE(p.exitCode(), 0);
}

void TestFfmpegProcess::concurrentRunsDoNotShareTheirPipes() {
    // A run started while another's pipe is open must not hold that pipe: the first run's
    // reader sees its end when its own process ends, not when the later one does.
    FfmpegProcess shortRun;
    QVERIFY(shortRun.start(helper({QStringLiteral("sleep"), QStringLiteral("200")}),
                           {StdinMode::Pipe, StdoutMode::Pipe, StderrMode::Pipe, 0}));
    FfmpegProcess longRun;
    QVERIFY(longRun.start(helper({QStringLiteral("sleep"), QStringLiteral("20000")}),
                          {StdinMode::Pipe, StdoutMode::Pipe, StderrMode::Merge, 0}));
    QCOMPARE(shortRun.readAll(), QByteArray("ready\n"));
    shortRun.finish();
    QCOMPARE(shortRun.exitCode(), 0);
    // The long run was still going when the short one's stream ended: ended by our signal.
    longRun.finish();
    QCOMPARE(longRun.exitCode(), -1);
}

void TestFfmpegProcess::manyRunsOnManyThreads() {
    // Short runs on eight threads while long runs start in between: every short run gets its
    // own bytes and its end, none waits for a sibling.
    constexpr int kThreads = 8;
    constexpr int kRunsEach = 6;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<FfmpegProcess>> longRuns(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRunsEach; ++r) {
                if (r == kRunsEach / 2) {
                    longRuns[t] = startHelper({QStringLiteral("sleep"), QStringLiteral("20000")},
                                              kStdoutOnly);
                }
                const qint64 size = 100000 + t * 1000 + r;
                FfmpegProcess p;
                if (!p.start(helper({QStringLiteral("pattern"), QString::number(size),
                                     QStringLiteral("4096")}),
                             kStdoutOnly)) {
                    ++failures;
                    continue;
                }
                if (p.readAll() != pattern(size))
                    ++failures;
                p.finish();
                if (p.exitCode() != 0)
                    ++failures;
            }
            ++finished;
        });
    }
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(finished.load(), kThreads);
    QCOMPARE(failures.load(), 0);
    for (const auto& p : longRuns) {
        QVERIFY(p && p->started());
        p->finish();
        QCOMPARE(p->exitCode(), -1);
    }
}

void TestFfmpegProcess::slotRaceBetweenJobAndCancel() {
    // The job's "was I cancelled?" and Cancel's take-out race; exactly one of them wins.
    for (int round = 0; round < 20; ++round) {
        ProcessSlot slot;
        auto p = std::make_shared<FfmpegProcess>();
        slot.hold(p);
        QVERIFY(p->start(helper({QStringLiteral("exit"), QStringLiteral("0")}), kStdoutOnly));
        std::atomic<bool> jobReleased{false};
        std::thread job([&] {
            p->readAll();
            p->finish();
            jobReleased = slot.releaseIf(p.get());
        });
        const bool cancelTook = slot.terminateHeld();
        job.join();
        QVERIFY(jobReleased.load() != cancelTook);
        QVERIFY(slot.isEmpty());
    }
}

void TestFfmpegProcess::howARunEndedIsTold_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("how");  // "read": to the end; "terminate": asked to end
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("problem");
    QTest::newRow("exit code 0") << QStringList{"exit", "0"} << "read" << 0 << "";
    QTest::newRow("exit code 3") << QStringList{"exit", "3"} << "read" << 0
                                 << "FFmpeg ended with exit code 3";
#ifndef Q_OS_WIN
    // As the out-of-memory killer ends a run, and as another program may.
    QTest::newRow("killed by SIGKILL")
        << QStringList{"kill", "9"} << "read" << 9 << "FFmpeg was killed by signal 9";
    QTest::newRow("killed by a SIGTERM of someone else")
        << QStringList{"kill", "15"} << "read" << 15 << "FFmpeg was killed by signal 15";
    QTest::newRow("killed after the grace time")
        << QStringList{"ignoreterm", "20000"} << "terminate" << 9 << "";
#endif
    // Windows tells it by the exit code its terminate gave.
    QTest::newRow("ended by its own terminate")
        << QStringList{"sleep", "20000"} << "terminate" << 15 << "";
    QTest::newRow("not started") << QStringList{"NOT_STARTED"} << "read" << 0
                                 << "FFmpeg could not be started: /nonexistent/ffmpeg";
}

void TestFfmpegProcess::howARunEndedIsTold() {
    QFETCH(QStringList, args);
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(QString, problem);
    FfmpegProcess p;
    if (args == QStringList{"NOT_STARTED"}) {
        QVERIFY(!p.start({QStringLiteral("/nonexistent/ffmpeg")}, kStdoutOnly));
    } else {
        QVERIFY(p.start(helper(args), kStdoutOnly));
        if (how == u"terminate") {
            QCOMPARE(p.readLine(), std::optional<QByteArray>("ready"));
            p.terminate();
            p.waitForExit(200);
        }
        p.readAll();
        // Its own end, whenever it comes: the end steps' terminate never stands for it.
        p.waitForExit();
    }
    p.finish();
    QCOMPARE(p.exitSignal(), signal);
    if (problem.isEmpty()) {
        QCOMPARE(p.endProblem(), QString());
    } else {
        QVERIFY2(p.endProblem().startsWith(problem), qPrintable(p.endProblem()));
        QVERIFY(p.endProblem(QStringLiteral("The sound run")).startsWith(u"The sound run "));
    }
}

#ifdef Q_OS_LINUX
void TestFfmpegProcess::runsInAProcessGroupOfTheirOwn() {
    // So that a Ctrl+C at the terminal (to the whole foreground group) reaches this program
    // alone, and it ends its runs itself.
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("ids"), QStringLiteral("20000")}), kStdoutOnly));
    const std::optional<QByteArray> line = p.readLine();
    QVERIFY(line);
    const QList<QByteArray> ids = line->split(' ');
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids[1], ids[0]);
    QVERIFY(ids[1].toLongLong() != qint64(::getpgrp()));
    p.finish();
    QCOMPARE(p.endProblem(), QString());
}
#endif

#ifdef Q_OS_LINUX
void TestFfmpegProcess::aRunEndsWithTheThreadThatStartedIt() {
    // A program killed outright never ends its runs; each run ends with the thread that
    // started it instead. Here the thread ends and leaves its run behind.
    auto p = std::make_shared<FfmpegProcess>();
    std::optional<QByteArray> ready;
    std::thread starter([&] {
        if (p->start(helper({QStringLiteral("sleep"), QStringLiteral("20000")}), kStdoutOnly))
            ready = p->readLine();
    });
    starter.join();
    QCOMPARE(ready, std::optional<QByteArray>("ready"));
    // No terminate: the run is waited for as it ends by itself, which comes at once.
    p->waitForExit();
    QCOMPARE(p->exitSignal(), 9);
    QVERIFY(!p->terminateRequested());
    p->finish();
}
#endif

void TestFfmpegProcess::windowsStartupRecord() {
    constexpr ConsoleStartupRecord r = hiddenConsoleStartup();
    QCOMPARE(r.flags, std::uint32_t(0x00000001));  // STARTF_USESHOWWINDOW, nothing else
    QCOMPARE(r.showWindow, std::uint16_t(0));      // SW_HIDE
    QCOMPARE(r.creationFlags, std::uint32_t(0));   // no creation flags
    QCOMPARE(ConsoleStartupRecord::UseShowWindow, std::uint32_t(1));
    QCOMPARE(ConsoleStartupRecord::Hide, std::uint16_t(0));
}

void TestFfmpegProcess::windowsJobEndsRunsWithTheProgram() {
    constexpr JobLimits j = killOnCloseJob();
    // Kill on close, and no breakaway (0x800, 0x1000) that would let a run leave the job.
    QCOMPARE(j.limitFlags, std::uint32_t(0x00002000));
    QCOMPARE(JobLimits::KillOnJobClose, std::uint32_t(0x00002000));
    // Every run joins the job by inheritance: none is started suspended (0x4) to be put there.
    QCOMPARE(hiddenConsoleStartup().creationFlags, std::uint32_t(0));
    // Linux ties each run to its starter itself: nothing to set up, nothing to report.
    QCOMPARE(tieRunsToThisProcess(), QString());
}

void TestFfmpegProcess::runsStartHiddenInTheProgramsJob() {
    QCOMPARE(tieRunsToThisProcess(), QString());
    FfmpegProcess p;
    QVERIFY(p.start(helper({QStringLiteral("startup")}), kStdoutOnly));
    const std::optional<QByteArray> line = p.readLine();
    p.finish();
    QCOMPARE(p.endProblem(), QString());
#ifdef Q_OS_WIN
    // The console window hidden and the pipes given (STARTF_USESHOWWINDOW, STARTF_USESTDHANDLES,
    // SW_HIDE), nothing else; the program's kill-on-close job, inherited at the start.
    QCOMPARE(line, std::optional<QByteArray>("flags=101 show=0 job=1"));
#else
    QCOMPARE(line, std::optional<QByteArray>("flags=0 show=0 job=0"));
#endif
}

void TestFfmpegProcess::windowsExitCodes_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("signo");
    QTest::newRow("success") << quint32(0) << 0;
    QTest::newRow("FFmpeg's error") << quint32(1) << 0;
    QTest::newRow("FFmpeg after a signal of its own") << quint32(255) << 0;
    QTest::newRow("128 + 15 is an exit code") << quint32(143) << 0;
    QTest::newRow("own terminate") << quint32(0x2000000F) << 15;
    QTest::newRow("own kill") << quint32(0x20000009) << 9;
    QTest::newRow("Ctrl+C") << quint32(0xC000013A) << 2;
    QTest::newRow("access violation") << quint32(0xC0000005) << 0;
}

void TestFfmpegProcess::windowsExitCodes() {
    QFETCH(quint32, code);
    QFETCH(int, signo);
    QCOMPARE(signalOfWindowsExit(code), signo);
    // The codes this program's terminate and kill give are none of FFmpeg's own.
    QVERIFY(WindowsEnd::Terminated > 255 && WindowsEnd::Killed > 255);
}

void TestFfmpegProcess::windowsCommandLineKeepsEveryArgument_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    const QString bin = QStringLiteral("C:\\Program Files\\Vidlet Converter\\ffmpeg.exe");
    QTest::newRow("probe of a plain name")
        << QStringList{QStringLiteral("C:\\vidlet\\ffmpeg.exe"), QStringLiteral("-i"),
                       QStringLiteral("C:\\clips\\clip.mp4")}
        << QStringLiteral("C:\\vidlet\\ffmpeg.exe -i C:\\clips\\clip.mp4");
    QTest::newRow("blanks in program and input")
        << QStringList{bin, QStringLiteral("-i"), QStringLiteral("D:\\My Videos\\a b.mp4")}
        << QStringLiteral(
               "\"C:\\Program Files\\Vidlet Converter\\ffmpeg.exe\" -i "
               "\"D:\\My Videos\\a b.mp4\"");
    QTest::newRow("quotes, $ and ;")
        << QStringList{bin, QStringLiteral("-i"), QStringLiteral("say \"hi\"; $HOME.mp4")}
        << QString();
    QTest::newRow("backslashes before a quote and at the end")
        << QStringList{bin, QStringLiteral("a\\\\\"b"), QStringLiteral("D:\\dir with blank\\")}
        << QString();
    QTest::newRow("empty argument and non-ASCII")
        << QStringList{bin, QString(), QStringLiteral("Äpfel 東京.mov")} << QString();
    QTest::newRow("filter with commas and colons")
        << QStringList{bin,
                       QStringLiteral("-af"),
                       QStringLiteral("aresample=10000,aresample=async=1000,volumedetect"),
                       QStringLiteral("-f"),
                       QStringLiteral("null"),
                       QStringLiteral("/dev/null")}
        << QStringLiteral(
               "\"C:\\Program Files\\Vidlet Converter\\ffmpeg.exe\" -af "
               "aresample=10000,aresample=async=1000,volumedetect -f null /dev/null");
}

void TestFfmpegProcess::windowsCommandLineKeepsEveryArgument() {
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    const QString built = windowsCommandLine(args);
    if (!line.isEmpty())
        QCOMPARE(built, line);
    QCOMPARE(splitWindowsCommandLine(built), args);
}

void TestFfmpegProcess::lossyUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("valid non-ASCII")
        << QByteArray("from 'Äpfel.mp4':") << QStringLiteral("from 'Äpfel.mp4':");
    QTest::newRow("invalid byte replaced") << QByteArray(
                                                  "a\xff"
                                                  "b")
                                           << QStringLiteral("a\uFFFDb");
    QTest::newRow("cut sequence at the end")
        << QByteArray("Duration: \xe6\x9d") << QStringLiteral("Duration: \uFFFD\uFFFD");
    QTest::newRow("Latin-1 tag") << QByteArray("title : caf\xe9 noir")
                                 << QStringLiteral("title : caf\uFFFD noir");
}

void TestFfmpegProcess::lossyUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeUtf8Lossy(bytes), text);
}

QTEST_GUILESS_MAIN(TestFfmpegProcess)
#include "tst_ffmpegprocess.moc"
