// The window's probe: what setVideoInfo leaves in the current-video record and on the status
// label for every outcome, with and without the reset, from the GUI thread and from a loader
// thread (whose widget effects must wait for the GUI thread). The peak measurement is the
// conversion's (tests/convert/tst_preparation.cpp).
#include "common/Resources.h"
#include "ffmpeg/MediaProbe.h"
#include "support/DiagCapture.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// A stand-in FFmpeg: answers the probe list (3 elements) and the null-decode list (6) with the
// given texts on standard error, and counts its runs.
QString makeFakeFfmpeg(const QTemporaryDir& dir, const QString& probeText,
                       const QString& decodeText, const QString& otherText = QString()) {
    const QString path = dir.filePath(QStringLiteral("fake-ffmpeg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // $# leaves out the program's own name, so a list of 3 elements arrives as 2 and one of 6 as
    // 5. The texts land inside single quotes and therefore must not contain one. printf gets them
    // as data for '%s', so percent signs and backslashes in them are printed unchanged.
    QString script = QStringLiteral(
        "#!/bin/sh\n"
        "echo run >> \"$0.runs\"\n"
        "case $# in\n"
        "  2) printf '%s' '%1' >&2 ;;\n"
        "  5) printf '%s' '%2' >&2 ;;\n"
        "  *) printf '%s' '%3' >&2 ;;\n"
        "esac\n");
    // The three texts go in with one arg call, so a marker such as %2 inside the probe text is not
    // replaced in its turn.
    f.write(script.arg(probeText, decodeText, otherText).toUtf8());
    f.close();
    // A newly written file is not executable by default, and without this bit the script could not
    // be started.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Counts the lines that the script appends to its ".runs" file, one for each start. The file first
// appears with the first run, so one that cannot be opened counts as zero runs.
int runsOf(const QString& fake) {
    QFile f(fake + QStringLiteral(".runs"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

}  // namespace

class TestVideoInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyNameChangesNothing();
    void probeFillsTheRecord_data();
    void probeFillsTheRecord();
    void failedProbe_data();
    void failedProbe();
    void failedProbeWithoutInitKeepsTheLength();
    void decodeFallbackFailure_data();
    void decodeFallbackFailure();
    void successClearsTheStatusText();
    void loaderThreadHandsWidgetEffectsToTheGuiThread();
    void worksWithoutAStatusLabel();

private:
    QLabel* statusLabel() const;
    // Returns the record by value: a result kept in a variable does not follow later changes, so
    // tests call this again after each step.
    CurrentVideoRecord record() const { return m_fixture->window->video.snapshot(); }
    QString copyOfClip(const QString& name);

    // Shared by all tests of the class, so files written by one test are still there for the next.
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_raw;
    QString m_titled;
    std::unique_ptr<WindowFixture> m_fixture;
};

// Makes the three source clips once for the whole class. They differ in one respect each, and all
// are 2 seconds long, which is the length the probe tests expect.
void TestVideoInfo::initTestCase() {
    QVERIFY(m_dir.isValid());
    fixFfmpegBin();
    QVERIFY2(QFileInfo(FFMPEG_BIN).isExecutable(), qPrintable(FFMPEG_BIN));
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("source.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    // A bare H.264 stream has no container to state its length, so the probe has to fall back to
    // decoding it. Audio is off because this format holds a single video stream.
    media::ClipSpec raw = spec;
    raw.audio = false;
    raw.extraArgs = {QStringLiteral("-f"), QStringLiteral("h264")};
    m_raw = media::makeClip(m_dir.filePath(QStringLiteral("stream.h264")), raw);
    QVERIFY(!m_raw.isEmpty());
    // The title imitates FFmpeg's own duration line. Were it taken for the real one, the length
    // would be 3600 seconds and not 2.
    media::ClipSpec titled = spec;
    titled.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Duration: 01:00:00.00")};
    m_titled = media::makeClip(m_dir.filePath(QStringLiteral("titled.mp4")), titled);
    QVERIFY(!m_titled.isEmpty());
}

void TestVideoInfo::init() {
    fixFfmpegBin();
    m_fixture = std::make_unique<WindowFixture>();
    // The converter tab makes this label; where it does not exist yet, the test gives one.
    if (!m_fixture->window->inputNameField) {
        // The window is the parent and so deletes the label along with itself.
        m_fixture->window->inputNameField = new QLabel(m_fixture->window);
        m_fixture->window->inputNameField->setObjectName(QStringLiteral("inputNameField"));
    }
}

void TestVideoInfo::cleanup() {
    // Widget effects still queued by a test run here, while the window exists; the fixture is
    // destroyed only afterwards.
    QCoreApplication::processEvents();
    m_fixture.reset();
    fixFfmpegBin();
}

QLabel* TestVideoInfo::statusLabel() const {
    return m_fixture->window->inputNameField;
}

// Gives a copy of the normal clip under the wanted name, or an empty string if copying fails. The
// old file is removed first because QFile::copy does not overwrite.
QString TestVideoInfo::copyOfClip(const QString& name) {
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_clip, path) ? path : QString();
}

// Every value set up here differs from what a probe would leave: the script would report 9 seconds
// against the 12 in the record, and a successful probe would clear the status text. The run count
// shows that FFmpeg is not even started.
void TestVideoInfo::emptyNameChangesNothing() {
    QTemporaryDir dir;
    FFMPEG_BIN = makeFakeFfmpeg(dir, QStringLiteral("  Duration: 00:00:09.00\n"), QString());
    m_fixture->window->video.update([](CurrentVideoRecord& r) {
        r.inputFile = QStringLiteral("/videos/shown.mp4");
        r.durationSeconds = 12.0;
    });
    statusLabel()->setText(QStringLiteral("Video info error"));
    DiagCapture diag;
    m_fixture->window->setVideoInfo(QString());
    // Lets queued widget effects happen before the label is checked, so a delayed change would be
    // noticed too.
    QCoreApplication::processEvents();
    QCOMPARE(runsOf(FFMPEG_BIN), 0);
    QCOMPARE(record().inputFile, QStringLiteral("/videos/shown.mp4"));
    QCOMPARE(record().durationSeconds, 12.0);
    QCOMPARE(statusLabel()->text(), QStringLiteral("Video info error"));
    QCOMPARE(diag.text(), QString());
}

void TestVideoInfo::probeFillsTheRecord_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("durationString");
    QTest::addColumn<double>("seconds");
    QTest::newRow("normal clip") << "clip.mp4"
                                 << "00:00:02" << 2.0;
    QTest::newRow("blanks, quotes, $, ; and non-ASCII")
        << "my \"best\" take; $PATH Ünïcødé 映像.mp4"
        << "00:00:02" << 2.0;
    // FFmpeg repeats the file name in its description, and its error texts use the word "Invalid";
    // the name alone must not turn a good probe into a failure.
    QTest::newRow("Invalid in the name") << "Invalid take.mp4"
                                         << "00:00:02" << 2.0;
    // TITLED and RAW are not file names but markers, which the test replaces with the clips made
    // in initTestCase.
    QTest::newRow("title tag reads one hour") << "TITLED"
                                              << "00:00:02" << 2.0;
    QTest::newRow("raw stream: decode fallback") << "RAW"
                                                 << "00:00:02" << 2.0;
}

void TestVideoInfo::probeFillsTheRecord() {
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
    m_fixture->window->setVideoInfo(path, true);
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, path);
    QCOMPARE(r.durationString, durationString);
    QCOMPARE(r.durationSeconds, seconds);
    QCOMPARE(statusLabel()->text(), QString());
    // The path is the first line printed, ahead of anything the probe finds.
    QCOMPARE(diag.lines().value(0), path);
    QVERIFY2(diag.lines().contains(QStringLiteral("2.0")), qPrintable(diag.text()));
}

// The content column also carries two markers: NONE leaves the file uncreated, and NO FFMPEG uses
// the good clip with a program path that does not exist. Empty content is a real case and writes a
// file of zero bytes.
void TestVideoInfo::failedProbe_data() {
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
        << "clip.mp4" << QByteArray("NO FFMPEG") << "Cannot start FFmpeg"
        << "Cannot start FFmpeg: ";
}

void TestVideoInfo::failedProbe() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QFETCH(QString, diagLine);
    QString path = m_dir.filePath(name);
    if (content == "NO FFMPEG") {
        path = m_clip;
        FFMPEG_BIN = m_dir.filePath(QStringLiteral("no resources/ffmpeg.exe"));
    } else if (content != "NONE") {
        // The file object lives only in this block, so its destructor writes out and closes the
        // file before the probe reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A known earlier length makes the reset visible: 42 has to become 0.0 and its text the
    // dashes.
    m_fixture->window->video.update([](CurrentVideoRecord& r) {
        r.durationSeconds = 42.0;
        r.durationString = QStringLiteral("00:00:42");
    });
    DiagCapture diag;
    m_fixture->window->setVideoInfo(path, true);
    // Reset: the record of no video, and the status text after it.
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, QStringLiteral("-"));
    QCOMPARE(r.durationSeconds, 0.0);
    QCOMPARE(r.durationString, QStringLiteral("--:--:--"));
    QCOMPARE(r.outputSize, 0.0);
    QCOMPARE(statusLabel()->text(), status);
    // The path is at index 0, so the last check, an index above 0, needs the reset's line to be
    // present and to come after it; indexOf gives -1 for an absent line.
    const QStringList lines = diag.lines();
    QCOMPARE(lines.value(0), path);
    QVERIFY2(diag.contains(diagLine), qPrintable(diag.text()));
    // The reset's own lines come after the verdict.
    QVERIFY2(lines.indexOf(QStringLiteral("Duration: 0.0")) > 0, qPrintable(diag.text()));
}

void TestVideoInfo::failedProbeWithoutInitKeepsTheLength() {
    // The first pass of a directory conversion: no reset, no refresh; the previous file's
    // length stays, the status text is still shown.
    QFile f(m_dir.filePath(QStringLiteral("broken.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    // A successful probe comes first, so there is a length of 2.0 that the failing one could
    // overwrite.
    m_fixture->window->setVideoInfo(m_clip, true);
    QCOMPARE(record().durationSeconds, 2.0);
    DiagCapture diag;
    m_fixture->window->setVideoInfo(f.fileName(), false);
    const CurrentVideoRecord r = record();
    // The name moves on to the new file although the length still belongs to the previous one.
    QCOMPARE(r.inputFile, f.fileName());
    QCOMPARE(r.durationSeconds, 2.0);
    QCOMPARE(r.durationString, QStringLiteral("00:00:02"));
    QCOMPARE(statusLabel()->text(), QStringLiteral("Unsupported file!"));
    QVERIFY(!diag.lines().contains(QStringLiteral("Duration: 0.0")));
}

void TestVideoInfo::decodeFallbackFailure_data() {
    QTest::addColumn<bool>("init");
    QTest::newRow("init") << true;
    QTest::newRow("no init") << false;
}

void TestVideoInfo::decodeFallbackFailure() {
    // The description has no length, the decode's last report has time=N/A: the placeholder
    // length, "Error decoding file", and the record is not reset either way.
    QFETCH(bool, init);
    QTemporaryDir dir;
    // The path given to setVideoInfo need not exist, as the script answers without reading it. Its
    // decode text has two reports parted by a carriage return, the way FFmpeg rewrites its
    // progress line. The first has a usable 0.04, the last N/A, and the last one decides.
    FFMPEG_BIN = makeFakeFfmpeg(
        dir, QStringLiteral("Input #0, h264, from x:\n  Duration: N/A, bitrate: N/A\n"),
        QStringLiteral("frame=1 time=00:00:00.04\rframe=2 size=N/A time=N/A bitrate=N/A\r\n"));
    DiagCapture diag;
    m_fixture->window->setVideoInfo(QStringLiteral("/videos/stream.h264"), init);
    const CurrentVideoRecord r = record();
    QCOMPARE(r.inputFile, QStringLiteral("/videos/stream.h264"));
    // The placeholder is neither 0.0 nor the 0.04 of the earlier report, so this value tells the
    // three outcomes apart.
    QCOMPARE(r.durationSeconds, 0.03334444814938313);
    QCOMPARE(r.durationString, QStringLiteral("--:--:--"));
    QCOMPARE(statusLabel()->text(), QStringLiteral("Error decoding file"));
    QVERIFY(diag.lines().contains(QStringLiteral("Error finding video duration")));
    QVERIFY2(diag.contains(QStringLiteral("time=N/A")), "the fallback's whole text is printed");
    QVERIFY(!diag.lines().contains(QStringLiteral("Duration: 0.0")));
    // One run for the description and one for the decode; a higher count is accepted as well.
    QVERIFY(runsOf(FFMPEG_BIN) >= 2);
}

void TestVideoInfo::successClearsTheStatusText() {
    QFile f(m_dir.filePath(QStringLiteral("bad.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    // The failure leaves a text on the label, so the empty text after the next probe proves that
    // success clears it and does not merely leave it alone.
    m_fixture->window->setVideoInfo(f.fileName(), true);
    QCOMPARE(statusLabel()->text(), QStringLiteral("Unsupported file!"));
    m_fixture->window->setVideoInfo(m_clip, true);
    QCOMPARE(statusLabel()->text(), QString());
    QCOMPARE(record().durationSeconds, 2.0);
}

// Runs setVideoInfo on a second thread and joins it without running events in between. What the
// record holds right after the join was therefore written by the loader itself, while label
// changes show up only once the GUI thread handles its events.
void TestVideoInfo::loaderThreadHandsWidgetEffectsToTheGuiThread() {
    QFile f(m_dir.filePath(QStringLiteral("loader.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    VidletConverter* w = m_fixture->window;
    w->setVideoInfo(m_clip, true);
    QCOMPARE(record().durationSeconds, 2.0);
    // The lambda holds references to locals of this function, which stay valid because the thread
    // is joined before they go out of scope.
    std::thread loader([&] { w->setVideoInfo(f.fileName(), true); });
    loader.join();
    // The GUI thread has not run its events yet: the status text waits for it. The record is
    // already reset, so the loader's own refresh that follows the probe shows no length.
    QCOMPARE(statusLabel()->text(), QString());
    QCOMPARE(record().inputFile, QStringLiteral("-"));
    QCOMPARE(record().durationString, QStringLiteral("--:--:--"));
    // QTRY_COMPARE runs the event loop while it waits, and this is what delivers the queued status
    // text.
    QTRY_COMPARE(statusLabel()->text(), QStringLiteral("Unsupported file!"));

    // A good file from the loader: the length is in the record when the loader goes on.
    std::thread second([&] { w->setVideoInfo(m_clip, true); });
    second.join();
    // Read before any events run, so the length cannot have come from queued work.
    QCOMPARE(record().durationSeconds, 2.0);
    QTRY_COMPARE(statusLabel()->text(), QString());
}

void TestVideoInfo::worksWithoutAStatusLabel() {
    // Only the window's pointer is cleared. The file does not exist, so the probe fails and has a
    // status to report with no label to show it on; the record must be reset all the same.
    m_fixture->window->inputNameField = nullptr;
    m_fixture->window->setVideoInfo(m_dir.filePath(QStringLiteral("nothing here.mp4")), true);
    QCOMPARE(record().inputFile, QStringLiteral("-"));
}

// The window and its labels are widgets, so this test needs the full application object.
QTEST_MAIN(TestVideoInfo)
#include "tst_videoinfo.moc"
