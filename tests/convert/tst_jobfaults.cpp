// The jobs when the system or FFmpeg lets them down, with the real FFmpeg on generated clips: a
// disk that fills up (FFmpeg 5.1 reports a trailer or a close that did not fit and still ends
// with exit code 0), a picture or sound run killed in the middle as the out-of-memory killer
// would, and input and output folders whose names read like FFmpeg's own words. None of them
// may end as converted; a Cancel at the same moment stays a cancel.
#include "common/Resources.h"
#include "convert/ConversionJob.h"
#include "support/FfmpegStandIn.h"
#include "support/JobRecorder.h"
#include "support/MediaTools.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

constexpr double kSeconds = 8.0;

QString extensionOf(int format) {
    return format == OutputFormat::AVI   ? QStringLiteral("avi")
           : format == OutputFormat::RVF ? QStringLiteral("rvf")
                                         : QStringLiteral("mp4");
}

conversion::JobOutcome runFormat(int format, const conversion::JobInput& input,
                                 const conversion::JobHooks& hooks) {
    return conversion::runJobForFormat(format, input, hooks).value();
}

qint64 pageRounded(qint64 bytes) {
    return bytes / 4096 * 4096;
}

}  // namespace

class TestJobFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fullDiskFailsWithTheReason_data();
    void fullDiskFailsWithTheReason();
    void runKilledInTheMiddle_data();
    void runKilledInTheMiddle();
    void foldersNamedLikeFfmpegsWords_data();
    void foldersNamedLikeFfmpegsWords();

private:
    conversion::JobInput input(int format, const QString& infile, const QString& outfile,
                               const QString& bin = QString(), int tvType = TVType::Nano) const;

    QTemporaryDir m_dir;
    QString m_clip;  // 8 s, 160 x 120, with sound
};

void TestJobFaults::initTestCase() {
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = kSeconds;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

conversion::JobInput TestJobFaults::input(int format, const QString& infile, const QString& outfile,
                                          const QString& bin, int tvType) const {
    return jobInputFor(bin.isEmpty() ? media::ffmpeg() : bin, tvType, format, 16, 1, kSeconds,
                       infile, outfile);
}

void TestJobFaults::fullDiskFailsWithTheReason_data() {
    QTest::addColumn<int>("format");
    // How much of the whole output the disk takes: the AVI index written at the end must not
    // fit (FFmpeg then ends with 0); the others stop half way.
    QTest::addColumn<qint64>("shortBy");
    // Vidlet Plus for RVF: its frames of 56700 bytes end between the disk's pages, so the write
    // that fills the disk is a short one, and the system's reason comes with the next.
    QTest::addColumn<int>("tvType");
    QTest::newRow("AVI, the trailer does not fit")
        << OutputFormat::AVI << qint64(16384) << int(TVType::Nano);
    QTest::newRow("MP4, half of it fits") << OutputFormat::MP4 << qint64(-2) << int(TVType::Nano);
    QTest::newRow("RVF, half of it fits") << OutputFormat::RVF << qint64(-2) << int(TVType::Plus);
}

void TestJobFaults::fullDiskFailsWithTheReason() {
    QFETCH(int, format);
    QFETCH(qint64, shortBy);
    QFETCH(int, tvType);
    const QString name = QStringLiteral("clip.") + extensionOf(format);

    // The whole output, on a disk with room.
    const QString whole = m_dir.filePath(QStringLiteral("whole-") + name);
    JobRecorder first;
    QVERIFY(runFormat(format, input(format, m_clip, whole, QString(), tvType), first.hooks())
                .finished());
    const qint64 wholeSize = QFileInfo(whole).size();
    QVERIFY(wholeSize > 100000);

    const qint64 room = pageRounded(shortBy < 0 ? wholeSize / -shortBy : wholeSize - shortBy);
    faults::SmallDisk disk(room);
    if (!disk.isValid())
        VIDLET_SKIP_OR_FAIL(disk.error());
    const QString outfile = disk.filePath(name);
    const conversion::JobInput job = input(format, m_clip, outfile, QString(), tvType);

    if (format != OutputFormat::RVF) {
        // The fault as FFmpeg shows it: its own run onto this disk ends with exit code 0.
        const QStringList args = format == OutputFormat::AVI ? conversion::aviArguments(job)
                                                             : conversion::mp4Arguments(job);
        const media::RunResult ffmpeg = media::run(args.first(), args.mid(1));
        QCOMPARE(ffmpeg.exitCode, 0);
        QVERIFY2(ffmpeg.err.contains("No space left on device"),
                 ffmpeg.err.right(2000).constData());
        QVERIFY(QFile::remove(outfile));
    }

    JobRecorder recorder;
    const conversion::JobOutcome outcome = runFormat(format, job, recorder.hooks());
    QVERIFY2(outcome.failed(), qPrintable(outcome.reason));
    QVERIFY(outcome.ran);
    QCOMPARE(outcome.reason,
             QStringLiteral("writing %1 failed: No space left on device").arg(outfile));
    // What was written stays, shorter than the whole output; the end steps ran.
    QVERIFY(QFileInfo::exists(outfile));
    QVERIFY(QFileInfo(outfile).size() < wholeSize);
    QCOMPARE(recorder.values().mid(recorder.values().size() - 2), (QList<double>{100.0, 0.0}));
    QVERIFY(recorder.slot.isEmpty());
}

void TestJobFaults::runKilledInTheMiddle_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("run");     // a part of the argument list of the run to end
    QTest::addColumn<bool>("cancel");     // ended by Cancel instead of a signal from outside
    QTest::addColumn<QString>("reason");  // the failure's reason begins so

    QTest::newRow("RVF, the picture run killed")
        << OutputFormat::RVF << "bgr565be" << false
        << "FFmpeg was killed by signal 9 in the picture run after ";
    QTest::newRow("RVF, the sound run killed")
        << OutputFormat::RVF << "s16le" << false
        << "FFmpeg was killed by signal 9 in the sound run after ";
    QTest::newRow("AVI run killed")
        << OutputFormat::AVI << "mjpeg" << false << "FFmpeg was killed by signal 9";
    QTest::newRow("RVF, Cancel at the same point") << OutputFormat::RVF << "bgr565be" << true << "";
    QTest::newRow("AVI, Cancel at the same point") << OutputFormat::AVI << "mjpeg" << true << "";
}

void TestJobFaults::runKilledInTheMiddle() {
#ifndef Q_OS_LINUX
    QSKIP("the runs are found through /proc");
#endif
    QFETCH(int, format);
    QFETCH(QString, run);
    QFETCH(bool, cancel);
    QFETCH(QString, reason);
    const QString outfile = m_dir.filePath(
        QStringLiteral("killed %1.%2").arg(QTest::currentDataTag()).arg(extensionOf(format)));
    // The AVI run reads its input in real time, so that it is still running at its first
    // report; the RVF runs wait on their pipes, which the job reads only as it writes.
    QTemporaryDir standInFolder;
    FfmpegStandIn standIn(standInFolder.path(), media::ffmpeg());
    QVERIFY(standIn.isValid());
    standIn.slowDown(QStringLiteral("mjpeg"), 1.0);

    JobRecorder recorder;
    std::atomic<bool> ended{false};
    std::thread canceller;
    recorder.onProgress = [&](double v) {
        if (v <= 0.0 || v >= 100.0 || ended.exchange(true))
            return;
        if (cancel) {
            canceller = std::thread([&] { recorder.slot.terminateHeld(); });
            return;
        }
        for (const qint64 pid : childProcessesWith(run))
            ::kill(pid_t(pid), SIGKILL);
    };
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, m_clip, outfile, standIn.path()), recorder.hooks());
    if (canceller.joinable())
        canceller.join();

    QVERIFY(ended.load());
    if (cancel) {
        QVERIFY2(outcome.cancelled(), qPrintable(outcome.reason));
    } else {
        QVERIFY2(outcome.failed(), qPrintable(outcome.reason));
        QVERIFY2(outcome.reason.startsWith(reason), qPrintable(outcome.reason));
        QVERIFY(!outcome.reason.contains(u"Lavc"));
    }
    // Cut short either way: the partial file stays (FFmpeg killed outright may have flushed
    // nothing of it yet).
    QVERIFY(QFileInfo::exists(outfile));
    if (run == u"bgr565be")
        QVERIFY(outcome.framesWritten < qint64(kSeconds * 30));
    QVERIFY(recorder.slot.isEmpty());
}

void TestJobFaults::foldersNamedLikeFfmpegsWords_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("MP4") << OutputFormat::MP4;
    QTest::newRow("RVF") << OutputFormat::RVF;
}

void TestJobFaults::foldersNamedLikeFfmpegsWords() {
    QFETCH(int, format);
    const QString inFolder = m_dir.filePath(QStringLiteral("time=2"));
    const QString outFolder = m_dir.filePath(QStringLiteral("time=1"));
    QVERIFY(QDir().mkpath(inFolder) && QDir().mkpath(outFolder));
    const QString infile = inFolder + QStringLiteral("/Output #1, Stream #0 Video:.mp4");
    if (!QFileInfo::exists(infile))
        QVERIFY(QFile::copy(m_clip, infile));
    const QString outfile = outFolder + QStringLiteral("/clip.") + extensionOf(format);

    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, infile, outfile), recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QVERIFY(QFileInfo(outfile).size() > 0);
    // The progress came from FFmpeg's reports (or the frames), none from the paths.
    const QList<double> values = recorder.values();
    QVERIFY(values.size() >= 3);
    for (const double v : values.mid(0, values.size() - 2))
        QVERIFY2(v >= 0.0 && v <= 110.0, qPrintable(QString::number(v)));
}

int main(int argc, char** argv) {
    // Before any thread: the small disks are mounted in a namespace of this test's own.
    faults::takeOwnMountNamespace();
    QCoreApplication app(argc, argv);
    TestJobFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jobfaults.moc"
