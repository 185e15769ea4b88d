// Source selection's video loader in the real window: what a load leaves in the current-video
// record and on the status line for every outcome of the probe; that the probe and the grab run
// on the worker while the GUI thread goes on; that the latest choice wins (the older run is
// ended, its result dropped, a waiting drop or directory replaced, never two runs at once); one
// preview grab per load, and none for the picture on screen (a theme flip, a change that keeps
// the preview list). The peak measurement is the
// conversion's (tests/convert/tst_preparation.cpp).
#include "app/Theme.h"
#include "common/DropData.h"
#include "common/Resources.h"
#include "ffmpeg/MediaProbe.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/ScopedFfmpegBin.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace {

// A stand-in without the real FFmpeg: answers the probe list (2 arguments) and the null-decode
// list (5) with the given texts on standard error.
std::unique_ptr<FfmpegStandIn> makeFakeFfmpeg(const QTemporaryDir& dir, const QString& probeText,
                                              const QString& decodeText) {
    auto fake = std::make_unique<FfmpegStandIn>(dir.path(), QString());
    fake->answer(FfmpegStandIn::Runs::ofLength(2), probeText);
    fake->answer(FfmpegStandIn::Runs::ofLength(5), decodeText);
    return fake;
}

// A stand-in that runs the real FFmpeg, and for an input whose name holds "slow" hangs instead
// until it is ended.
std::unique_ptr<FfmpegStandIn> makeCountingFfmpeg(const QTemporaryDir& dir) {
    auto counting = std::make_unique<FfmpegStandIn>(dir.path(), FFMPEG_BIN);
    counting->hang(FfmpegStandIn::Runs::with(QStringLiteral("slow")));
    return counting;
}

}  // namespace

class TestSourceLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cancelledDialogChangesNothing();
    void probeFillsTheRecord_data();
    void probeFillsTheRecord();
    void failedProbe_data();
    void failedProbe();
    void decodeFallbackFailure();
    void successClearsTheStatusText();
    void nextLoadShowsOnlyItsOwnVideo_data();
    void nextLoadShowsOnlyItsOwnVideo();
    void startWithoutFfmpeg_data();
    void startWithoutFfmpeg();
    void dropSaysWhatHappened_data();
    void dropSaysWhatHappened();
    void loadRunsOnTheWorker();
    void latestLoadWins_data();
    void latestLoadWins();
    void oneGrabPerLoad();
    void listChangeGrabsOnTheWorker();
    void themeFlipKeepsThePicture();
    void aRequestForThePictureShownGrabsNothing_data();
    void aRequestForThePictureShownGrabsNothing();

private:
    // Opens `path` through the dialog and waits until the load is on screen.
    bool load(const QString& path);
    QLabel* statusLabel() const { return m_fixture->view->inputNameField; }
    CurrentVideoRecord record() const { return m_fixture->view->video.snapshot(); }
    QString copyOfClip(const QString& name);
    // Converts the shown video to AVI with "Normalize" ticked; false when it did not end.
    bool convertWithNormalisation(const QString& outfile);

    QTemporaryDir m_dir;
    QString m_clip;
    QString m_raw;
    QString m_titled;
    QString m_audioOnly;  // a tone, no video stream
    QImage m_splash;      // the light splash, as the canvas shows it
    std::unique_ptr<WindowFixture> m_fixture;
};

void TestSourceLoad::initTestCase() {
    QVERIFY(m_dir.isValid());
    fixFfmpegBin();
    QVERIFY2(QFileInfo(FFMPEG_BIN).isExecutable(), qPrintable(FFMPEG_BIN));
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("source.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    media::ClipSpec raw = spec;
    raw.audio = false;
    raw.extraArgs = {QStringLiteral("-f"), QStringLiteral("h264")};
    m_raw = media::makeClip(m_dir.filePath(QStringLiteral("stream.h264")), raw);
    QVERIFY(!m_raw.isEmpty());
    media::ClipSpec titled = spec;
    titled.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Duration: 01:00:00.00")};
    m_titled = media::makeClip(m_dir.filePath(QStringLiteral("titled.mp4")), titled);
    QVERIFY(!m_titled.isEmpty());
    media::ClipSpec tone = spec;
    tone.video = false;
    m_audioOnly = media::makeClip(m_dir.filePath(QStringLiteral("tone.mp4")), tone);
    QVERIFY(!m_audioOnly.isEmpty());
    m_splash = QImage(resource_path(QStringLiteral("splash_light.png")));
    QVERIFY(!m_splash.isNull());
}

void TestSourceLoad::init() {
    fixFfmpegBin();
    m_fixture = std::make_unique<WindowFixture>();
}

void TestSourceLoad::cleanup() {
    m_fixture->view->settle();
    m_fixture.reset();
    fixFfmpegBin();
}

bool TestSourceLoad::load(const QString& path) {
    m_fixture->prompts->fileAnswers.enqueue(path);
    m_fixture->view->onOpen();
    return m_fixture->view->settle();
}

QString TestSourceLoad::copyOfClip(const QString& name) {
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_clip, path) ? path : QString();
}

void TestSourceLoad::cancelledDialogChangesNothing() {
    QTemporaryDir dir;
    const auto fake = makeFakeFfmpeg(dir, QStringLiteral("  Duration: 00:00:09.00\n"), QString());
    const ScopedFfmpegBin bin(fake->path());
    m_fixture->view->video.update([](CurrentVideoRecord& r) {
        r.inputFile = QStringLiteral("/videos/shown.mp4");
        r.durationSeconds = 12.0;
    });
    statusLabel()->setText(QStringLiteral("Video info error"));
    DiagCapture diag;
    QVERIFY(load(QString()));
    QCOMPARE(fake->runs().size(), 0);
    QCOMPARE(record().inputFile, QStringLiteral("/videos/shown.mp4"));
    QCOMPARE(record().durationSeconds, 12.0);
    QCOMPARE(statusLabel()->text(), QStringLiteral("Video info error"));
    QCOMPARE(diag.text(), QString());
}

void TestSourceLoad::probeFillsTheRecord_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("durationString");
    QTest::addColumn<double>("seconds");
    QTest::newRow("normal clip") << "clip.mp4"
                                 << "00:00:02" << 2.0;
#ifdef Q_OS_WIN
    // A Windows name cannot hold a double quote.
    QTest::newRow("blanks, quotes, $, ; and non-ASCII")
        << "my 'best' take; $PATH %TEMP% Ünïcødé 映像.mp4"
        << "00:00:02" << 2.0;
#else
    QTest::newRow("blanks, quotes, $, ; and non-ASCII")
        << "my \"best\" take; $PATH Ünïcødé 映像.mp4"
        << "00:00:02" << 2.0;
#endif
    QTest::newRow("Invalid in the name") << "Invalid take.mp4"
                                         << "00:00:02" << 2.0;
    QTest::newRow("title tag reads one hour") << "TITLED"
                                              << "00:00:02" << 2.0;
    QTest::newRow("raw stream: decode fallback") << "RAW"
                                                 << "00:00:02" << 2.0;
}

void TestSourceLoad::probeFillsTheRecord() {
    QFETCH(QString, name);
    QFETCH(QString, durationString);
    QFETCH(double, seconds);
    QString path;
    if (name == QStringLiteral("RAW"))
        path = m_raw;
    else if (name == QStringLiteral("TITLED"))
        path = m_titled;
    else
        path = copyOfClip(name);
    QVERIFY(!path.isEmpty());
    DiagCapture diag;
    QVERIFY(load(path));
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, path);
    QCOMPARE(r.durationString, durationString);
    QCOMPARE(r.durationSeconds, seconds);
    QCOMPARE(statusLabel()->text(), QString());
    QCOMPARE(m_fixture->view->durationStringField->text(), durationString);
    QCOMPARE(diag.lines().value(0), path);
    QVERIFY2(diag.lines().contains(QStringLiteral("2.0")), qPrintable(diag.text()));
}

void TestSourceLoad::failedProbe_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("diagLine");
    QTest::newRow("zero-byte file") << "empty.mp4" << QByteArray() << "Unsupported file!"
                                    << "FFmpeg unrecognized file";
    QTest::newRow("text file named .mp4")
        << "readme.mp4" << QByteArray("hello\n") << "Unsupported file!"
        << "FFmpeg unrecognized file";
    QTest::newRow("file that is gone") << "gone.mp4" << QByteArray("NONE") << "Video info error"
                                       << "Video info error";
    QTest::newRow("FFmpeg missing from the resource folder")
        << "clip.mp4" << QByteArray("NO FFMPEG") << "Cannot start FFmpeg: %1 is missing"
        << "Cannot start FFmpeg: ";
    QTest::newRow("audio only") << "tone.mp4" << QByteArray("AUDIO ONLY")
                                << "Unsupported file: the input has no video stream"
                                << "the input has no video stream";
}

void TestSourceLoad::failedProbe() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QFETCH(QString, diagLine);
    QString path = m_dir.filePath(name);
    std::optional<ScopedFfmpegBin> missing;
    if (content == "NO FFMPEG") {
        path = m_clip;
        missing.emplace(m_dir.filePath(QStringLiteral("no resources/ffmpeg.exe")));
        status = status.arg(FFMPEG_BIN);
    } else if (content == "AUDIO ONLY") {
        path = m_audioOnly;
    } else if (content != "NONE") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    m_fixture->view->video.update([](CurrentVideoRecord& r) {
        r.durationSeconds = 42.0;
        r.durationString = QStringLiteral("00:00:42");
    });
    DiagCapture diag;
    QVERIFY(load(path));
    // Reset: the record of no video, and the status text after it.
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, QStringLiteral("-"));
    QCOMPARE(r.durationSeconds, 0.0);
    QCOMPARE(r.durationString, QStringLiteral("--:--:--"));
    QCOMPARE(r.outputSize, 0.0);
    QCOMPARE(statusLabel()->text(), status);
    QCOMPARE(m_fixture->view->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(m_fixture->view->outputSizeField->text(), QStringLiteral("-"));
    const QStringList lines = diag.lines();
    QCOMPARE(lines.value(0), path);
    QVERIFY2(diag.contains(diagLine), qPrintable(diag.text()));
    // The reset's own lines come after the verdict.
    QVERIFY2(lines.indexOf(QStringLiteral("Duration: 0.0")) > 0, qPrintable(diag.text()));
}

void TestSourceLoad::decodeFallbackFailure() {
    // The description has no length, the decode's last report has time=N/A: the placeholder
    // length, "Error decoding file", and the record is not reset.
    QTemporaryDir dir;
    const auto fake = makeFakeFfmpeg(
        dir, QStringLiteral("Input #0, h264, from x:\n  Duration: N/A, bitrate: N/A\n"),
        QStringLiteral("frame=1 time=00:00:00.04\rframe=2 size=N/A time=N/A bitrate=N/A\r\n"));
    const ScopedFfmpegBin bin(fake->path());
    DiagCapture diag;
    QVERIFY(load(QStringLiteral("/videos/stream.h264")));
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, QStringLiteral("/videos/stream.h264"));
    QCOMPARE(r.durationSeconds, 0.03334444814938313);
    QCOMPARE(r.durationString, QStringLiteral("--:--:--"));
    QCOMPARE(statusLabel()->text(), QStringLiteral("Error decoding file"));
    QVERIFY(diag.lines().contains(QStringLiteral("Error finding video duration")));
    QVERIFY2(diag.contains(QStringLiteral("time=N/A")), "the fallback's whole text is printed");
    QVERIFY(!diag.lines().contains(QStringLiteral("Duration: 0.0")));
    QVERIFY(fake->runs().size() >= 2);
}

void TestSourceLoad::successClearsTheStatusText() {
    QFile f(m_dir.filePath(QStringLiteral("bad.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    QVERIFY(load(f.fileName()));
    QCOMPARE(statusLabel()->text(), QStringLiteral("Unsupported file!"));
    QVERIFY(load(m_clip));
    QCOMPARE(statusLabel()->text(), QString());
    QCOMPARE(record().durationSeconds, 2.0);
}

bool TestSourceLoad::convertWithNormalisation(const QString& outfile) {
    WindowView* w = m_fixture->view.get();
    if (w->state.profile().normalizeAudio != 1)
        w->audioCheckBox->click();
    m_fixture->prompts->fileAnswers.enqueue(outfile);
    QSignalSpy finished(&w->window->conversion(), &ConversionController::finished);
    w->convertFileButton->click();
    return finished.wait(60000) && QFileInfo(outfile).size() > 0;
}

void TestSourceLoad::nextLoadShowsOnlyItsOwnVideo_data() {
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("status");  // the status line after the next load
    QTest::addColumn<bool>("video");      // the next one is a video that can be converted
    QTest::newRow("another video") << "OTHER"
                                   << "" << true;
    QTest::newRow("a broken file") << "BROKEN"
                                   << "Unsupported file!" << false;
    QTest::newRow("an audio-only file")
        << "AUDIO"
        << "Unsupported file: the input has no video stream" << false;
}

void TestSourceLoad::nextLoadShowsOnlyItsOwnVideo() {
    QFETCH(QString, next);
    QFETCH(QString, status);
    QFETCH(bool, video);
    WindowView* w = m_fixture->view.get();
    QTemporaryDir out;
    // The first video is shown and converted with its gain measured.
    QVERIFY(load(m_clip));
    QVERIFY(w->image() != m_splash);
    QVERIFY(convertWithNormalisation(out.filePath(QStringLiteral("first.avi"))));
    QVERIFY2(w->audioBoostStringLabel->text() != QStringLiteral("-- dB"),
             qPrintable(w->audioBoostStringLabel->text()));
    const QImage first = w->image();

    QString path = m_audioOnly;
    if (next == u"OTHER") {
        media::ClipSpec spec;
        spec.seconds = 3.0;
        spec.width = 160;
        spec.height = 120;
        spec.picture = QStringLiteral("smptebars");
        path = media::makeClip(out.filePath(QStringLiteral("other.mp4")), spec);
    } else if (next == u"BROKEN") {
        path = out.filePath(QStringLiteral("broken.mp4"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a video at all");
    }
    QVERIFY(!path.isEmpty());
    QVERIFY(load(path));
    QCOMPARE(statusLabel()->text(), status);
    // Nothing of the first video stays: not its gain, not its picture, not its record.
    QCOMPARE(w->audioBoostStringLabel->text(), QStringLiteral("-- dB"));
    QCOMPARE(record().volumeAdjust, 0.0);
    QVERIFY(w->image() != first);
    w->audioCheckBox->click();  // Normalize unticked: the label stays the shown video's
    QCOMPARE(w->audioBoostStringLabel->text(), QStringLiteral("-- dB"));
    if (video) {
        QCOMPARE(record().inputFile, path);
        QCOMPARE(w->durationStringField->text(), QStringLiteral("00:00:03"));
        QVERIFY(w->image() != m_splash);
        return;
    }
    QCOMPARE(w->image(), m_splash);
    QCOMPARE(record().inputFile, QStringLiteral("-"));
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));
    // Convert finds nothing selected, as the window shows; nothing is written.
    const int saves = m_fixture->prompts->count(QStringLiteral("save"));
    w->convertFileButton->click();
    QTRY_VERIFY(m_fixture->find<QDialog>(QStringLiteral("noVideoDialog")));
    QCOMPARE(m_fixture->prompts->count(QStringLiteral("save")), saves);
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.avi")}, QDir::Files),
             QStringList{QStringLiteral("first.avi")});
}

void TestSourceLoad::startWithoutFfmpeg_data() {
    QTest::addColumn<bool>("present");      // there, but not executable
    QTest::addColumn<bool>("noResources");  // started in a folder without the resource files
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << false << false << "is missing";
#ifndef Q_OS_WIN
    // Windows has no execute bit: a file named ffmpeg.exe counts as a program there.
    QTest::newRow("not executable") << true << false << "is not executable";
#endif
    QTest::newRow("no resource folder") << false << true << "is missing";
}

void TestSourceLoad::startWithoutFfmpeg() {
    QFETCH(bool, present);
    QFETCH(bool, noResources);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("ffmpeg.exe"));
    if (present) {
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    // The resource folder is the working directory; it comes back however the test ends, as
    // the real FFmpeg does.
    struct BackIn {
        QString folder = QDir::currentPath();
        ~BackIn() { QDir::setCurrent(folder); }
    } backIn;
    m_fixture.reset();
    if (noResources)
        QVERIFY(QDir::setCurrent(dir.path()));
    const ScopedFfmpegBin missing(bin);
    QCOMPARE(resource_path(ffmpegExecutableName()) == bin, noResources);
    DiagCapture diag;
    m_fixture = std::make_unique<WindowFixture>();
    WindowView* w = m_fixture->view.get();
    const QString said = QStringLiteral("Cannot start FFmpeg: %1 %2").arg(bin, why);
    // At start: the status line says so, and the preview area shows the splash as always.
    QCOMPARE(statusLabel()->text(), said);
    QVERIFY2(diag.lines().contains(said), qPrintable(diag.text()));
    QCOMPARE(w->image(), m_splash);

    // Open Video: the same reason on the status line.
    QVERIFY(load(m_clip));
    QCOMPARE(statusLabel()->text(), said);
    QCOMPARE(w->image(), m_splash);

    // Convert Video: that FFmpeg cannot be started, not that no video was chosen.
    w->convertFileButton->click();
    const QList<PromptCall> errors = m_fixture->prompts->callsOf(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].text, said);
    QVERIFY(!m_fixture->find<QDialog>(QStringLiteral("noVideoDialog")));
    QCOMPARE(m_fixture->prompts->count(QStringLiteral("save")), 0);
}

void TestSourceLoad::dropSaysWhatHappened_data() {
    QTest::addColumn<QStringList>("names");  // dropped together; "@" is the clip
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("kept");  // the clip shown before stays
    const QString several =
        QStringLiteral("Only one file can be dropped at a time (%1 were dropped)");
    const QString notAccepted = QStringLiteral(
        "Not opened: %1 is not one of the accepted extensions (.mp4 .mov .mpg .mpeg .avi .gif)");
    QTest::newRow("one video") << QStringList{"@"} << "" << false;
    QTest::newRow("two videos: taken as one name")
        << QStringList{"@", "@"} << several.arg(2) + QStringLiteral(": Video info error") << false;
    QTest::newRow("three, in braces")
        << QStringList{"my take.mp4", "x.mp4", "your take.mp4"}
        << several.arg(3) + QStringLiteral(": Video info error") << false;
    QTest::newRow("two, the last no video")
        << QStringList{"@", "notes.txt"} << several.arg(2) << true;
    QTest::newRow("two, the last a folder: asked about, answered no")
        << QStringList{"@", "folder"} << several.arg(2) << true;
    QTest::newRow("upper-case extension")
        << QStringList{"UPPER.MP4"} << notAccepted.arg(".MP4") << true;
    QTest::newRow("a folder with a dot")
        << QStringList{"season.1"} << notAccepted.arg(".1") << true;
}

void TestSourceLoad::dropSaysWhatHappened() {
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : names) {
        if (name == u"@") {
            paths << m_clip;
            continue;
        }
        paths << dir.filePath(name);
        if (name == u"season.1" || name == u"folder") {
            QVERIFY(QDir().mkpath(paths.last()));
        } else {
            QFile f(paths.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    WindowView* w = m_fixture->view.get();
    QVERIFY(load(m_clip));
    const QImage shown = w->image();
    w->onDrop(dropDataFromPaths(paths));
    QVERIFY(w->settle());
    QCOMPARE(statusLabel()->text(), status);
    QCOMPARE(m_fixture->prompts->count(QStringLiteral("yesno")),
             names.endsWith(QStringLiteral("folder")) ? 1 : 0);
    // The rules are as they were: an ignored drop changes nothing else.
    if (kept) {
        QCOMPARE(record().inputFile, m_clip);
        QCOMPARE(w->image(), shown);
    }
}

void TestSourceLoad::loadRunsOnTheWorker() {
    // The dialog's choice returns at once: the record, the labels and the status line are the
    // previous file's until the GUI thread takes the load's result.
    QVERIFY(load(m_clip));
    QFile f(m_dir.filePath(QStringLiteral("loader.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    QSignalSpy loaded(&m_fixture->view->source, &SourceSelection::videoLoaded);
    m_fixture->prompts->fileAnswers.enqueue(f.fileName());
    m_fixture->view->onOpen();
    QVERIFY(m_fixture->view->videoLoading());
    QCOMPARE(record().inputFile, m_clip);
    QCOMPARE(m_fixture->view->durationStringField->text(), QStringLiteral("00:00:02"));
    QVERIFY(m_fixture->root->findChild<QLabel*>(QStringLiteral("loadVideoLabel")));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(record().inputFile, QStringLiteral("-"));
    QCOMPARE(statusLabel()->text(), QStringLiteral("Unsupported file!"));
    QTRY_VERIFY(!m_fixture->root->findChild<QLabel*>(QStringLiteral("loadVideoLabel")));
}

void TestSourceLoad::latestLoadWins_data() {
    QTest::addColumn<QStringList>("choices");  // "open NAME", "drop NAME" or "directory", in order
    // Every run waits a little first and notes its start and end; without the pause, the run of
    // a name holding "slow" hangs until it is ended.
    QTest::addColumn<bool>("pause");
    QTest::newRow("a newer choice ends a load that hangs")
        << QStringList{"open slow.mp4", "open last.mp4"} << false;
    QTest::newRow("a newer choice replaces a waiting drop and directory")
        << QStringList{"open first.mp4", "drop replaced.mp4", "directory", "open last.mp4"} << true;
}

// One FFmpeg run at a time: a newer choice ends the running load and replaces a waiting one;
// only the last is shown.
void TestSourceLoad::latestLoadWins() {
    QFETCH(QStringList, choices);
    QFETCH(bool, pause);
    QTemporaryDir dir;
    FfmpegStandIn standIn(dir.path(), FFMPEG_BIN);
    if (pause)
        standIn.pauseEachRun(0.3);
    else
        standIn.hang(FfmpegStandIn::Runs::with(QStringLiteral("slow")));
    QVERIFY(standIn.isValid());
    const ScopedFfmpegBin bin(standIn.path());
    WindowView* w = m_fixture->view.get();
    QTemporaryDir folder;
    DiagCapture diag;
    QElapsedTimer clock;
    clock.start();
    QStringList paths;
    for (const QString& choice : choices) {
        const QString name = choice.section(QLatin1Char(' '), 1);
        const QString path = name.isEmpty() ? folder.path() : copyOfClip(name);
        QVERIFY(!path.isEmpty());
        paths << path;
        if (choice.startsWith(u"drop")) {
            w->onDrop(path);
        } else {
            m_fixture->prompts->fileAnswers.enqueue(path);
            if (choice == u"directory")
                w->onOpenDirectory();
            else
                w->onOpen();
        }
    }
    QCOMPARE(m_fixture->root->findChildren<QLabel*>(QStringLiteral("loadVideoLabel")).size(), 1);
    QVERIFY(w->settle());
    QVERIFY2(clock.elapsed() < 30000, "the older run was ended");

    // The last choice is shown; the dropped video and the directory never came.
    const QString last = paths.last();
    QCOMPARE(w->loaderFilename(), last);
    QCOMPARE(record().inputFile, last);
    QCOMPARE(w->PreviewThumbnail->picture().size(), QSize(420, 270));
    QVERIFY(w->dndevent().isEmpty());
    QVERIFY(w->batchDirectory().isEmpty());
    QVERIFY(w->PreviewListbox->isHidden());
    QVERIFY(!m_fixture->find<QLabel>(QStringLiteral("loadVideoLabel")));
    QVERIFY2(diag.contains(QStringLiteral("Video loaded: ") + last), qPrintable(diag.text()));
    for (const QString& earlier : paths.mid(0, paths.size() - 1))
        QVERIFY2(!diag.contains(QStringLiteral("Video loaded: ") + earlier), qPrintable(earlier));
    // The choices in between never ran; the first one's run, if it had begun, came before the
    // last one's.
    const QList<QStringList> runs = standIn.runs();
    const auto firstRunOf = [&](const QString& path) {
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (runs[i].join(QLatin1Char(' ')).contains(path))
                return i;
        }
        return qsizetype(-1);
    };
    for (const QString& between : paths.mid(1, paths.size() - 2))
        QCOMPARE(firstRunOf(between), qsizetype(-1));
    QVERIFY(firstRunOf(last) >= 0);
    QVERIFY(firstRunOf(paths.first()) < firstRunOf(last));
    if (pause) {
        // Never two runs at once: every start is followed by its end.
        const QStringList lines = standIn.timeline();
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.size() % 2, 0);
        for (qsizetype i = 0; i < lines.size(); i += 2) {
            QVERIFY2(lines[i].startsWith(QLatin1String("start ")), qPrintable(lines[i]));
            QCOMPARE(lines[i + 1], QStringLiteral("end"));
        }
    }
}

void TestSourceLoad::oneGrabPerLoad() {
    QTemporaryDir dir;
    const auto counting = makeCountingFfmpeg(dir);
    const ScopedFfmpegBin bin(counting->path());
    QVERIFY(load(m_clip));
    QCOMPARE(m_fixture->view->PreviewThumbnail->picture().size(), QSize(420, 270));
    QCOMPARE(counting->runs().size(), 2);  // the probe and one preview grab
}

void TestSourceLoad::listChangeGrabsOnTheWorker() {
    // Each list change returns with its grab still on the worker; a newer change supersedes the
    // older grab, and the last change's picture is what stays.
    QVERIFY(load(m_clip));
    WindowView* w = m_fixture->view.get();
    const QImage plus = w->image();
    QCOMPARE(plus.size(), QSize(420, 270));
    DiagCapture diag;
    for (const QString& model : {QStringLiteral("Vidlet Nano"), QStringLiteral("Vidlet Builder")}) {
        const int index = w->TVCombo->findText(model);
        w->TVCombo->setCurrentIndex(index);
        Q_EMIT w->TVCombo->activated(index);
        QVERIFY(w->source.busy());
        QCOMPARE(w->image(), plus);
    }
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("~73 KB"));
    QVERIFY(w->settle());
    QCOMPARE(w->image().size(), QSize(192, 128));
    QCOMPARE(w->PreviewThumbnail->picture(), w->image());
    QVERIFY2(!diag.contains(QStringLiteral("Preview frame")), qPrintable(diag.text()));
}

void TestSourceLoad::themeFlipKeepsThePicture() {
    // The picture does not depend on the appearance: the flip leaves it on screen, draws no
    // splash over it and grabs nothing.
    QTemporaryDir dir;
    const auto counting = makeCountingFfmpeg(dir);
    const ScopedFfmpegBin bin(counting->path());
    QVERIFY(load(m_clip));
    WindowView* w = m_fixture->view.get();
    const QImage frame = w->image();
    const qsizetype runs = counting->runs().size();
    w->window->themeFollower().onThemeChanged(QStringLiteral("Dark"));
    QCOMPARE(w->image(), frame);
    QCOMPARE(w->PreviewThumbnail->picture(), frame);
    QVERIFY(w->settle());
    QCOMPARE(w->image(), frame);
    QCOMPARE(counting->runs().size(), runs);
}

void TestSourceLoad::aRequestForThePictureShownGrabsNothing_data() {
    QTest::addColumn<QStringList>("changes");  // list name, then entry, ...
    QTest::addColumn<int>("grabs");
    // The format takes no part in the preview list.
    QTest::newRow("another format")
        << QStringList{QStringLiteral("FormatCombo"), QStringLiteral(".MP4")} << 0;
    // Back to the model shown while the other model's grab runs: that grab is ended, and no
    // new one runs.
    QTest::newRow("another model and back while its grab runs")
        << QStringList{QStringLiteral("TVCombo"), QStringLiteral("Vidlet Nano"),
                       QStringLiteral("TVCombo"), QStringLiteral("Vidlet Plus")}
        << 1;
}

void TestSourceLoad::aRequestForThePictureShownGrabsNothing() {
    QFETCH(QStringList, changes);
    QFETCH(int, grabs);
    QTemporaryDir dir;
    // Counts its runs; the grab at the Nano's preview size (128 x 128) never ends by itself.
    FfmpegStandIn counting(dir.path(), FFMPEG_BIN);
    counting.hang(FfmpegStandIn::Runs::with(QStringLiteral("scale=128:128")));
    const ScopedFfmpegBin bin(counting.path());
    QVERIFY(load(m_clip));
    WindowView* w = m_fixture->view.get();
    const QImage frame = w->image();
    QCOMPARE(frame.size(), QSize(420, 270));
    const qsizetype runs = counting.runs().size();
    for (int i = 0; i + 1 < changes.size(); i += 2) {
        auto* list = w->window->findChild<QComboBox*>(changes[i]);
        QVERIFY(list);
        const int index = list->findText(changes[i + 1]);
        QVERIFY(index >= 0);
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
        if (i + 2 < changes.size()) {
            // The grab of the change in between has started.
            QTRY_COMPARE(counting.runs().size(), runs + 1 + i / 2);
        }
    }
    QVERIFY(w->settle());
    QCOMPARE(counting.runs().size(), runs + grabs);
    QCOMPARE(w->image(), frame);
    QCOMPARE(w->PreviewThumbnail->picture(), frame);
}

QTEST_MAIN(TestSourceLoad)
#include "tst_sourceload.moc"
