// The AVI and MP4 jobs and what all jobs share: the progress formulas, the picture size and bit
// rate per device, the files the real FFmpeg writes (checked with ffprobe), the end steps, the
// failures, the refusals before anything runs, and Cancel in the middle.
#include "convert/ConversionJob.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "support/FfmpegStandIn.h"
#include "support/JobRecorder.h"
#include "support/MediaTools.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Sets only the numbers the progress formulas take. Tests that also need the file names set infile
// and outfile on the result themselves.
conversion::JobInput timing(double accum, double total, double duration, double frames = 0) {
    conversion::JobInput input;
    input.accumTime = accum;
    input.totalTime = total;
    input.durationSeconds = duration;
    input.totalFrames = frames;
    return input;
}

// Finds the first element that equals the option exactly and returns the one after it. An absent
// option, or one at the very end of the list, gives an empty string, so a comparison with the
// expected value fails instead of reading past the end.
QString valueAfter(const QStringList& list, const QString& option) {
    const qsizetype at = list.indexOf(option);
    return at >= 0 && at + 1 < list.size() ? list.at(at + 1) : QString();
}

// Packets of the first stream of a type that ffprobe can read from a file, also a partial one.
int packetCount(const QString& file, const QString& type) {
    // v:0 and a:0 pick the first stream of the type, so the JSON array holds at most one entry.
    // -count_packets makes ffprobe read through the file instead of trusting a count in its
    // header, which matters for a file that was cut off.
    const media::RunResult r = media::run(
        media::ffprobe(),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
         QStringLiteral("-select_streams"), type == QLatin1String("video") ? "v:0" : "a:0",
         QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
         QStringLiteral("-of"), QStringLiteral("json"), file});
    const QJsonArray streams =
        QJsonDocument::fromJson(r.out).object().value(QStringLiteral("streams")).toArray();
    // -1 means there is no such stream; 0 means the stream is there but no packet count could be
    // read. ffprobe writes the count as a JSON string, hence the detour through toString().
    if (streams.isEmpty())
        return -1;
    return streams.first().toObject().value(QStringLiteral("nb_read_packets")).toString().toInt();
}

// value() needs a result, so use this only with format codes that runJobForFormat accepts. The
// codes it turns down are tested by calling runJobForFormat directly.
conversion::JobOutcome runFormat(int format, const conversion::JobInput& input,
                                 const conversion::JobHooks& hooks) {
    return conversion::runJobForFormat(format, input, hooks).value();
}

}  // namespace

class TestConversionJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void progressOfLine_data();
    void progressOfLine();
    void pathsAreNoProgress_data();
    void pathsAreNoProgress();
    void outputWatch_data();
    void outputWatch();
    void endsEarlyNote_data();
    void endsEarlyNote();
    void progressOfFrames_data();
    void progressOfFrames();
    void pictureAndBitRate_data();
    void pictureAndBitRate();
    void otherFormatCodesRunNothing();
    void inputRange_data();
    void inputRange();

    // With the real FFmpeg.
    void outputsHaveTheirListsFormat_data();
    void outputsHaveTheirListsFormat();
    void failuresKeepTheEndSteps_data();
    void failuresKeepTheEndSteps();
    void refusalsRunNothing_data();
    void refusalsRunNothing();
    void cancelInTheMiddle_data();
    void cancelInTheMiddle();

private:
    // Holds every clip, link and output of the run and removes them all when the test object is
    // destroyed. Data functions build paths from it too, which works because it exists before any
    // slot is called.
    QTemporaryDir m_dir;
    QString m_clip;       // 2 s, video and audio
    QString m_audioOnly;  // no video stream
    QString m_longClip;   // 20 s, for Cancel
};

// A failed check here makes Qt Test skip all the other tests, so none of them has to ask again
// whether the tools or clips exist.
void TestConversionJob::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!media::ffmpeg().isEmpty(), "FFmpeg is missing from the resource folder");
    QVERIFY2(!media::ffprobe().isEmpty(), "ffprobe is missing");
    // 320x240 differs from every output size the tests expect, so an output that was never scaled
    // cannot pass the size checks.
    media::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());

    // Made by hand from FFmpeg's sine generator, since the clips from makeClip carry video as
    // well. The space in the name also shows that the path travels as one argument.
    m_audioOnly = m_dir.filePath(QStringLiteral("audio only.m4a"));
    const media::RunResult r = media::run(
        media::ffmpeg(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:a"),
         QStringLiteral("aac"), m_audioOnly});
    QCOMPARE(r.exitCode, 0);

    // Same picture as the short clip but ten times as long, so that a conversion is still running
    // when the Cancel test steps in.
    media::ClipSpec longSpec = spec;
    longSpec.seconds = 20.0;
    m_longClip = media::makeClip(m_dir.filePath(QStringLiteral("long.mp4")), longSpec);
    QVERIFY(!m_longClip.isEmpty());
}

void TestConversionJob::progressOfLine_data() {
    QTest::addColumn<double>("accum");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("expected");  // -1: no value

    const QString report =
        QStringLiteral("frame=  360 fps=180 q=2.0 size=  1024kB time=%1 bitrate=1.0kbits/s");
    QTest::newRow("single file, half way")
        << 0.0 << 30.0 << 30.0 << report.arg("00:00:15.00") << 50.0;
    QTest::newRow("single file, N/A") << 0.0 << 30.0 << 30.0 << report.arg("N/A") << 0.0;
    QTest::newRow("directory, N/A is the earlier share")
        << 10.0 << 40.0 << 30.0 << report.arg("N/A") << 25.0;
    QTest::newRow("directory, current file adds")
        << 10.0 << 40.0 << 30.0 << report.arg("00:00:15.00") << 62.5;
    // Without a length the reported 15 s are left out entirely; counting them would give 62.5
    // here.
    QTest::newRow("length 0 gives the earlier share")
        << 10.0 << 40.0 << 0.0 << report.arg("00:00:15.00") << 25.0;
    // 45 s of 30 s gives 150: the formula does not clamp. Whoever shows the value has to cope with
    // numbers above 100.
    QTest::newRow("beyond the length, above 100")
        << 0.0 << 30.0 << 30.0 << report.arg("00:00:45.00") << 150.0;
    // Guards the division: a total of 0 must give 0, not infinity or NaN.
    QTest::newRow("total time 0 gives 0") << 0.0 << 0.0 << 0.0 << report.arg("00:00:15.00") << 0.0;
    QTest::newRow("unreadable time counts as none")
        << 10.0 << 40.0 << 30.0 << report.arg("garbage") << 25.0;
    // A line without a time field gives no value at all, unlike N/A, which does give one. If it
    // gave 0, each ordinary line of FFmpeg's output would throw the progress back.
    QTest::newRow("no time field")
        << 0.0 << 30.0 << 30.0 << QStringLiteral("Input #0, mov,mp4, from 'a.mp4':") << -1.0;
}

void TestConversionJob::progressOfLine() {
    QFETCH(double, accum);
    QFETCH(double, total);
    QFETCH(double, duration);
    QFETCH(QString, line);
    QFETCH(double, expected);
    const std::optional<double> value =
        conversion::progressOfLine(timing(accum, total, duration), line);
    // A negative expectation stands for an empty optional. It cannot be mixed up with a real
    // result, as no row expects a progress below 0.
    if (expected < 0) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(value);
    QCOMPARE(*value, expected);
}

// Both paths contain "time=", so a plain search for that word would take the folder names for a
// report. The last row makes sure that ignoring the paths does not also lose real reports: 15 s of
// 30 s is still 50 %.
void TestConversionJob::pathsAreNoProgress_data() {
    QTest::addColumn<QString>("infile");
    QTest::addColumn<QString>("outfile");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("expected");  // -1: no value
    const QString in = QStringLiteral("/clips/time=5/a.mp4");
    const QString out = QStringLiteral("/out/time=1/a.avi");
    QTest::newRow("the input's description")
        << in << out << QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%1':").arg(in)
        << -1.0;
    QTest::newRow("the output's description")
        << in << out << QStringLiteral("Output #0, avi, to '%1':").arg(out) << -1.0;
    QTest::newRow("an error naming the output")
        << in << out << QStringLiteral("%1: No space left on device").arg(out) << -1.0;
    QTest::newRow("a report")
        << in << out
        << QStringLiteral("frame=  360 fps=180 q=2.0 size=  1024kB time=00:00:15.00 bitrate=1.0")
        << 50.0;
}

void TestConversionJob::pathsAreNoProgress() {
    QFETCH(QString, infile);
    QFETCH(QString, outfile);
    QFETCH(QString, line);
    QFETCH(double, expected);
    // progressOfLine learns the two paths from the input, so they must be set before the call;
    // timing() leaves them empty.
    conversion::JobInput input = timing(0.0, 30.0, 30.0);
    input.infile = infile;
    input.outfile = outfile;
    const std::optional<double> value = conversion::progressOfLine(input, line);
    if (expected < 0) {
        // This message may be built even when the check passes, and then value is empty. value_or
        // keeps that from being an access to a missing value.
        QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
    } else {
        QVERIFY(value);
        QCOMPARE(*value, expected);
    }
}

void TestConversionJob::outputWatch_data() {
    QTest::addColumn<QString>("outfile");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("writeError");
    // The line a failure's reason quotes: the one that names the error.
    QTest::addColumn<QString>("errorLine");

    // Lines of FFmpeg 5.1 onto a full tmpfs; it ended with exit code 0 both times.
    const QString avi = QStringLiteral("/mnt/small/clip.avi");
    const QStringList aviOutput{
        QStringLiteral("Output #0, avi, to '%1':").arg(avi),
        QStringLiteral("  Stream #0:0(und): Video: mjpeg (MJPG / 0x47504A4D), yuv420p(tv, "
                       "progressive), 210x135 [SAR 6:7 DAR 4:3], q=2-31, 1500 kb/s, 24 fps"),
        QStringLiteral("  Stream #0:1(und): Audio: pcm_u8 ([1][0][0][0] / 0x0001), 10000 Hz, "
                       "mono, u8, 80 kb/s (default)"),
        QStringLiteral("frame=  150 fps= 87 q=1.6 size=    1280kB time=00:00:06.71 bitrate=1562.6"
                       "kbits/s dup=0 drop=36 speed=3.91x    ")};
    QTest::newRow("AVI trailer that did not fit")
        << avi
        << aviOutput +
               QStringList{
                   QStringLiteral("Error writing trailer of %1: No space left on "
                                  "device")
                       .arg(avi),
                   QStringLiteral("frame=  193 fps= 99 q=1.6 Lsize=    1536kB "
                                  "time=00:00:08.04 bitrate=1564.7kbits/s"),
                   QStringLiteral("Error closing file %1: No space left on device").arg(avi)}
        << true << "No space left on device"
        << QStringLiteral("Error writing trailer of %1: No space left on device").arg(avi);
    QTest::newRow("MP4 close that did not fit")
        << QStringLiteral("/mnt/small/clip.mp4")
        << QStringList{QStringLiteral("Output #0, mp4, to '/mnt/small/clip.mp4':"),
                       QStringLiteral("  Stream #0:0: Video: h264 (avc1 / 0x31637661), yuv420p"),
                       QStringLiteral("Error closing file /mnt/small/clip.mp4: No space left on "
                                      "device")}
        << true << "No space left on device"
        << "Error closing file /mnt/small/clip.mp4: No space left on device";
    QTest::newRow("a packet that did not fit")
        << avi
        << aviOutput + QStringList{QStringLiteral("av_interleaved_write_frame(): Input/output "
                                                  "error")}
        << true << "Input/output error"
        << "av_interleaved_write_frame(): Input/output error";
    QTest::newRow("a whole run") << avi << aviOutput << true << ""
                                 << "";
    QTest::newRow("an output without video")
        << avi
        << QStringList{QStringLiteral("Output #0, avi, to '%1':").arg(avi),
                       QStringLiteral("  Stream #0:0: Audio: pcm_u8, 10000 Hz, mono")}
        << false << ""
        << "";
    // The folder names read like FFmpeg's own words; only FFmpeg's words count.
    const QString fooling = QStringLiteral(
        "/out/time=1/Error writing trailer of x: Output #0/Stream #0: Video: /a.avi");
    QTest::newRow("an output path made of FFmpeg's words")
        << fooling
        << QStringList{QStringLiteral("Output #0, avi, to '%1':").arg(fooling),
                       QStringLiteral("  Stream #0:0: Video: mjpeg, yuv420p, 210x135")}
        << true << ""
        << "";
    QTest::newRow("an input path made of FFmpeg's words")
        << avi
        << QStringList{QStringLiteral("Input #0, mov, from '/in/time=1/Error closing file x: "
                                      "Output #0: Video: /b.mp4':"),
                       QStringLiteral("Output #0, avi, to '%1':").arg(avi),
                       QStringLiteral("  Stream #0:0: Audio: pcm_u8, 10000 Hz, mono")}
        << false << ""
        << "";

    // FFmpeg 5.1's MP4 run onto a disk with no room: exit code 1, the encoder's statistics last.
    const QString header = QStringLiteral(
        "Could not write header for output file #0 (incorrect codec parameters ?): No space left "
        "on device");
    QTest::newRow("MP4 header onto a full disk")
        << QStringLiteral("/mnt/full/clip.mp4")
        << QStringList{QStringLiteral("[libx264 @ 0x556457388c00] profile Constrained Baseline, "
                                      "level 1.1, 4:2:0, 8-bit"),
                       header, QStringLiteral("Error initializing output stream 0:0 -- "),
                       QStringLiteral("Conversion failed!"),
                       QStringLiteral("[libx264 @ 0x556457388c00] final ratefactor: 33.13")}
        << false << "No space left on device" << header;
    const QString invalid = QStringLiteral("/in/x.mp4: Invalid data found when processing input");
    QTest::newRow("an input FFmpeg cannot read")
        << avi
        << QStringList{QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x559b40c1d700] Format mov,mp4,"
                                      "m4a,3gp,3g2,mj2 detected only with low score of 1, "
                                      "misdetection possible!"),
                       QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x559b40c1d700] moov atom not "
                                      "found"),
                       invalid}
        << false << "" << invalid;
    QTest::newRow("a muxer's refusal without a system's reason")
        << avi
        << QStringList{QStringLiteral("[avi @ 0x5612] Too many streams."),
                       QStringLiteral("Could not write header for output file #0 (incorrect codec "
                                      "parameters ?): Invalid argument"),
                       QStringLiteral("[aac @ 0x5613] Qavg: 120.000")}
        << false << ""
        << "Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
           "argument";
}

void TestConversionJob::outputWatch() {
    QFETCH(QString, outfile);
    QFETCH(QStringList, lines);
    QFETCH(bool, video);
    QFETCH(QString, writeError);
    QFETCH(QString, errorLine);
    conversion::JobInput input;
    input.infile = QStringLiteral("/in/time=1/Error closing file x: Output #0: Video: /b.mp4");
    input.outfile = outfile;
    conversion::OutputWatch watch(input);
    for (const QString& line : lines)
        watch.see(line);
    QCOMPARE(watch.outputHasVideo(), video);
    QCOMPARE(watch.writeError(), writeError);
    QCOMPARE(watch.errorLine(), errorLine);
}

void TestConversionJob::endsEarlyNote_data() {
    QTest::addColumn<double>("length");   // the probed (or trimmed) length
    QTest::addColumn<double>("written");  // seconds of output
    QTest::addColumn<QString>("note");
    const QString early = QStringLiteral("converted %1 of %2: the input ends early");
    QTest::newRow("half a faststart file")
        << 8.0 << 116.0 / 30.0 << early.arg("00:00:03.9", "00:00:08.0");
    QTest::newRow("whole") << 8.0 << 8.0 << "";
    QTest::newRow("one frame short is rounding") << 8.0 << 239.0 / 30.0 << "";
    QTest::newRow("a probed length between two frames") << 8.02 << 8.0 << "";
    QTest::newRow("two frames short")
        << 8.0 << 238.0 / 30.0 << early.arg("00:00:07.9", "00:00:08.0");
    QTest::newRow("an hour and more") << 3725.46 << 1800.0 << early.arg("00:30:00.0", "01:02:05.5");
    QTest::newRow("no length to compare with") << 0.0 << 3.0 << "";
    QTest::newRow("nothing written") << 2.0 << 0.0 << early.arg("00:00:00.0", "00:00:02.0");
}

void TestConversionJob::endsEarlyNote() {
    QFETCH(double, length);
    QFETCH(double, written);
    QFETCH(QString, note);
    conversion::JobInput input;
    input.durationSeconds = length;
    QCOMPARE(conversion::endsEarlyNote(input, written), note);
}

// The same share as for report lines, but the current file's seconds come from its frames: 450 of
// 900 frames of a 30 s file are 15 s, so (10 + 15) / 40 = 62.5 %. A frame count or a total of 0
// must not be divided by: the first leaves the earlier share, the second gives 0.
void TestConversionJob::progressOfFrames_data() {
    QTest::addColumn<double>("accum");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("totalFrames");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<double>("expected");
    QTest::newRow("single file, a second of ten")
        << 0.0 << 10.0 << 10.0 << 300.0 << qint64(30) << 10.0;
    QTest::newRow("directory") << 10.0 << 40.0 << 30.0 << 900.0 << qint64(450) << 62.5;
    QTest::newRow("frame count 0") << 10.0 << 40.0 << 0.0 << 0.0 << qint64(30) << 25.0;
    QTest::newRow("total time 0") << 0.0 << 0.0 << 0.0 << 0.0 << qint64(30) << 0.0;
}

void TestConversionJob::progressOfFrames() {
    QFETCH(double, accum);
    QFETCH(double, total);
    QFETCH(double, duration);
    QFETCH(double, totalFrames);
    QFETCH(qint64, frames);
    QFETCH(double, expected);
    QCOMPARE(conversion::progressOfFrames(timing(accum, total, duration, totalFrames), frames),
             expected);
}

// The picture size depends on both format and device: Builder gets 96:64 in AVI but 64:64 in MP4.
// The bit rate varies by device for AVI only.
void TestConversionJob::pictureAndBitRate_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("tvType");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitRate");
    QTest::newRow("AVI Plus") << OutputFormat::AVI << TVType::Plus << "210:135"
                              << "1500k";
    QTest::newRow("AVI Nano") << OutputFormat::AVI << TVType::Nano << "64:64"
                              << "300k";
    QTest::newRow("AVI Builder") << OutputFormat::AVI << TVType::Builder << "96:64"
                                 << "300k";
    QTest::newRow("MP4 Plus") << OutputFormat::MP4 << TVType::Plus << "208:128"
                              << "94208";
    QTest::newRow("MP4 Nano") << OutputFormat::MP4 << TVType::Nano << "64:64"
                              << "94208";
    QTest::newRow("MP4 Builder") << OutputFormat::MP4 << TVType::Builder << "64:64"
                                 << "94208";
}

void TestConversionJob::pictureAndBitRate() {
    QFETCH(int, format);
    QFETCH(int, tvType);
    QFETCH(QString, size);
    QFETCH(QString, bitRate);
    // Nothing is started here, so the paths need not exist. Their spaces check that each path
    // stays a single list element without added quotes.
    const conversion::JobInput input =
        jobInputFor(QStringLiteral("/bin/ffmpeg.exe"), tvType, format, 16, 1, 2.0,
                    QStringLiteral("/in/a b.mov"), QStringLiteral("/out/a b.x"));
    const QStringList list = format == OutputFormat::AVI ? conversion::aviArguments(input)
                                                         : conversion::mp4Arguments(input);
    QCOMPARE(list.first(), QStringLiteral("/bin/ffmpeg.exe"));
    QCOMPARE(valueAfter(list, QStringLiteral("-i")), QStringLiteral("/in/a b.mov"));
    QCOMPARE(list.last(), QStringLiteral("/out/a b.x"));
    QCOMPARE(valueAfter(list, QStringLiteral("-b:v")), bitRate);
    // The colon after the size ends the match, so that 64:64 would not also accept a height such
    // as 640.
    QVERIFY2(valueAfter(list, QStringLiteral("-vf")).startsWith("scale=" + size + ":"),
             qPrintable(valueAfter(list, QStringLiteral("-vf"))));
}

// -ss stands before -i, where FFmpeg seeks in the input, and -t after it, where it limits what is
// written. A value of 0 leaves its option out. Numbers are written without trailing zeros and with
// at most three decimals in these rows: 1/30 becomes 0.033.
void TestConversionJob::inputRange_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("length");
    QTest::addColumn<QStringList>("head");  // the elements up to and with the -i pair

    const QString bin = QStringLiteral("/bin/ffmpeg.exe");
    const QString in = QStringLiteral("/in/-t.mov");
    QTest::newRow("whole input: the list as it is") << 0.0 << 0.0 << QStringList{bin, "-i", in};
    QTest::newRow("from 90 s") << 90.0 << 0.0 << QStringList{bin, "-ss", "90", "-i", in};
    QTest::newRow("the first 2.5 s") << 0.0 << 2.5 << QStringList{bin, "-i", in, "-t", "2.5"};
    QTest::newRow("62.25 s from 1/30 s")
        << 1.0 / 30 << 62.25 << QStringList{bin, "-ss", "0.033", "-i", in, "-t", "62.25"};
}

void TestConversionJob::inputRange() {
    QFETCH(double, start);
    QFETCH(double, length);
    QFETCH(QStringList, head);
    conversion::JobInput input =
        jobInputFor(QStringLiteral("/bin/ffmpeg.exe"), TVType::Plus, OutputFormat::AVI, 16, 1, 2.0,
                    QStringLiteral("/in/-t.mov"), QStringLiteral("/out/-i"));
    const QStringList avi = conversion::aviArguments(input);
    const QStringList rvfAudio = FFMPEGCommands::rvfAudioCommand(
        input.ffmpegBin, input.infile, input.profile.outputAudioSampleRate);
    input.rangeStart = start;
    input.rangeLength = length;
    QCOMPARE(input.trimmed(), start > 0.0 || length > 0.0);

    // The rest of every list is the window's, unchanged.
    const QStringList trimmedAvi = conversion::aviArguments(input);
    QCOMPARE(trimmedAvi.mid(0, head.size()), head);
    QCOMPARE(trimmedAvi.mid(head.size()), avi.mid(3));
    const QStringList trimmedAudio = FFMPEGCommands::rvfAudioCommand(
        input.ffmpegBin, input.infile, input.profile.outputAudioSampleRate, input.range());
    QCOMPARE(trimmedAudio.mid(0, head.size()), head);
    QCOMPARE(trimmedAudio.mid(head.size()), rvfAudio.mid(3));
}

// A code outside the known formats returns no outcome and reports no progress. The empty JobInput
// would be of no use to a real job.
void TestConversionJob::otherFormatCodesRunNothing() {
    JobRecorder recorder;
    QVERIFY(!conversion::runJobForFormat(0, conversion::JobInput{}, recorder.hooks()));
    QVERIFY(!conversion::runJobForFormat(4, conversion::JobInput{}, recorder.hooks()));
    QVERIFY(recorder.values().isEmpty());
}

void TestConversionJob::outputsHaveTheirListsFormat_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("AVI Plus") << OutputFormat::AVI << TVType::Plus << 210 << 135;
    QTest::newRow("AVI Nano") << OutputFormat::AVI << TVType::Nano << 64 << 64;
    QTest::newRow("AVI Builder") << OutputFormat::AVI << TVType::Builder << 96 << 64;
    QTest::newRow("MP4 Plus") << OutputFormat::MP4 << TVType::Plus << 208 << 128;
    QTest::newRow("MP4 Nano") << OutputFormat::MP4 << TVType::Nano << 64 << 64;
}

void TestConversionJob::outputsHaveTheirListsFormat() {
    QFETCH(int, format);
    QFETCH(int, tvType);
    QFETCH(int, width);
    QFETCH(int, height);
    const bool avi = format == OutputFormat::AVI;
    // The row's name becomes the file name, so each row writes its own file and cannot pass on the
    // output of an earlier one.
    const QString outfile = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) +
                                           (avi ? QStringLiteral(".avi") : QStringLiteral(".mp4")));
    JobRecorder recorder;
    const conversion::JobOutcome outcome =
        runFormat(format, jobInputFor(media::ffmpeg(), tvType, format, 16, 1, 2.0, m_clip, outfile),
                  recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    // The slot is what Cancel acts on. It must be empty once the job returns, or a late Cancel
    // would reach for a process that has ended.
    QVERIFY(recorder.slot.isEmpty());

    const QJsonObject info = media::probe(outfile);
    const QJsonObject v = media::stream(info, QStringLiteral("video"));
    const QJsonObject a = media::stream(info, QStringLiteral("audio"));
    QCOMPARE(v.value(QStringLiteral("width")).toInt(), width);
    QCOMPARE(v.value(QStringLiteral("height")).toInt(), height);
    QCOMPARE(v.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("24/1"));
    QCOMPARE(a.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("10000"));
    QCOMPARE(a.value(QStringLiteral("channels")).toInt(), 1);
    if (avi) {
        QCOMPARE(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mjpeg"));
        QCOMPARE(a.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_u8"));
    } else {
        QCOMPARE(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        QVERIFY(v.value(QStringLiteral("profile")).toString().contains(u"Baseline"));
        // The Baseline profile has no B-frames, so this backs up the profile name with what the
        // stream declares.
        QCOMPARE(v.value(QStringLiteral("has_b_frames")).toInt(), 0);
        QCOMPARE(a.value(QStringLiteral("codec_name")).toString(), QStringLiteral("flac"));
        QFile f(outfile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A fragmented MP4 keeps its index in moof boxes along the file, while a plain one has
        // none. The box name is therefore enough to tell them apart.
        QVERIFY2(f.readAll().contains("moof"), "a fragmented MP4 file");
    }

    // Running values while FFmpeg reports, then 100.0, the half-second pause and 0.0.
    const QList<double> values = recorder.values();
    // Two values belong to the end steps, so three is the least that proves a running value was
    // reported as well.
    QVERIFY(values.size() >= 3);
    QCOMPARE(values.mid(values.size() - 2), (QList<double>{100.0, 0.0}));
    // The loop leaves out the last two values. The limit lies above 100 because the progress is
    // not clamped: a last report of 2.2 s for the 2 s clip would give 110.
    for (qsizetype i = 0; i + 2 < values.size(); ++i)
        QVERIFY(values.at(i) >= 0.0 && values.at(i) <= 110.0);
    QCOMPARE(recorder.pauses(), QList<int>{500});

    // Only the MP4 job echoes FFmpeg's lines.
    const bool echoed = recorder.log().filter(QStringLiteral("time=")).size() > 0;
    QCOMPARE(echoed, !avi);
}

// These failures show only after FFmpeg has been started, in contrast to the refusals below.
// initTestCase has already filled m_audioOnly when this runs.
void TestConversionJob::failuresKeepTheEndSteps_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reasonPart");
    const QString missing = m_dir.filePath(QStringLiteral("missing.mp4"));
    for (const int format : {OutputFormat::AVI, OutputFormat::MP4}) {
        const char* name = format == OutputFormat::AVI ? "AVI" : "MP4";
        QTest::addRow("%s, missing input", name)
            << format << missing << QStringLiteral("No such file or directory");
        // Here the reason must name the missing video rather than an exit code.
        QTest::addRow("%s, no video stream", name)
            << format << m_audioOnly << QStringLiteral("no video stream");
        // A reset record names the input "-": FFmpeg finds no standard input and fails at once.
        QTest::addRow("%s, input -", name)
            << format << QStringLiteral("-") << QStringLiteral("exit code");
    }
}

void TestConversionJob::failuresKeepTheEndSteps() {
    QFETCH(int, format);
    QFETCH(QString, input);
    QFETCH(QString, reasonPart);
    const QString outfile = m_dir.filePath(QStringLiteral("failed %1.%2")
                                               .arg(QTest::currentDataTag())
                                               .arg(format == OutputFormat::AVI ? "avi" : "mp4"));
    JobRecorder recorder;
    const conversion::JobOutcome outcome = runFormat(
        format, jobInputFor(media::ffmpeg(), TVType::Nano, format, 16, 1, 2.0, input, outfile),
        recorder.hooks());
    QVERIFY(outcome.failed());
    // ran separates a failed conversion from a refused one. A conversion that ran still goes
    // through 100, the pause and 0, just like a successful one.
    QVERIFY(outcome.ran);
    QVERIFY2(outcome.reason.contains(reasonPart), qPrintable(outcome.reason));
    QCOMPARE(recorder.values().mid(recorder.values().size() - 2), (QList<double>{100.0, 0.0}));
    QCOMPARE(recorder.pauses(), QList<int>{500});
    QVERIFY(recorder.slot.isEmpty());
    // The log must hold this as a complete entry with the same reason that the outcome carries, so
    // the two cannot drift apart.
    QVERIFY(recorder.log().contains(QStringLiteral("Conversion failed: ") + outcome.reason));
}

void TestConversionJob::refusalsRunNothing_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("outfile");  // "=": the input through another name
    QTest::addColumn<QString>("reasonPart");
    const QString noFolder = m_dir.filePath(QStringLiteral("no such folder/out.x"));
    const QString dotted = m_dir.path() + QStringLiteral("/./victim.mp4");
    const QString hardLink = m_dir.filePath(QStringLiteral("hard link.mp4"));
    for (const int format : {OutputFormat::AVI, OutputFormat::RVF, OutputFormat::MP4}) {
        const char* name = format == OutputFormat::AVI   ? "AVI"
                           : format == OutputFormat::RVF ? "RVF"
                                                         : "MP4";
        QTest::addRow("%s, folder missing", name)
            << format << noFolder << QStringLiteral("cannot create ");
        QTest::addRow("%s, input through a dot segment", name)
            << format << dotted << QStringLiteral("input file itself");
#ifndef Q_OS_WIN
        // (QFile::link makes a shortcut on Windows, a file of its own.)
        QTest::addRow("%s, input through a symbolic link", name)
            << format << m_dir.filePath(QStringLiteral("link.mp4"))
            << QStringLiteral("input file itself");
        // Opening a FIFO to write waits for a reader; a device takes whatever comes.
        QTest::addRow("%s, output is a FIFO", name)
            << format << QStringLiteral("FIFO") << QStringLiteral("is not a regular file");
        QTest::addRow("%s, output is a link to a FIFO", name)
            << format << QStringLiteral("LINK TO FIFO") << QStringLiteral("is not a regular file");
        QTest::addRow("%s, output is a device", name)
            << format << QStringLiteral("/dev/null") << QStringLiteral("is not a regular file");
#endif
        QTest::addRow("%s, input through a hard link", name)
            << format << hardLink << QStringLiteral("input file itself");
#ifdef Q_OS_WIN
        // Windows' names do not tell letter cases apart.
        QTest::addRow("%s, input through its name in capitals", name)
            << format << m_dir.filePath(QStringLiteral("VICTIM.MP4"))
            << QStringLiteral("input file itself");
#endif
    }
}

void TestConversionJob::refusalsRunNothing() {
    QFETCH(int, format);
    QFETCH(QString, outfile);
    QFETCH(QString, reasonPart);
    const QString victim = m_dir.filePath(QStringLiteral("victim.mp4"));
    if (!QFileInfo::exists(victim)) {
        QVERIFY(QFile::copy(m_clip, victim));
        const QString hardLink = m_dir.filePath(QStringLiteral("hard link.mp4"));
#ifdef Q_OS_WIN
        QVERIFY(CreateHardLinkW(qUtf16Printable(QDir::toNativeSeparators(hardLink)),
                                qUtf16Printable(QDir::toNativeSeparators(victim)), nullptr));
#else
        QVERIFY(QFile::link(victim, m_dir.filePath(QStringLiteral("link.mp4"))));
        QCOMPARE(
            ::link(QFile::encodeName(victim).constData(), QFile::encodeName(hardLink).constData()),
            0);
#endif
    }
#ifndef Q_OS_WIN
    if (outfile == u"FIFO" || outfile == u"LINK TO FIFO") {
        const QString fifo = m_dir.filePath(QStringLiteral("output fifo"));
        if (!QFileInfo::exists(fifo))
            QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), fifo).isEmpty());
        outfile = fifo;
        if (QString::fromLatin1(QTest::currentDataTag()).contains(u"link to a FIFO")) {
            outfile = m_dir.filePath(QStringLiteral("link to fifo.out"));
            if (!QFileInfo(outfile).isSymLink())
                QVERIFY(QFile::link(fifo, outfile));
        }
    }
#endif
    QFile original(victim);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    JobRecorder recorder;
    const conversion::JobOutcome outcome = runFormat(
        format, jobInputFor(media::ffmpeg(), TVType::Nano, format, 16, 1, 2.0, victim, outfile),
        recorder.hooks());
    QVERIFY(outcome.failed());
    QVERIFY(!outcome.ran);
    QVERIFY2(outcome.reason.contains(reasonPart), qPrintable(outcome.reason));
    QVERIFY(recorder.values().isEmpty());
    QVERIFY(recorder.pauses().isEmpty());
    QVERIFY(recorder.slot.isEmpty());
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY2(original.readAll() == before, "the input is untouched");
}

void TestConversionJob::cancelInTheMiddle_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("AVI") << OutputFormat::AVI;
    QTest::newRow("MP4") << OutputFormat::MP4;
}

void TestConversionJob::cancelInTheMiddle() {
    QFETCH(int, format);
    const QString outfile = m_dir.filePath(QStringLiteral("cancelled.") +
                                           (format == OutputFormat::AVI ? "avi" : "mp4"));
    // The run reads the clip in real time, so that the Cancel finds it in the middle however
    // fast the machine converts and however late it runs the other thread.
    QTemporaryDir standInFolder;
    FfmpegStandIn standIn(standInFolder.path(), media::ffmpeg());
    QVERIFY(standIn.isValid());
    standIn.slowDown(QStringLiteral("long.mp4"), 1.0);
    JobRecorder recorder;
    // Cancel from another thread, as the Cancel button would, at the first value past the start
    // once FFmpeg has written into its file: Windows ends a run at once, and what FFmpeg still
    // held in its buffers never reaches the file.
    std::thread canceller;
    std::atomic<bool> asked{false};
    std::atomic<qint64> writtenBefore{0};
    recorder.onProgress = [&](double v) {
        if (v <= 0.0 || v >= 100.0 || asked.load())
            return;
        const qint64 written = media::writtenSoFar(outfile);
        if (written > 0 && !asked.exchange(true)) {
            writtenBefore = written;
            canceller = std::thread([&] { recorder.slot.terminateHeld(); });
        }
    };
    const conversion::JobOutcome outcome = runFormat(
        format, jobInputFor(standIn.path(), TVType::Nano, format, 16, 1, 20.0, m_longClip, outfile),
        recorder.hooks());
    if (canceller.joinable())
        canceller.join();

    QVERIFY(asked.load());
    QVERIFY2(outcome.cancelled(), qPrintable(outcome.reason));
    QVERIFY(recorder.slot.isEmpty());
    const QList<double> values = recorder.values();
    QVERIFY(!values.contains(100.0));
    QCOMPARE(values.last(), 0.0);
    QVERIFY(recorder.pauses().isEmpty());

    // The partial file stays, as far as FFmpeg wrote it.
    QVERIFY(writtenBefore.load() > 0);
    QVERIFY(QFileInfo(outfile).size() >= writtenBefore.load());
    const int packets = packetCount(outfile, QStringLiteral("video"));
    QVERIFY2(packets < 20 * 24, qPrintable(QString::number(packets)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConversionJob)
#include "tst_conversionjob.moc"
