// Quit while source selection's work runs on its lane, in the real window: the quit handler and
// the teardown after the event loop (the waits for the lane, the window's destruction) end
// within FFmpeg's kill grace, during a probe whose FFmpeg never answers and ignores the request
// to end, and during the scan of a tree that holds a FIFO, which runs off the GUI thread.
#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"
#include "common/Resources.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

// What quit may take on top of the kill grace: the signals, the waits, the window going.
constexpr int kMarginMs = 3000;

// The quit handler, then what follows the event loop's end: the wait for the loader and the
// window's teardown. Returns the milliseconds it took.
qint64 quitAndTearDown(std::unique_ptr<WindowFixture>& f) {
    QElapsedTimer clock;
    clock.start();
    f->view->onQuit();
    f->window->waitForLoader();
    f.reset();
    return clock.elapsed();
}

// Waits without running the event loop, so that nothing the lane sends back is applied.
template <class F>
bool spinUntil(F done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

class TestQuitDuringWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void quitDuringAProbeThatHangs();
    void quitDuringTheScanOfATreeWithAFifo();

private:
    QTemporaryDir m_dir;
    QString m_realFfmpeg;
};

void TestQuitDuringWork::initTestCase() {
    fixFfmpegBin();
    m_realFfmpeg = FFMPEG_BIN;
    QVERIFY(m_dir.isValid());
}

void TestQuitDuringWork::init() {
    FFMPEG_BIN = m_realFfmpeg;
}

void TestQuitDuringWork::quitDuringAProbeThatHangs() {
    media::ClipSpec spec;
    spec.seconds = 1.0;
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("hangs.mp4")), spec);
    QVERIFY(!clip.isEmpty());
    FfmpegStandIn standIn(m_dir.filePath(QStringLiteral("bin")), m_realFfmpeg);
    standIn.ignoreTerminate(QStringLiteral("hangs.mp4"));
    QVERIFY(standIn.isValid());
    FFMPEG_BIN = standIn.path();

    auto f = std::make_unique<WindowFixture>();
    f->prompts->fileAnswers.enqueue(clip);
    f->view->onOpen();
    // The probe runs and will not answer.
    QTRY_COMPARE_WITH_TIMEOUT(childProcessesWith(QStringLiteral("hangs.mp4")).size(), 1, 30000);
    QVERIFY(f->view->videoLoading());

    const qint64 took = quitAndTearDown(f);
    QVERIFY2(took < FfmpegProcess::kTerminateGraceMs + kMarginMs,
             qPrintable(QStringLiteral("quit took %1 ms").arg(took)));
    // The stand-in was killed, not left behind.
    QVERIFY(childProcessesWith(QStringLiteral("hangs.mp4")).isEmpty());
    FFMPEG_BIN = m_realFfmpeg;
}

void TestQuitDuringWork::quitDuringTheScanOfATreeWithAFifo() {
    // The FIFO's name comes first in its folder; many videos follow it and a folder below.
    const QString tree = m_dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/more")));
    QCOMPARE(::mkfifo(QFile::encodeName(tree + QStringLiteral("/0 pipe.mov")).constData(), 0644),
             0);
    for (int i = 0; i < 300; ++i) {
        QVERIFY(QFile(tree + QStringLiteral("/clip%1.mp4").arg(i)).open(QIODevice::WriteOnly));
        QVERIFY(QFile(tree + QStringLiteral("/more/clip%1.mp4").arg(i)).open(QIODevice::WriteOnly));
    }

    // The scan is held where it reports the FIFO's name, as a scan that waits on it would be.
    // The hold ends by itself after a while, so that a scan on the GUI thread ends too.
    auto release = std::make_shared<QSemaphore>();
    std::atomic<bool> atFifo{false};
    std::atomic<bool> heldTheGuiThread{false};
    QThread* gui = QThread::currentThread();
    const DiagnosticSink previous = setDiagnosticSink([&, release, gui](const QString& text) {
        if (text == QStringLiteral("0 pipe.mov\n")) {
            heldTheGuiThread = QThread::currentThread() == gui;
            atFifo = true;
            release->tryAcquire(1, 10000);
        }
    });

    auto f = std::make_unique<WindowFixture>();
    f->prompts->fileAnswers.enqueue(tree);
    f->view->onOpenDirectory();
    const bool reached = spinUntil([&] { return atFifo.load(); }, 30000);
    const bool scanning = f->view->source.directoryScanning();
    release->release();
    qint64 took = 0;
    if (reached && scanning)
        took = quitAndTearDown(f);
    f.reset();
    setDiagnosticSink(previous);

    QVERIFY2(reached, "the scan never came to the FIFO");
    QVERIFY2(!heldTheGuiThread, "the scan ran on the GUI thread");
    QVERIFY(scanning);
    QVERIFY2(took < FfmpegProcess::kTerminateGraceMs + kMarginMs,
             qPrintable(QStringLiteral("quit took %1 ms").arg(took)));
}

QTEST_MAIN(TestQuitDuringWork)
#include "tst_quitduringwork.moc"
