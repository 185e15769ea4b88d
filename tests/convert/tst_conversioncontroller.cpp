// The conversion controller in the real window: "Convert Video", "Convert Directory" and
// "Cancel" through the controller's public functions and the widget tree, with the real FFmpeg
// behind a stand-in that notes every argument list: the save dialog and its extension rule,
// normalisation, the directory's output names, its disabled controls and end steps, Cancel in
// the middle of a directory, the refusal to write over an input, the failure report, a second
// Convert, a stop between two files, and a settings file's bit depth reaching the next file;
// "Cancel video convert?" left open until the conversion has ended, and how a conversion ended
// on the status line until the next load, conversion or import. Quit in the middle of a single
// file is tests/convert/tst_conversion.cpp's.
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "source/PreviewWidgets.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Finds the controller by its object name in the window's tree. A missing one ends the whole
// program through qFatal, so callers use the result without a null check. QVERIFY would not serve
// here, since it leaves the function without a value to return.
ConversionController* controller(const WindowFixture& f) {
    auto* c = f.root->findChild<ConversionController*>(QStringLiteral("conversionController"));
    if (!c)
        qFatal("no conversion controller");
    return c;
}

// The answer is queued before onOpen() because the dialog takes its reply from that queue. The
// wait runs the event loop for up to 30 seconds and gives false on a timeout, so callers wrap the
// call in QVERIFY. True means that loading has ended, not that the video could be read.
bool openVideo(WindowFixture& f, const QString& path) {
    f.prompts->fileAnswers.enqueue(path);
    f.view->onOpen();
    return QTest::qWaitFor([&] { return !f.view->videoLoading(); }, 30000);
}

// Opens a directory and puts its files in name order, so a test knows which comes second.
bool openDirectory(WindowFixture& f, const QString& path) {
    f.prompts->fileAnswers.enqueue(path);
    f.view->onOpenDirectory();
    return f.view->settle();
}

// Keeps the event loop turning while it waits, which the bar's updates and the connected lambdas
// need. It returns at once when nothing runs and gives false after 90 seconds, so a hung job fails
// the test instead of blocking it.
bool waitForConversion(WindowFixture& f) {
    return QTest::qWaitFor([&] { return !controller(f)->conversionRunning(); }, 90000);
}

// The user picks an entry of a list.
void pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    // A failed check here leaves this helper but not the test that called it. The test is marked
    // as failed and still goes on with the old entry.
    QVERIFY2(index >= 0, qPrintable(text));
    // The index is set before the signal, so a slot that reads the combo box sees the new entry.
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), hence the
    // signal sent by hand on the next line.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// An empty result means that the file could not be opened. It cannot be taken for a digest, since
// SHA-256 gives 32 bytes even for an empty file. The whole file is read into memory, which suits
// clips of a few seconds.
QByteArray digestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The frames a conversion at 30 per second makes of a clip, counted by FFmpeg itself.
qint64 framesAt30(const QString& clip) {
    // Each frame is shrunk to 16 x 16 gray pixels of one byte, so it takes 256 bytes and the
    // length of the output divided by 256 is the number of frames: 7680 bytes are 30 frames. The
    // RVF tests multiply this count by the record size to get the exact file size they expect.
    return media::decodeRaw(
               clip, {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-vf"),
                      QStringLiteral("scale=16:16"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("gray"), QStringLiteral("-f"), QStringLiteral("rawvideo")})
               .size() /
           256;
}

// The title that the tests expect on the controller's warning and error boxes.
const QString kTitle = QStringLiteral("Vidlet Converter");
// Vidlet Nano, 16-bit RVF with audio.
constexpr qint64 kNanoRecord = 64 * 64 * 2 + 2048;

}  // namespace

class TestConversionController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. This one runs once before the tests, init() before each
    // test function and each of its data rows, and cleanupTestCase() once at the end. A slot
    // ending in _data supplies the rows for the test of the same name, so the two must be renamed
    // together.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noVideoShowsTheWarningAndNoSaveDialog();
    void extensionMustMatch_data();
    void extensionMustMatch();
    void normalisation_data();
    void normalisation();
    void directoryOutputNames();
    void cancelInTheSecondOfThreeFiles();
    void cancelDuringThePeakMeasurementStartsNoJob();
    void stopBetweenTwoFilesStartsNoMore_data();
    void stopBetweenTwoFilesStartsNoMore();
    void singleFileNeverWritesOverItsInput_data();
    void singleFileNeverWritesOverItsInput();
    void directoryNeverWritesOverAnInput_data();
    void directoryNeverWritesOverAnInput();
    void singleFileFailureIsReported_data();
    void singleFileFailureIsReported();
    void directoryGoesOnAfterAFailure();
    void secondConvertStartsNothing();
    void convertWhileLoadingStartsNothing();
    void cancelNeverWaitsForFfmpeg_data();
    void cancelNeverWaitsForFfmpeg();
    void cancelQuestionOpenAtTheEnd_data();
    void cancelQuestionOpenAtTheEnd();
    void endTextStaysUntilTheNextLoadConversionOrImport_data();
    void endTextStaysUntilTheNextLoadConversionOrImport();
    void importedBitDepthReachesTheNextConversion();

private:
    QString copyClip(const QString& clip, const QString& dir, const QString& name);

    QTemporaryDir m_dir;
    // Created at the end of initTestCase(), because it needs the real FFmpeg's path, and null
    // until then. init() uses it without a check.
    std::unique_ptr<FfmpegStandIn> m_ffmpeg;
    QString m_realFfmpeg;
    QString m_clip;    // 1 s, 160 x 120, H.264 + AAC
    QString m_long;    // 4 s
    QString m_peak;    // 1 s, a sine whose peak after the resample is -9.9 dB
    QString m_silent;  // 1 s, no audio stream
    QString m_tone;    // 1 s, audio only
    QString m_mpeg;    // 1 s, MPEG-2 program stream
    QString m_mov;     // 1 s, QuickTime
};

void TestConversionController::initTestCase() {
#ifdef Q_OS_WIN
    QSKIP("The FFmpeg stand-in is a POSIX shell script");
#endif
    fixFfmpegBin();
    m_realFfmpeg = FFMPEG_BIN;
    QVERIFY(QFileInfo(m_realFfmpeg).isExecutable());
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());

    // The base for the other clips. Variants are copies with their own changes, so spec still
    // describes the one-second H.264 clip when clip.mov is made from it further down.
    media::ClipSpec spec;
    spec.seconds = 1.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());

    // Four seconds leave time to act in the middle of a job, and the length tells this clip from
    // the one-second ones in the duration field.
    media::ClipSpec longSpec = spec;
    longSpec.seconds = 4.0;
    m_long = media::makeClip(dir.filePath(QStringLiteral("long.mp4")), longSpec);
    QVERIFY(!m_long.isEmpty());

    // The lavfi sine is at 1/8 of full scale; 8 dB more, stored as PCM, peaks at -9.9 dB once
    // resampled to unsigned 8 bits as the measurement does.
    media::ClipSpec peakSpec = spec;
    // PCM stores the samples without loss. A lossy codec could move the peak, and with it the 9.4
    // dB that the normalisation test expects to the digit.
    peakSpec.audioCodec = QStringLiteral("pcm_s16le");
    peakSpec.extraArgs = {QStringLiteral("-af"), QStringLiteral("volume=8dB")};
    m_peak = media::makeClip(dir.filePath(QStringLiteral("peak.mov")), peakSpec);
    QVERIFY(!m_peak.isEmpty());

    // Gives normalisation a file with nothing to measure, where the expected gain is 0.0 dB and
    // not a failure.
    media::ClipSpec silentSpec = spec;
    silentSpec.audio = false;
    m_silent = media::makeClip(dir.filePath(QStringLiteral("silent.mp4")), silentSpec);
    QVERIFY(!m_silent.isEmpty());

    // Made by calling FFmpeg directly with a sine as the sole input, so the MP4 holds one AAC
    // stream and no picture. It is the input for the failure row about a missing video stream.
    const media::RunResult tone = media::run(
        media::ffmpeg(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
         QStringLiteral("aac"), dir.filePath(QStringLiteral("tone.mp4"))});
    QCOMPARE(tone.exitCode, 0);
    m_tone = dir.filePath(QStringLiteral("tone.mp4"));

    // An extension of four letters, for the output name test, with codecs that belong in an MPEG
    // program stream.
    media::ClipSpec mpegSpec = spec;
    mpegSpec.videoCodec = QStringLiteral("mpeg2video");
    mpegSpec.audioCodec = QStringLiteral("mp2");
    m_mpeg = media::makeClip(dir.filePath(QStringLiteral("clip.mpeg")), mpegSpec);
    QVERIFY(!m_mpeg.isEmpty());
    m_mov = media::makeClip(dir.filePath(QStringLiteral("clip.mov")), spec);
    QVERIFY(!m_mov.isEmpty());

    m_ffmpeg = std::make_unique<FfmpegStandIn>(dir.filePath(QStringLiteral("bin")), m_realFfmpeg);
    QVERIFY(m_ffmpeg->isValid());
    FFMPEG_BIN = m_ffmpeg->path();
}

void TestConversionController::init() {
    m_ffmpeg->slowDown(QString(), 0.0);
    m_ffmpeg->ignoreTerminate(QString());
    m_ffmpeg->clearRuns();
}

void TestConversionController::cleanupTestCase() {
    // FFMPEG_BIN is a global, so it gets its first value back rather than a path into a temporary
    // folder that is about to vanish.
    FFMPEG_BIN = m_realFfmpeg;
}

// Gives the path of the copy, or an empty string when the copy fails, which callers check with
// isEmpty(). Missing parent folders are made first, so a name such as "1/2" can be passed as the
// directory. QFile::copy() does not replace an existing file, so using the same name twice in one
// folder also gives an empty string.
QString TestConversionController::copyClip(const QString& clip, const QString& dir,
                                           const QString& name) {
    const QString path = QDir(dir).filePath(name);
    QDir().mkpath(dir);
    return QFile::copy(clip, path) ? path : QString();
}

void TestConversionController::noVideoShowsTheWarningAndNoSaveDialog() {
    WindowFixture f;
    f.view->onConvert();
    auto* dialog = f.find<QDialog>(QStringLiteral("noVideoDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.prompts->count(QStringLiteral("save")), 0);
    QVERIFY(!controller(f)->conversionRunning());

    // Cancel with nothing running asks nothing.
    controller(f)->onCancelConvert();
    QCOMPARE(f.prompts->count(QStringLiteral("yesno")), 0);
}

// The format column decides the expected suffix and filter, and the answer is a path below a
// temporary folder. The extension is compared with its case, so ".AVI" does not pass for ".avi",
// and the warning repeats it as typed. A name without one leaves nothing between "not" and the
// comma.
void TestConversionController::extensionMustMatch_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("warning");
    QTest::newRow("AVI typed in capitals")
        << ".AVI"
        << "out.AVI"
        << "avi"
        << "AVI compatible with Vidlet (*.avi)"
        << "File extension should be .avi, not .AVI, please retry!";
    QTest::newRow("RVF typed as avi") << ".RVF"
                                      << "out.avi"
                                      << "rvf"
                                      << "RVF compatible with Vidlet Builder (*.rvf)"
                                      << "File extension should be .rvf, not .avi, please retry!";
    QTest::newRow("MP4 without an extension")
        << ".MP4"
        << "out"
        << "mp4"
        << "MP4 compatible with Vidlet Plus / Nano (*.mp4)"
        << "File extension should be .mp4, not , please retry!";
    // The extension must come from the file name and not from the whole path. Cutting at the last
    // dot of "my.folder/out" would give ".folder/out" in the warning.
    QTest::newRow("a dot only in a folder name")
        << ".AVI"
        << "my.folder/out"
        << "avi"
        << "AVI compatible with Vidlet (*.avi)"
        << "File extension should be .avi, not , please retry!";
}

void TestConversionController::extensionMustMatch() {
    QFETCH(QString, format);
    QFETCH(QString, answer);
    QFETCH(QString, suffix);
    QFETCH(QString, filter);
    QFETCH(QString, warning);
    QTemporaryDir out;
    const QString input = copyClip(m_clip, out.path(), QStringLiteral("my.clip.mp4"));
    QVERIFY(!input.isEmpty());

    WindowFixture f;
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), format);
    QVERIFY(openVideo(f, input));
    m_ffmpeg->clearRuns();
    const QString chosen = QDir(out.path()).filePath(answer);
    f.prompts->fileAnswers.enqueue(chosen);
    f.view->onConvert();

    const QList<PromptCall> saves = f.prompts->callsOf(QStringLiteral("save"));
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves[0].text, QStringLiteral("my.clip"));
    QCOMPARE(saves[0].defaultSuffix, suffix);
    QCOMPARE(saves[0].filters, QStringList{filter});
    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, kTitle);
    QCOMPARE(warnings[0].text, warning);

    QVERIFY(!controller(f)->conversionRunning());
    QVERIFY(!QFileInfo::exists(chosen));
    QVERIFY(m_ffmpeg->runs().isEmpty());
}

// The label column is the text shown in the window, and the volume column is the start of the
// job's audio filter. The two differ when normalisation is off: the label keeps its dashes while
// the filter still carries a gain of 0.0 dB.
void TestConversionController::normalisation_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("volume");
    // 0.95 x 9.9 = 9.405.
    QTest::newRow("peak -9.9 dB") << "peak" << true << "9.4 dB"
                                  << "volume=9.4dB,";
    // Normalisation is on here, so the label shows a number. With no audio to measure, that number
    // is 0.0.
    QTest::newRow("no audio stream") << "silent" << true << "0.0 dB"
                                     << "volume=0.0dB,";
    QTest::newRow("normalise off") << "peak" << false << "-- dB"
                                   << "volume=0.0dB,";
}

void TestConversionController::normalisation() {
    QFETCH(QString, clip);
    QFETCH(bool, normalise);
    QFETCH(QString, label);
    QFETCH(QString, volume);
    QTemporaryDir out;
    WindowFixture f;
    if (!normalise)
        f.find<QCheckBox>(QStringLiteral("audioCheckBox"))->click();
    QCOMPARE(f.view->state.profile().normalizeAudio, normalise ? 1 : 0);
    QVERIFY(openVideo(f, clip == QLatin1String("peak") ? m_peak : m_silent));
    m_ffmpeg->clearRuns();

    const QString outfile = QDir(out.path()).filePath(QStringLiteral("out.avi"));
    f.prompts->fileAnswers.enqueue(outfile);
    QSignalSpy gains(controller(f), &ConversionController::gainChanged);
    f.view->onConvert();
    QVERIFY(waitForConversion(f));

    QCOMPARE(f.find<QLabel>(QStringLiteral("audioBoostStringLabel"))->text(), label);
    const QList<QStringList> jobs = m_ffmpeg->runsWith(QStringLiteral("pcm_u8"));
    QCOMPARE(jobs.size(), 1);
    const QString filter = argumentAfter(jobs[0], QStringLiteral("-af"));
    QVERIFY2(filter.startsWith(volume), qPrintable(filter));
    // The measurement runs on the resampled audio, before the job, and only when asked for.
    const QList<QStringList> runs = m_ffmpeg->runs();
    qsizetype measured = -1;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (argumentAfter(runs[i], QStringLiteral("-af")).endsWith(u"volumedetect"))
            measured = i;
    }
    QCOMPARE(measured >= 0, normalise);
    if (normalise) {
        QVERIFY(argumentAfter(runs[measured], QStringLiteral("-af")).startsWith(u"aresample="));
        QVERIFY(measured < runs.indexOf(jobs[0]));
    }
    // The gain goes to the record's volumeAdjust, unrounded; without normalisation none is set.
    QCOMPARE(gains.size(), normalise ? 1 : 0);
    if (normalise)
        QCOMPARE(gains[0].at(0).toDouble(), clip == QLatin1String("peak") ? 9.405 : 0.0);
}

// One run over inputs of three kinds; the names of every format and input are the output names
// table (tests/convert/tst_outputnames.cpp).
void TestConversionController::directoryOutputNames() {
    QTemporaryDir in;
    QTemporaryDir out;
    const QStringList inputs{copyClip(m_mpeg, in.path(), QStringLiteral("a.mpeg")),
                             copyClip(m_mov, in.path(), QStringLiteral("b.mov")),
                             copyClip(m_clip, in.path(), QStringLiteral("c.mp4"))};
    // c.mp4 keeps its name in the output directory.
    const QStringList outputs{QStringLiteral("a.mp4"), QStringLiteral("b.mp4"),
                              QStringLiteral("c.mp4")};
    QList<QByteArray> inputDigests;
    for (const QString& inputPath : inputs) {
        QVERIFY(!inputPath.isEmpty());
        inputDigests << digestOf(inputPath);
    }

    WindowFixture f;
    WindowView* w = f.view.get();
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), QStringLiteral(".MP4"));
    QVERIFY(openDirectory(f, in.path()));
    QCOMPARE(w->filesToConvert(), inputs);
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out.path());
    f.view->onConvert();

    const QList<PromptCall> dirs = f.prompts->callsOf(QStringLiteral("directory"));
    QCOMPARE(dirs.size(), 2);
    QCOMPARE(dirs[1].title, QStringLiteral("Choose Output Directory"));
    // It opens in the last folder chosen: the input directory.
    QCOMPARE(dirs[1].folder, in.path());
    QCOMPARE(controller(f)->batchOutputDirectory(), out.path());

    // While it runs, nothing that changes the source or the profile acts.
    QVERIFY(controller(f)->conversionRunning());
    for (const char* name :
         {"openFileButton", "openDirectoryButton", "TVCombo", "ScalingCombo", "FormatCombo",
          "audioCheckBox", "convertFileButton", "importSettingsButton"})
        QVERIFY2(!f.find<QWidget>(QLatin1String(name))->isEnabled(), name);
    for (const char* name : {"cancelButton", "exportSettingsButton", "openHelpButton"})
        QVERIFY2(f.find<QWidget>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(!f.find<QWidget>(QStringLiteral("PreviewFrame"))->acceptDrops());
    const int opens = f.prompts->count(QStringLiteral("open"));
    w->onOpen();
    QCOMPARE(f.prompts->count(QStringLiteral("open")), opens);
    // A second Convert while it runs: a warning and nothing else.
    f.view->onConvert();
    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, kTitle);
    QCOMPARE(f.prompts->count(QStringLiteral("directory")), 2);

    QVERIFY(waitForConversion(f));
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QString outfile = QDir(out.path()).filePath(outputs[i]);
        QVERIFY2(diag.lines().contains(QStringLiteral("Output file: ") + outfile),
                 qPrintable(diag.text()));
        QVERIFY(!media::stream(media::probe(outfile), QStringLiteral("video")).isEmpty());
        QCOMPARE(digestOf(inputs[i]), inputDigests[i]);
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), outputs);

    // The end: the list again, bar and video info cleared, and the controls back.
    QCOMPARE(f.find<QPushButton>(QStringLiteral("convertFileButton"))->text(),
             QStringLiteral("Convert Directory"));
    QVERIFY(!f.find<QWidget>(QStringLiteral("PreviewListbox"))->isHidden());
    QCOMPARE(f.find<QProgressBar>(QStringLiteral("progressbar"))->value(), 0);
    QCOMPARE(f.find<QLabel>(QStringLiteral("outputSizeField"))->text(), QStringLiteral("-"));
    QCOMPARE(f.find<QLabel>(QStringLiteral("durationStringField"))->text(),
             QStringLiteral("--:--:--"));
    for (const char* name :
         {"openFileButton", "FormatCombo", "convertFileButton", "importSettingsButton"})
        QVERIFY2(f.find<QWidget>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(f.find<QWidget>(QStringLiteral("PreviewFrame"))->acceptDrops());
    // The chosen output directory is where the next dialog opens.
    w->onOpen();
    QCOMPARE(f.prompts->calls.constLast().folder, out.path());
}

void TestConversionController::cancelInTheSecondOfThreeFiles() {
    QTemporaryDir in;
    QTemporaryDir out;
    // One file a level: the scan lists a directory's own files before its subdirectory's, so
    // the order is a, b, c whatever order the file system keeps.
    QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
    QVERIFY(!copyClip(m_long, in.filePath(QStringLiteral("1")), QStringLiteral("b.mp4")).isEmpty());
    QVERIFY(
        !copyClip(m_clip, in.filePath(QStringLiteral("1/2")), QStringLiteral("c.mp4")).isEmpty());
    // Four times real time: the second file's job runs for about a second.
    m_ffmpeg->slowDown(QStringLiteral("bgr565be"), 4.0);

    WindowFixture f;
    WindowView* w = f.view.get();
    pick(f.find<QComboBox>(QStringLiteral("TVCombo")), QStringLiteral("Vidlet Nano"));
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), QStringLiteral(".RVF"));
    QVERIFY(openDirectory(f, in.path()));
    const QStringList files = w->filesToConvert();
    QCOMPARE(files.size(), 3);

    // Cancel as the user would, once the bar shows the second file under way: past the first
    // file's share (1 s of 6), before the end.
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    bool cancelled = false;
    connect(bar, &QProgressBar::valueChanged, w->window, [&](int v) {
        if (cancelled || v <= 250 || v >= bar->maximum())
            return;
        // b.mp4, the 4 s file, is shown while it converts.
        if (f.find<QLabel>(QStringLiteral("durationStringField"))->text() !=
                QStringLiteral("00:00:04") ||
            controller(f)->vidPipe().isEmpty())
            return;
        cancelled = true;
        f.prompts->yesNoAnswers.enqueue(true);
        controller(f)->onCancelConvert();
    });
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out.path());
    f.view->onConvert();
    QVERIFY(waitForConversion(f));
    QVERIFY(cancelled);

    const QList<PromptCall> questions = f.prompts->callsOf(QStringLiteral("yesno"));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].title, QStringLiteral("Confirm Cancel"));
    QCOMPARE(questions[0].text, QStringLiteral("Cancel video convert?"));

    const QDir o(out.path());
    const qint64 first = QFileInfo(o.filePath(QStringLiteral("a.rvf"))).size();
    const qint64 second = QFileInfo(o.filePath(QStringLiteral("b.rvf"))).size();
    QCOMPARE(first, framesAt30(files[0]) * kNanoRecord);
    QVERIFY(second > 0);
    QVERIFY(second < framesAt30(files[1]) * kNanoRecord);
    QVERIFY(!QFileInfo::exists(o.filePath(QStringLiteral("c.rvf"))));
    QVERIFY(diag.contains(QStringLiteral("Directory conversion cancelled")));

    // The bar at 0; the cancelled file's length stays and the end steps do not run.
    QTRY_COMPARE(bar->value(), 0);
    QCOMPARE(w->progressBarVar(), 0.0);
    QCOMPARE(f.find<QLabel>(QStringLiteral("durationStringField"))->text(),
             QStringLiteral("00:00:04"));
    QVERIFY(f.find<QWidget>(QStringLiteral("PreviewListbox"))->isHidden());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("convertFileButton"))->text(),
             QStringLiteral("Convert Directory"));
    QVERIFY(f.find<QWidget>(QStringLiteral("FormatCombo"))->isEnabled());
    QCOMPARE(
        f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
        QStringLiteral("Cancelled: converted 1 of 3 files; b.rvf kept as it was when stopped"));
}

void TestConversionController::cancelDuringThePeakMeasurementStartsNoJob() {
    QTemporaryDir out;
    // The measurement reads at half real time: two seconds for the clip.
    m_ffmpeg->slowDown(QStringLiteral("volumedetect"), 0.5);
    WindowFixture f;
    QVERIFY(openVideo(f, m_clip));
    const QString outfile = QDir(out.path()).filePath(QStringLiteral("out.avi"));
    f.prompts->fileAnswers.enqueue(outfile);
    f.view->onConvert();
    QTRY_VERIFY(!controller(f)->vidPipe().isEmpty());
    QVERIFY(m_ffmpeg->runsWith(QStringLiteral("pcm_u8")).isEmpty());

    f.prompts->yesNoAnswers.enqueue(true);
    controller(f)->onCancelConvert();
    QVERIFY(controller(f)->vidPipe().isEmpty());
    QVERIFY(waitForConversion(f));
    QCOMPARE(f.prompts->count(QStringLiteral("yesno")), 1);
    QVERIFY(m_ffmpeg->runsWith(QStringLiteral("pcm_u8")).isEmpty());
    QVERIFY(!QFileInfo::exists(outfile));
    QCOMPARE(f.find<QLabel>(QStringLiteral("audioBoostStringLabel"))->text(),
             QStringLiteral("-- dB"));
    QTRY_COMPARE(f.find<QProgressBar>(QStringLiteral("progressbar"))->value(), 0);
    QCOMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
             QStringLiteral("Cancelled: out.avi not written"));
}

void TestConversionController::stopBetweenTwoFilesStartsNoMore_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("Cancel") << false;
    QTest::newRow("quit") << true;
}

void TestConversionController::stopBetweenTwoFilesStartsNoMore() {
    // Once the first file's job has ended, the second file's peak measurement runs (at half
    // real time: two seconds) before its job: nothing may start after a stop then.
    QFETCH(bool, quit);
    QTemporaryDir in;
    QTemporaryDir out;
    QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
    QVERIFY(!copyClip(m_clip, in.filePath(QStringLiteral("1")), QStringLiteral("b.mp4")).isEmpty());
    m_ffmpeg->slowDown(QStringLiteral("volumedetect"), 0.5);
    WindowFixture f;
    WindowView* w = f.view.get();
    QVERIFY(openDirectory(f, in.path()));
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    bool stopped = false;
    connect(controller(f), &ConversionController::fileConverted, w->window, [&] {
        if (stopped)
            return;
        stopped = true;
        if (quit) {
            w->onQuit();
        } else {
            f.prompts->yesNoAnswers.enqueue(true);
            controller(f)->onCancelConvert();
        }
    });
    m_ffmpeg->clearRuns();
    f.prompts->fileAnswers.enqueue(out.path());
    f.view->onConvert();
    QVERIFY(waitForConversion(f));
    QVERIFY(stopped);

    QCOMPARE(f.prompts->count(QStringLiteral("yesno")), quit ? 0 : 1);
    const QList<QStringList> jobs = m_ffmpeg->runsWith(QStringLiteral("-y"));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(argumentAfter(jobs[0], QStringLiteral("-i")), w->filesToConvert()[0]);
    QVERIFY(!QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("b.avi"))));
    QTRY_COMPARE(bar->value(), 0);
    QVERIFY(f.find<QWidget>(QStringLiteral("FormatCombo"))->isEnabled());
}

// Five ways to name the same file. Comparing the text catches the first, and tidying the path
// catches the dot and the doubled separator. The symbolic link has to be resolved. A hard link is
// a full name of its own, so resolving paths cannot reveal it and the identity of the file on disk
// has to be compared.
void TestConversionController::singleFileNeverWritesOverItsInput_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the same path") << "same";
    QTest::newRow("a dot segment") << "dot";
    QTest::newRow("a doubled separator") << "separator";
    QTest::newRow("a symbolic link") << "symlink";
    QTest::newRow("a hard link") << "hardlink";
}

void TestConversionController::singleFileNeverWritesOverItsInput() {
    QFETCH(QString, how);
    QTemporaryDir in;
    const QString input = copyClip(m_clip, in.path(), QStringLiteral("clip.mp4"));
    QVERIFY(!input.isEmpty());
    const QByteArray digest = digestOf(input);
    QString answer = input;
    if (how == QLatin1String("dot"))
        answer = in.path() + QStringLiteral("/./clip.mp4");
    else if (how == QLatin1String("separator"))
        answer = in.path() + QStringLiteral("//clip.mp4");
    else if (how == QLatin1String("symlink")) {
        answer = QDir(in.path()).filePath(QStringLiteral("link.mp4"));
        QVERIFY(QFile::link(input, answer));
    } else if (how == QLatin1String("hardlink")) {
        answer = QDir(in.path()).filePath(QStringLiteral("hard.mp4"));
#ifndef Q_OS_WIN
        QCOMPARE(
            ::link(QFile::encodeName(input).constData(), QFile::encodeName(answer).constData()), 0);
#endif
    }

    WindowFixture f;
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), QStringLiteral(".MP4"));
    QVERIFY(openVideo(f, input));
    m_ffmpeg->clearRuns();
    f.prompts->fileAnswers.enqueue(answer);
    f.view->onConvert();

    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, kTitle);
    QCOMPARE(warnings[0].text,
             QStringLiteral("The output file is the video itself, please choose another name!"));
    QVERIFY(!controller(f)->conversionRunning());
    QVERIFY(m_ffmpeg->runs().isEmpty());
    QCOMPARE(digestOf(input), digest);
}

void TestConversionController::directoryNeverWritesOverAnInput_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the input directory") << "same";
    QTest::newRow("with a dot segment") << "dot";
    QTest::newRow("through a symbolic link") << "symlink";
}

void TestConversionController::directoryNeverWritesOverAnInput() {
    QFETCH(QString, how);
    QTemporaryDir in;
    QTemporaryDir links;
    const QDir i(in.path());
    // clip.mp4 would become itself; other.mov would become other.mp4, an input waiting for
    // its turn; third.mov has a free name.
    QStringList inputs;
    inputs << copyClip(m_clip, in.path(), QStringLiteral("clip.mp4"))
           << copyClip(m_mov, in.path(), QStringLiteral("other.mov"))
           << copyClip(m_long, in.path(), QStringLiteral("other.mp4"))
           << copyClip(m_mov, in.path(), QStringLiteral("third.mov"));
    QVERIFY(!inputs.contains(QString()));
    QList<QByteArray> digests;
    for (const QString& input : inputs)
        digests << digestOf(input);
    QString outputDirectory = in.path();
    if (how == QLatin1String("dot"))
        outputDirectory = in.path() + QStringLiteral("/.");
    else if (how == QLatin1String("symlink")) {
        outputDirectory = QDir(links.path()).filePath(QStringLiteral("out"));
        QVERIFY(QFile::link(in.path(), outputDirectory));
    }

    WindowFixture f;
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), QStringLiteral(".MP4"));
    QVERIFY(openDirectory(f, in.path()));
    QCOMPARE(f.view->filesToConvert().size(), 4);
    m_ffmpeg->clearRuns();
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(outputDirectory);
    f.view->onConvert();
    QVERIFY(waitForConversion(f));

    for (qsizetype n = 0; n < inputs.size(); ++n)
        QCOMPARE(digestOf(inputs[n]), digests[n]);
    for (const QString& skipped : {inputs[0], inputs[1], inputs[2]})
        QVERIFY2(diag.contains(QStringLiteral("Skipped ") + skipped), qPrintable(diag.text()));
    QVERIFY(!diag.contains(QStringLiteral("Skipped ") + inputs[3]));
    // The rest goes on: one job ran, for third.mov.
    const QList<QStringList> jobs = m_ffmpeg->runsWith(QStringLiteral("-y"));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(argumentAfter(jobs[0], QStringLiteral("-i")), inputs[3]);
    QVERIFY(QFileInfo(i.filePath(QStringLiteral("third.mp4"))).size() > 0);
    QCOMPARE(f.find<QPushButton>(QStringLiteral("convertFileButton"))->text(),
             QStringLiteral("Convert Directory"));
}

// The refused column separates two kinds of failure. An output that cannot be created stops the
// conversion before a job starts and brings up an error box. A missing video stream is reported
// through the label and the log alone.
void TestConversionController::singleFileFailureIsReported_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no video stream") << "tone"
                                     << "out.avi"
                                     << "the input has no video stream" << false;
    // The folder "missing" does not exist, so the output file cannot be opened there. The
    // extension is right, which lets the name pass the earlier check.
    QTest::newRow("output cannot be created") << "clip"
                                              << "missing/out.avi"
                                              << "cannot create" << true;
}

void TestConversionController::singleFileFailureIsReported() {
    QFETCH(QString, clip);
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QFETCH(bool, refused);
    QTemporaryDir out;
    // A file without a video stream is refused at load: this one had one when it was opened.
    const QString input =
        clip == QLatin1String("tone") ? out.filePath(QStringLiteral("replaced.mp4")) : m_clip;
    if (input != m_clip)
        QVERIFY(QFile::copy(m_clip, input));
    WindowFixture f;
    QVERIFY(openVideo(f, input));
    if (input != m_clip) {
        QVERIFY(QFile::remove(input));
        QVERIFY(QFile::copy(m_tone, input));
    }
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(QDir(out.path()).filePath(answer));
    f.view->onConvert();
    QVERIFY(waitForConversion(f));

    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
                 QStringLiteral("Conversion failed: ") + QFileInfo(input).fileName());
    QVERIFY2(diag.contains(QStringLiteral("Conversion of %1 failed: ").arg(input)),
             qPrintable(diag.text()));
    QVERIFY2(diag.contains(reason), qPrintable(diag.text()));
    const QList<PromptCall> errors = f.prompts->callsOf(QStringLiteral("error"));
    QCOMPARE(errors.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(errors[0].title, kTitle);
        QVERIFY(errors[0].text.startsWith(QStringLiteral("Conversion not started: ") + reason));
        QVERIFY(m_ffmpeg->runsWith(QStringLiteral("-y")).isEmpty());

        // The next conversion that goes well takes the old failure's place.
        f.prompts->fileAnswers.enqueue(QDir(out.path()).filePath(QStringLiteral("out.avi")));
        f.view->onConvert();
        QVERIFY(waitForConversion(f));
        QCOMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
                 QStringLiteral("Converted out.avi"));
    }
    QTRY_COMPARE(f.find<QProgressBar>(QStringLiteral("progressbar"))->value(), 0);
}

void TestConversionController::directoryGoesOnAfterAFailure() {
    QTemporaryDir in;
    QTemporaryDir out;
    QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
    {
        // Not a video at all: the probe rejects it and the job gets no input ("-").
        // A level down, the next one down again: the order is a, b, c (see above).
        QVERIFY(QDir().mkpath(in.filePath(QStringLiteral("1/2"))));
        QFile bad(in.filePath(QStringLiteral("1/b.mp4")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, '\x5a'));
    }
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    QVERIFY(!media::makeClip(in.filePath(QStringLiteral("1/2/c.mp4")), spec).isEmpty());

    WindowFixture f;
    WindowView* w = f.view.get();
    pick(f.find<QComboBox>(QStringLiteral("TVCombo")), QStringLiteral("Vidlet Nano"));
    pick(f.find<QComboBox>(QStringLiteral("FormatCombo")), QStringLiteral(".RVF"));
    QVERIFY(openDirectory(f, in.path()));
    const QStringList files = w->filesToConvert();
    QCOMPARE(files.size(), 3);
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QList<int> shown;
    connect(bar, &QProgressBar::valueChanged, w->window, [&](int v) { shown << v; });
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out.path());
    f.view->onConvert();
    QVERIFY(waitForConversion(f));

    QVERIFY2(diag.contains(QStringLiteral("Conversion of %1 failed: ").arg(files[1])),
             qPrintable(diag.text()));
    const QDir o(out.path());
    QCOMPARE(QFileInfo(o.filePath(QStringLiteral("a.rvf"))).size(),
             framesAt30(files[0]) * kNanoRecord);
    QVERIFY(QFileInfo::exists(o.filePath(QStringLiteral("b.rvf"))));
    QCOMPARE(QFileInfo(o.filePath(QStringLiteral("b.rvf"))).size(), 0);
    QCOMPARE(QFileInfo(o.filePath(QStringLiteral("c.rvf"))).size(),
             framesAt30(files[2]) * kNanoRecord);
    // How the run ended, the failed file named as the list shows it.
    QCOMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
             QStringLiteral("Converted 2 of 3 files; failed: 1/b.mp4"));
    // Each file was shown with its preview frame: twice Vidlet Nano's screen, in place of the
    // splash picture.
    QCOMPARE(f.find<PreviewCanvas>(QStringLiteral("PreviewThumbnail"))->picture().size(),
             QSize(128, 128));
    QVERIFY(!f.find<QWidget>(QStringLiteral("PreviewListbox"))->isHidden());
    // After the bad file the bar still shows the whole directory's share: the first file is a
    // third of it, so a value between that and the end can only be the last file's.
    bool lastFileShown = false;
    for (int v : shown)
        lastFileShown = lastFileShown || (v > 400 && v < bar->maximum());
    QVERIFY2(lastFileShown, qPrintable(QString::number(shown.size())));
    // One bar for the run: from its first value it only grows, through every file's end and
    // the next file's probe, preview and peak measurement, to 100 once, after the last file;
    // then 0.
    QStringList seen;
    for (int v : shown)
        seen << QString::number(v);
    QVERIFY2(shown.size() >= 3, qPrintable(seen.join(u' ')));
    QCOMPARE(shown.count(bar->maximum()), 1);
    QCOMPARE(shown.at(shown.size() - 2), bar->maximum());
    QCOMPARE(shown.constLast(), 0);
    for (qsizetype i = 1; i < shown.size() - 1; ++i)
        QVERIFY2(shown[i] > shown[i - 1], qPrintable(seen.join(u' ')));
}

void TestConversionController::secondConvertStartsNothing() {
    QTemporaryDir out;
    m_ffmpeg->slowDown(QStringLiteral("pcm_u8"), 4.0);
    WindowFixture f;
    QVERIFY(openVideo(f, m_long));
    const QString outfile = QDir(out.path()).filePath(QStringLiteral("out.avi"));
    f.prompts->fileAnswers.enqueue(outfile);
    f.view->onConvert();
    QVERIFY(controller(f)->conversionRunning());
    // A single file leaves the window as it is: only a second Convert is refused.
    QVERIFY(f.find<QWidget>(QStringLiteral("FormatCombo"))->isEnabled());
    QVERIFY(f.find<QWidget>(QStringLiteral("convertFileButton"))->isEnabled());
    QSignalSpy records(controller(f), &ConversionController::recordChanged);

    f.prompts->fileAnswers.enqueue(QDir(out.path()).filePath(QStringLiteral("second.avi")));
    f.view->onConvert();
    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, kTitle);
    QCOMPARE(warnings[0].text,
             QStringLiteral("A conversion is running. Wait for it to end, or cancel it first."));
    QCOMPARE(f.prompts->count(QStringLiteral("save")), 1);
    // The refused Convert leaves the record (its output file, its times) as it was.
    QCOMPARE(records.size(), 0);

    QVERIFY(waitForConversion(f));
    QCOMPARE(m_ffmpeg->runsWith(QStringLiteral("pcm_u8")).size(), 1);
    const double seconds = media::probe(outfile)
                               .value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    QVERIFY2(seconds > 3.5, qPrintable(QString::number(seconds)));
    QVERIFY(!QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("second.avi"))));
}

void TestConversionController::convertWhileLoadingStartsNothing() {
    // The loader is still writing the record: Convert would name, measure and time a mixture
    // of the old video and the new one.
    WindowFixture f;
    WindowView* w = f.view.get();
    QVERIFY(openVideo(f, m_clip));
    f.prompts->fileAnswers.enqueue(m_long);
    w->onOpen();
    QVERIFY(w->videoLoading());
    f.view->onConvert();
    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].text,
             QStringLiteral("The video is still loading. Convert it when it is shown."));
    QCOMPARE(f.prompts->count(QStringLiteral("save")), 0);
    QVERIFY(!controller(f)->conversionRunning());
    QTRY_VERIFY(!w->videoLoading());
}

void TestConversionController::cancelNeverWaitsForFfmpeg_data() {
    QTest::addColumn<bool>("directory");
    QTest::newRow("single file") << false;
    QTest::newRow("directory") << true;
}

// A job's FFmpeg that ignores SIGTERM ends only by the kill after the grace time. Cancel returns
// to the event loop before that: the run is still there when it returns, and the conversion ends
// as cancelled once the run's own end has killed it.
void TestConversionController::cancelNeverWaitsForFfmpeg() {
    QFETCH(bool, directory);
    QTemporaryDir in;
    QTemporaryDir out;
    m_ffmpeg->ignoreTerminate(QStringLiteral("pcm_u8"));
    WindowFixture f;
    QString outfile;
    if (directory) {
        QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
        QVERIFY(openDirectory(f, in.path()));
        f.prompts->fileAnswers.enqueue(out.path());
        outfile = QDir(out.path()).filePath(QStringLiteral("a.avi"));
    } else {
        QVERIFY(openVideo(f, m_clip));
        outfile = QDir(out.path()).filePath(QStringLiteral("out.avi"));
        f.prompts->fileAnswers.enqueue(outfile);
    }
    DiagCapture diag;
    f.view->onConvert();
    QList<qint64> runs;
    QTRY_VERIFY_WITH_TIMEOUT(!(runs = childProcessesWith(QStringLiteral("pcm_u8"))).isEmpty(),
                             30000);

    f.prompts->yesNoAnswers.enqueue(true);
    controller(f)->onCancelConvert();
    QCOMPARE(::kill(pid_t(runs[0]), 0), 0);
    QVERIFY(controller(f)->vidPipe().isEmpty());

    QVERIFY(waitForConversion(f));
    QVERIFY(childProcessesWith(QStringLiteral("pcm_u8")).isEmpty());
    QCOMPARE(f.prompts->count(QStringLiteral("yesno")), 1);
    QVERIFY(diag.contains(directory ? QStringLiteral("Directory conversion cancelled")
                                    : QStringLiteral("Conversion cancelled: ") + outfile));
    QCOMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(),
             directory
                 ? QStringLiteral("Cancelled: converted 0 of 1 file; a.avi kept as it was when "
                                  "stopped")
                 : QStringLiteral("Cancelled: out.avi kept as it was when stopped"));
}

void TestConversionController::cancelQuestionOpenAtTheEnd_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("answerWhileRunning");
    QTest::addColumn<QString>("status");
    QTest::newRow("single file: its end closes the question")
        << "single" << false << "Converted out.avi";
    QTest::newRow("directory: its end closes the question")
        << "directory" << false << "Converted 2 of 2 files";
    QTest::newRow("directory: yes cancels the file that runs then, and the rest")
        << "three" << true
        << "Cancelled: converted 1 of 3 files; b.avi kept as it was when stopped";
}

// The user clicks Cancel at the first file's first value and leaves the question open. Where
// the conversion's end should have closed it, the user answers yes once the conversion is over.
void TestConversionController::cancelQuestionOpenAtTheEnd() {
    QFETCH(QString, run);
    QFETCH(bool, answerWhileRunning);
    QFETCH(QString, status);
    QTemporaryDir in;
    QTemporaryDir out;
    WindowFixture f;
    WindowView* w = f.view.get();
    f.prompts->holdQuestions = true;
    QString outfile;
    if (run == QLatin1String("single")) {
        // Four times real time: the job runs for about a second.
        m_ffmpeg->slowDown(QStringLiteral("pcm_u8"), 4.0);
        QVERIFY(openVideo(f, m_long));
        outfile = QDir(out.path()).filePath(QStringLiteral("out.avi"));
        f.prompts->fileAnswers.enqueue(outfile);
    } else {
        QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
        QVERIFY(!copyClip(run == QLatin1String("three") ? m_long : m_clip,
                          in.filePath(QStringLiteral("1")), QStringLiteral("b.mp4"))
                     .isEmpty());
        if (run == QLatin1String("three")) {
            QVERIFY(!copyClip(m_clip, in.filePath(QStringLiteral("1/2")), QStringLiteral("c.mp4"))
                         .isEmpty());
            m_ffmpeg->slowDown(QStringLiteral("pcm_u8"), 4.0);
        }
        QVERIFY(openDirectory(f, in.path()));
        f.prompts->fileAnswers.enqueue(out.path());
    }
    auto* bar = f.find<QProgressBar>(QStringLiteral("progressbar"));
    QSignalSpy converted(controller(f), &ConversionController::fileConverted);
    bool asked = false;
    connect(bar, &QProgressBar::valueChanged, w->window, [&](int v) {
        if (v <= 0 || v >= bar->maximum())
            return;
        if (!asked) {
            asked = true;
            // Returns once the question has been closed or answered.
            controller(f)->onCancelConvert();
            return;
        }
        // b.mp4 (4 s of 6) runs: past a.mp4's share, with its job in vidPipe.
        if (answerWhileRunning && f.prompts->questionOpen() && converted.size() == 1 && v > 200 &&
            !controller(f)->vidPipe().isEmpty())
            f.prompts->answerQuestion(true);
    });
    connect(controller(f), &ConversionController::finished, w->window,
            [&] { QTimer::singleShot(0, w->window, [&] { f.prompts->answerQuestion(true); }); });
    f.view->onConvert();
    QVERIFY(waitForConversion(f));
    QTRY_VERIFY(!f.prompts->questionOpen());

    QVERIFY(asked);
    QCOMPARE(f.prompts->count(QStringLiteral("yesno")), 1);
    QCOMPARE(f.prompts->closedQuestions, answerWhileRunning ? 0 : 1);
    QCOMPARE(f.find<QLabel>(QStringLiteral("inputNameField"))->text(), status);
    QTRY_COMPARE(bar->value(), 0);
    if (run == QLatin1String("single")) {
        // Whole: the question's end did not cut it.
        const double seconds = media::probe(outfile)
                                   .value(QStringLiteral("format"))
                                   .toObject()
                                   .value(QStringLiteral("duration"))
                                   .toString()
                                   .toDouble();
        QVERIFY2(seconds > 3.5, qPrintable(QString::number(seconds)));
        return;
    }
    const QDir o(out.path());
    QVERIFY(QFileInfo(o.filePath(QStringLiteral("a.avi"))).size() > 0);
    QVERIFY(QFileInfo(o.filePath(QStringLiteral("b.avi"))).size() > 0);
    if (run == QLatin1String("three")) {
        // b.mp4 stopped part-way (a cancelled file is no file converted), c.mp4 not begun.
        QCOMPARE(converted.size(), 1);
        QVERIFY(!QFileInfo::exists(o.filePath(QStringLiteral("c.avi"))));
    } else {
        QCOMPARE(converted.size(), 2);
        QVERIFY(converted[1].at(2).value<conversion::JobOutcome>().finished());
    }
}

void TestConversionController::endTextStaysUntilTheNextLoadConversionOrImport_data() {
    QTest::addColumn<QString>("next");
    QTest::newRow("a load") << "load";
    QTest::newRow("a directory opened") << "directory";
    QTest::newRow("an import") << "import";
    QTest::newRow("a conversion") << "conversion";
}

void TestConversionController::endTextStaysUntilTheNextLoadConversionOrImport() {
    QFETCH(QString, next);
    QTemporaryDir out;
    WindowFixture f;
    WindowView* w = f.view.get();
    auto* status = f.find<QLabel>(QStringLiteral("inputNameField"));
    QVERIFY(openVideo(f, m_clip));
    f.prompts->fileAnswers.enqueue(QDir(out.path()).filePath(QStringLiteral("first.avi")));
    f.view->onConvert();
    QVERIFY(waitForConversion(f));
    QCOMPARE(status->text(), QStringLiteral("Converted first.avi"));
    // A change of the profile, and a Cancel with nothing to cancel, leave it.
    pick(f.find<QComboBox>(QStringLiteral("ScalingCombo")), QStringLiteral("Cover/Zoom"));
    controller(f)->onCancelConvert();
    QVERIFY(w->settle());
    QCOMPARE(status->text(), QStringLiteral("Converted first.avi"));

    if (next == QLatin1String("load")) {
        QVERIFY(openVideo(f, m_long));
        QCOMPARE(status->text(), QString());
    } else if (next == QLatin1String("directory")) {
        QTemporaryDir in;
        QVERIFY(!copyClip(m_clip, in.path(), QStringLiteral("a.mp4")).isEmpty());
        QVERIFY(openDirectory(f, in.path()));
        QCOMPARE(status->text(), QString());
    } else if (next == QLatin1String("import")) {
        const QString settings = QDir(out.path()).filePath(QStringLiteral("plus.json"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "{\"outputFormat\": 1, \"videoBitDepth\": 16, \"normalizeAudio\": 1, "
            "\"audioEnable\": 1, \"TVTypeOption\": 3, \"videoWindowOption\": 3, "
            "\"outputWidth\": 210, \"outputHeight\": 135, \"outputFrameRate\": 30.0, "
            "\"outputAudioSampleRate\": 30720, \"outputBytesPerSecond\": 245760}");
        file.close();
        f.prompts->fileAnswers.enqueue(settings);
        w->onOpenFormatSettings();
        QCOMPARE(status->text(), QString());
    } else {
        // Gone as the next conversion starts (its measurement takes two seconds), replaced by
        // its own at its end.
        m_ffmpeg->slowDown(QStringLiteral("volumedetect"), 0.5);
        f.prompts->fileAnswers.enqueue(QDir(out.path()).filePath(QStringLiteral("second.avi")));
        f.view->onConvert();
        QVERIFY(controller(f)->conversionRunning());
        QCOMPARE(status->text(), QString());
        QVERIFY(waitForConversion(f));
        QCOMPARE(status->text(), QStringLiteral("Converted second.avi"));
    }
}

void TestConversionController::importedBitDepthReachesTheNextConversion() {
    QTemporaryDir out;
    const QString settings = QDir(out.path()).filePath(QStringLiteral("builder.json"));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "{\"outputFormat\": 2, \"videoBitDepth\": 8, \"normalizeAudio\": 0, "
            "\"audioEnable\": 1, \"TVTypeOption\": 1, \"videoWindowOption\": 3, "
            "\"outputWidth\": 96, \"outputHeight\": 64, \"outputFrameRate\": 30.0, "
            "\"outputAudioSampleRate\": 30720, \"outputBytesPerSecond\": 245760}");
    }
    WindowFixture f;
    WindowView* w = f.view.get();
    QVERIFY(openVideo(f, m_clip));
    f.prompts->fileAnswers.enqueue(settings);
    w->onOpenFormatSettings();
    QCOMPARE(w->state.profile().videoBitDepth, 8);

    const QString outfile = QDir(out.path()).filePath(QStringLiteral("eight.rvf"));
    f.prompts->fileAnswers.enqueue(outfile);
    f.view->onConvert();
    const PromptCall save = f.prompts->callsOf(QStringLiteral("save")).value(0);
    QCOMPARE(save.defaultSuffix, QStringLiteral("rvf"));
    QVERIFY(waitForConversion(f));

    // Vidlet Builder at 8 bits: 96 x 64 bytes of picture and 2048 of audio per record.
    QCOMPARE(QFileInfo(outfile).size(), framesAt30(m_clip) * (96 * 64 + 2048));
    // The lists show what the import set, and what was written.
    QCOMPARE(f.find<QComboBox>(QStringLiteral("FormatCombo"))->currentText(),
             QStringLiteral(".RVF"));
    QCOMPARE(f.find<QComboBox>(QStringLiteral("TVCombo"))->currentText(),
             QStringLiteral("Vidlet Builder"));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestConversionController)
#include "tst_conversioncontroller.moc"
