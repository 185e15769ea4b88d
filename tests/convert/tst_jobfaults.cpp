// The jobs when the system or FFmpeg lets them down, with the real FFmpeg on generated clips: a
// disk that fills up (FFmpeg 5.1 reports a trailer or a close that did not fit and still ends
// with exit code 0), a picture or sound run killed in the middle as the out-of-memory killer
// would, and input and output folders whose names read like FFmpeg's own words. None of them
// may end as converted; a Cancel at the same moment stays a cancel. Each fault gives the reason
// that names it. Two runs onto one output leave one run's file, through the temporary file each
// writes beside it; an input that ends before its probed length is noted.
#include "common/Resources.h"
#include "common/SafeFiles.h"
#include "convert/ConversionJob.h"
#include "support/FfmpegStandIn.h"
#include "support/JobRecorder.h"
#include "support/MediaTools.h"
#include "support/SystemFaults.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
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

QByteArray digestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Fills a disk to its last byte.
bool fill(const faults::SmallDisk& disk) {
    QFile filler(disk.filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    filler.close();
    return true;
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
    void faultsGiveTheirReason_data();
    void faultsGiveTheirReason();
    void twoRunsOntoOneOutputLeaveOneRunsFile_data();
    void twoRunsOntoOneOutputLeaveOneRunsFile();
    void theRunWritesATemporaryFileBesideTheOutput_data();
    void theRunWritesATemporaryFileBesideTheOutput();
    void aLinkedOutputIsWrittenThrough_data();
    void aLinkedOutputIsWrittenThrough();
    void aLeftOverTemporaryFileIsNamed_data();
    void aLeftOverTemporaryFileIsNamed();
    void aFailedRenameIsAFailure_data();
    void aFailedRenameIsAFailure();
    void anInputThatEndsEarlyIsNoted_data();
    void anInputThatEndsEarlyIsNoted();

private:
    conversion::JobInput input(int format, const QString& infile, const QString& outfile,
                               const QString& bin = QString(), int tvType = TVType::Nano) const;

    QTemporaryDir m_dir;
    QString m_clip;     // 8 s, 160 x 120, with sound
    QString m_half;     // the first half of the bytes of an 8 s clip whose index comes first
    QString m_garbage;  // bytes no demuxer reads
    QString m_slowA;    // 2 s clips of two pictures, named so that the stand-in can slow them
    QString m_slowB;
};

void TestJobFaults::initTestCase() {
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = kSeconds;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());

    m_half = media::makeClipThatEndsEarly(m_dir.filePath(QStringLiteral("half.mp4")), spec);
    QVERIFY(!m_half.isEmpty());

    m_garbage = m_dir.filePath(QStringLiteral("garbage.mp4"));
    QFile garbage(m_garbage);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    QByteArray bytes(20000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    garbage.write(bytes);
    garbage.close();

    media::ClipSpec two = spec;
    two.seconds = 2.0;
    m_slowA = media::makeClip(m_dir.filePath(QStringLiteral("slow-a.mp4")), two);
    two.picture = QStringLiteral("smptebars");
    m_slowB = media::makeClip(m_dir.filePath(QStringLiteral("slow-b.mp4")), two);
    QVERIFY(!m_slowA.isEmpty() && !m_slowB.isEmpty());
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
            // The job goes on once Cancel has taken its run: at full speed it could otherwise
            // read the rest of the clip before a busy machine ran the other thread.
            for (QDeadlineTimer left(30000); !recorder.slot.isEmpty() && !left.hasExpired();)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

void TestJobFaults::faultsGiveTheirReason_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("fault");
    // <out> the output, <in> the input.
    QTest::addColumn<QString>("reason");
    // What the output's name holds after the job: nothing, or an empty file (what FFmpeg had
    // begun, and RVF's, which the job opens before FFmpeg runs). A run that never came to its
    // output leaves no file.
    QTest::addColumn<bool>("emptyFileStays");
    const QString full = QStringLiteral("writing <out> failed: No space left on device");
    const QString denied = QStringLiteral("cannot create <out>: Permission denied");
    for (const int format : {OutputFormat::AVI, OutputFormat::MP4, OutputFormat::RVF}) {
        const QByteArray name = extensionOf(format).toUpper().toLatin1();
        const bool rvf = format == OutputFormat::RVF;
        // The AVI run gets as far as its frames, the MP4 run's header does not fit.
        QTest::addRow("%s, a full disk", name.constData())
            << format << "full" << full << (format != OutputFormat::MP4);
        QTest::addRow("%s, a folder without write permission", name.constData())
            << format << "permission" << denied << false;
        QTest::addRow("%s, an input no demuxer reads", name.constData())
            << format << "unreadable"
            << (rvf ? QStringLiteral("no video frame could be read from <in> (FFmpeg ended with "
                                     "exit code 1)")
                    : QStringLiteral("FFmpeg ended with exit code 1: <in>: Invalid data found "
                                     "when processing input"))
            << rvf;
    }
}

void TestJobFaults::faultsGiveTheirReason() {
    QFETCH(int, format);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(bool, emptyFileStays);
    const QString name = QStringLiteral("clip.") + extensionOf(format);
    QString infile = m_clip;
    QString outfile;
    QTemporaryDir folder;
    std::unique_ptr<faults::SmallDisk> disk;
    std::unique_ptr<faults::NoFileAccessPowers> powers;
    if (fault == u"full") {
        disk = std::make_unique<faults::SmallDisk>(65536);
        if (!disk->isValid())
            VIDLET_SKIP_OR_FAIL(disk->error());
        QVERIFY(fill(*disk));
        outfile = disk->filePath(name);
    } else if (fault == u"permission") {
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup));
        powers = std::make_unique<faults::NoFileAccessPowers>();
        if (!powers->isValid())
            VIDLET_SKIP_OR_FAIL(powers->error());
        outfile = folder.filePath(name);
    } else {
        infile = m_garbage;
        outfile = folder.filePath(name);
    }

    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, infile, outfile), recorder.hooks());
    powers.reset();
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(outcome.failed());
    QCOMPARE(
        outcome.reason,
        reason.replace(QStringLiteral("<out>"), outfile).replace(QStringLiteral("<in>"), infile));
    QCOMPARE(QFileInfo::exists(outfile), emptyFileStays);
    if (emptyFileStays)
        QCOMPARE(QFileInfo(outfile).size(), 0);
    // No temporary file stays behind.
    QCOMPARE(media::temporaryOutputsOf(outfile), QStringList());
}

void TestJobFaults::twoRunsOntoOneOutputLeaveOneRunsFile_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("MP4") << OutputFormat::MP4;
    QTest::newRow("RVF") << OutputFormat::RVF;
}

void TestJobFaults::twoRunsOntoOneOutputLeaveOneRunsFile() {
    QFETCH(int, format);
    const QString ext = extensionOf(format);
    // Each input's file, converted alone.
    QTemporaryDir folder;
    const QString aloneA = folder.filePath(QStringLiteral("a.") + ext);
    const QString aloneB = folder.filePath(QStringLiteral("b.") + ext);
    JobRecorder first;
    QVERIFY(runFormat(format, input(format, m_slowA, aloneA), first.hooks()).finished());
    QVERIFY(runFormat(format, input(format, m_slowB, aloneB), first.hooks()).finished());
    QVERIFY(digestOf(aloneA) != digestOf(aloneB));

    // Both at once onto one name: the second runs while the first, well into its frames, waits
    // in its progress report, and the first goes on only once the second has ended; so the
    // first ends last however fast the machine runs the second. Writing in place, the first
    // run's later records would land on the second's file (FFmpeg's own writes come in large
    // blocks, so for AVI and MP4 the overlap is a matter of luck here; the first reads at the
    // speed of playing so that its FFmpeg is still writing meanwhile).
    QTemporaryDir standInFolder;
    FfmpegStandIn standIn(standInFolder.path(), media::ffmpeg());
    QVERIFY(standIn.isValid());
    standIn.slowDown(QStringLiteral("slow-a"), 1.0);
    const QString outfile = folder.filePath(QStringLiteral("both.") + ext);
    JobRecorder a;
    std::atomic<bool> writing{false};
    QSemaphore secondEnded;
    std::atomic<bool> heldUntilTheEnd{false};
    a.onProgress = [&](double v) {
        // Well into its frames (0.8 s of the 2 s, which the input's record calls 8 s), past
        // what FFmpeg holds in its buffers.
        if (v >= 10.0 && v < 100.0 && !writing.exchange(true))
            heldUntilTheEnd = secondEnded.tryAcquire(1, 60000);
    };
    JobRecorder b;
    conversion::JobOutcome outcomeA;
    std::thread runA([&] {
        outcomeA = runFormat(format, input(format, m_slowA, outfile, standIn.path()), a.hooks());
    });
    const bool overlapping = QTest::qWaitFor([&] { return writing.load(); }, 60000);
    conversion::JobOutcome outcomeB;
    if (overlapping)
        outcomeB = runFormat(format, input(format, m_slowB, outfile, standIn.path()), b.hooks());
    secondEnded.release();
    runA.join();
    QVERIFY(overlapping);
    QVERIFY(heldUntilTheEnd.load());
    QVERIFY2(outcomeA.finished(), qPrintable(outcomeA.reason));
    QVERIFY2(outcomeB.finished(), qPrintable(outcomeB.reason));
    // The run that ended last renamed its file last.
    QVERIFY2(digestOf(outfile) == digestOf(aloneA), "the output is not the later run's file");
    // A run that was still writing is no left-over.
    QCOMPARE(outcomeA.leftOvers, QStringList());
    QCOMPARE(outcomeB.leftOvers, QStringList());
    QCOMPARE(media::temporaryOutputsOf(outfile), QStringList());
}

void TestJobFaults::theRunWritesATemporaryFileBesideTheOutput_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("replaces");  // an earlier file of mode 0640 holds the name
    for (const int format : {OutputFormat::AVI, OutputFormat::MP4, OutputFormat::RVF}) {
        const QByteArray name = extensionOf(format).toUpper().toLatin1();
        QTest::addRow("%s, a new file", name.constData()) << format << false;
        QTest::addRow("%s, replacing a file", name.constData()) << format << true;
    }
}

void TestJobFaults::theRunWritesATemporaryFileBesideTheOutput() {
    QFETCH(int, format);
    QFETCH(bool, replaces);
    QTemporaryDir folder;
    const QString outfile = folder.filePath(QStringLiteral("clip.") + extensionOf(format));
    const QByteArray earlier("an earlier conversion");
    if (replaces) {
        QFile old(outfile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(earlier);
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(outfile).constData(), 0640), 0);
    }
    QTemporaryDir standInFolder;
    FfmpegStandIn standIn(standInFolder.path(), media::ffmpeg());
    QVERIFY(standIn.isValid());
    const conversion::JobInput job = input(format, m_slowA, outfile, standIn.path());

    JobRecorder recorder;
    QStringList whileRunning;
    QByteArray heldWhileRunning;
    recorder.onProgress = [&](double v) {
        if (v <= 0.0 || v >= 100.0 || !whileRunning.isEmpty())
            return;
        whileRunning = media::temporaryOutputsOf(outfile);
        QFile held(outfile);
        if (held.open(QIODevice::ReadOnly))
            heldWhileRunning = held.readAll();
        else
            heldWhileRunning = "(none)";
    };
    const conversion::JobOutcome outcome = runFormat(format, job, recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));

    // One hidden file beside the output, ending in its extension, while the name holds what it
    // held before.
    QCOMPARE(whileRunning.size(), 1);
    const QFileInfo temporary(whileRunning.first());
    QCOMPARE(temporary.absolutePath(), QFileInfo(outfile).absolutePath());
    QVERIFY(temporary.fileName().startsWith(u'.'));
    QCOMPARE(temporary.suffix(), extensionOf(format));
    QCOMPARE(heldWhileRunning, replaces ? earlier : QByteArray("(none)"));
    // Then the name holds the run's file, with the mode of the file it replaced.
    QCOMPARE(media::temporaryOutputsOf(outfile), QStringList());
    QVERIFY(QFileInfo(outfile).size() > 1000);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(outfile).constData(), &st), 0);
    if (replaces)
        QCOMPARE(int(st.st_mode & 07777), 0640);

    // FFmpeg was given the output's own list with the temporary file's path in its place.
    if (format != OutputFormat::RVF) {
        const QStringList expected = format == OutputFormat::AVI ? conversion::aviArguments(job)
                                                                 : conversion::mp4Arguments(job);
        QCOMPARE(standIn.runs().size(), 1);
        QStringList given = standIn.runs().first();
        QCOMPARE(given.count(temporary.absoluteFilePath()), 1);
        given.replace(given.indexOf(temporary.absoluteFilePath()), outfile);
        QCOMPARE(given, expected.mid(1));
    }
}

void TestJobFaults::aLinkedOutputIsWrittenThrough_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("AVI, a link to a file") << OutputFormat::AVI << true;
    QTest::newRow("MP4, a link that leads nowhere yet") << OutputFormat::MP4 << false;
    QTest::newRow("RVF, a link to a file") << OutputFormat::RVF << true;
}

void TestJobFaults::aLinkedOutputIsWrittenThrough() {
    QFETCH(int, format);
    QFETCH(bool, targetExists);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("card")));
    // The target has no extension of its own: the output's decides the container.
    const QString target = folder.filePath(QStringLiteral("card/video"));
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    }
    const QString outfile = folder.filePath(QStringLiteral("clip.") + extensionOf(format));
    QVERIFY(QFile::link(target, outfile));

    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, m_slowA, outfile), recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QVERIFY(QFileInfo(outfile).isSymLink());
    QCOMPARE(QFileInfo(outfile).symLinkTarget(), target);
    QVERIFY(QFileInfo(target).size() > 1000);
    QCOMPARE(media::temporaryOutputsOf(target), QStringList());
}

void TestJobFaults::aLeftOverTemporaryFileIsNamed_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("RVF") << OutputFormat::RVF;
}

void TestJobFaults::aLeftOverTemporaryFileIsNamed() {
    QFETCH(int, format);
    const QString ext = extensionOf(format);
    QTemporaryDir folder;
    const QString outfile = folder.filePath(QStringLiteral("clip.") + ext);
    // One as a run that was killed leaves it, one of a run still writing, one of another output.
    const QString leftOver = folder.filePath(QStringLiteral(".clip.%1.Ab12Cd.part.%1").arg(ext));
    const QString other = folder.filePath(QStringLiteral(".clip.%1.x.%1.Ef34Gh.part.%1").arg(ext));
    for (const QString& path : {leftOver, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.close();
    }
    safefiles::TemporaryOutput living;
    QString error;
    QVERIFY2(living.create(outfile, error), qPrintable(error));

    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, m_slowA, outfile), recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QCOMPARE(outcome.leftOvers, QStringList{leftOver});
    QVERIFY(recorder.log().contains(QStringLiteral("Left over from an earlier conversion: ") +
                                    leftOver));
    // Named, and left alone.
    QVERIFY(QFileInfo::exists(leftOver));
    QVERIFY(QFileInfo::exists(living.path()));
}

void TestJobFaults::aFailedRenameIsAFailure_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("RVF") << OutputFormat::RVF;
}

void TestJobFaults::aFailedRenameIsAFailure() {
    QFETCH(int, format);
    QTemporaryDir folder;
    const QString outfile = folder.filePath(QStringLiteral("clip.") + extensionOf(format));
    JobRecorder recorder;
    // While the run writes, a folder takes the output's name: nothing can be renamed onto it.
    bool taken = false;
    recorder.onProgress = [&](double v) {
        if (v > 0.0 && v < 100.0 && !taken)
            taken = QDir().mkpath(outfile + QStringLiteral("/inside"));
    };
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, m_clip, outfile), recorder.hooks());
    QVERIFY(taken);
    QVERIFY(outcome.failed());
    const QStringList temporaries = media::temporaryOutputsOf(outfile);
    QCOMPARE(temporaries.size(), 1);
    QCOMPARE(outcome.reason, QStringLiteral("renaming %1 to %2 failed: Is a directory")
                                 .arg(temporaries.first(), outfile));
    // The converted file stays where it is, for the user to take.
    QVERIFY(QFileInfo(temporaries.first()).size() > 1000);
}

void TestJobFaults::anInputThatEndsEarlyIsNoted_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("MP4") << OutputFormat::MP4;
    QTest::newRow("RVF") << OutputFormat::RVF;
}

void TestJobFaults::anInputThatEndsEarlyIsNoted() {
    QFETCH(int, format);
    QTemporaryDir folder;
    const QString ext = extensionOf(format);
    // Its index says 8 s; its frames end after about 4.
    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, input(format, m_half, folder.filePath(QStringLiteral("half.") + ext)),
                  recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QVERIFY2(QRegularExpression(QStringLiteral("^converted 00:00:0[34]\\.\\d of 00:00:08\\.0: "
                                               "the input ends early$"))
                 .match(outcome.note)
                 .hasMatch(),
             qPrintable(outcome.note));
    if (format == OutputFormat::RVF)
        QCOMPARE(outcome.note.mid(10, 10),
                 QStringLiteral("00:00:0%1").arg(double(outcome.framesWritten) / 30.0, 0, 'f', 1));
    // The whole clip comes out whole.
    JobRecorder whole;
    const conversion::JobOutcome wholeOutcome =
        runFormat(format, input(format, m_clip, folder.filePath(QStringLiteral("whole.") + ext)),
                  whole.hooks());
    QVERIFY2(wholeOutcome.finished(), qPrintable(wholeOutcome.reason));
    QCOMPARE(wholeOutcome.note, QString());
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
