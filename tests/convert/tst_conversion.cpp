// The window's side of the jobs: updateProgressBarTime from the current-video record, a job on a
// worker thread whose values reach the progress bar through the GUI thread, a Cancel in the
// middle (from the GUI thread while the worker runs, and inside the progress update of a job on
// the GUI thread), and quit during a conversion.
#include "common/Resources.h"
#include "convert/ConversionJob.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

// The Cancel action's effect once the user has said yes.
void cancelAsTheButtonDoes(VidletConverter* w) {
    if (w->vidPipe.terminateHeld())
        w->setProgressBarVar(0.0);
}

void useProfile(VidletConverter* w, int tvType, int format, double seconds) {
    w->VideoOutputSettings.TVTypeOption = tvType;
    w->VideoOutputSettings.outputFormat = format;
    w->VideoOutputSettings.audioEnable = 1;
    w->VideoOutputSettings.videoBitDepth = 16;
    w->VideoOutputSettings.calculateVideoData();
    w->video.update([&](CurrentVideoRecord& r) {
        r.durationSeconds = seconds;
        r.totalTime = seconds;
        r.accumTime = 0.0;
    });
    w->reloadVideoSettings();
}

// Runs an action on the GUI thread as soon as the bar shows the first running value of a job
// on a worker, as a click would, and notes whether the job was still running then.
struct WorkerAction {
    WorkerAction(QProgressBar* bar, const QSignalSpy& done, std::function<void()> action) {
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [=, &done, this](int v) {
            if (acted)
                return;
            ++shownBefore;
            if (v <= 0 || v >= bar->maximum())
                return;
            acted = true;
            actedWhileRunning = done.isEmpty();
            action();
        });
    }
    bool acted = false;
    bool actedWhileRunning = false;
    qsizetype shownBefore = 0;  // values shown up to the action, the one that triggered it too
};

}  // namespace

class TestConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progressFromTheRecord_data();
    void progressFromTheRecord();
    void workerJobReachesTheBar();
    void cancelWhileTheWorkerRuns();
    void cancelInsideTheProgressUpdateOnTheGuiThread();
    void quitEndsTheRunningJob();

private:
    QTemporaryDir m_dir;
    QString m_clip;      // 2 s
    QString m_longClip;  // 20 s
};

void TestConversion::initTestCase() {
    fixFfmpegBin();
    QVERIFY(QFileInfo(FFMPEG_BIN).isExecutable());
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    spec.seconds = 20.0;
    m_longClip = media::makeClip(m_dir.filePath(QStringLiteral("long.mp4")), spec);
    QVERIFY(!m_longClip.isEmpty());
}

void TestConversion::progressFromTheRecord_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("expected");
    QTest::newRow("second file, half way") << "size=  10kB time=00:00:15.00 bitrate=1" << 62.5;
    QTest::newRow("N/A gives the earlier share") << "size=  10kB time=N/A bitrate=1" << 25.0;
    QTest::newRow("no time field keeps the value") << "Stream mapping:" << 7.0;
}

void TestConversion::progressFromTheRecord() {
    QFETCH(QString, line);
    QFETCH(double, expected);
    WindowFixture f;
    f.window->video.update([](CurrentVideoRecord& r) {
        r.accumTime = 10.0;
        r.totalTime = 40.0;
        r.durationSeconds = 30.0;
    });
    f.window->setProgressBarVar(7.0);
    f.window->updateProgressBarTime(line);
    QCOMPARE(f.window->progressBarVar(), expected);
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QVERIFY(bar);
    QCOMPARE(bar->value(), int(expected * bar->maximum() / 100.0 + 0.5));
}

void TestConversion::workerJobReachesTheBar() {
    WindowFixture f;
    useProfile(f.window, TVType::Nano, OutputFormat::RVF, 2.0);
    const CurrentVideoRecord r = f.window->video.snapshot();
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy shown(bar, &QProgressBar::valueChanged);

    const QString outfile = m_dir.filePath(QStringLiteral("worker.rvf"));
    conversion::JobOutcome outcome;
    QThread* worker = QThread::create([&] {
        outcome =
            f.window->convertRVF(m_clip, outfile, r.inputVidFrameBytes, r.outputVidFrameBytes);
    });
    QSignalSpy done(worker, &QThread::finished);
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    worker->wait();
    delete worker;

    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QCOMPARE(QFileInfo(outfile).size(), 60 * (r.outputVidFrameBytes + r.audioFrameBytes));
    QVERIFY(f.window->vidPipe.isEmpty());
    // The values arrive through the GUI thread: the bar went to its end, then back to 0.
    QTRY_COMPARE(bar->value(), 0);
    QList<int> values;
    for (const QList<QVariant>& args : shown)
        values << args.at(0).toInt();
    QVERIFY2(values.contains(bar->maximum()), "100.0 was shown");
    QCOMPARE(values.last(), 0);
}

void TestConversion::cancelWhileTheWorkerRuns() {
    WindowFixture f;
    useProfile(f.window, TVType::Nano, OutputFormat::RVF, 20.0);
    const CurrentVideoRecord r = f.window->video.snapshot();
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy shown(bar, &QProgressBar::valueChanged);

    const QString outfile = m_dir.filePath(QStringLiteral("cancelled.rvf"));
    conversion::JobOutcome outcome;
    QThread* worker = QThread::create([&] {
        outcome =
            f.window->convertRVF(m_longClip, outfile, r.inputVidFrameBytes, r.outputVidFrameBytes);
    });
    QSignalSpy done(worker, &QThread::finished);
    WorkerAction cancel(bar, done, [&] { cancelAsTheButtonDoes(f.window); });
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    worker->wait();
    delete worker;

    QVERIFY2(cancel.actedWhileRunning, "the job was still running when Cancel came");
    QVERIFY(outcome.cancelled());
    QVERIFY(f.window->vidPipe.isEmpty());
    const qint64 size = QFileInfo(outfile).size();
    QVERIFY(size > 0);
    QVERIFY(size < 600 * (r.outputVidFrameBytes + r.audioFrameBytes));
    // The bar stays at 0: nothing after the Cancel shows another value, 100 least of all.
    QTest::qWait(200);
    QCOMPARE(bar->value(), 0);
    for (qsizetype i = cancel.shownBefore; i < shown.count(); ++i)
        QCOMPARE(shown.at(i).at(0).toInt(), 0);
    QCOMPARE(f.window->progressBarVar(), 0.0);
}

void TestConversion::cancelInsideTheProgressUpdateOnTheGuiThread() {
    // A job on the GUI thread (a directory conversion) lets Cancel act only in its progress
    // updates; a Cancel queued at the first value runs there.
    WindowFixture f;
    useProfile(f.window, TVType::Nano, OutputFormat::AVI, 20.0);
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    bool cancelQueued = false;
    connect(bar, &QProgressBar::valueChanged, f.window, [&](int v) {
        if (v > 0 && !cancelQueued) {
            cancelQueued = true;
            QMetaObject::invokeMethod(
                f.window, [&] { cancelAsTheButtonDoes(f.window); }, Qt::QueuedConnection);
        }
    });
    QList<int> shown;
    connect(bar, &QProgressBar::valueChanged, f.window, [&](int v) { shown << v; });

    const QString outfile = m_dir.filePath(QStringLiteral("gui thread.avi"));
    const conversion::JobOutcome outcome = f.window->convertAVI(m_longClip, outfile, 0, 0);
    QVERIFY(cancelQueued);
    QVERIFY(outcome.cancelled());
    QVERIFY(f.window->vidPipe.isEmpty());
    QVERIFY(QFileInfo(outfile).size() > 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!shown.contains(bar->maximum()));
}

void TestConversion::quitEndsTheRunningJob() {
    WindowFixture f;
    useProfile(f.window, TVType::Nano, OutputFormat::MP4, 20.0);
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    const QString outfile = m_dir.filePath(QStringLiteral("quit.mp4"));
    conversion::JobOutcome outcome;
    QThread* worker =
        QThread::create([&] { outcome = f.window->convertMP4(m_longClip, outfile, 0, 0); });
    QSignalSpy done(worker, &QThread::finished);
    WorkerAction quit(bar, done, [&] {
        f.window->onQuit();
        // The quit handler has ended FFmpeg before it returns.
        QVERIFY(f.window->vidPipe.isEmpty());
    });
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    worker->wait();
    delete worker;
    QVERIFY(quit.actedWhileRunning);
    QVERIFY(outcome.cancelled());
    QCOMPARE(f.eventLoopLeft->load(), 1);
}

QTEST_MAIN(TestConversion)
#include "tst_conversion.moc"
