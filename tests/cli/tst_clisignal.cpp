// Ctrl+C and its kin: vidlet-convert runs as a child, a signal comes while a given FFmpeg run is
// under way (the peak measurement, a job's run), and once the tool has ended no FFmpeg process
// that names the test's folder is left; the tool reports the interruption and exits with
// 128 + the signal's number. A Ctrl+C at a terminal reaches the whole process group: the files
// that were running are listed as left incomplete and never counted as converted. A tool
// killed outright leaves no FFmpeg running either.
#include "ToolRun.h"
#include "support/MediaTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <unistd.h>

namespace {

// The FFmpeg processes whose arguments name `folder`, each as its argument list.
QList<QStringList> ffmpegRunsNaming(const QString& folder, const QString& marker = QString()) {
    QList<QStringList> runs;
    for (const qint64 pid : ffmpegRunsWith(folder, marker)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QStringList args;
        for (const QByteArray& p : cmdline.readAll().split('\0'))
            args << QString::fromLocal8Bit(p);
        runs << args;
    }
    return runs;
}

// Shown when the tool's exit status is not the expected one: a sanitizer's report, say.
QByteArray endedWith(const QProcess& tool, const QString& err) {
    return QStringLiteral("exit %1:\n%2").arg(tool.exitCode()).arg(err).toLocal8Bit();
}

}  // namespace

class TestCliSignal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noFfmpegIsLeftBehind_data();
    void noFfmpegIsLeftBehind();
    void ctrlCToTheProcessGroupDuringEightJobs();
    void dryRunEndsItsProbes();
    void killedOutrightLeavesNoFfmpeg_data();
    void killedOutrightLeavesNoFfmpeg();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    int m_row = 0;
};

void TestCliSignal::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Five minutes, cheap to make: a tiny picture and a 192 kHz tone, whose peak measurement and
    // conversions take long enough to be caught in the middle.
    media::ClipSpec spec;
    spec.seconds = 300;
    spec.width = 32;
    spec.height = 32;
    spec.fps = 1;
    spec.sampleRate = 192000;
    spec.audioCodec = QStringLiteral("flac");
    spec.extraArgs = {QStringLiteral("-preset"), QStringLiteral("ultrafast")};
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("long.mkv")), spec);
    QVERIFY(!m_clip.isEmpty());
    QVERIFY(QFile::copy(m_clip, m_dir.filePath(QStringLiteral("long2.mkv"))));
}

void TestCliSignal::noFfmpegIsLeftBehind_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("signo");
    QTest::addColumn<QString>("marker");  // an argument of the FFmpeg run to interrupt
    // 1: the job's partial output is left and reported; 0: no output at all; -1: FFmpeg may
    // not have created its output yet.
    QTest::addColumn<int>("partial");

    QTest::newRow("SIGINT during the peak measurement")
        << QStringList{"--format", "avi"} << int(SIGINT) << "volumedetect" << 0;
    QTest::newRow("SIGTERM during the RVF job")
        << QStringList{"--no-normalize", "--format", "rvf"} << int(SIGTERM) << "bgr565be" << 1;
    QTest::newRow("SIGINT during two AVI jobs at once")
        << QStringList{"--no-normalize", "--format", "avi", "--jobs", "2"} << int(SIGINT)
        << "pcm_u8" << -1;
    QTest::newRow("SIGHUP during the MP4 job")
        << QStringList{"--no-normalize", "--format", "mp4", "--jobs", "1"} << int(SIGHUP)
        << "libx264" << -1;
}

void TestCliSignal::noFfmpegIsLeftBehind() {
    QFETCH(QStringList, options);
    QFETCH(int, signo);
    QFETCH(QString, marker);
    QFETCH(int, partial);
    const QString out = m_dir.filePath(QStringLiteral("out-%1").arg(++m_row));
    QVERIFY(ffmpegRunsNaming(m_dir.path()).isEmpty());

    QProcess tool;
    tool.setProgram(cli::toolPath());
    tool.setArguments(options + QStringList{QStringLiteral("--model"), QStringLiteral("nano"),
                                            QStringLiteral("-o"), out, m_clip,
                                            m_dir.filePath(QStringLiteral("long2.mkv"))});
    tool.start();
    QVERIFY(tool.waitForStarted());

    // Waits for the run, looking often: some runs last well under a second.
    QElapsedTimer waited;
    waited.start();
    while (ffmpegRunsNaming(m_dir.path(), marker).isEmpty()) {
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(tool.readAllStandardError()));
        QVERIFY2(waited.elapsed() < 120000, "the FFmpeg run never showed");
        QThread::usleep(500);
    }
    QCOMPARE(::kill(pid_t(tool.processId()), signo), 0);
    QVERIFY(tool.waitForFinished(60000));

    const QString said = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 128 + signo, endedWith(tool, err).constData());
    QCOMPARE(ffmpegRunsNaming(m_dir.path()), QList<QStringList>());
    QVERIFY2(said.contains(QStringLiteral("Interrupted: converted 0 of 2 files")),
             qPrintable(said));
    // The RVF job creates its file before FFmpeg starts: it is left, and reported.
    if (partial == 1) {
        QVERIFY2(err.contains(QStringLiteral("Left incomplete:\n  ") + out), qPrintable(err));
        // Ended in the middle: shorter than the whole five minutes (Vidlet Nano, 16-bit, audio).
        const QStringList files = QDir(out).entryList(QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files)
            QVERIFY(QFileInfo(QDir(out).filePath(name)).size() < 300 * 30 * (8192 + 2048));
    } else if (partial == 0) {
        QVERIFY2(!err.contains(QStringLiteral("Left incomplete:")), qPrintable(err));
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
    }
}

void TestCliSignal::ctrlCToTheProcessGroupDuringEightJobs() {
    // Fifteen RVF files, eight at a time, each picture run at the clip's own speed, so that the
    // signal finds eight of them in the middle.
    QTemporaryDir dir;
    media::ClipSpec spec;
    spec.seconds = 6.0;
    spec.width = 96;
    spec.height = 64;
    const QString inputs = dir.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(inputs));
    const QString first = media::makeClip(inputs + QStringLiteral("/clip01.mp4"), spec);
    QVERIFY(!first.isEmpty());
    for (int i = 2; i <= 15; ++i)
        QVERIFY(
            QFile::copy(first, inputs + QStringLiteral("/clip%1.mp4").arg(i, 2, 10, QChar(u'0'))));
    const QStringList options{QStringLiteral("--model"), QStringLiteral("nano"),
                              QStringLiteral("--format"), QStringLiteral("rvf"),
                              QStringLiteral("--no-normalize")};
    const cli::ToolRun whole =
        cli::runTool(options + QStringList{QStringLiteral("--quiet"), QStringLiteral("-o"),
                                           dir.filePath(QStringLiteral("whole/")), first});
    QCOMPARE(whole.exitCode, 0);
    const qint64 wholeSize = QFileInfo(dir.filePath(QStringLiteral("whole/clip01.rvf"))).size();
    QVERIFY(wholeSize > 0);

    cli::InstalledTool installed;
    QVERIFY(installed.install());
    installed.ffmpeg->slowDown(QStringLiteral("bgr565be"), 1.0);
    const QString out = dir.filePath(QStringLiteral("out"));
    QProcess tool;
    tool.setProgram(installed.program);
    tool.setWorkingDirectory(dir.path());
    tool.setArguments(options + QStringList{QStringLiteral("--jobs"), QStringLiteral("8"),
                                            QStringLiteral("-o"), out, inputs});
    // Its own process group, as a shell gives a command: the whole group is what Ctrl+C hits.
    tool.setChildProcessModifier([] { ::setpgid(0, 0); });
    tool.start();
    QVERIFY(tool.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (ffmpegRunsNaming(inputs, QStringLiteral("bgr565be")).size() < 8) {
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(tool.readAllStandardError()));
        QVERIFY2(waited.elapsed() < 120000, "eight picture runs never ran at once");
        QThread::msleep(5);
    }
    QThread::msleep(500);
    QCOMPARE(::kill(-pid_t(tool.processId()), SIGINT), 0);
    QVERIFY(tool.waitForFinished(60000));
    const QString said = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 130, endedWith(tool, err).constData());
    QCOMPARE(ffmpegRunsNaming(inputs), QList<QStringList>());
    const QStringList incomplete = cli::listed(err, QStringLiteral("Left incomplete:"));
    // The eight that were running, each cut short; every other output is whole.
    QCOMPARE(incomplete.size(), 8);
    int converted = 0;
    for (const QString& name : QDir(out).entryList(QDir::Files)) {
        const qint64 size = QFileInfo(QDir(out).filePath(name)).size();
        if (incomplete.contains(QStringLiteral("out/") + name)) {
            QVERIFY2(size < wholeSize, qPrintable(name));
        } else {
            QCOMPARE(size, wholeSize);
            ++converted;
        }
    }
    QVERIFY2(said.contains(QStringLiteral("Interrupted: converted %1 of 15 files").arg(converted)),
             qPrintable(said));
}

void TestCliSignal::dryRunEndsItsProbes() {
    // A stream without a container says no length: the probe decodes all of it (seconds).
    const QString raw = m_dir.filePath(QStringLiteral("raw.m2v"));
    const media::RunResult made =
        media::run(media::ffmpeg(), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=640x360:rate=30:duration=120", "-c:v",
                                     "mpeg2video", "-f", "mpeg2video", raw});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    QVERIFY(ffmpegRunsNaming(m_dir.path()).isEmpty());

    QProcess tool;
    tool.setProgram(cli::toolPath());
    tool.setArguments({QStringLiteral("--dry-run"), raw, m_clip});
    tool.start();
    QVERIFY(tool.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (ffmpegRunsNaming(m_dir.path(), QStringLiteral("null")).isEmpty()) {
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(tool.readAllStandardError()));
        QVERIFY2(waited.elapsed() < 60000, "the decoding probe never showed");
        QThread::usleep(500);
    }
    QCOMPARE(::kill(pid_t(tool.processId()), SIGINT), 0);
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 128 + SIGINT, endedWith(tool, err).constData());
    QCOMPARE(ffmpegRunsNaming(m_dir.path()), QList<QStringList>());
    QVERIFY(err.contains(QStringLiteral("interrupted: the dry run was stopped")));
    QVERIFY(QFile::remove(raw));
}

void TestCliSignal::killedOutrightLeavesNoFfmpeg_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("marker");  // an argument of the FFmpeg run under way
    // FFmpeg writes the AVI and MP4 files itself and never notices that nobody reads its
    // reports; the RVF runs would find their pipe closed.
    QTest::newRow("AVI") << QStringList{"--no-normalize", "--format", "avi"} << "pcm_u8";
    QTest::newRow("MP4") << QStringList{"--no-normalize", "--format", "mp4"} << "libx264";
    QTest::newRow("RVF") << QStringList{"--no-normalize", "--format", "rvf"} << "bgr565be";
    QTest::newRow("the peak measurement") << QStringList{"--format", "avi"} << "volumedetect";
}

void TestCliSignal::killedOutrightLeavesNoFfmpeg() {
    QFETCH(QStringList, options);
    QFETCH(QString, marker);
    const QString out = m_dir.filePath(QStringLiteral("killed-%1").arg(++m_row));
    QVERIFY(ffmpegRunsNaming(m_dir.path()).isEmpty());
    QProcess tool;
    tool.setProgram(cli::toolPath());
    tool.setArguments(options + QStringList{QStringLiteral("-o"), out + u'/', m_clip});
    tool.start();
    QVERIFY(tool.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (ffmpegRunsNaming(m_dir.path(), marker).isEmpty()) {
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(tool.readAllStandardError()));
        QVERIFY2(waited.elapsed() < 120000, "the FFmpeg run never showed");
        QThread::usleep(500);
    }
    tool.kill();  // SIGKILL: no handler of the tool runs
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    // The runs end with it, not minutes later when their clip is done.
    QTRY_COMPARE_WITH_TIMEOUT(ffmpegRunsNaming(m_dir.path()), QList<QStringList>(), 10000);
}

QTEST_GUILESS_MAIN(TestCliSignal)
#include "tst_clisignal.moc"
