// Ctrl+C and its kin: vidlet-convert runs as a child, a signal comes while a given FFmpeg run is
// under way (the peak measurement, a job's run), and once the tool has ended no FFmpeg process
// that names the test's folder is left; the tool reports the interruption and exits with
// 128 + the signal's number.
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

namespace {

// The FFmpeg processes whose arguments name `folder`, each as its argument list.
QList<QStringList> ffmpegRunsNaming(const QString& folder) {
    QList<QStringList> runs;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> parts = cmdline.readAll().split('\0');
        if (parts.isEmpty())
            continue;
        QStringList args;
        for (const QByteArray& p : parts)
            args << QString::fromLocal8Bit(p);
        if (!QFileInfo(args.first()).fileName().startsWith(u"ffmpeg"))
            continue;
        if (std::any_of(args.cbegin(), args.cend(),
                        [&](const QString& a) { return a.contains(folder); }))
            runs << args;
    }
    return runs;
}

bool anyArgumentIs(const QList<QStringList>& runs, const QString& marker) {
    for (const QStringList& args : runs) {
        for (const QString& a : args) {
            if (a.contains(marker))
                return true;
        }
    }
    return false;
}

}  // namespace

class TestCliSignal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noFfmpegIsLeftBehind_data();
    void noFfmpegIsLeftBehind();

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
    while (!anyArgumentIs(ffmpegRunsNaming(m_dir.path()), marker)) {
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(tool.readAllStandardError()));
        QVERIFY2(waited.elapsed() < 120000, "the FFmpeg run never showed");
        QThread::usleep(500);
    }
    QCOMPARE(::kill(pid_t(tool.processId()), signo), 0);
    QVERIFY(tool.waitForFinished(60000));

    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 128 + signo);
    QCOMPARE(ffmpegRunsNaming(m_dir.path()), QList<QStringList>());
    const QString said = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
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

QTEST_GUILESS_MAIN(TestCliSignal)
#include "tst_clisignal.moc"
