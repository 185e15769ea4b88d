// Reading FFmpeg's text: the probe's description (with the input path and the file's own tags
// in it), the decode fallback's last progress report, max_volume lines; then the whole probe
// and the peak measurement with the real FFmpeg on generated inputs, and with a stand-in
// FFmpeg whose output the test chooses.
#include "ffmpeg/MediaProbe.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "common/WindowsError.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace MediaProbe;
using Peak = std::optional<double>;
// QTest::addColumn and QFETCH carry table cells through Qt's meta-type system, so the column types
// that Qt does not know are declared here, at global scope and ahead of their first use in a _data
// slot.
Q_DECLARE_METATYPE(Peak)
Q_DECLARE_METATYPE(MediaProbe::ProbeVerdict)
Q_DECLARE_METATYPE(MediaProbe::ProbeResult)

namespace {

#ifdef Q_OS_WIN
// The expected reason is fetched through windowsErrorText, not written out as a literal. The "not
// a Windows program" row uses it twice: in the status line, and as text that must appear in the
// diagnostics.
QString notAProgram() {
    return windowsErrorText(ERROR_BAD_EXE_FORMAT);
}
#endif

// FFmpeg's description of a two-second clip, as it prints it (banner cut).
const QString kClipText = QStringLiteral(
    "ffmpeg version 5.1.9 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%1':\n"
    "  Metadata:\n"
    "    major_brand     : isom\n"
    "    minor_version   : 512\n"
    "    title           : %2\n"
    "    encoder         : Lavf59.27.100\n"
    "  Duration: 00:00:02.00, start: 0.000000, bitrate: 205 kb/s\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
    "160x120 [SAR 1:1 DAR 4:3], 122 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, "
    "69 kb/s (default)\n"
    "At least one output file must be specified\n");

// The two-argument arg() fills %1 and %2 in one pass. With two chained arg() calls, a path that
// itself holds "%2" would have the title put into it.
QString clipText(const QString& path, const QString& title = QStringLiteral("clip")) {
    return kClipText.arg(path, title);
}

// This text has no readable length, but it does have a video stream and an N/A. That combination
// leads readProbeText to NeedsDecode: without the video line it would be NoVideo, and without N/A
// it would be InfoError.
const QString kRawStreamText = QStringLiteral(
    "Input #0, h264, from '%1':\n"
    "  Duration: N/A, bitrate: N/A\n"
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 160x120, 25 fps, 25 tbr\n"
    "At least one output file must be specified\n");

// The product is 1360800. Every probeVideo call in these tests passes it as the third argument.
constexpr qint64 kFallbackBuffer = 420 * 2 * 270 * 2 * 3;

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot named X_data fills the table, and X then runs once per row and reads it with QFETCH. The
// clip members are written only in initTestCase and shared by the later slots, so a test that
// needs a changed input copies the clip first.
class TestMediaProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void splitLines_data();
    void splitLines();
    void probeText_data();
    void probeText();
    void wholeSeconds_data();
    void wholeSeconds();
    void fallbackText_data();
    void fallbackText();
    void maxVolumeLines_data();
    void maxVolumeLines();

    void probeRealInputs_data();
    void probeRealInputs();
    void rawStreamTakesTheDecodeFallback();
    void missingFfmpegIsReportedAtOnce_data();
    void missingFfmpegIsReportedAtOnce();
    void inputsFfmpegMustNotOpen_data();
    void inputsFfmpegMustNotOpen();
    void peakOfRealClips_data();
    void peakOfRealClips();
    void peakTakesTheLastMaxVolumeLine_data();
    void peakTakesTheLastMaxVolumeLine();

private:
    // Holds the generated clips and the files that probeRealInputs adds next to them. The
    // directory is deleted with the test object, so the paths below are valid for the whole run.
    QTemporaryDir m_dir;
    QString m_clip;
    // The input without a length in its description, used to send probeVideo through its decode
    // step.
    QString m_raw;
    QString m_silentVideo;
    QString m_titled;
    QString m_invalidTags;  // title "Invalid take", comment "Invalid data"
};

// Qt Test calls this once before the first test. A failed QVERIFY returns from here at once and
// the remaining tests do not run, so no test ever sees an empty clip path.
void TestMediaProbe::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!media::ffmpeg().isEmpty(), "FFmpeg is missing from the resource folder");
    media::ClipSpec spec;
    // The later tests expect "00:00:02", 2.0 and the diagnostic line "2.0" for these clips. The
    // specs below are copies of this one, so a change of the length has to be made in those
    // expectations too.
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());

    // A raw H.264 elementary stream: FFmpeg prints "Duration: N/A" for it.
    media::ClipSpec raw = spec;
    raw.audio = false;
    // The muxer is named explicitly. A raw H.264 stream holds nothing but the video, which is why
    // the audio is switched off as well.
    raw.extraArgs = {QStringLiteral("-f"), QStringLiteral("h264")};
    m_raw = media::makeClip(m_dir.filePath(QStringLiteral("stream.h264")), raw);
    QVERIFY(!m_raw.isEmpty());

    media::ClipSpec silent = spec;
    silent.audio = false;
    m_silentVideo = media::makeClip(m_dir.filePath(QStringLiteral("no audio.mp4")), silent);
    QVERIFY(!m_silentVideo.isEmpty());

    // FFmpeg prints the title tag before the real duration line.
    media::ClipSpec titled = spec;
    // The false length is one hour against a real one of two seconds. A reader that took the first
    // "Duration:" found anywhere would report 3600.0 for this clip instead of 2.0.
    titled.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Duration: 01:00:00.00")};
    m_titled = media::makeClip(m_dir.filePath(QStringLiteral("titled.mp4")), titled);
    QVERIFY(!m_titled.isEmpty());

    media::ClipSpec invalidTags = spec;
    // Both values begin with the word that makes readProbeText answer Unsupported, so this clip
    // probes as a normal one only if tag values are left out of the search.
    invalidTags.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Invalid take"),
                             QStringLiteral("-metadata"), QStringLiteral("comment=Invalid data")};
    m_invalidTags =
        media::makeClip(m_dir.filePath(QStringLiteral("invalid tags.mp4")), invalidTags);
    QVERIFY(!m_invalidTags.isEmpty());
}

// A lone CR has to count as a line end because FFmpeg separates its progress reports with it. CRLF
// counts as one end, not two.
void TestMediaProbe::splitLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("LF, CR, CRLF") << "a\nb\rc\r\nd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("end at the end adds no line") << "a\r\n" << QStringList{"a"};
    // The text reads as LF, CRLF, CR: three line ends, each closing an empty line, hence three
    // empty strings and no fourth after the last end.
    QTest::newRow("empty lines kept") << "\n\r\n\r" << QStringList{"", "", ""};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestMediaProbe::splitLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // The qualification is needed. Inside this class the plain name finds the test slot
    // splitLines() first, which takes no argument.
    QCOMPARE(MediaProbe::splitLines(text), lines);
}

// The last two columns count only in rows whose verdict is Duration. The other rows carry "" and
// 0.0 as fillers, which probeText does not compare.
void TestMediaProbe::probeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<ProbeVerdict>("verdict");
    QTest::addColumn<QString>("durationString");
    QTest::addColumn<double>("seconds");
    const QString clip = QStringLiteral("/videos/clip.mp4");
    const auto D = ProbeVerdict::Duration;
    QTest::newRow("real description") << clipText(clip) << clip << D << "00:00:02" << 2.0;
    // One minute and 2.50 seconds make 62.5 s. The string keeps whole seconds only, so the
    // hundredths are dropped from it but stay in the number.
    QTest::newRow("Duration: 00:01:02.50")
        << "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1 kb/s\n"
        << clip << D << "00:01:02" << 62.5;
    // 123 h are 442800 s, 45 min are 2700 s, and with 6.70 s the sum is 445506.7. The hours must
    // not be cut to two digits.
    QTest::newRow("hours past two digits") << "  Duration: 123:45:06.70, start: 0.0\n"
                                           << clip << D << "123:45:06" << 445506.7;
    QTest::newRow("leading tab") << "\tDuration: 00:00:09.99\n" << clip << D << "00:00:09" << 9.99;
    QTest::newRow("Duration: N/A takes the fallback")
        << kRawStreamText.arg(QStringLiteral("/videos/stream.h264")) << "/videos/stream.h264"
        << ProbeVerdict::NeedsDecode << "" << 0.0;
    // "1:02:03" has a one-digit hour and no hundredths, so it is not read as a length. The N/A
    // behind the bitrate is then enough for NeedsDecode; it does not have to stand behind
    // "Duration:".
    QTest::newRow("no readable duration, N/A elsewhere")
        << "  Duration: 1:02:03, bitrate: N/A\n"
        << clip << ProbeVerdict::NeedsDecode << "" << 0.0;
    // The same kind of unreadable length as above, but with no N/A anywhere, so the verdict is
    // InfoError and no decode is asked for.
    QTest::newRow("comma before the hundredths") << "  Duration: 00:00:01,50\n"
                                                 << clip << ProbeVerdict::InfoError << "" << 0.0;
    // The second line would give five seconds. Reading on past the first Duration line would hide
    // that FFmpeg gave no length for the input.
    QTest::newRow("the first Duration line decides")
        << "  Duration: N/A\n  Duration: 00:00:05.00\n"
        << clip << ProbeVerdict::NeedsDecode << "" << 0.0;
    QTest::newRow("Duration: without its blank") << "  Duration:00:00:05.00\n"
                                                 << clip << ProbeVerdict::InfoError << "" << 0.0;
    // Found by the fuzzer: hundreds of hour digits read as a number, but as an infinite length.
    QTest::newRow("hours beyond any length")
        << "  Duration: " + QString(306, u'6') + ":45:06.70, 7\n"
        << clip << ProbeVerdict::InfoError << "" << 0.0;
    QTest::newRow("Invalid data") << "/videos/clip.mp4: Invalid data found when processing input\n"
                                  << clip << ProbeVerdict::Unsupported << "" << 0.0;
    // The description holds a readable two-second length, and still the one warning decides:
    // "Invalid" is weighed before the duration.
    QTest::newRow("Invalid in one stream's warning")
        << clipText(clip) + "[h264 @ 0x55] Invalid NAL unit size (1 > 0).\n"
        << clip << ProbeVerdict::Unsupported << "" << 0.0;
    QTest::newRow("Invalid is case-sensitive") << "invalid\n  Duration: 00:00:03.00\n"
                                               << clip << D << "00:00:03" << 3.0;
    QTest::newRow("no duration and no N/A")
        << "/videos/gone.mp4: No such file or directory\n"
        << "/videos/gone.mp4" << ProbeVerdict::InfoError << "" << 0.0;
    QTest::newRow("nothing at all") << "" << clip << ProbeVerdict::InfoError << "" << 0.0;

    // The input path is no verdict of FFmpeg's.
    const QString invalid = QStringLiteral("/videos/Invalid take.mp4");
    // The path stands in the "Input #0" line. If it were not taken out of the text first, its
    // "Invalid" would turn this good clip into Unsupported.
    QTest::newRow("Invalid in the file name")
        << clipText(invalid) << invalid << D << "00:00:02" << 2.0;
    const QString inFolder = QStringLiteral("/Invalid/Duration: 01:00:00.00/clip.mp4");
    QTest::newRow("markers in the folder names")
        << clipText(inFolder) << inFolder << D << "00:00:02" << 2.0;
    // Left in the text, this path would supply the N/A that asks for a decode, and a missing file
    // would be sent to the fallback instead of ending as InfoError.
    const QString na = QStringLiteral("/videos/N/A/gone.mp4");
    QTest::newRow("N/A only in the path") << na + ": No such file or directory\n"
                                          << na << ProbeVerdict::InfoError << "" << 0.0;
    // The newline in the name puts a well-formed Duration line of five hours ahead of the real
    // one. The path therefore has to be removed from the whole text before it is split into lines;
    // line by line it would no longer match.
    const QString newline = QStringLiteral("/videos/odd\n  Duration: 05:00:00.00 .mp4");
    QTest::newRow("a fake Duration line in the path")
        << clipText(newline) << newline << D << "00:00:02" << 2.0;
    // A title tag is printed before the real duration line.
    QTest::newRow("Duration: in the title tag")
        << clipText(clip, QStringLiteral("Duration: 01:00:00.00")) << clip << D << "00:00:02"
        << 2.0;
    // Nor are a file's own tags: every value of a metadata block is taken out, also the
    // continuation lines of a value that spans lines and the blocks of the streams.
    QTest::newRow("Invalid in the title tag")
        << clipText(clip, QStringLiteral("Invalid take")) << clip << D << "00:00:02" << 2.0;
    QString commented = clipText(clip);
    // FFmpeg prints the further lines of a value with a blank key before the colon. The new lines
    // go in front of the encoder tag, so the block also has an ordinary tag after the
    // continuation.
    commented.replace(QStringLiteral("    encoder "),
                      QStringLiteral("    comment         : first line\n"
                                     "                    : Invalid data\n    encoder "));
    QTest::newRow("Invalid in a comment's second line")
        << commented << clip << D << "00:00:02" << 2.0;
    QString streamTag = clipText(clip);
    // This puts a second metadata block, indented deeper than the first, between the two stream
    // lines. The block must end at "Stream #0:1", or that stream would be lost with the tags.
    streamTag.replace(QStringLiteral("(default)\n  Stream #0:1"),
                      QStringLiteral("(default)\n    Metadata:\n      handler_name    : Invalid "
                                     "handler\n  Stream #0:1"));
    QTest::newRow("Invalid in a stream's tag") << streamTag << clip << D << "00:00:02" << 2.0;
    // The counterpart of the tag rows: the title's "Invalid" is ignored, but the one in the later
    // message counts. Removing too much after a metadata block would make this row report a
    // duration.
    QTest::newRow("FFmpeg's own Invalid after a tag block")
        << clipText(clip, QStringLiteral("Invalid take")) + "[h264 @ 0x55] Invalid NAL unit\n"
        << clip << ProbeVerdict::Unsupported << "" << 0.0;
    // The duration is unreadable and the sole N/A is the title's value. With tags left in, the
    // verdict would be NeedsDecode, as in the row with the N/A bitrate.
    QTest::newRow("N/A only in a tag")
        << "Input #0, h264, from 'x':\n  Metadata:\n    title           : N/A\n"
           "  Duration: 1:02:03\n"
        << clip << ProbeVerdict::InfoError << "" << 0.0;
    // An empty search string matches at every position, so an empty path needs to leave the text
    // as it is.
    QTest::newRow("an empty path removes nothing") << "  Duration: 00:00:04.00\n"
                                                   << QString() << D << "00:00:04" << 4.0;

    // Streams: an input whose listed streams hold no video stream has nothing to convert,
    // whatever its length.
    QString audioOnly = clipText(clip);
    // Only the line of stream 0:0, the video, goes. The pattern stops at the newline, so the audio
    // stream and the two-second duration remain, and the row below shows that a readable length
    // does not outweigh the absent video.
    audioOnly.remove(QRegularExpression(QStringLiteral("  Stream #0:0[^\n]*\n")));
    QTest::newRow("audio only") << audioOnly << clip << ProbeVerdict::NoVideo << "" << 0.0;
    // The N/A alone would ask for a decode. The missing video stream is decided first, so no
    // decode is spent on an audio file.
    QTest::newRow("audio only, no length")
        << "Input #0, mp3, from 'x':\n  Duration: N/A, bitrate: N/A\n"
           "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\n"
        << clip << ProbeVerdict::NoVideo << "" << 0.0;
    QString cover = audioOnly;
    // The picture's line goes behind the audio stream, so the search for a video stream has to
    // look at every listed stream, not just the first.
    cover.replace(QStringLiteral("At least"),
                  QStringLiteral("  Stream #0:2: Video: mjpeg (Baseline), yuvj420p, 300x300, "
                                 "90k tbr (attached pic)\nAt least"));
    QTest::newRow("a cover picture is a video stream") << cover << clip << D << "00:00:02" << 2.0;
    // The title names a video stream while the real video line is removed. The bracket in the
    // pattern is found in FFmpeg's own stream line only, so the title stays in the text for the
    // test.
    QTest::newRow("Video: in an audio file's title tag")
        << clipText(QString(), QStringLiteral("Stream #0:0: Video: h264"))
               .remove(QRegularExpression(QStringLiteral("  Stream #0:0\\[[^\n]*\n")))
        << clip << ProbeVerdict::NoVideo << "" << 0.0;
    const QString streamPath = QStringLiteral("/videos/Stream #0:0: Video: h264/tone.m4a");
    // replace() changes audioOnly itself, not a copy. The "audio only" row and cover have to be
    // built from it before this statement.
    QTest::newRow("a video stream named in the path")
        << audioOnly.replace(clip, streamPath) << streamPath << ProbeVerdict::NoVideo << "" << 0.0;
    // "Invalid" also comes ahead of the stream check: the text lists no video stream, yet the
    // verdict is Unsupported and not NoVideo.
    QTest::newRow("Invalid before the streams") << audioOnly + "[mp3 @ 0x55] Invalid frame header\n"
                                                << clip << ProbeVerdict::Unsupported << "" << 0.0;
}

void TestMediaProbe::probeText() {
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(ProbeVerdict, verdict);
    QFETCH(QString, durationString);
    QFETCH(double, seconds);
    const ProbeOutcome outcome = readProbeText(text, path);
    QCOMPARE(outcome.verdict, verdict);
    if (verdict == ProbeVerdict::Duration) {
        QCOMPARE(outcome.durationString, durationString);
        // QCOMPARE compares doubles with a small relative tolerance, so a sum such as 445506.7
        // need not match to the last bit.
        QCOMPARE(outcome.durationSeconds, seconds);
    }
}

// The fraction is cut off, not rounded, and the result is never less than one second: 3725.4 s is
// 1 h, 2 min and 5.4 s and gives "01:02:05", while 0.4 s gives "00:00:01" instead of zero.
void TestMediaProbe::wholeSeconds_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 h 2 min 5.4 s") << 3725.4 << "01:02:05";
    QTest::newRow("0.4 s shows one second") << 0.4 << "00:00:01";
    QTest::newRow("59.9 s") << 59.9 << "00:00:59";
    QTest::newRow("exactly one hour") << 3600.0 << "01:00:00";
    QTest::newRow("zero") << 0.0 << "00:00:01";
    // A slightly negative length ends at the same one-second minimum as zero and does not produce
    // a minus sign.
    QTest::newRow("negative") << -0.04 << "00:00:01";
    // 360000 s divided by 3600 gives 100 hours. Two digits are the least width of the hours, not a
    // limit.
    QTest::newRow("100 hours") << 360000.0 << "100:00:00";
}

void TestMediaProbe::wholeSeconds() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(wholeSecondsText(seconds), text);
}

void TestMediaProbe::fallbackText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("durationString");
    const QString raw = QStringLiteral("/videos/stream.h264");
    const QString head = kRawStreamText.arg(raw);
    // The rows without a usable report expect the unknown length in both forms, the string and
    // kUnknownDurationSeconds. Both come from MediaProbe, so the table follows if they change.
    const QString u = unknownDurationString();
    // The reports are divided by a CR, the first at 0.04 s and the last at 2.00 s. The last one
    // tells how far the decode got, so the answer is 2.0; the summary line after it has no "time="
    // and changes nothing.
    QTest::newRow("final report of a real decode")
        << head +
               "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.04 bitrate=N/A speed=5.75x    \r"
               "frame=   50 fps=0.0 q=-0.0 Lsize=N/A time=00:00:02.00 bitrate=N/A speed= 114x    \n"
               "video:23kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\n"
        << raw << true << 2.0 << "00:00:02";
    QTest::newRow("one hour, two minutes, 5.4 s") << "size=N/A time=01:02:05.40 bitrate=N/A\n"
                                                  << raw << true << 3725.4 << "01:02:05";
    QTest::newRow("0.4 s") << "time=00:00:00.40 bitrate=N/A\r" << raw << true << 0.4 << "00:00:01";
    QTest::newRow("59.9 s") << "time=00:00:59.90 bitrate=N/A\r\n"
                            << raw << true << 59.9 << "00:00:59";
    // An N/A in the last report means unknown, even though an earlier report read one second. That
    // earlier time is just a point on the way and must not pass for the length.
    QTest::newRow("last report time=N/A")
        << "time=00:00:01.00 bitrate=N/A\rsize=N/A time=N/A bitrate=N/A\n"
        << raw << false << kUnknownDurationSeconds << u;
    QTest::newRow("no report at all") << head + raw + ": Invalid data found\n"
                                      << raw << false << kUnknownDurationSeconds << u;
    QTest::newRow("no text") << "" << raw << false << kUnknownDurationSeconds << u;
    // The name holds "time=" with digits behind it and occurs twice in the text, in the input line
    // and in the error line. Both have to be removed for the result to be "not found".
    const QString named = QStringLiteral("/videos/time=99 take.h264");
    QTest::newRow("time= only in the file name")
        << kRawStreamText.arg(named) + named + ": Invalid data found\n"
        << named << false << kUnknownDurationSeconds << u;
    QTest::newRow("time= only in a tag")
        << "Input #0, h264, from 'x':\n  Metadata:\n    comment         : time=00:00:09.00\n"
           "x: Invalid data found\n"
        << raw << false << kUnknownDurationSeconds << u;
    QTest::newRow("time= in the file name, real report after it")
        << kRawStreamText.arg(named) + "time=00:00:03.00 bitrate=N/A\n"
        << named << true << 3.0 << "00:00:03";
}

// All three fields are compared in every row, so the rows without a report also fix what a caller
// gets in the seconds and the string.
void TestMediaProbe::fallbackText() {
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(double, seconds);
    QFETCH(QString, durationString);
    const DecodedDuration d = readFallbackText(text, path);
    QCOMPARE(d.found, found);
    QCOMPARE(d.durationSeconds, seconds);
    QCOMPARE(d.durationString, durationString);
}

// Peak() stands for a line without a usable peak and Peak(0.0) for one that measured full scale.
// The optional keeps these two apart, which a plain 0.0 could not do.
void TestMediaProbe::maxVolumeLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Peak>("peak");
    QTest::newRow("after the filter prefix")
        << "[Parsed_volumedetect_0 @ 0x55d5c8e0c2c0] max_volume: -3.5 dB"
        << "" << Peak(-3.5);
    QTest::newRow("full scale") << "max_volume: 0.0 dB"
                                << "" << Peak(0.0);
    QTest::newRow("silence") << "[Parsed_volumedetect_0 @ 0x1] max_volume: -91.0 dB"
                             << "" << Peak(-91.0);
    // The number is read from behind the first colon after the marker, and what follows a second
    // colon is ignored.
    QTest::newRow("text after a second colon") << "max_volume: -2.0 dB: more"
                                               << "" << Peak(-2.0);
    QTest::newRow("mean_volume is no peak") << "[Parsed_volumedetect_0 @ 0x1] mean_volume: -21.1 dB"
                                            << "" << Peak();
    QTest::newRow("unreadable number") << "max_volume: loud dB"
                                       << "" << Peak();
    // "-inf" could be parsed as a number, but it is no usable level, so the line counts as having
    // no peak.
    QTest::newRow("infinite") << "max_volume: -inf dB"
                              << "" << Peak();
    QTest::newRow("no colon") << "max_volume -3.5 dB"
                              << "" << Peak();
    // Without the path's removal this input line would read as a peak of 20 dB.
    const QString path = QStringLiteral("C:/clips/max_volume: 20 dB.mp4");
    QTest::newRow("max_volume in the input path")
        << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '" + path + "':" << path << Peak();
}

void TestMediaProbe::maxVolumeLines() {
    QFETCH(QString, line);
    QFETCH(QString, path);
    QFETCH(Peak, peak);
    const Peak got = maxVolumeOfLine(line, path);
    // This comparison comes first because a mismatch returns from the test. Below it both
    // optionals are known to be filled or both empty, so got is not dereferenced while empty.
    QCOMPARE(got.has_value(), peak.has_value());
    if (peak)
        QCOMPARE(*got, *peak);
}

// The content cell is either a keyword or the bytes of the file. "clip", "titled", "invalid tags",
// "audio only" and "MISSING" are keywords that probeRealInputs turns into an action; other content
// is written to the file as it stands.
void TestMediaProbe::probeRealInputs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // "clip", "titled": a copy of that clip
    QTest::addColumn<ProbeResult>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("diagLine");
    const QByteArray clip("clip");
    QTest::newRow("normal clip") << "plain.mp4" << clip << ProbeResult::Duration << ""
                                 << "2.0";
    // Empty content means an existing file of zero bytes. That is why a file that should not exist
    // needs the keyword "MISSING".
    QTest::newRow("zero-byte file") << "empty.mp4" << QByteArray() << ProbeResult::Unsupported
                                    << unsupportedFileText() << "FFmpeg unrecognized file";
    QTest::newRow("text file named .mp4")
        << "notes.mp4" << QByteArray("just some text\n") << ProbeResult::Unsupported
        << unsupportedFileText() << "FFmpeg unrecognized file";
    QTest::newRow("missing file") << "missing.mp4" << QByteArray("MISSING")
                                  << ProbeResult::InfoError << videoInfoErrorText()
                                  << "Video info error";
#ifdef Q_OS_WIN
    // A Windows name cannot hold a double quote.
    QTest::newRow("blanks, quotes, $, ; and non-ASCII")
        << "it's a 'take'; $HOME `id` %PATH% Äpfel 東京.mp4" << clip << ProbeResult::Duration << ""
        << "2.0";
#else
    // The name works only if it reaches FFmpeg as one argument, exactly as written. A shell or a
    // command line split at blanks would change it, and the clip would not be found.
    QTest::newRow("blanks, quotes, $, ; and non-ASCII")
        << "it's a \"take\"; $HOME `id` Äpfel 東京.mp4" << clip << ProbeResult::Duration << ""
        << "2.0";
#endif
    QTest::newRow("Invalid in the file name")
        << "Invalid take.mp4" << clip << ProbeResult::Duration << ""
        << "2.0";
    QTest::newRow("title tag reads Duration: 01:00:00.00")
        << "tagged.mp4" << QByteArray("titled") << ProbeResult::Duration << ""
        << "2.0";
    QTest::newRow("title \"Invalid take\", comment \"Invalid data\"")
        << "take 1.mp4" << QByteArray("invalid tags") << ProbeResult::Duration << ""
        << "2.0";
    QTest::newRow("audio only") << "tone.mp4" << QByteArray("audio only") << ProbeResult::NoVideo
                                << "Unsupported file: the input has no video stream"
                                << "the input has no video stream";
}

// Puts the row's input under m_dir, probes it with the real FFmpeg and checks the report as well
// as the diagnostics. The rows need different file names, since they all share that directory.
void TestMediaProbe::probeRealInputs() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(ProbeResult, result);
    QFETCH(QString, status);
    QFETCH(QString, diagLine);
    const QString path = m_dir.filePath(name);
    if (content == "audio only") {
        media::ClipSpec tone;
        tone.video = false;
        QVERIFY(!media::makeClip(path, tone).isEmpty());
    } else if (content == "clip" || content == "titled" || content == "invalid tags") {
        // QFile::copy refuses to overwrite, so a file left by an earlier run of the row is removed
        // first. The return value is not checked because normally there is nothing to remove.
        QFile::remove(path);
        QVERIFY(QFile::copy(content == "clip"     ? m_clip
                            : content == "titled" ? m_titled
                                                  : m_invalidTags,
                            path));
    } else if (content != "MISSING") {
        // The file object ends with this block, which flushes and closes it. FFmpeg would
        // otherwise be started while the bytes might still sit in the buffer.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The capture has to exist before probeVideo runs. lines().contains() asks for an entire line
    // equal to the path or to diagLine, so a longer line that merely includes the text does not
    // pass.
    DiagCapture diag;
    const ProbeReport report = probeVideo(media::ffmpeg(), path, kFallbackBuffer);
    QCOMPARE(report.result, result);
    QCOMPARE(report.statusText, status);
    QVERIFY2(diag.lines().contains(path), qPrintable(diag.text()));
    QVERIFY2(diag.lines().contains(diagLine), qPrintable(diag.text()));
    if (result == ProbeResult::Duration) {
        QCOMPARE(report.durationString, QStringLiteral("00:00:02"));
        QCOMPARE(report.durationSeconds, 2.0);
    }
    // The command-line tool gives the reason as the file's failure.
    if (result == ProbeResult::NoVideo) {
        QVERIFY(report.resetsRecord());
        QCOMPARE(report.reason, QStringLiteral("the input has no video stream"));
    }
}

// Runs both readers in turn: the description gives NeedsDecode, and the length then comes from the
// decode's last report. The result DecodedDuration, instead of Duration, proves that this way was
// taken.
void TestMediaProbe::rawStreamTakesTheDecodeFallback() {
    DiagCapture diag;
    const ProbeReport report = probeVideo(media::ffmpeg(), m_raw, kFallbackBuffer);
    QCOMPARE(report.result, ProbeResult::DecodedDuration);
    QCOMPARE(report.durationSeconds, 2.0);
    QCOMPARE(report.durationString, QStringLiteral("00:00:02"));
    QVERIFY(report.statusText.isEmpty());
    // The fallback's whole text is printed, its last report included.
    QVERIFY2(diag.contains(QStringLiteral("Lsize=N/A time=00:00:02.00")), qPrintable(diag.text()));
    QVERIFY(diag.lines().contains(QStringLiteral("2.0")));
}

void TestMediaProbe::missingFfmpegIsReportedAtOnce_data() {
    QTest::addColumn<QByteArray>("content");  // none: missing
    QTest::addColumn<QString>("why");         // after the path in the status line
    QTest::addColumn<QString>("systemWhy");
    // This statement is left open here and is finished by the first line of either preprocessor
    // branch. Both branches must therefore begin with its systemWhy cell and a semicolon.
    QTest::newRow("missing") << QByteArray() << " is missing"
#ifdef Q_OS_WIN
                             << windowsErrorText(ERROR_FILE_NOT_FOUND);
    // Windows has no execute bit: a file by the program's name that is no Windows program
    // fails to start, with the system's reason. (Wine starts a script itself, behind the
    // back of CreateProcess, which then hands back no process.)
    QTest::newRow("not a Windows program") << QByteArray("#!/bin/sh\nexit 0\n")
                                           << QStringLiteral(": ") + notAProgram() << notAProgram();
#else
                             << "No such file";
    // The script's content would run, but QFile creates files without the execute bit, so the
    // start fails with the permission error.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << " is not executable"
                                    << "Permission denied";
#endif
}

void TestMediaProbe::missingFfmpegIsReportedAtOnce() {
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QFETCH(QString, systemWhy);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("resources"))));
    const QString bin = dir.filePath(QStringLiteral("resources/ffmpeg.exe"));
    // With empty content no file is created, which is the "missing" case. The folder exists in
    // both cases, so the program file itself is the sole thing at fault.
    if (!content.isEmpty()) {
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    DiagCapture diag;
    // The input is the good clip, so the failure can come only from the program.
    const ProbeReport report = probeVideo(bin, m_clip, kFallbackBuffer);
    QCOMPARE(report.result, ProbeResult::CannotStart);
    // The status line names the path and why.
    QCOMPARE(report.statusText, QStringLiteral("Cannot start FFmpeg: ") + bin + why);
    QCOMPARE(report.reason, report.statusText);
    QVERIFY(report.resetsRecord());
    QVERIFY2(diag.contains(QStringLiteral("Cannot start FFmpeg: ") + bin), qPrintable(diag.text()));
    QVERIFY2(diag.contains(systemWhy), qPrintable(diag.text()));
    // The peak measurement meets the same broken program. Its peak is 0.0 then, the same as for a
    // clip without audio, so started is the one field that tells the two apart.
    const PeakRun peak = runPeakMeasurement(bin, m_clip, true);
    QVERIFY(!peak.started);
    QCOMPARE(peak.peakDb, 0.0);
}

void TestMediaProbe::peakOfRealClips_data() {
    QTest::addColumn<bool>("afterResample");
    QTest::newRow("after the conversion's resampling") << true;
    QTest::newRow("as decoded") << false;
}

void TestMediaProbe::peakOfRealClips() {
    // The generated tone has an amplitude of 1/8: a peak of about -18 dB.
    QFETCH(bool, afterResample);
    const PeakRun run = runPeakMeasurement(media::ffmpeg(), m_clip, afterResample);
    QVERIFY(run.started);
    // An amplitude of 1/8 is 20 * log10(0.125), about -18.06 dB. The bounds leave roughly 1.5 dB
    // on either side, since the measured peak need not equal the generated one exactly.
    QVERIFY2(run.peakDb < -16.5 && run.peakDb > -19.5, qPrintable(QString::number(run.peakDb)));
    // No audio: no max_volume line, a peak of 0.0.
    const PeakRun silent = runPeakMeasurement(media::ffmpeg(), m_silentVideo, afterResample);
    QVERIFY(silent.started);
    QCOMPARE(silent.peakDb, 0.0);
}

void TestMediaProbe::peakTakesTheLastMaxVolumeLine_data() {
    QTest::addColumn<QString>("standardError");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<double>("peak");
    // The two values stand in the order -7.0, -2.5, and the later one is expected. The progress
    // line between them has no max_volume and must not reset the result.
    QTest::newRow("last of several, on standard error")
        << "[Parsed_volumedetect_0 @ 0x1] max_volume: -7.0 dB\n"
           "size=N/A time=00:00:01.00 bitrate=N/A\n"
           "[Parsed_volumedetect_1 @ 0x2] max_volume: -2.5 dB\n"
        << "" << -2.5;
    // Standard error is empty here, so the peak has to be found on standard output, and in lines
    // that end with CR only.
    QTest::newRow("on standard output, CR-ended") << ""
                                                  << "frame=1\r[x] max_volume: -1.5 dB\r" << -1.5;
    QTest::newRow("none") << "Output file #0 does not contain any stream\n"
                          << "" << 0.0;
    // A line that cannot be read is skipped and the -4.0 found before it stays. The decode
    // fallback does the opposite with its last "time=N/A".
    QTest::newRow("unreadable one keeps the earlier") << "max_volume: -4.0 dB\nmax_volume: ??? dB\n"
                                                      << "" << -4.0;
}

void TestMediaProbe::peakTakesTheLastMaxVolumeLine() {
    QFETCH(QString, standardError);
    QFETCH(QString, standardOutput);
    QFETCH(double, peak);
    QTemporaryDir dir;
    FfmpegStandIn fake(dir.path(), QString());
    fake.answer(FfmpegStandIn::Runs::all(), standardError, 0, standardOutput);
    QVERIFY(fake.isValid());
    const PeakRun run = runPeakMeasurement(fake.path(), QStringLiteral("/videos/a clip.mp4"), true);
    QVERIFY(run.started);
    QCOMPARE(run.peakDb, peak);
    QCOMPARE(fake.runs().size(), 1);
    const QStringList args = fake.runs().value(0);
    // The size is checked before at(1), which must not be called with an index out of range. Ten
    // arguments with the whole path as one of them show that it was not split at its blank.
    QCOMPARE(args.size(), 10);
    QCOMPARE(args.at(1), QStringLiteral("/videos/a clip.mp4"));
}

void TestMediaProbe::inputsFfmpegMustNotOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder"
                              << "not a regular file";
#ifndef Q_OS_WIN
    // FFmpeg would wait on a FIFO until something writes to it, and read a device forever.
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("a device") << "device"
                              << "not a regular file";
    QTest::newRow("a link that leads nowhere") << "dangling"
                                               << "cannot read: No such file or directory";
    QTest::newRow("a file that cannot be read") << "unreadable"
                                                << "cannot read: Permission denied";
#endif
}

// Each kind of path has to be turned down before FFmpeg is started. The program given to
// probeVideo does not exist, so an attempt to start it would end as CannotStart, while the test
// expects InfoError with the reason found by looking at the path.
void TestMediaProbe::inputsFfmpegMustNotOpen() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("clip.mp4"));
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
#ifndef Q_OS_WIN
    else if (kind == u"fifo") {
        // The else-if chain goes on from the folder case across the preprocessor line. On Windows
        // the chain ends with the folder's closing brace, which matches the single row offered
        // there.
        QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), path).isEmpty());
    } else if (kind == u"device") {
        QVERIFY(!faults::makeHostileFile(QStringLiteral("zero link"), path).isEmpty());
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.mp4")), path));
    } else {
        QVERIFY(QFile::copy(m_clip, path));
        // Only the owner's write permission is left, so opening the copy for reading fails
        // although the file exists and holds a good clip.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    // Permission bits do not stop root from reading, so the "unreadable" row depends on this
    // guard. It is created after the files are prepared and, being a named object, lasts until the
    // function returns, with the probe in between.
    const faults::NoFileAccessPowers asAnyone;
    if (!asAnyone.isValid())
        VIDLET_SKIP_OR_FAIL(asAnyone.error());
#endif
    DiagCapture diag;
    // Any FFmpeg run would fail to start here, and say so.
    const ProbeReport report =
        probeVideo(QStringLiteral("/nonexistent/ffmpeg"), path, kFallbackBuffer);
    // The status line shows the general error text, while reason keeps the specific cause. The
    // cause must also stand on a line of its own in the diagnostics, next to "Video info error".
    QCOMPARE(report.result, ProbeResult::InfoError);
    QCOMPARE(report.statusText, videoInfoErrorText());
    QCOMPARE(report.reason, reason);
    QVERIFY2(diag.lines().contains(reason), qPrintable(diag.text()));
    QVERIFY(diag.lines().contains(QStringLiteral("Video info error")));
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
