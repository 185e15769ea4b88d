// The command-line tool's runner as the window's directory conversion runs it, one file at a
// time with an observer: the order of the steps it is told, the whole run's times in each job's
// progress values without a job's own end steps, a file the probe rejects still getting its job on
// the reset record, a file the observer passes over, and a cancel through the caller's slot during
// a probe.
#include "common/Resources.h"
#include "convert/BatchRunner.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

namespace {

// Notes every step as a line, and the progress values.
class Recorder : public batch::RunObserver {
public:
    void fileProbing(int index) override { note(QStringLiteral("probing %1").arg(index)); }
    // An empty status text leaves the line ending in a space, as in "probed 0 ", so the expected
    // lists must keep that space.
    void fileProbed(int index, const MediaProbe::ProbeReport& report) override {
        note(QStringLiteral("probed %1 %2").arg(index).arg(report.statusText));
    }
    void firstPassEnded(double totalSeconds) override {
        total = totalSeconds;
        note(QStringLiteral("first pass"));
    }
    // The returned text decides whether the file gets a job: an empty string lets it run, while
    // the text given for the index in passOver makes it end as failed with no outcome. Only file
    // names are noted, so the lines don't depend on the temporary directory.
    QString fileStarting(int index, const MediaProbe::ProbeReport&,
                         const CurrentVideoRecord& record, const QString& output) override {
        note(QStringLiteral("starting %1 %2 %3")
                 .arg(index)
                 .arg(record.inputFile == QLatin1String("-")
                          ? QStringLiteral("-")
                          : QFileInfo(record.inputFile).fileName())
                 .arg(QFileInfo(output).fileName()));
        return index == passOver ? QStringLiteral("passed over") : QString();
    }
    void gainMeasured(int index, const conversion::GainMeasurement&) override {
        note(QStringLiteral("gain %1").arg(index));
    }
    // Progress values go to a list of their own, because how many arrive varies and would spoil
    // the exact comparison of the steps.
    void progress(double value) override {
        std::lock_guard lock(mutex);
        values << value;
    }
    void fileEnded(int index, const batch::FileStatus& status,
                   const std::optional<conversion::JobOutcome>& outcome) override {
        note(QStringLiteral("ended %1 %2 %3")
                 .arg(index)
                 .arg(int(status.state))
                 .arg(outcome ? QStringLiteral("job") : QStringLiteral("no job")));
    }
    void runEnded(const batch::RunSnapshot& snapshot) override {
        cancelled = snapshot.cancelled;
        note(QStringLiteral("run ended"));
    }

    QStringList steps() const {
        std::lock_guard lock(mutex);
        return m_steps;
    }
    QList<double> progressValues() const {
        std::lock_guard lock(mutex);
        return values;
    }

    // File indexes start at 0, so -1 passes over nothing. Set it before the run starts.
    int passOver = -1;
    // Stays negative if the first pass never ends. This and cancelled are written without the
    // mutex, so read them only after the runner's wait() has returned.
    double total = -1.0;
    bool cancelled = false;

private:
    // Takes the mutex itself, which is not recursive, so a caller must not already hold it.
    void note(const QString& line) {
        std::lock_guard lock(mutex);
        m_steps << line;
    }
    mutable std::mutex mutex;
    QStringList m_steps;
    QList<double> values;
};

ProfileSnapshot nanoRvf() {
    ProfileSnapshot p;
    p.TVTypeOption = TVType::Nano;
    p.outputFormat = OutputFormat::RVF;
    p.videoBitDepth = 16;
    p.audioEnable = 1;
    p.normalizeAudio = 0;
    p.videoWindowOption = ScalingMode::Contain;
    return calculatedVideoData(p);
}

// Only the last suffix is replaced, so one.mp4 becomes one.rvf. An input listed twice gets the
// same output path twice.
QList<batch::PlanItem> itemsFor(const QStringList& inputs, const QString& outputDirectory) {
    QList<batch::PlanItem> items;
    for (const QString& input : inputs) {
        batch::PlanItem item;
        item.input = input;
        item.output = QDir(outputDirectory)
                          .filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".rvf"));
        items << item;
    }
    return items;
}

// 8192 + 2048 = 10240 bytes. The size of a converted file must be a whole multiple of this.
constexpr qint64 kNanoRecord = 64 * 64 * 2 + 2048;

}  // namespace

class TestWindowRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stepsOneFileAtATime();
    void cancelDuringAProbe();

private:
    QTemporaryDir m_dir;
    QString m_one;  // 1 s
    QString m_two;  // 2 s
    QString m_bad;  // no video at all
};

void TestWindowRun::initTestCase() {
    // Has to come before the check below, which reads FFMPEG_BIN.
    fixFfmpegBin();
    QVERIFY(QFileInfo(FFMPEG_BIN).isExecutable());
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.seconds = 1.0;
    m_one = media::makeClip(m_dir.filePath(QStringLiteral("one.mp4")), spec);
    spec.seconds = 2.0;
    m_two = media::makeClip(m_dir.filePath(QStringLiteral("two.mp4")), spec);
    QVERIFY(!m_one.isEmpty() && !m_two.isEmpty());
    m_bad = m_dir.filePath(QStringLiteral("bad.mp4"));
    QFile bad(m_bad);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The file exists and has content, so its rejection comes from what is in it. The data is
    // flushed when bad goes out of scope, before the other tests run.
    bad.write(QByteArray(4096, '\x5a'));
}

void TestWindowRun::stepsOneFileAtATime() {
    QTemporaryDir out;
    Recorder recorder;
    recorder.passOver = 3;
    ProcessSlot slot;
    batch::BatchRunner runner(FFMPEG_BIN, nanoRvf(),
                              itemsFor({m_one, m_bad, m_two, m_one}, out.path()), recorder, slot);
    runner.start();
    runner.wait();

    const int converted = int(batch::FileState::Converted);
    const int failed = int(batch::FileState::Failed);
    QCOMPARE(recorder.steps(),
             (QStringList{
                 QStringLiteral("probing 0"),
                 QStringLiteral("probed 0 "),
                 QStringLiteral("probing 1"),
                 QStringLiteral("probed 1 Unsupported file!"),
                 QStringLiteral("probing 2"),
                 QStringLiteral("probed 2 "),
                 QStringLiteral("probing 3"),
                 QStringLiteral("probed 3 "),
                 QStringLiteral("first pass"),
                 QStringLiteral("starting 0 one.mp4 one.rvf"),
                 QStringLiteral("ended 0 %1 job").arg(converted),
                 // The rejected file's job runs on the reset record's "-" and fails.
                 QStringLiteral("starting 1 - bad.rvf"),
                 QStringLiteral("ended 1 %1 job").arg(failed),
                 QStringLiteral("starting 2 two.mp4 two.rvf"),
                 QStringLiteral("ended 2 %1 job").arg(converted),
                 QStringLiteral("starting 3 one.mp4 one.rvf"),
                 QStringLiteral("ended 3 %1 no job").arg(failed),
                 QStringLiteral("run ended"),
             }));
    QVERIFY(!recorder.cancelled);
    QVERIFY(slot.isEmpty());
    // The run's length: 1 + 0 + 2 + 1 seconds.
    QVERIFY2(qAbs(recorder.total - 4.0) < 0.1, qPrintable(QString::number(recorder.total)));
    const QDir o(out.path());
    QVERIFY(QFileInfo(o.filePath(QStringLiteral("one.rvf"))).size() > 0);
    QCOMPARE(QFileInfo(o.filePath(QStringLiteral("one.rvf"))).size() % kNanoRecord, 0);
    QCOMPARE(QFileInfo(o.filePath(QStringLiteral("bad.rvf"))).size(), 0);
    QVERIFY(QFileInfo(o.filePath(QStringLiteral("two.rvf"))).size() > 0);

    // The jobs' values are the run's, and no job gives end steps of its own: a file's 100
    // and 0 would read as the run's end. The values only grow, and the third file's (past
    // the first file's quarter) come too.
    const QList<double> values = recorder.progressValues();
    QVERIFY(!values.isEmpty());
    QVERIFY(!values.contains(100.0));
    for (qsizetype i = 1; i < values.size(); ++i)
        QVERIFY2(values[i] >= values[i - 1],
                 qPrintable(QStringLiteral("%1 after %2").arg(values[i]).arg(values[i - 1])));
    QVERIFY2(values.constLast() > 25.0, qPrintable(QString::number(values.constLast())));
}

void TestWindowRun::cancelDuringAProbe() {
    // Every probe of the stand-in hangs.
    QTemporaryDir dir;
    FfmpegStandIn standIn(dir.path(), FFMPEG_BIN);
    standIn.hang(FfmpegStandIn::Runs::ofLength(2));
    QVERIFY(standIn.isValid());
    Recorder recorder;
    ProcessSlot slot;
    batch::BatchRunner runner(standIn.path(), nanoRvf(), itemsFor({m_one, m_two}, dir.path()),
                              recorder, slot);
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(!slot.isEmpty(), 30000);
    // The caller's slot holds the probe: ending it there ends the run.
    QVERIFY(runner.cancel());
    runner.wait();
    QVERIFY(recorder.cancelled);
    QCOMPARE(recorder.steps(),
             (QStringList{QStringLiteral("probing 0"), QStringLiteral("run ended")}));
    QVERIFY(slot.isEmpty());
}

QTEST_MAIN(TestWindowRun)
#include "tst_windowrun.moc"
