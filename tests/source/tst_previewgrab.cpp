// The preview grab on its own: one frame of rgb24 bytes from FFmpeg's preview list, the reasons
// it gives when there is none, and an end asked for from another thread.
#include "common/FfmpegProcess.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "source/PreviewGrab.h"
#include "support/MediaTools.h"

#include <QTemporaryDir>
#include <QTest>

#include <thread>

class TestPreviewGrab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void grabsOneFrame() {
        const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")));
        QVERIFY(!clip.isEmpty());
        const QStringList args = FFMPEGCommands::getPreviewFrameCommand(
            media::ffmpeg(), QStringLiteral("00:00:01"), QStringLiteral("scale=128:96"), clip);
        const PreviewGrab grab = grabPreviewFrame(args, 128, 96, clip);
        QCOMPARE(grab.status, PreviewGrab::Status::Grabbed);
        QCOMPARE(grab.rgb.size(), qsizetype(128 * 96 * 3));
        // The same frame FFmpeg gives when asked for it directly.
        const QByteArray direct = media::decodeRaw(
            clip, {QStringLiteral("-ss"), QStringLiteral("00:00:01"), QStringLiteral("-vf"),
                   QStringLiteral("scale=128:96"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                   QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("rgb24")});
        QCOMPARE(grab.rgb, direct);
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no program") << QStringList{m_dir.filePath(QStringLiteral("missing"))} << 8
                                    << QStringLiteral("FFmpeg could not be started");
        QTest::newRow("no bytes") << QStringList{QStringLiteral("true")} << 8
                                  << QStringLiteral("FFmpeg delivered 0 of 192 bytes for in.mp4");
        QTest::newRow("no picture")
            << QStringList{QStringLiteral("true")} << 0 << QStringLiteral("0 x 8 is no picture");
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, width);
        QFETCH(QString, problem);
        const PreviewGrab grab = grabPreviewFrame(args, width, 8, QStringLiteral("in.mp4"));
        QCOMPARE(grab.status, PreviewGrab::Status::Failed);
        QVERIFY2(grab.problem.startsWith(problem), qPrintable(grab.problem));
        QVERIFY(grab.rgb.isEmpty());
    }

    // A newer request ends the older grab through the slot; the older one reports that it was
    // stopped, not a failure.
    void endedThroughTheSlot() {
        ProcessSlot slot;
        std::thread ender([&slot] {
            while (!slot.terminateHeld())
                std::this_thread::yield();
        });
        const PreviewGrab grab = grabPreviewFrame({QStringLiteral("sleep"), QStringLiteral("60")},
                                                  8, 8, QStringLiteral("in.mp4"), &slot);
        ender.join();
        QCOMPARE(grab.status, PreviewGrab::Status::Stopped);
        QVERIFY(grab.problem.isEmpty());
        QVERIFY(slot.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPreviewGrab)
#include "tst_previewgrab.moc"
