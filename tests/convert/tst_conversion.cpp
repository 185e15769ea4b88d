// A single-file conversion through the conversion controller of the real window: its values
// reach the progress bar through the GUI thread (the job itself never runs there), and Cancel
// and quit in the middle of the job end its FFmpeg, leave the partial file and the bar at 0; a
// value of a run that was cancelled or has ended never reaches the bar, however late it comes.
// Quit ends the job's FFmpeg (waited for) before the quit handler returns, for each format.
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/ScopedFfmpegBin.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

ConversionController* controller(const WindowFixture& f) {
    auto* c = f.root->findChild<ConversionController*>(QStringLiteral("conversionController"));
    if (!c)
        qFatal("no conversion controller");
    return c;
}

void pick(WindowFixture& f, const char* list, const char* text) {
    auto* combo = f.find<QComboBox>(QLatin1String(list));
    const int index = combo->findText(QLatin1String(text));
    QVERIFY2(index >= 0, text);
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

bool openVideo(WindowFixture& f, const QString& path) {
    f.prompts->fileAnswers.enqueue(path);
    f.find<QPushButton>(QStringLiteral("openFileButton"))->click();
    return QTest::qWaitFor([&] { return !f.find<QWidget>(QStringLiteral("loadVideoLabel")); },
                           30000);
}

// Starts a conversion of the loaded video to `outfile` with the convert button.
void convertTo(WindowFixture& f, const QString& outfile) {
    f.prompts->fileAnswers.enqueue(outfile);
    f.find<QPushButton>(QStringLiteral("convertFileButton"))->click();
}

bool waitForTheEnd(WindowFixture& f) {
    return QTest::qWaitFor([&] { return !controller(f)->conversionRunning(); }, 90000);
}

// Runs an action on the GUI thread as soon as the bar shows the first running value, as a
// click would, and notes whether the job was still running then.
struct RunningAction {
    RunningAction(QProgressBar* bar, const QSignalSpy& done, std::function<void()> action) {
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

// Vidlet Nano, 16-bit RVF with audio.
constexpr qint64 kNanoRecord = 64 * 64 * 2 + 2048;

}  // namespace

class TestConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void barShowsTheValue_data();
    void barShowsTheValue();
    void jobReachesTheBarFromItsWorker();
    void cancelWhileTheJobRuns();
    void lateValueOfAnEndedRunIsDropped();
    void quitEndsTheRunningJob_data();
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

void TestConversion::barShowsTheValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    QTest::newRow("second file, half way") << 62.5 << 625;
    QTest::newRow("the earlier share") << 25.0 << 250;
    QTest::newRow("a tenth rounds") << 33.36 << 334;
    QTest::newRow("beyond the end stays full") << 130.0 << 1000;
}

void TestConversion::barShowsTheValue() {
    QFETCH(double, value);
    QFETCH(int, shown);
    WindowFixture f;
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QCOMPARE(bar->maximum(), 1000);
    Q_EMIT controller(f)->progressChanged(value);
    QCOMPARE(f.view->progressBarVar(), value);
    QCOMPARE(bar->value(), shown);
}

void TestConversion::jobReachesTheBarFromItsWorker() {
    WindowFixture f;
    pick(f, "TVCombo", "Vidlet Nano");
    pick(f, "FormatCombo", ".RVF");
    QVERIFY(openVideo(f, m_clip));
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy shown(bar, &QProgressBar::valueChanged);
    QSignalSpy outcomes(controller(f), &ConversionController::fileConverted);
    // Where each value is computed: never on the GUI thread.
    std::atomic<int> onGuiThread{0};
    std::atomic<int> values{0};
    QThread* gui = QThread::currentThread();
    connect(
        controller(f), &ConversionController::progressReported, this,
        [&, gui] {
            ++values;
            if (QThread::currentThread() == gui)
                ++onGuiThread;
        },
        Qt::DirectConnection);

    const QString outfile = m_dir.filePath(QStringLiteral("worker.rvf"));
    convertTo(f, outfile);
    QVERIFY(waitForTheEnd(f));

    QCOMPARE(outcomes.size(), 1);
    const auto outcome = outcomes[0].at(2).value<conversion::JobOutcome>();
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QCOMPARE(QFileInfo(outfile).size(), 60 * kNanoRecord);
    QVERIFY(controller(f)->vidPipe().isEmpty());
    QVERIFY(values.load() > 0);
    QCOMPARE(onGuiThread.load(), 0);
    // The values arrive through the GUI thread: the bar went to its end, then back to 0.
    QTRY_COMPARE(bar->value(), 0);
    QList<int> seen;
    for (const QList<QVariant>& args : shown)
        seen << args.at(0).toInt();
    QVERIFY2(seen.contains(bar->maximum()), "100.0 was shown");
    QCOMPARE(seen.last(), 0);
    QCOMPARE(f.view->inputNameField->text(), QStringLiteral("Converted worker.rvf"));
}

void TestConversion::cancelWhileTheJobRuns() {
    WindowFixture f;
    pick(f, "TVCombo", "Vidlet Nano");
    pick(f, "FormatCombo", ".RVF");
    QVERIFY(openVideo(f, m_longClip));
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy shown(bar, &QProgressBar::valueChanged);
    QSignalSpy outcomes(controller(f), &ConversionController::fileConverted);
    QSignalSpy done(controller(f), &ConversionController::finished);
    RunningAction cancel(bar, done, [&] {
        f.prompts->yesNoAnswers.enqueue(true);
        f.find<QPushButton>(QStringLiteral("cancelButton"))->click();
        // The question's yes has ended FFmpeg before the click returns.
        QVERIFY(controller(f)->vidPipe().isEmpty());
    });

    const QString outfile = m_dir.filePath(QStringLiteral("cancelled.rvf"));
    convertTo(f, outfile);
    QVERIFY(waitForTheEnd(f));

    QVERIFY2(cancel.actedWhileRunning, "the job was still running when Cancel came");
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes[0].at(2).value<conversion::JobOutcome>().cancelled());
    const qint64 size = QFileInfo(outfile).size();
    QVERIFY(size > 0);
    QVERIFY(size < 600 * kNanoRecord);
    // The bar stays at 0: nothing after the Cancel shows another value, 100 least of all.
    QTest::qWait(200);
    QCOMPARE(bar->value(), 0);
    for (qsizetype i = cancel.shownBefore; i < shown.count(); ++i)
        QCOMPARE(shown.at(i).at(0).toInt(), 0);
    QCOMPARE(f.view->progressBarVar(), 0.0);
    QCOMPARE(f.view->inputNameField->text(),
             QStringLiteral("Cancelled: cancelled.rvf kept as it was when stopped"));
}

// A worker's value may still be on its way to the GUI thread when Cancel has shown its 0 (the
// job had passed its last look at the slot). Such a value is made here, after the fact.
void TestConversion::lateValueOfAnEndedRunIsDropped() {
    WindowFixture f;
    pick(f, "TVCombo", "Vidlet Nano");
    pick(f, "FormatCombo", ".RVF");
    QVERIFY(openVideo(f, m_longClip));
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy reported(controller(f), &ConversionController::progressReported);
    QSignalSpy done(controller(f), &ConversionController::finished);
    RunningAction cancel(bar, done, [&] {
        f.prompts->yesNoAnswers.enqueue(true);
        f.find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    convertTo(f, m_dir.filePath(QStringLiteral("late.rvf")));
    QVERIFY(waitForTheEnd(f));
    QVERIFY(cancel.actedWhileRunning);
    QVERIFY(!reported.isEmpty());
    const quint64 cancelled = reported.first().at(0).value<quint64>();
    QCOMPARE(bar->value(), 0);

    Q_EMIT controller(f)->progressReported(cancelled, 10.0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.view->progressBarVar(), 0.0);

    // A run that ended by itself is over as well, and the next run's values are its own.
    reported.clear();
    convertTo(f, m_dir.filePath(QStringLiteral("whole.rvf")));
    QVERIFY(waitForTheEnd(f));
    QVERIFY(!reported.isEmpty());
    const quint64 ended = reported.first().at(0).value<quint64>();
    QVERIFY(ended != cancelled);
    QTRY_COMPARE(bar->value(), 0);
    for (const quint64 run : {cancelled, ended})
        Q_EMIT controller(f)->progressReported(run, 50.0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bar->value(), 0);
}

void TestConversion::quitEndsTheRunningJob_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("job");  // an argument of the job's FFmpeg run alone
    QTest::newRow("AVI, Vidlet Plus") << "Vidlet Plus"
                                      << ".AVI"
                                      << "pcm_u8";
    QTest::newRow("MP4, Vidlet Nano") << "Vidlet Nano"
                                      << ".MP4"
                                      << "libx264";
}

void TestConversion::quitEndsTheRunningJob() {
    QFETCH(QString, model);
    QFETCH(QString, format);
    QFETCH(QString, job);
    // The job reads its input at twice real time: quit comes in its middle on any machine.
    QTemporaryDir bin;
    FfmpegStandIn standIn(bin.path(), FFMPEG_BIN);
    standIn.slowDown(job, 2.0);
    QVERIFY(standIn.isValid());
    const ScopedFfmpegBin slowed(standIn.path());
    WindowFixture f;
    pick(f, "TVCombo", qPrintable(model));
    pick(f, "FormatCombo", qPrintable(format));
    QVERIFY(openVideo(f, m_longClip));
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy outcomes(controller(f), &ConversionController::fileConverted);
    QSignalSpy done(controller(f), &ConversionController::finished);
    int children = -1;
    RunningAction quit(bar, done, [&] {
        // Where the children cannot be listed (-1), the slot alone tells.
        children = childProcessCount(QStringLiteral("ffmpeg"));
        f.view->onQuit();
        // The quit handler has ended FFmpeg, and waited for it, before it returns.
        QVERIFY(controller(f)->vidPipe().isEmpty());
        if (children >= 0)
            QCOMPARE(childProcessCount(QStringLiteral("ffmpeg")), 0);
        QCOMPARE(f.eventLoopLeft->load(), 1);
    });
    DiagCapture diag;
    const QString outfile = m_dir.filePath(QStringLiteral("quit") + format.toLower());
    convertTo(f, outfile);
    QVERIFY(waitForTheEnd(f));
    QVERIFY(quit.actedWhileRunning);
    if (children >= 0)
        QCOMPARE(children, 1);
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes[0].at(2).value<conversion::JobOutcome>().cancelled());
    QCOMPARE(f.eventLoopLeft->load(), 1);
    QVERIFY2(diag.contains(QStringLiteral("Conversion cancelled: ") + outfile),
             qPrintable(diag.text()));
    QVERIFY(!diag.contains(QStringLiteral("Conversion of")));
    QCOMPARE(standIn.runsWith(job).size(), 1);
}

QTEST_MAIN(TestConversion)
#include "tst_conversion.moc"
