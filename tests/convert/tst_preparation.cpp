// The preparation step that the window's conversions and the command-line tool share: the peak
// measurement runVolumeDetect (no run for an input without a name, the last max_volume line,
// a real clip, an FFmpeg that cannot start), the normalisation gain, the record a probe report
// gives, and the job input built from a record.
#include "common/Resources.h"
#include "convert/FileJob.h"
#include "ffmpeg/MediaProbe.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A stand-in without the real FFmpeg that prints `text` on standard error for any list.
std::unique_ptr<FfmpegStandIn> makeFakeFfmpeg(const QTemporaryDir& dir, const QString& text) {
    auto fake = std::make_unique<FfmpegStandIn>(dir.path(), QString());
    fake->answer(FfmpegStandIn::Runs::all(), text);
    return fake;
}

// Sets the raw options first and then passes them through calculatedVideoData, because the tests
// read derived fields such as the byte rate, which follow from these options. Audio is on in each
// profile made here; only `normalise` decides about the gain.
ProfileSnapshot profileFor(int tvType, int format, int bitDepth, int normalise) {
    ProfileSnapshot p;
    p.TVTypeOption = tvType;
    p.outputFormat = format;
    p.videoBitDepth = bitDepth;
    p.audioEnable = 1;
    p.normalizeAudio = normalise;
    p.videoWindowOption = ScalingMode::Contain;
    return calculatedVideoData(p);
}

}  // namespace

// Qt Test runs initTestCase once before the other slots, and calls each `_data` slot just before
// the test of the same name to fill its rows.
class TestPreparation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void volumeDetectOfNoInputRunsNothing_data();
    void volumeDetectOfNoInputRunsNothing();
    void volumeDetectTakesTheLastLine();
    void volumeDetectOfARealClip();
    void normalisationGain_data();
    void normalisationGain();
    void gainOnlyWithNormalisation();
    void recordOfAProbe_data();
    void recordOfAProbe();
    void jobInputFromARecord();

private:
    // Holds the generated clip and is deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestPreparation::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Has to come before the first use of FFMPEG_BIN. If a check in here fails, Qt Test skips the
    // remaining tests instead of running them without a clip or FFmpeg.
    fixFfmpegBin();
    QVERIFY2(QFileInfo(FFMPEG_BIN).isExecutable(), qPrintable(FFMPEG_BIN));
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("source.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

void TestPreparation::volumeDetectOfNoInputRunsNothing_data() {
    QTest::addColumn<QString>("inputFile");
    // The name "-" is what a reset record carries as its input file, as the reset rows of
    // recordOfAProbe_data show, so it has to count as no input.
    QTest::newRow("after a reset") << "-";
    QTest::newRow("four characters") << "a.mp";
    QTest::newRow("empty") << "";
}

void TestPreparation::volumeDetectOfNoInputRunsNothing() {
    QFETCH(QString, inputFile);
    QTemporaryDir dir;
    const auto fake = makeFakeFfmpeg(dir, QStringLiteral("max_volume: -9.0 dB\n"));
    const conversion::PeakLevel level = conversion::runVolumeDetect(fake->path(), inputFile, true);
    QCOMPARE(level.peakDb, 0.0);
    QVERIFY(!level.ran);
    // Counting the runs proves that no process was started, not merely that its result was
    // dropped.
    QCOMPARE(fake->runs().size(), 0);
}

void TestPreparation::volumeDetectTakesTheLastLine() {
    QTemporaryDir dir;
    // Both lines match the pattern. Stopping at the first would give -6.0; the expected -3.5 comes
    // from the second.
    const auto fake =
        makeFakeFfmpeg(dir, QStringLiteral("[Parsed_volumedetect_0 @ 0x1] max_volume: -6.0 dB\n"
                                           "[Parsed_volumedetect_0 @ 0x1] max_volume: -3.5 dB\n"));
    const conversion::PeakLevel level =
        conversion::runVolumeDetect(fake->path(), QStringLiteral("/videos/clip.mp4"), true);
    QVERIFY(level.ran);
    QCOMPARE(level.peakDb, -3.5);
    QCOMPARE(fake->runs().size(), 1);
}

void TestPreparation::volumeDetectOfARealClip() {
    const conversion::PeakLevel level = conversion::runVolumeDetect(FFMPEG_BIN, m_clip, true);
    QVERIFY(level.ran && level.started);
    // Encoding does not keep a peak exactly, so the check is a band of 1.5 dB on either side of
    // -18 dB, with both ends excluded.
    QVERIFY2(level.peakDb < -16.5 && level.peakDb > -19.5,
             qPrintable(QString::number(level.peakDb)));

    // The folder "gone" is not created, so the process cannot start. The caller must then see
    // `started` false and an error text, with the peak still at 0.0, which gives no gain.
    const conversion::PeakLevel missing = conversion::runVolumeDetect(
        m_dir.filePath(QStringLiteral("gone/ffmpeg.exe")), m_clip, true);
    QVERIFY(!missing.started);
    QVERIFY(!missing.error.isEmpty());
    QCOMPARE(missing.peakDb, 0.0);
}

void TestPreparation::normalisationGain_data() {
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("gain");
    // The rows fit a gain of 95 % of the distance from the peak to 0 dB: 6.0 * 0.95 = 5.7 and 10.0
    // * 0.95 = 9.5.
    QTest::newRow("-6.0 dB") << -6.0 << 5.7;
    QTest::newRow("-10.0 dB") << -10.0 << 9.5;
    QTest::newRow("full scale") << 0.0 << 0.0;
}

void TestPreparation::normalisationGain() {
    QFETCH(double, peak);
    QFETCH(double, gain);
    // Multiplying a peak of 0.0 by a negative factor gives -0.0, which compares equal to 0.0. The
    // comparison alone would let it through, so the sign bit is checked as well.
    const double result = conversion::normalisationGain(peak);
    QCOMPARE(result, gain);
    // "0.0 dB" on the label and in the filter, never "-0.0".
    QVERIFY(!std::signbit(result));
}

void TestPreparation::gainOnlyWithNormalisation() {
    QTemporaryDir dir;
    const auto fake = makeFakeFfmpeg(dir, QStringLiteral("max_volume: -10.0 dB\n"));
    const QString input = QStringLiteral("/videos/clip.mp4");

    const conversion::GainMeasurement off = conversion::measureNormalisationGain(
        fake->path(), profileFor(TVType::Plus, OutputFormat::AVI, 16, 0), input);
    QVERIFY(!off.measured);
    QCOMPARE(off.gainDb, 0.0);
    QCOMPARE(fake->runs().size(), 0);

    const conversion::GainMeasurement on = conversion::measureNormalisationGain(
        fake->path(), profileFor(TVType::Plus, OutputFormat::AVI, 16, 1), input);
    QVERIFY(on.measured);
    QCOMPARE(on.gainDb, 9.5);
    QCOMPARE(fake->runs().size(), 1);
}

void TestPreparation::recordOfAProbe_data() {
    // The two duration columns are both fed into the report and expected back in the record.
    // `inputFile` is only an expectation, because the test passes the same path for every row.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("inputFile");
    QTest::addColumn<QString>("durationString");
    QTest::addColumn<double>("durationSeconds");
    using MediaProbe::ProbeResult;
    // The text drops the fraction that the seconds keep: 62.5 s is shown as 00:01:02.
    QTest::newRow("a length") << int(ProbeResult::Duration) << "/v/clip.mp4"
                              << "00:01:02" << 62.5;
    QTest::newRow("from the decode fallback") << int(ProbeResult::DecodedDuration) << "/v/clip.mp4"
                                              << "00:00:03" << 3.2;
    QTest::newRow("the fallback's placeholder")
        << int(ProbeResult::DecodeError) << "/v/clip.mp4"
        << "--:--:--" << MediaProbe::kUnknownDurationSeconds;
    QTest::newRow("unsupported: the reset record") << int(ProbeResult::Unsupported) << "-"
                                                   << "--:--:--" << 0.0;
    QTest::newRow("no length: the reset record") << int(ProbeResult::InfoError) << "-"
                                                 << "--:--:--" << 0.0;
}

void TestPreparation::recordOfAProbe() {
    QFETCH(int, result);
    QFETCH(QString, inputFile);
    QFETCH(QString, durationString);
    QFETCH(double, durationSeconds);
    // The result travels through the data table as an int and is cast back to the enum here.
    MediaProbe::ProbeReport report;
    report.result = MediaProbe::ProbeResult(result);
    report.durationString = durationString;
    report.durationSeconds = durationSeconds;
    // Vidlet Nano, RVF at 8 bits: 64 x 64 pixels, 30 frames per second.
    const ProfileSnapshot profile = profileFor(TVType::Nano, OutputFormat::RVF, 8, 1);
    const CurrentVideoRecord r =
        conversion::probedRecord(profile, QStringLiteral("/v/clip.mp4"), report);
    QCOMPARE(r.inputFile, inputFile);
    QCOMPARE(r.durationString, durationString);
    QCOMPARE(r.durationSeconds, durationSeconds);
    // Frames come in at two bytes a pixel even for 8-bit output, so 8192 bytes go in and 4096 come
    // out. Both sizes depend on the profile alone and hold for the reset rows too.
    QCOMPARE(r.inputVidFrameBytes, qint64(64 * 64 * 2));
    QCOMPARE(r.outputVidFrameBytes, qint64(64 * 64));
    // For the first row this is 62.5 * 30 = 1875 frames; for a reset record it is 0.
    QCOMPARE(r.totalFrames, durationSeconds * 30.0);
    QCOMPARE(r.outputSize, durationSeconds * profile.outputBytesPerSecond.value);
}

void TestPreparation::jobInputFromARecord() {
    // The record of a load made for Vidlet Plus at 16 bits, converted after a switch to
    // Vidlet Builder at 8 bits: the job takes the profile's byte counts, not the stale ones.
    CurrentVideoRecord record;
    record.inputFile = QStringLiteral("/v/clip.mp4");
    record.durationSeconds = 10.0;
    // Leaves the record with the sizes of a 210 x 135 picture, 56700 bytes a frame, which must not
    // reach the job below.
    reloadVideoRecord(record, profileFor(TVType::Plus, OutputFormat::RVF, 16, 1));
    const ProfileSnapshot builder = profileFor(TVType::Builder, OutputFormat::RVF, 8, 1);

    const conversion::JobInput input =
        conversion::preparedJobInput(QStringLiteral("/bin/ffmpeg"), builder, record,
                                     QStringLiteral("/out/clip.rvf"), 4.0, 20.0, 9.5);
    QCOMPARE(input.ffmpegBin, QStringLiteral("/bin/ffmpeg"));
    QCOMPARE(input.infile, QStringLiteral("/v/clip.mp4"));
    QCOMPARE(input.outfile, QStringLiteral("/out/clip.rvf"));
    // 12288 bytes in and 6144 out, both from the 96 x 64 picture of `builder`.
    QCOMPARE(input.inVidFrameBytes, qint64(96 * 64 * 2));
    QCOMPARE(input.outVidFrameBytes, qint64(96 * 64));
    QCOMPARE(input.audioFrameBytes, qint64(2048));
    QCOMPARE(input.accumTime, 4.0);
    QCOMPARE(input.totalTime, 20.0);
    QCOMPARE(input.durationSeconds, 10.0);
    // Counted from the clip's own 10 s at 30 frames per second, not from the 20 s of the whole
    // conversion.
    QCOMPARE(input.totalFrames, 300.0);
    QCOMPARE(input.volumeAdjust, 9.5);
    QCOMPARE(input.profile.TVTypeOption, TVType::Builder);

    // A single file's input: its own length is the whole conversion.
    const conversion::JobInput single =
        conversion::fileJobInput(QStringLiteral("/bin/ffmpeg"), builder, record.inputFile,
                                 QStringLiteral("/out/clip.rvf"), 10.0, 0.0);
    QCOMPARE(single.accumTime, 0.0);
    QCOMPARE(single.totalTime, 10.0);
    QCOMPARE(single.outVidFrameBytes, input.outVidFrameBytes);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it;
// without that the meta-object is undefined and the program does not link.
QTEST_MAIN(TestPreparation)
#include "tst_preparation.moc"
