// The runner's state as a display reads it: snapshots taken on another thread while the workers
// end file after file. A snapshot must share no list with the runner, or a worker's next change
// detaches the runner's list under the reader (the ThreadSanitizer run reports that as a race;
// the command-line tool's progress display met it during a Ctrl+C).
#include "common/Resources.h"
#include "convert/BatchRunner.h"
#include "support/DiagCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ProfileSnapshot nanoAvi() {
    ProfileSnapshot p;
    p.TVTypeOption = TVType::Nano;
    p.outputFormat = OutputFormat::AVI;
    p.normalizeAudio = 0;
    p.videoWindowOption = ScalingMode::Contain;
    return calculatedVideoData(p);
}

}  // namespace

class TestBatchRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void snapshotsReadWhileFilesEnd();
};

void TestBatchRunner::snapshotsReadWhileFilesEnd() {
    fixFfmpegBin();
    // Inputs that are folders: each probe refuses its file at once, without FFmpeg, so the
    // workers end files as fast as they can while this thread reads.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<batch::PlanItem> items;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("clip%1.mp4").arg(i);
        QVERIFY(QDir(dir.path()).mkdir(name));
        batch::PlanItem item;
        item.input = dir.filePath(name);
        item.output = dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        items << item;
    }
    const DiagCapture quiet;  // the probes' refusals
    batch::BatchRunner runner(FFMPEG_BIN, nanoAvi(), items, 4);
    runner.start();

    int reads = 0;
    qsizetype characters = 0;
    for (;;) {
        const batch::RunSnapshot s = runner.snapshot();
        // A copy of its own, not the runner's list shared.
        QVERIFY(s.files.isDetached());
        for (const batch::FileStatus& f : s.files) {
            const QString input = f.input;
            const QString reason = f.reason;
            characters += input.size() + reason.size();
        }
        ++reads;
        if (s.finished)
            break;
    }
    runner.wait();
    QVERIFY(characters > 0);

    const batch::RunSnapshot last = runner.snapshot();
    QCOMPARE(last.countOf(batch::FileState::Failed), items.size());
    for (const batch::FileStatus& f : last.files)
        QVERIFY2(!f.reason.isEmpty(), qPrintable(f.input));
    qInfo("%d snapshots read", reads);
}

QTEST_MAIN(TestBatchRunner)
#include "tst_batchrunner.moc"
