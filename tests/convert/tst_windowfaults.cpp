// The window's conversions and its source selection when the system, FFmpeg or the names it is
// given are hostile, driven only through the widget tree (found by object name) and the
// scripted prompts: a disk that fills up and a picture run killed in the middle end as
// "Conversion failed: <name>" with the reason among the diagnostics; an output folder named
// time=1 converts; a FIFO is never waited on, neither as an output nor by the scan or the
// loader, nor by Export; the scan reports what it passes over; Import refuses what is no
// settings file; and Cancel or closing the window ends a directory conversion's probe.
#include "common/Resources.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/ScopedFfmpegBin.h"
#include "support/SystemFaults.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QPushButton* button(WindowFixture& f, const char* name) {
    QPushButton* b = f.find<QPushButton>(QLatin1String(name));
    if (!b)
        qFatal("no button %s", name);
    return b;
}

QString status(WindowFixture& f) {
    return f.find<QLabel>(QStringLiteral("inputNameField"))->text();
}

bool loaded(WindowFixture& f) {
    return !f.find<QLabel>(QStringLiteral("loadVideoLabel"));
}

bool openVideo(WindowFixture& f, const QString& path) {
    f.prompts->fileAnswers.enqueue(path);
    button(f, "openFileButton")->click();
    return QTest::qWaitFor([&] { return loaded(f); }, 30000);
}

bool openDirectory(WindowFixture& f, const QString& path) {
    f.prompts->fileAnswers.enqueue(path);
    button(f, "openDirectoryButton")->click();
    return f.view->settle();
}

// The conversion has ended when Convert asks for an output again instead of warning that one
// is running (the unanswered dialog then converts nothing).
bool conversionEnded(WindowFixture& f) {
    const qsizetype before = f.prompts->calls.size();
    button(f, "convertFileButton")->click();
    return f.prompts->calls.size() > before && f.prompts->calls.last().kind != u"warning";
}

bool waitForTheEnd(WindowFixture& f) {
    return QTest::qWaitFor([&] { return conversionEnded(f); }, 120000);
}

// The window's file list.
QStringList listedNames(WindowFixture& f) {
    const QAbstractItemView* list = f.find<QAbstractItemView>(QStringLiteral("PreviewListbox"));
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 0).data().toString();
    return names;
}

QString extensionOf(const QString& format) {
    return format == u"AVI"   ? QStringLiteral(".avi")
           : format == u"RVF" ? QStringLiteral(".rvf")
                              : QStringLiteral(".mp4");
}

void chooseFormat(WindowFixture& f, const QString& format) {
    QComboBox* combo = f.find<QComboBox>(QStringLiteral("FormatCombo"));
    const int index = combo->findText(QLatin1Char('.') + format);
    QVERIFY2(index >= 0, qPrintable(format));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

}  // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void conversionOntoAFullDisk_data();
    void conversionOntoAFullDisk();
    void pictureRunKilledInTheMiddle();
    void anInputThatEndsEarlyIsNoted_data();
    void anInputThatEndsEarlyIsNoted();
    void outputFolderNamedTimeEquals_data();
    void outputFolderNamedTimeEquals();
    void outputThatIsAFifoIsRefused();
    void loaderNeverWaitsOnAFifo();
    void scanReportsWhatItPassesOver();
    void exportNeverWaitsOnAFifo();
    void importRefusesWhatIsNoSettingsFile_data();
    void importRefusesWhatIsNoSettingsFile();
    void cancelOrCloseDuringADirectoryProbe_data();
    void cancelOrCloseDuringADirectoryProbe();

private:
    QTemporaryDir m_dir;
    QString m_realFfmpeg;
    QString m_clip;  // 8 s, 160 x 120, with sound
};

void TestWindowFaults::initTestCase() {
    fixFfmpegBin();
    m_realFfmpeg = FFMPEG_BIN;
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 8.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

void TestWindowFaults::conversionOntoAFullDisk_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("AVI") << "AVI";
    QTest::newRow("MP4") << "MP4";
    QTest::newRow("RVF") << "RVF";
}

void TestWindowFaults::conversionOntoAFullDisk() {
    QFETCH(QString, format);
    faults::SmallDisk disk(64 * 1024);
    if (!disk.isValid())
        VIDLET_SKIP_OR_FAIL(disk.error());
    WindowFixture f;
    chooseFormat(f, format);
    QVERIFY(openVideo(f, m_clip));
    const QString out = disk.filePath(QStringLiteral("clip") + extensionOf(format));
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out);
    button(f, "convertFileButton")->click();
    QVERIFY(waitForTheEnd(f));
    QTRY_COMPARE(status(f), QStringLiteral("Conversion failed: clip.mp4"));
    QVERIFY2(diag.contains(QStringLiteral("Conversion of %1 failed: writing %2 failed: No space "
                                          "left on device")
                               .arg(m_clip, out)),
             qPrintable(diag.text().right(3000)));
    QVERIFY(QFileInfo::exists(out));
}

void TestWindowFaults::pictureRunKilledInTheMiddle() {
    // The picture run reads its input in real time, so that it is in the middle when it is
    // killed, as the out-of-memory killer would.
    QTemporaryDir standInFolder;
    FfmpegStandIn standIn(standInFolder.path(), m_realFfmpeg);
    QVERIFY(standIn.isValid());
    standIn.slowDown(QStringLiteral("bgr565be"), 1.0);
    WindowFixture f;
    chooseFormat(f, QStringLiteral("RVF"));
    QVERIFY(openVideo(f, m_clip));
    const ScopedFfmpegBin slowed(standIn.path());
    const QString out = m_dir.filePath(QStringLiteral("killed.rvf"));
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out);
    button(f, "convertFileButton")->click();
    // Ten records of Vidlet Plus written, then the picture run is killed.
    QTRY_VERIFY_WITH_TIMEOUT(media::writtenSoFar(out) >= 10 * (210 * 135 * 2 + 2048), 60000);
    const QList<qint64> runs = childProcessesWith(QStringLiteral("bgr565be"));
    QCOMPARE(runs.size(), 1);
    ::kill(pid_t(runs.first()), SIGKILL);
    QVERIFY(waitForTheEnd(f));
    QTRY_COMPARE(status(f), QStringLiteral("Conversion failed: clip.mp4"));
    QVERIFY2(diag.contains(QStringLiteral("FFmpeg was killed by signal 9 in the picture run")),
             qPrintable(diag.text().right(3000)));
}

void TestWindowFaults::anInputThatEndsEarlyIsNoted_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("directory");
    QTest::newRow("AVI") << "AVI" << false;
    QTest::newRow("MP4") << "MP4" << false;
    QTest::newRow("RVF") << "RVF" << false;
    QTest::newRow("RVF, a directory") << "RVF" << true;
}

void TestWindowFaults::anInputThatEndsEarlyIsNoted() {
    QFETCH(QString, format);
    QFETCH(bool, directory);
    // The first half of the bytes of a clip whose index comes first: the load reads 4 s.
    const QString half = m_dir.filePath(QStringLiteral("half.mp4"));
    if (!QFileInfo::exists(half)) {
        media::ClipSpec spec;
        spec.seconds = 4.0;
        spec.width = 160;
        spec.height = 120;
        QVERIFY(!media::makeClipThatEndsEarly(half, spec).isEmpty());
    }
    WindowFixture f;
    chooseFormat(f, format);
    QTemporaryDir out;
    QTemporaryDir in;
    if (directory) {
        // Beside a whole clip, which is no news at the end.
        QVERIFY(QFile::copy(half, in.filePath(QStringLiteral("half.mp4"))));
        QVERIFY(QFile::copy(m_clip, in.filePath(QStringLiteral("whole.mp4"))));
        QVERIFY(openDirectory(f, in.path()));
        f.prompts->fileAnswers.enqueue(out.path());
        button(f, "convertFileButton")->click();
        QVERIFY(waitForTheEnd(f));
        QTRY_COMPARE(status(f), QStringLiteral("Converted 2 of 2 files; the input ends early: "
                                               "half.mp4"));
        return;
    }
    QVERIFY(openVideo(f, half));
    f.prompts->fileAnswers.enqueue(
        QDir(out.path()).filePath(QStringLiteral("half") + extensionOf(format)));
    button(f, "convertFileButton")->click();
    QVERIFY(waitForTheEnd(f));
    const QRegularExpression note(QStringLiteral(
        "^Converted half\\.(avi|mp4|rvf); half\\.mp4: converted 00:00:0[12]\\.\\d of 00:00:04\\.0: "
        "the input ends early$"));
    QTRY_VERIFY2(note.match(status(f)).hasMatch(), qPrintable(status(f)));
}

void TestWindowFaults::outputFolderNamedTimeEquals_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("AVI") << "AVI";
    QTest::newRow("MP4") << "MP4";
}

void TestWindowFaults::outputFolderNamedTimeEquals() {
    QFETCH(QString, format);
    const QString folder = m_dir.filePath(QStringLiteral("time=1"));
    QVERIFY(QDir().mkpath(folder));
    const QString out = folder + QStringLiteral("/clip") + extensionOf(format);
    WindowFixture f;
    chooseFormat(f, format);
    QVERIFY(openVideo(f, m_clip));
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(out);
    button(f, "convertFileButton")->click();
    QVERIFY(waitForTheEnd(f));
    QTRY_VERIFY(diag.contains(QStringLiteral("Conversion done: ") + out));
    QVERIFY2(!diag.contains(QStringLiteral("failed")), qPrintable(diag.text().right(3000)));
    QCOMPARE(status(f), QStringLiteral("Converted clip") + extensionOf(format));
    QVERIFY(QFileInfo(out).size() > 1000);
}

void TestWindowFaults::outputThatIsAFifoIsRefused() {
    const QString out = m_dir.filePath(QStringLiteral("fifo.avi"));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), out).isEmpty());
    WindowFixture f;
    QVERIFY(openVideo(f, m_clip));
    f.prompts->fileAnswers.enqueue(out);
    button(f, "convertFileButton")->click();
    // Nothing waits on the FIFO: the job refuses it and ends.
    QVERIFY(waitForTheEnd(f));
    QTRY_COMPARE(f.prompts->count(QStringLiteral("error")), 1);
    QCOMPARE(f.prompts->callsOf(QStringLiteral("error")).first().text,
             QStringLiteral("Conversion not started: the output %1 exists and is not a regular "
                            "file")
                 .arg(out));
    QCOMPARE(status(f), QStringLiteral("Conversion failed: clip.mp4"));
}

void TestWindowFaults::loaderNeverWaitsOnAFifo() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), fifo).isEmpty());
    FfmpegStandIn standIn(dir.path(), m_realFfmpeg);
    QVERIFY(standIn.isValid());
    const ScopedFfmpegBin counting(standIn.path());
    WindowFixture f;
    DiagCapture diag;
    QVERIFY2(openVideo(f, fifo), "the loader waits on the FIFO");
    QCOMPARE(status(f), QStringLiteral("Video info error"));
    QVERIFY2(diag.lines().contains(QStringLiteral("not a regular file")), qPrintable(diag.text()));
    // No FFmpeg was asked to open it (the probe, the preview).
    QCOMPARE(standIn.runs(), QList<QStringList>());
}

void TestWindowFaults::scanReportsWhatItPassesOver() {
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/locked")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/good.mp4")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/locked/hidden.mp4")));
    QVERIFY(QFile::setPermissions(tree + QStringLiteral("/locked"), QFileDevice::Permissions()));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), tree + QStringLiteral("/pipe.mov"))
                 .isEmpty());
    const QByteArray badName = QFile::encodeName(tree) + "/take \xff.mp4";
    ::close(::open(badName.constData(), O_WRONLY | O_CREAT, 0644));
    const QString deep = faults::makeTreeDeeperThanPathMax(tree);
    QVERIFY(!deep.isEmpty());

    WindowFixture f;
    DiagCapture diag;
    {
        // The scan runs on a thread started from this one, which has its powers: without
        // root's power to read any folder.
        const faults::NoFileAccessPowers asAnyone;
        if (!asAnyone.isValid())
            VIDLET_SKIP_OR_FAIL(asAnyone.error());
        QVERIFY(openDirectory(f, tree));
    }
    QFile::setPermissions(tree + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    faults::removeEverythingBelow(deep);
    QCOMPARE(listedNames(f), QStringList{QStringLiteral("good.mp4")});
    const QStringList said = diag.lines().filter(QStringLiteral("Not listed: "));
    QVERIFY2(said.contains(
                 QStringLiteral("Not listed: %1/locked: cannot read: Permission denied").arg(tree)),
             qPrintable(diag.text()));
    QVERIFY(said.contains(QStringLiteral("Not listed: %1/pipe.mov: not a regular file").arg(tree)));
    QVERIFY(said.contains(
        QStringLiteral("Not listed: %1/take \uFFFD.mp4: the name is not valid UTF-8").arg(tree)));
    QCOMPARE(said.filter(QStringLiteral(": the path is longer than the system allows (%1 bytes)")
                             .arg(PATH_MAX))
                 .size(),
             1);
    QCOMPARE(said.size(), 4);
}

void TestWindowFaults::exportNeverWaitsOnAFifo() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), fifo).isEmpty());
    WindowFixture f;
    DiagCapture diag;
    f.prompts->fileAnswers.enqueue(fifo);
    button(f, "exportSettingsButton")->click();
    QVERIFY2(diag.lines().contains(
                 QStringLiteral("Cannot write settings file %1: not a regular file").arg(fifo)),
             qPrintable(diag.text()));
}

void TestWindowFaults::importRefusesWhatIsNoSettingsFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "not a regular file";
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("100 MB") << "huge"
                            << "larger than 64 KiB";
}

void TestWindowFaults::importRefusesWhatIsNoSettingsFile() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path =
        faults::makeHostileFile(kind, dir.filePath(QStringLiteral("settings.json")));
    QVERIFY(!path.isEmpty());
    WindowFixture f;
    const QString sizeBefore = f.find<QLabel>(QStringLiteral("outputSizeField"))->text();
    f.prompts->fileAnswers.enqueue(path);
    button(f, "importSettingsButton")->click();
    QCOMPARE(status(f), QStringLiteral("Settings file refused: ") + problem);
    QCOMPARE(f.find<QLabel>(QStringLiteral("outputSizeField"))->text(), sizeBefore);
}

void TestWindowFaults::cancelOrCloseDuringADirectoryProbe_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closing the window") << true;
}

void TestWindowFaults::cancelOrCloseDuringADirectoryProbe() {
    // Every probe of the stand-in hangs (as one of a FIFO would have).
    QFETCH(bool, close);
    QTemporaryDir dir;
    FfmpegStandIn standIn(dir.filePath(QStringLiteral("bin")), m_realFfmpeg);
    standIn.hang(FfmpegStandIn::Runs::ofLength(2));
    QVERIFY(standIn.isValid());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/a.mp4")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/b.mp4")));

    WindowFixture f;
    QVERIFY(openDirectory(f, tree));
    const ScopedFfmpegBin hanging(standIn.path());
    f.prompts->fileAnswers.enqueue(dir.filePath(QStringLiteral("out")));
    button(f, "convertFileButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(childProcessesWith(FfmpegStandIn::hangMark()).size(), 1, 30000);
    // The probe for the directory's length shows the picture view in place of the list.
    QTRY_VERIFY(f.find<QWidget>(QStringLiteral("PreviewListbox"))->isHidden());
    if (close) {
        f.root->close();
    } else {
        f.prompts->yesNoAnswers.enqueue(true);
        button(f, "cancelButton")->click();
    }
    // The probe ends with the conversion; nothing is left running (and whatever the window did,
    // the stand-in ends what is left when it goes).
    QTRY_COMPARE_WITH_TIMEOUT(childProcessesWith(FfmpegStandIn::hangMark()).size(), 0, 10000);
    if (!close)
        QVERIFY(waitForTheEnd(f));
}

int main(int argc, char** argv) {
    // Before any thread: the small disks are mounted in a namespace of this test's own.
    faults::takeOwnMountNamespace();
    QApplication app(argc, argv);
    TestWindowFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfaults.moc"
