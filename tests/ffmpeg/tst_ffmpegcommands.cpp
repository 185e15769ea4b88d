// FFmpeg argument lists: element by element against their tables, the scale filter for every
// mode, the number formatting, and every list run with the shipped FFmpeg on a generated clip.
#include "convert/FileJob.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "support/MediaTools.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>

using namespace FFMPEGCommands;

namespace {
// These three paths serve list comparisons alone and need not exist. The space, semicolon, dollar
// sign and quotes would change meaning in a shell; here each path must come through as one
// unchanged element.
const QString kBin = QStringLiteral("/opt/vidlet/ffmpeg.exe");
const QString kIn = QStringLiteral("/videos/my clip; $HOME.mp4");
const QString kOut = QStringLiteral("/out/clip \"1\".avi");

// Splits at each single space, so it suits arguments that contain none; two spaces in a row would
// give an empty element.
QStringList words(const char* spaceSeparated) {
    return QString::fromUtf8(spaceSeparated).split(QLatin1Char(' '));
}
}  // namespace

// The first half compares argument lists in memory; the second half runs them on the clip that
// initTestCase makes. Qt Test calls initTestCase before the other slots and runs none of them if
// it fails, so they can rely on the clip being there.
class TestFfmpegCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void formatting_data();
    void formatting();
    void gainOfPeak_data();
    void gainOfPeak();
    void gainIgnoresCommaLocale();
    void scaleFilter_data();
    void scaleFilter();
    void lists_data();
    void lists();
    void rangedLists_data();
    void rangedLists();

    // With the real FFmpeg.
    void aviListProducesDeviceAvi_data();
    void aviListProducesDeviceAvi();
    void mp4ListProducesFragmentedMp4_data();
    void mp4ListProducesFragmentedMp4();
    void previewListWritesOneRgbFrame();
    void rvfListsWriteRawStreams();
    void volumeDetectListPrintsPeak();
    void probeAndNullDecodeLists();

private:
    // Removed with its contents when the test object goes, so the clip and the outputs last for
    // the whole run.
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestFfmpegCommands::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!media::ffmpeg().isEmpty(), "FFmpeg is missing from the resource folder");
    media::ClipSpec spec;
    // Later tests count on these two seconds: the 60 raw frames, the "00:00:02.00" duration and
    // the preview taken at second one.
    spec.seconds = 2.0;
    // A 16:9 picture, unlike the 14:9 and square targets below, so covering and padding have real
    // work to do.
    spec.width = 640;
    spec.height = 360;
    // The space in the name checks that the path reaches FFmpeg as one argument.
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("source clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

void TestFfmpegCommands::formatting_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("frame rate 24.0") << formatWhole(Number::real(24.0)) << "24";
    // The fraction is cut off, not rounded: 29.97 becomes 29 and not 30.
    QTest::newRow("frame rate 29.97") << formatWhole(Number::real(29.97)) << "29";
    QTest::newRow("rvf rate real") << formatWhole(Number::real(30.0 * 1024)) << "30720";
    // An integer Number and a real one go through the same function; both must come out without a
    // decimal point.
    QTest::newRow("integer rate") << formatWhole(Number::integer(10000)) << "10000";
    // Held at the largest signed 64-bit value. Converting such a double directly to an integer is
    // undefined behaviour in C++.
    QTest::newRow("rate beyond 64 bits")
        << formatWhole(Number::real(1e300)) << "9223372036854775807";
    // One decimal is written even when it is zero.
    QTest::newRow("gain 0") << formatGain(0.0) << "0.0";
    QTest::newRow("gain 5.66") << formatGain(5.66) << "5.7";
    // Rounding looks at the distance from zero as usual: -1.53 is nearer to -1.5 than to -1.6.
    QTest::newRow("gain -1.53") << formatGain(-1.53) << "-1.5";
    QTest::newRow("gain 9.5") << formatGain(9.5) << "9.5";
}

void TestFfmpegCommands::formatting() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The gain is 0.95 x the peak's distance to full scale; a peak of -15.0 dB gives exactly 14.25,
// a tie that correct rounding of that value sends to 14.2 (Qt's own formatting would say 14.3).
void TestFfmpegCommands::gainOfPeak_data() {
    QTest::addColumn<double>("peakDb");
    QTest::addColumn<QString>("expected");
    // 0.95 x 15 is 14.25, which a double holds exactly. It lies midway between 14.2 and 14.3, and
    // ties go to the even digit, 2. The next three rows are ties of the same kind.
    QTest::newRow("-15.0 dB, tie 14.25") << -15.0 << "14.2";
    QTest::newRow("-35.0 dB, tie 33.25") << -35.0 << "33.2";
    QTest::newRow("-55.0 dB, tie 52.25") << -55.0 << "52.2";
    QTest::newRow("-75.0 dB, tie 71.25") << -75.0 << "71.2";
    QTest::newRow("-6.0 dB") << -6.0 << "5.7";
    // 0.95 x 9.9 is 9.405, just above 9.4 and far from a tie.
    QTest::newRow("-9.9 dB") << -9.9 << "9.4";
    // Zero times a negative factor is minus zero in floating point, which printf writes as "-0.0";
    // the expected text has no sign.
    QTest::newRow("full scale") << 0.0 << "0.0";
    // 0.95 x 91 is 86.45, which has no exact binary form. It is therefore no tie, and the stored
    // value decides; the even-digit rule would have given 86.4.
    QTest::newRow("-91.0 dB") << -91.0 << "86.5";
}

void TestFfmpegCommands::gainOfPeak() {
    QFETCH(double, peakDb);
    QFETCH(QString, expected);
    // A peak below full scale is negative and the gain that lifts it is positive: -6.0 gives 5.7.
    const double gain = conversion::normalisationGain(peakDb);
    QCOMPARE(formatGain(gain), expected);
    const QStringList list =
        getAVIConvertCommand(kBin, QStringLiteral("scale=1:1"), QStringLiteral("1500k"), kIn, kOut,
                             Number::real(24.0), Number::integer(10000), gain);
    const qsizetype af = list.indexOf(QStringLiteral("-af"));
    // Element 0 is the program and -1 means not found, so a usable position is above zero. The
    // filter chain is the element after it.
    QVERIFY(af > 0);
    QVERIFY(
        list.at(af + 1).startsWith(QStringLiteral("volume=") + expected + QStringLiteral("dB,")));
}

// QCoreApplication calls setlocale(), so printf would follow a comma-decimal locale and split
// FFmpeg's filter chain at the comma. The gain keeps its point whatever the C and Qt locales.
void TestFfmpegCommands::gainIgnoresCommaLocale() {
#ifdef Q_OS_WIN
    // Windows' C runtime has its locales built in.
    const char* commaLocale = "German_Germany.1252";
#else
    // The name must equal the folder that localedef writes below, since the C library looks for a
    // locale under its name.
    const char* commaLocale = "de_DE.UTF-8";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess localedef;
    // Builds the locale in the temporary folder, so the test does not depend on German being
    // installed and changes nothing on the system.
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    // All three conditions count: the tool finished in time, did not crash and reported success. A
    // missing tool fails here as well, with the package named in the message.
    QVERIFY2(localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit &&
                 localedef.exitCode() == 0,
             qPrintable(QStringLiteral("localedef (package locales) could not build de_DE: ") +
                        QString::fromLocal8Bit(localedef.readAllStandardError())));
#endif
    // An unset variable gives a null array and an empty one does not; the restore step needs that
    // difference.
    const QByteArray oldLocpath = qgetenv("LOCPATH");
    // A null locale name only asks for the current setting. The text is copied into a QByteArray
    // because a later setlocale call may overwrite the C library's buffer.
    const QByteArray oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // A default-constructed QLocale is a copy of the current default, so this remembers what to go
    // back to.
    const QLocale oldDefault;
#ifndef Q_OS_WIN
    // Must come before setlocale, which reads LOCPATH to find the freshly built locale.
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
#endif
    // A failed check returns from the test at once, so the clean-up is tied to the scope. Without
    // it, the tests that follow would run under German number rules.
    auto restore = qScopeGuard([&] {
        std::setlocale(LC_NUMERIC, oldNumeric.constData());
        // Putting back an empty value where none was set would leave LOCPATH defined, so the unset
        // case is handled apart.
        if (oldLocpath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", oldLocpath);
        QLocale::setDefault(oldDefault);
    });
    // setlocale returns null for a locale it cannot load and leaves the old one in force; without
    // this check the test could pass without testing anything.
    QVERIFY(std::setlocale(LC_NUMERIC, commaLocale));
    // Qt keeps its own default locale apart from the C one, so both are switched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    QCOMPARE(QByteArray(probe), QByteArray("1,5"));  // the comma locale is really in force

    // The tie again: the rounding must stay the same under the comma locale, not just the decimal
    // point.
    QCOMPARE(formatGain(14.25), QStringLiteral("14.2"));
    QCOMPARE(formatGain(-1.53), QStringLiteral("-1.5"));
    // The MP4 list this time, as gainOfPeak already looks at the AVI one.
    const QStringList list =
        getMP4ConvertCommand(kBin, QStringLiteral("scale=1:1"), QStringLiteral("94208"), kIn, kOut,
                             Number::real(24.0), Number::integer(10000), 5.66);
    const qsizetype af = list.indexOf(QStringLiteral("-af"));
    QVERIFY(af > 0);
    QVERIFY(list.at(af + 1).startsWith(QStringLiteral("volume=5.7dB,aresample=10000,")));
}

void TestFfmpegCommands::scaleFilter_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("filter");
    // Each arg call replaces every occurrence of the lowest-numbered placeholder, so one width and
    // one height fill both the scale and the crop. For 210 x 135, a 640 x 360 picture grows to
    // cover the box at 240 x 135, and 30 columns are cropped away.
    const QString cover = QStringLiteral(
        "scale=%1:%2:force_original_aspect_ratio=increase,crop=%1:%2:exact=1,hqdn3d");
    // For 420 x 270, a 640 x 360 picture becomes about 420 x 236, with bars of some 17 lines above
    // and below. The padding runs in yuv444p, where each pixel has its own colour values, so an
    // odd offset need not be moved to a pair of pixels; the picture then returns to yuv420p.
    const QString contain = QStringLiteral(
        "scale=%1:%2:force_original_aspect_ratio=decrease,format=yuv444p,"
        "pad=%1:%2:(ow-iw)/2:(oh-ih)/2,format=yuv420p,hqdn3d");
    // No aspect option here, so the picture is stretched to the box.
    const QString fill = QStringLiteral("scale=%1:%2,hqdn3d");
    QTest::newRow("cover plus") << 2 << 210 << 135 << cover.arg(210).arg(135);
    QTest::newRow("contain preview") << 3 << 420 << 270 << contain.arg(420).arg(270);
    QTest::newRow("fill nano") << 1 << 64 << 64 << fill.arg(64).arg(64);
    // Modes that are neither cover nor contain fall back to filling, including values out of range
    // such as 7 and -1 below, so an odd setting still gives a usable filter.
    QTest::newRow("mode 0 fills") << 0 << 96 << 64 << fill.arg(96).arg(64);
    QTest::newRow("mode 7 fills") << 7 << 208 << 128 << fill.arg(208).arg(128);
    QTest::newRow("mode -1 fills") << -1 << 192 << 128 << fill.arg(192).arg(128);
}

void TestFfmpegCommands::scaleFilter() {
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    // Compares with the "filter" cell of the current row. The namespace is spelled out because
    // this slot has the function's name.
    QTEST(FFMPEGCommands::scaleFilter(mode, width, height), "filter");
}

void TestFfmpegCommands::lists_data() {
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    const QString scale = QStringLiteral("scale=210:135,hqdn3d");
    QStringList avi{kBin,
                    "-i",
                    kIn,
                    "-r",
                    "24",
                    "-pix_fmt",
                    "yuv420p",
                    "-strict",
                    "unofficial",
                    "-vf",
                    scale,
                    "-b:v",
                    "1500k",
                    "-c:v",
                    "mjpeg",
                    "-ac",
                    "1",
                    "-acodec",
                    "pcm_u8",
                    "-af",
                    "volume=5.7dB,aresample=10000,aresample=async=1000,aresample=osf=u8,"
                    "asetnsamples=n=210:p=0",
                    "-y",
                    kOut};
    // Guards the expected table itself: the variant below changes elements by position, and a
    // missing or added element would shift them.
    QCOMPARE(avi.size(), 23);
    QTest::newRow("avi") << getAVIConvertCommand(kBin, scale, "1500k", kIn, kOut,
                                                 Number::real(24.0), Number::integer(10000), 5.66)
                         << avi;

    // Same list with three values changed: the frame rate at 4, the bit rate at 12 and the filter
    // chain at 20. All else must stay equal.
    QStringList aviFraction = avi;
    aviFraction[4] = "29";
    aviFraction[12] = "300k";
    aviFraction[20] =
        "volume=-1.5dB,aresample=10000,aresample=async=1000,aresample=osf=u8,"
        "asetnsamples=n=210:p=0";
    QTest::newRow("avi fraction and negative gain")
        << getAVIConvertCommand(kBin, scale, "300k", kIn, kOut, Number::real(29.97),
                                Number::integer(10000), -1.53)
        << aviFraction;

    const QString mp4Scale = QStringLiteral("scale=208:128,hqdn3d");
    QStringList mp4{kBin, "-i",       kIn,       "-r",         "24",       "-b:v", "94208", "-bf",
                    "0",  "-pix_fmt", "yuv420p", "-profile:v", "baseline", "-vf",  mp4Scale};
    // Splitting at spaces works here because none of these values contains one. The key-frame
    // interval of 8 without scene cuts, together with frag_keyframe, starts a new fragment at
    // least every eight frames, a third of a second at 24 frames per second. The FLAC frame size
    // of 512 equals the block size that the filter chain sets for MP4.
    mp4 << words(
               "-tune fastdecode -c:v libx264 -x264-params keyint=8:scenecut=0 -x264opts ref=1 "
               "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -movflags "
               "frag_keyframe+empty_moov+separate_moof -frag_size 8192 -acodec flac "
               "-compression_level 0 -exact_rice_parameters 0 -lpc_type fixed "
               "-lpc_coeff_precision 1 -frame_size 512 -write_tmcd 0 -ac 1 -af")
        << "volume=0.0dB,aresample=10000,aresample=async=1000,aresample=osf=u8,"
           "asetnsamples=n=512:p=0"
        << "-strict"
        << "experimental"
        << "-y" << kOut;
    // 15 elements at the start, 35 from the split text, one filter chain and four at the end.
    QCOMPARE(mp4.size(), 55);
    QTest::newRow("mp4") << getMP4ConvertCommand(kBin, mp4Scale, "94208", kIn, kOut,
                                                 Number::real(24.0), Number::integer(10000), 0.0)
                         << mp4;

    const QString previewScale = QStringLiteral("scale=128:128,hqdn3d");
    // With -ss in front of -i, FFmpeg seeks in the input and does not decode everything before the
    // wanted time. The final "-" sends the raw picture to standard output.
    QStringList preview{kBin,    "-ss",        "00:01:02", "-i",         kIn,
                        "-f",    "image2pipe", "-vf",      previewScale, "-pix_fmt",
                        "rgb24", "-vcodec",    "rawvideo", "-"};
    QCOMPARE(preview.size(), 14);
    QTest::newRow("preview") << getPreviewFrameCommand(kBin, "00:01:02", previewScale, kIn)
                             << preview;

    // The format option appears twice; FFmpeg goes by the later one, so plain frames come out with
    // nothing between them. The pixel format takes two bytes per pixel, which
    // rvfListsWriteRawStreams counts on.
    QStringList rvfVideo{kBin,       "-i",      kIn,          "-f",      "image2pipe", "-r",
                         "30",       "-vf",     scale,        "-vcodec", "rawvideo",   "-pix_fmt",
                         "bgr565be", "-strict", "unofficial", "-f",      "rawvideo",   "-"};
    QCOMPARE(rvfVideo.size(), 18);
    QTest::newRow("rvf video") << rvfVideoCommand(kBin, kIn, Number::real(30.0), scale) << rvfVideo;

    // 30720 is 30 x 1024, so each of the 30 frames per second has 1024 samples of sound.
    QStringList rvfAudio{kBin,        "-i",  kIn,     "-f",  "s16le", "-acodec",
                         "pcm_s16le", "-ar", "30720", "-ac", "1",     "-"};
    QTest::newRow("rvf audio") << rvfAudioCommand(kBin, kIn, Number::real(30.0 * 1024)) << rvfAudio;

    // Here the detector stands last, so it measures the sound after it has been resampled and
    // reduced to eight bits, and not the peak of the source.
    QStringList peak{kBin,
                     "-i",
                     kIn,
                     "-vn",
                     "-ac",
                     "1",
                     "-af",
                     "aresample=10000,aresample=async=1000,asetnsamples=n=210:p=0,"
                     "aresample=osf=u8,volumedetect",
                     "-f",
                     "null",
                     "/dev/null"};
    QCOMPARE(peak.size(), 11);
    QTest::newRow("volume detect resampled") << volumeDetectCommand(kBin, kIn, true) << peak;
    // Position 7 is the filter chain; without resampling the detector works on the source's own
    // sound.
    QStringList plainPeak = peak;
    plainPeak[7] = "volumedetect";
    QTest::newRow("volume detect plain") << volumeDetectCommand(kBin, kIn, false) << plainPeak;

    // No output is named, so FFmpeg prints what it found in the input and ends with an error code;
    // callers have to go by the text and not by the exit code.
    QTest::newRow("probe") << probeCommand(kBin, kIn) << QStringList{kBin, "-i", kIn};
    QTest::newRow("null decode") << nullDecodeCommand(kBin, kIn)
                                 << QStringList{kBin, "-i", kIn, "-f", "null", "-"};
}

void TestFfmpegCommands::lists() {
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    // Checked first, so that the loop below cannot index past the end of a shorter list.
    QCOMPARE(actual.size(), expected.size());
    // Going element by element lets the message name the first difference, counted from one.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(
            actual[i] == expected[i],
            qPrintable(
                QStringLiteral("element %1: %2 != %3").arg(i + 1).arg(actual[i], expected[i])));
}

namespace {
// The four conversion lists of one input, with a range or without.
QStringList conversionList(int kind, const InputRange& range) {
    const QString scale = QStringLiteral("scale=1:1");
    // An output named like the option that the range's length follows.
    const QString out = QStringLiteral("-i");
    // The numbers follow the order of the names in rangedLists_data; a change to one needs the
    // same change to the other.
    switch (kind) {
        case 0:
            return getAVIConvertCommand(kBin, scale, QStringLiteral("1500k"), kIn, out,
                                        Number::real(24.0), Number::integer(10000), 1.5, range);
        case 1:
            return getMP4ConvertCommand(kBin, scale, QStringLiteral("94208"), kIn, out,
                                        Number::real(24.0), Number::integer(10000), 1.5, range);
        case 2:
            return rvfVideoCommand(kBin, kIn, Number::real(30.0), scale, range);
        default:
            return rvfAudioCommand(kBin, kIn, Number::real(30720.0), range);
    }
}
}  // namespace

void TestFfmpegCommands::rangedLists_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("length");
    QTest::addColumn<QStringList>("head");
    const char* kinds[] = {"avi", "mp4", "rvf video", "rvf audio"};
    for (int kind = 0; kind < 4; ++kind) {
        // The start stands before the input and the length after it, so -ss is an input option and
        // -t limits the output. The numbers carry no needless zeros: 45.0 is written as 45.
        QTest::addRow("%s from 62.5 for 45", kinds[kind])
            << kind << 62.5 << 45.0 << QStringList{kBin, "-ss", "62.5", "-i", kIn, "-t", "45"};
        // A length of zero means up to the end, so no -t is written; "-t 0" would ask FFmpeg for
        // nothing.
        QTest::addRow("%s from 90", kinds[kind])
            << kind << 90.0 << 0.0 << QStringList{kBin, "-ss", "90", "-i", kIn};
        // A start of zero writes no -ss, and the length is given to three decimals: 0.0333 becomes
        // 0.033.
        QTest::addRow("%s for 0.033", kinds[kind])
            << kind << 0.0 << 0.0333 << QStringList{kBin, "-i", kIn, "-t", "0.033"};
        QTest::addRow("%s whole", kinds[kind])
            << kind << 0.0 << 0.0 << QStringList{kBin, "-i", kIn};
    }
}

void TestFfmpegCommands::rangedLists() {
    QFETCH(int, kind);
    QFETCH(double, start);
    QFETCH(double, length);
    QFETCH(QStringList, head);
    const QStringList whole = conversionList(kind, {});
    const QStringList ranged = conversionList(kind, {start, length});
    // The range stands around the input alone; the rest is the whole input's list.
    QCOMPARE(ranged.mid(0, head.size()), head);
    // The first three elements of the whole list are the program, "-i" and the input; what follows
    // them must be unchanged. As the AVI and MP4 outputs are also called "-i" here, a length
    // placed after the last "-i" would land behind the output and fail this check.
    QCOMPARE(ranged.mid(head.size()), whole.mid(3));
}

void TestFfmpegCommands::aviListProducesDeviceAvi_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("bitRate");
    QTest::newRow("plus contain") << 3 << 210 << 135 << "1500k";
    QTest::newRow("nano cover") << 2 << 64 << 64 << "300k";
    QTest::newRow("builder fill") << 1 << 96 << 64 << "300k";
}

void TestFfmpegCommands::aviListProducesDeviceAvi() {
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, bitRate);
    // The row's name goes into the file name, so the rows do not write over each other's output.
    const QString out = m_dir.filePath(QStringLiteral("out %1.avi").arg(QTest::currentDataTag()));
    // A gain of 0.0 still puts a volume filter into the chain, so FFmpeg has to accept it in that
    // form.
    const QStringList args =
        getAVIConvertCommand(media::ffmpeg(), FFMPEGCommands::scaleFilter(mode, width, height),
                             bitRate, m_clip, out, Number::real(24.0), Number::integer(10000), 0.0);
    // The list's first element is the program itself; the rest are its arguments.
    const media::RunResult r = media::run(args.first(), args.mid(1));
    QVERIFY2(r.exitCode == 0, r.out.constData());

    const QJsonObject info = media::probe(out);
    QCOMPARE(info.value("format").toObject().value("format_name").toString(), QString("avi"));
    const QJsonObject v = media::stream(info, "video");
    QCOMPARE(v.value("codec_name").toString(), QString("mjpeg"));
    QCOMPARE(v.value("width").toInt(), width);
    // Includes the odd height of 135, which must come through exactly although yuv420p stores
    // colour for pairs of lines.
    QCOMPARE(v.value("height").toInt(), height);
    QCOMPARE(v.value("r_frame_rate").toString(), QString("24/1"));
    const QJsonObject a = media::stream(info, "audio");
    QCOMPARE(a.value("codec_name").toString(), QString("pcm_u8"));
    // ffprobe's JSON gives the sample rate as text but the channel count as a number, hence the
    // two kinds of comparison.
    QCOMPARE(a.value("sample_rate").toString(), QString("10000"));
    QCOMPARE(a.value("channels").toInt(), 1);
}

void TestFfmpegCommands::mp4ListProducesFragmentedMp4_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("plus 208x128") << 208 << 128;
    QTest::newRow("nano 64x64") << 64 << 64;
}

void TestFfmpegCommands::mp4ListProducesFragmentedMp4() {
    QFETCH(int, width);
    QFETCH(int, height);
    const QString out = m_dir.filePath(QStringLiteral("out %1.mp4").arg(QTest::currentDataTag()));
    // The negative gain runs through the real filter parser here, which the AVI test does not
    // cover.
    const QStringList args = getMP4ConvertCommand(
        media::ffmpeg(), FFMPEGCommands::scaleFilter(3, width, height), "94208", m_clip, out,
        Number::real(24.0), Number::integer(10000), -1.5);
    const media::RunResult r = media::run(args.first(), args.mid(1));
    QVERIFY2(r.exitCode == 0, r.out.constData());
    QVERIFY(QFileInfo(out).size() > 0);

    const QJsonObject info = media::probe(out);
    // For this container ffprobe gives one text with several names joined by commas, so the test
    // looks for "mp4" within it.
    QVERIFY(info.value("format").toObject().value("format_name").toString().contains("mp4"));
    const QJsonObject v = media::stream(info, "video");
    QCOMPARE(v.value("codec_name").toString(), QString("h264"));
    // The list asks for "baseline"; the streams x264 writes for it are reported as Constrained
    // Baseline.
    QCOMPARE(v.value("profile").toString(), QString("Constrained Baseline"));
    QCOMPARE(v.value("width").toInt(), width);
    QCOMPARE(v.value("height").toInt(), height);
    QCOMPARE(v.value("r_frame_rate").toString(), QString("24/1"));
    // Follows from "-bf 0": no frame has to wait for a later one, so decoding order is display
    // order.
    QCOMPARE(v.value("has_b_frames").toInt(), 0);
    const QJsonObject a = media::stream(info, "audio");
    QCOMPARE(a.value("codec_name").toString(), QString("flac"));
    QCOMPARE(a.value("sample_rate").toString(), QString("10000"));
    QCOMPARE(a.value("channels").toInt(), 1);

    // Fragmented: a movie-fragment box follows the (empty) initial movie box.
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("moof"));
}

void TestFfmpegCommands::previewListWritesOneRgbFrame() {
    const QStringList args =
        getPreviewFrameCommand(media::ffmpeg(), QStringLiteral("00:00:01"),
                               FFMPEGCommands::scaleFilter(3, 420, 270), m_clip);
    const media::RunResult r = media::run(args.first(), args.mid(1));
    // The list sets no limit on frames, so more than the first may come out. The size must be at
    // least one picture of 420 x 270 x 3 = 340200 bytes, and a whole number of them, as a header
    // or a cut frame would break that.
    QVERIFY(r.out.size() >= 420 * 270 * 3);
    QCOMPARE(r.out.size() % (420 * 270 * 3), 0);
}

void TestFfmpegCommands::rvfListsWriteRawStreams() {
    const QStringList video = rvfVideoCommand(media::ffmpeg(), m_clip, Number::real(30.0),
                                              FFMPEGCommands::scaleFilter(3, 210, 135));
    const media::RunResult v = media::run(video.first(), video.mid(1));
    // Two seconds at 30 frames per second of 210 x 135 two-byte pixels.
    QCOMPARE(v.out.size(), 60 * 210 * 135 * 2);

    // Raw samples carry no header, so the size checked below is sound alone.
    const QStringList audio = rvfAudioCommand(media::ffmpeg(), m_clip, Number::real(30720.0));
    const media::RunResult a = media::run(audio.first(), audio.mid(1));
    // Two seconds of 30720 Hz mono 16-bit samples, give or take the resampler's edge.
    QVERIFY2(qAbs(a.out.size() - 2 * 30720 * 2) <= 2 * 1024,
             qPrintable(QString::number(a.out.size())));
    // A remainder would mean half a 16-bit sample at the end, and anything appended after it would
    // be shifted by one byte.
    QCOMPARE(a.out.size() % 2, 0);
}

void TestFfmpegCommands::volumeDetectListPrintsPeak() {
    for (bool resample : {true, false}) {
        const QStringList args = volumeDetectCommand(media::ffmpeg(), m_clip, resample);
        const media::RunResult r = media::run(args.first(), args.mid(1));
        // The detector reports through FFmpeg's log, which goes to standard error, so the text is
        // looked for there and not in the output.
        QVERIFY2(r.err.contains("max_volume:"), r.err.constData());
    }
}

void TestFfmpegCommands::probeAndNullDecodeLists() {
    const QStringList probe = probeCommand(media::ffmpeg(), m_clip);
    const media::RunResult p = media::run(probe.first(), probe.mid(1));
    // Standard error again, as probeCommand names no output. The exit code is left out of the
    // check, since FFmpeg reports an error in this case even when the probe worked.
    QVERIFY(p.err.contains("Duration: 00:00:02.00"));

    const QStringList decode = nullDecodeCommand(media::ffmpeg(), m_clip);
    const media::RunResult d = media::run(decode.first(), decode.mid(1));
    // The null format decodes everything but writes no bytes, so standard output must stay empty.
    QCOMPARE(d.out.size(), 0);
    // Matches the progress text up to the tens of seconds, leaving the last digit and the fraction
    // open.
    QVERIFY(d.err.contains("time=00:00:0"));
}

// No display is needed, but a QCoreApplication is still created, so its setlocale call takes
// effect in these tests too.
QTEST_GUILESS_MAIN(TestFfmpegCommands)
#include "tst_ffmpegcommands.moc"
