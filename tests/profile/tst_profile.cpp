// The output profile table, the number kinds of its derived values and the current-video
// record's derived values.
#include "profile/VideoOutputSettings.h"

#include <QtTest>

#include <limits>

// Checks the arithmetic behind the output profile as plain functions on values. A case puts a
// model code and a format code into a ProfileSnapshot, and calculatedVideoData returns the profile
// with size, rates and bytes per second filled in. The record cases hand that result to
// reloadVideoRecord or resetVideoRecord, so the calculation has to come first. Number is declared
// as a metatype because the data tables carry it in QVariant columns.
Q_DECLARE_METATYPE(Number)

class TestProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructionValues();
    void calculateVideoData_data();
    void calculateVideoData();
    void builderWithMp4KeepsRates();
    void numberText_data();
    void numberText();
    void record_data();
    void record();
    void resetPrintsDurationAndRate();
    void labelTables();
};

// Both codes start at 0, which is no model and no format, yet the derived fields already hold
// figures. The last rows of calculateVideoData expect these same figures, so a changed default
// changes those rows too.
void TestProfile::constructionValues() {
    ProfileSnapshot p;
    const ProfileSnapshot s = p;
    QCOMPARE(s.outputFormat, 0);
    QCOMPARE(s.TVTypeOption, 0);
    QCOMPARE(s.outputWidth, 210);
    QCOMPARE(s.outputHeight, 135);
    QCOMPARE(s.outputFrameRate, Number::real(30.0));
    QCOMPARE(s.outputAudioSampleRate, Number::integer(10000));
    QCOMPARE(s.outputBytesPerSecond, Number::integer(30000));
    QCOMPARE(ProfileSnapshot::rvfAudioSampleBitDepth, 10);
    QCOMPARE(ProfileSnapshot::rvfAudioSampleCountPerFrame, 1024);
}

// The expected values are written out and not read from the device table, so a slip in the table
// shows here. The AVI figures are bit rates in bytes: 1500000 / 8 = 187500.
void TestProfile::calculateVideoData_data() {
    QTest::addColumn<int>("tv");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Number>("frameRate");
    QTest::addColumn<Number>("audioRate");
    QTest::addColumn<Number>("bytesPerSecond");

    const Number fps24 = Number::real(24.0);
    const Number fps30 = Number::real(30.0);
    const Number hz10k = Number::integer(10000);
    const Number hzRvf = Number::real(30.0 * 1024);
    // Thirty frames a second at two bytes a pixel, plus 1024 sound samples a frame at two bytes
    // each. For 210 x 135 that is 1701000 + 61440 = 1762440.
    auto rvfRate = [](int w, int h) { return Number::real(30.0 * w * h * 2 + 30.0 * 1024 * 2); };

    QTest::newRow("plus avi") << 3 << 1 << 210 << 135 << fps24 << hz10k << Number::integer(187500);
    QTest::newRow("plus rvf") << 3 << 2 << 210 << 135 << fps30 << hzRvf << rvfRate(210, 135);
    QTest::newRow("plus mp4") << 3 << 3 << 210 << 135 << fps24 << hz10k << Number::real(16384.0);
    // Code 7 here and code 0 for the Nano below are not in the format list; both give the model's
    // MP4 figures.
    QTest::newRow("plus other format")
        << 3 << 7 << 210 << 135 << fps24 << hz10k << Number::real(16384.0);
    QTest::newRow("nano avi") << 2 << 1 << 64 << 64 << fps24 << hz10k << Number::integer(37500);
    QTest::newRow("nano rvf") << 2 << 2 << 64 << 64 << fps30 << hzRvf << rvfRate(64, 64);
    QTest::newRow("nano mp4") << 2 << 3 << 64 << 64 << fps24 << hz10k << Number::real(12288.0);
    QTest::newRow("nano format 0") << 2 << 0 << 64 << 64 << fps24 << hz10k << Number::real(12288.0);
    QTest::newRow("builder avi") << 1 << 1 << 96 << 64 << fps24 << hz10k << Number::integer(37500);
    QTest::newRow("builder rvf") << 1 << 2 << 96 << 64 << fps30 << hzRvf << rvfRate(96, 64);
    // Rows the table leaves unchanged: the construction values stay.
    QTest::newRow("builder mp4") << 1 << 3 << 96 << 64 << fps30 << hz10k << Number::integer(30000);
    QTest::newRow("tv 0") << 0 << 1 << 210 << 135 << fps30 << hz10k << Number::integer(30000);
    // The model decides first: without a known one, even RVF does not raise the sound rate to
    // 30720.
    QTest::newRow("tv 4 rvf") << 4 << 2 << 210 << 135 << fps30 << hz10k << Number::integer(30000);
}

void TestProfile::calculateVideoData() {
    QFETCH(int, tv);
    QFETCH(int, format);
    ProfileSnapshot p;
    p.TVTypeOption = tv;
    p.outputFormat = format;
    p = calculatedVideoData(p);
    QTEST(p.outputWidth, "width");
    QTEST(p.outputHeight, "height");
    QTEST(p.outputFrameRate, "frameRate");
    QTEST(p.outputAudioSampleRate, "audioRate");
    QTEST(p.outputBytesPerSecond, "bytesPerSecond");
}

// calculatedVideoData works on the figures it is given, so the second call starts from what the
// first one left. The pair is passed in directly here; ConverterState answers it by going back to
// AVI.
void TestProfile::builderWithMp4KeepsRates() {
    // From Vidlet Plus RVF to Vidlet Builder MP4: the size follows the model, the RVF rates stay.
    ProfileSnapshot p;
    p.TVTypeOption = 3;
    p.outputFormat = 2;
    p = calculatedVideoData(p);
    p.TVTypeOption = 1;
    p.outputFormat = 3;
    p = calculatedVideoData(p);
    QCOMPARE(p.outputWidth, 96);
    QCOMPARE(p.outputHeight, 64);
    QCOMPARE(p.outputFrameRate, Number::real(30.0));
    QCOMPARE(p.outputAudioSampleRate, Number::real(30720.0));
    QCOMPARE(p.outputBytesPerSecond, Number::real(30.0 * 210 * 135 * 2 + 30720.0 * 2));
}

void TestProfile::numberText_data() {
    QTest::addColumn<Number>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << Number::integer(187500) << "187500";
    // The trailing .0 keeps a whole real apart from an integer, which the settings file needs to
    // give back the same kind.
    QTest::newRow("whole real") << Number::real(16384.0) << "16384.0";
    QTest::newRow("frame rate") << Number::real(24.0) << "24.0";
    QTest::newRow("rvf rate") << Number::real(30.0 * 210 * 135 * 2 + 30720.0 * 2) << "1762440.0";
    QTest::newRow("fraction") << Number::real(29.97) << "29.97";
    QTest::newRow("shortest") << Number::real(0.1) << "0.1";
    // A settings file for a model outside the table keeps its numbers; at 2^63 the whole
    // part overflowed.
    QTest::newRow("largest 64-bit integer")
        << Number::integer(std::numeric_limits<std::int64_t>::max()) << "9223372036854775807";
    QTest::newRow("most negative 64-bit integer")
        << Number::integer(std::numeric_limits<std::int64_t>::min()) << "-9223372036854775808";
}

void TestProfile::numberText() {
    QFETCH(Number, number);
    QTEST(number.toText(), "text");
}

void TestProfile::record_data() {
    QTest::addColumn<int>("tv");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("inBytes");
    QTest::addColumn<qint64>("outBytes");
    QTest::addColumn<double>("frames");
    QTest::addColumn<double>("size");

    QTest::newRow("plus avi 60 s") << 3 << 1 << 16 << 60.0 << qint64(210 * 135 * 2)
                                   << qint64(210 * 135 * 2) << 60.0 * 24 << 60.0 * 187500;
    // Only the output frame follows the bit depth: one byte a pixel gives 28350, while the input
    // frame stays at 56700. The size estimate also keeps two bytes a pixel: 10 x 1762440 =
    // 17624400.
    QTest::newRow("plus rvf 8 bit")
        << 3 << 2 << 8 << 10.0 << qint64(210 * 135 * 2) << qint64(210 * 135) << 300.0
        << 10.0 * (30.0 * 210 * 135 * 2 + 30720.0 * 2);
    QTest::newRow("nano rvf 16 bit") << 2 << 2 << 16 << 1.5 << qint64(8192) << qint64(8192) << 45.0
                                     << 1.5 * (30.0 * 8192 + 30720.0 * 2);
    // Without a length the frame count and the size are 0, but the bytes per frame are still
    // filled in: 96 x 64 x 2 = 12288.
    QTest::newRow("no duration") << 1 << 1 << 16 << 0.0 << qint64(12288) << qint64(12288) << 0.0
                                 << 0.0;
}

void TestProfile::record() {
    QFETCH(int, tv);
    QFETCH(int, format);
    QFETCH(int, bits);
    QFETCH(double, seconds);
    ProfileSnapshot p;
    p.TVTypeOption = tv;
    p.outputFormat = format;
    p.videoBitDepth = bits;
    p = calculatedVideoData(p);
    CurrentVideoRecord r;
    r.durationSeconds = seconds;
    reloadVideoRecord(r, p);
    QTEST(r.inputVidFrameBytes, "inBytes");
    QTEST(r.outputVidFrameBytes, "outBytes");
    // 1024 samples at two bytes, for the AVI rows as well as for RVF.
    QCOMPARE(r.audioFrameBytes, qint64(2048));
    QTEST(r.totalFrames, "frames");
    QTEST(r.outputSize, "size");
}

// The fields first get values other than their cleared ones, so that one left out of the reset
// would show. The lines come back to the caller as text; the second is the profile's bytes per
// second.
void TestProfile::resetPrintsDurationAndRate() {
    ProfileSnapshot p;
    p.TVTypeOption = 3;
    p.outputFormat = 3;
    p = calculatedVideoData(p);
    CurrentVideoRecord r;
    r.inputFile = QStringLiteral("/videos/clip.mp4");
    r.durationSeconds = 12.5;
    r.volumeAdjust = 3.0;
    const QStringList lines = resetVideoRecord(r, p);
    QCOMPARE(lines, (QStringList{QStringLiteral("Duration: 0.0"), QStringLiteral("16384.0")}));
    QCOMPARE(r.inputFile, QStringLiteral("-"));
    QCOMPARE(r.outputFile, QStringLiteral("-"));
    QCOMPARE(r.durationString, QStringLiteral("--:--:--"));
    QCOMPARE(r.durationSeconds, 0.0);
    QCOMPARE(r.volumeAdjust, 0.0);
    QCOMPARE(r.outputSize, 0.0);
    QCOMPARE(r.totalFrames, 0.0);
    // The frame bytes depend on the profile and not on the video, so they are computed again
    // instead of going to 0.
    QCOMPARE(r.inputVidFrameBytes, qint64(210 * 135 * 2));
}

void TestProfile::labelTables() {
    QCOMPARE(codeForLabel(TVTypes, QStringLiteral("Vidlet Plus")), 3);
    QCOMPARE(codeForLabel(TVTypes, QStringLiteral("Vidlet Nano")), 2);
    QCOMPARE(codeForLabel(TVTypes, QStringLiteral("Vidlet Builder")), 1);
    QCOMPARE(codeForLabel(formatTypes, QStringLiteral(".RVF")), 2);
    QCOMPARE(codeForLabel(formatTypes, QStringLiteral(".MP4")), 3);
    QCOMPARE(codeForLabel(ScalingTypes, QStringLiteral("Cover/Zoom")), 2);
    QCOMPARE(codeForLabel(ScalingTypes, QStringLiteral("Fill/Stretch")), 1);
    // The match is case-sensitive, and 0 means not found, as it is no code of the list.
    QCOMPARE(codeForLabel(formatTypes, QStringLiteral(".avi")), 0);
    // Position and code are different things: the first entry, Vidlet Plus, has code 3.
    QCOMPARE(QString::fromLatin1(TVTypes[0].label), QStringLiteral("Vidlet Plus"));
    QCOMPARE(QString::fromLatin1(ScalingTypes[0].label), QStringLiteral("Contain/Letterbox"));
    QCOMPARE(QString::fromLatin1(formatTypes[0].label), QStringLiteral(".AVI"));
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
