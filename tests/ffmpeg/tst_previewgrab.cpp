// The preview grab on its own: one frame of rgb24 bytes from FFmpeg's preview list, handed over
// before the run has ended, the reasons it gives when there is none, and an end asked for from
// another thread.
#include "common/FfmpegProcess.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/PreviewGrab.h"
#include "support/MediaTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <signal.h>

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

    // The one preview list of the loader, the window's preview and a directory conversion: the
    // middle of the video, scaled to twice the output size; none for a size that is no picture.
    void previewCommandOfAProfile_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("Plus, 1 min 4 s")
            << 210 << 135 << 64.0
            << FFMPEGCommands::getPreviewFrameCommand(
                   QStringLiteral("ffmpeg"), QStringLiteral("00:00:32"),
                   FFMPEGCommands::scaleFilter(1, 420, 270), QStringLiteral("in.mp4"));
        QTest::newRow("no side") << 0 << 135 << 64.0 << QStringList();
        QTest::newRow("too large for a picture") << 20000 << 20000 << 64.0 << QStringList();
    }
    void previewCommandOfAProfile() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, seconds);
        QFETCH(QStringList, args);
        const std::optional<PreviewCommand> command = previewCommand(
            QStringLiteral("ffmpeg"), 1, width, height, seconds, QStringLiteral("in.mp4"));
        QCOMPARE(command.has_value(), !args.isEmpty());
        if (command) {
            QCOMPARE(command->args, args);
            QCOMPARE(command->size, QSize(2 * width, 2 * height));
        }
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

    // The picture is handed over once its bytes are read, before its run has ended: a run that
    // takes its time to end (this one ignores the terminate) does not hold it up. The slot's
    // reaper ends it, and the slot waits for that when it goes.
    void thePictureComesBeforeTheRunEnds() {
        const QString pidFile = m_dir.filePath(QStringLiteral("slow-to-end.pid"));
        const QStringList args{
            QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("trap '' TERM; echo $$ > '%1'; head -c 192 /dev/zero; exec sleep 30")
                .arg(pidFile)};
        pid_t pid = 0;
        {
            ProcessSlot slot;
            const PreviewGrab grab = grabPreviewFrame(args, 8, 8, QStringLiteral("in.mp4"), &slot);
            QCOMPARE(grab.status, PreviewGrab::Status::Grabbed);
            QCOMPARE(grab.rgb, QByteArray(192, '\0'));
            QVERIFY(slot.isEmpty());
            QFile file(pidFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            pid = pid_t(file.readAll().trimmed().toLong());
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid, 0), 0);  // not ended yet, let alone reaped
        }
        // Ended and reaped all the same (after the grace time, as it ignores the terminate).
        QCOMPARE(::kill(pid, 0), -1);
    }

    // The last frame's start from the frame-times text: the filter's own lines only, the last
    // one counts, its time relative to the start.
    void lastFrameTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("found");  // < 0: nothing
        const QString line = QStringLiteral(
            "[Parsed_showinfo_0 @ 0x55] n:  %1 pts:  15002 pts_time:%2 pos:    89308 "
            "fmt:yuv420p sar:1/1 s:320x180 i:P iskey:0 type:P\n");
        QTest::newRow("the last of two")
            << line.arg(0).arg(0.943359) + line.arg(1).arg(0.976693) << 1.99 << 1.99 + 0.976693;
        QTest::newRow("the marker in the file name")
            << QStringLiteral("Input #0, mov, from '/v/ pts_time:9 .mp4':\n") + line.arg(0).arg(0.5)
            << 0.0 << 0.5;
        QTest::newRow("no frame") << QStringLiteral("Output file is empty, nothing was encoded\n")
                                  << 1.0 << -1.0;
    }
    void lastFrameTimes() {
        QFETCH(QString, text);
        QFETCH(double, start);
        QFETCH(double, found);
        const std::optional<double> got = lastFrameTimeInText(text, start);
        QCOMPARE(got.has_value(), found >= 0);
        if (got)
            QCOMPARE(*got, found);
    }

    void lastFrameOfAClip_data() {
        QTest::addColumn<double>("audioSeconds");  // < 0: as long as the picture
        QTest::addColumn<double>("seconds");
        QTest::newRow("within the last frame") << -1.0 << 1.99;
        // The probed length is the sound's: the picture's last frame is seconds before the time.
        QTest::newRow("the sound runs on") << 6.0 << 5.5;
    }

    // A time after the last frame's start finds that frame's start, to the millisecond below it.
    void lastFrameOfAClip() {
        QFETCH(double, audioSeconds);
        QFETCH(double, seconds);
        media::ClipSpec spec;
        spec.fps = 30;
        spec.seconds = 2.0;
        spec.audioSeconds = audioSeconds;
        const QString clip = media::makeClip(
            m_dir.filePath(QStringLiteral("thirty-%1.mp4").arg(QTest::currentDataTag())), spec);
        QVERIFY(!clip.isEmpty());
        const std::optional<double> last = lastFrameStart(media::ffmpeg(), clip, seconds);
        QVERIFY(last.has_value());
        QCOMPARE(*last, 1.966);
        QVERIFY(!lastFrameStart(m_dir.filePath(QStringLiteral("missing")), clip, 1.99));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPreviewGrab)
#include "tst_previewgrab.moc"
