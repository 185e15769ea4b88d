// vidlet-convert when the system, FFmpeg or the names it is given are hostile: a disk that fills
// up, an FFmpeg run killed in the middle, outputs and inputs that are FIFOs or devices, a tree
// holding what cannot be converted (an unreadable folder, a name that is not UTF-8, a path
// longer than the system takes), folders named like FFmpeg's own words, and names holding
// control characters. Nothing of it may end as "converted", block, or reach the terminal raw;
// every reason is the real one.
#include "ToolRun.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <csignal>

namespace {

// Runs the tool to its end in `workingDirectory`; `asAnyone`: without root's power to read any
// file, so that permission bits count.
cli::ToolRun runTool(const QStringList& args, const QString& workingDirectory,
                     bool asAnyone = false, const QString& program = cli::toolPath()) {
    // Standard input is the null device, so a tool that asked a question would read end of file
    // instead of waiting for the terminal. Both output streams are collected by QProcess while it
    // waits, so a long report cannot fill a pipe and stall the tool.
    QProcess tool;
    tool.setProgram(program);
    tool.setArguments(args);
    tool.setWorkingDirectory(workingDirectory);
    tool.setStandardInputFile(QProcess::nullDevice());
    if (asAnyone)
        faults::withoutFileAccessPowers(tool);
    cli::ToolRun run;
    tool.start();
    // A tool that blocks is given 240 s, then killed and waited for once more, so that no process
    // outlives the test. The run is then returned as it was constructed, with nothing read from
    // either stream.
    if (!tool.waitForStarted() || !tool.waitForFinished(240000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit. A crash or a death by signal becomes
    // -1, which no comparison with 0 or 1 can take for a result of the tool.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // fromUtf8() puts U+FFFD in place of bytes that are not valid UTF-8, so a badly encoded name
    // still shows up in the text.
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// Waits until ffmpegRunsWith() reports a process for this input and marker, and gives up after 120
// s. The callers pass the path of the input file as `folder`, which tells the runs of two inputs
// apart.
bool waitForRun(const QString& folder, const QString& marker, const QProcess& tool) {
    QElapsedTimer waited;
    waited.start();
    while (ffmpegRunsWith(folder, marker).isEmpty()) {
        if (tool.state() != QProcess::Running || waited.elapsed() > 120000)
            return false;
        // A short pause keeps the polling cheap and still notices a run soon after it starts,
        // while there is time left to act on it.
        QThread::msleep(2);
    }
    return true;
}

}  // namespace

// Qt Test runs initTestCase() first and calls each test once per row of its _data() function. The
// tests share the clip and its RVF, which they read or copy but do not change; what they write
// goes to a folder, disk or file name of their own, so their order does not matter.
class TestCliFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fullDisk_data();
    void fullDisk();
    void inspectOntoAFullDisk_data();
    void inspectOntoAFullDisk();
    void runKilledInTheMiddle_data();
    void runKilledInTheMiddle();
    void outputThatIsNoRegularFile_data();
    void outputThatIsNoRegularFile();
    void aSignalEndsARunWithAFifoOutput();
    void aKilledToolLeavesItsTemporaryFileForTheNextRunToName_data();
    void aKilledToolLeavesItsTemporaryFileForTheNextRunToName();
    void treeWithWhatCannotBeConverted();
    void inputsThatCannotBeRead_data();
    void inputsThatCannotBeRead();
    void inputWithoutVideoStream_data();
    void inputWithoutVideoStream();
    void inspectRefusesWhatIsNoRegularFile_data();
    void inspectRefusesWhatIsNoRegularFile();
    void outputFolderNamedLikeFfmpegsWords_data();
    void outputFolderNamedLikeFfmpegsWords();
    void controlCharactersAreShownEscaped();

private:
    QString work(const QString& name) const { return m_dir.filePath(name); }
    // Removed with its contents when the test object is destroyed, so the paths in m_clip and
    // m_rvf are good for the whole run.
    QTemporaryDir m_dir;
    QString m_clip;  // 8 s, 160 x 120, with sound
    QString m_rvf;   // the clip as RVF for Vidlet Plus
};

// A failed check here makes Qt Test skip the other tests, which is why they use m_clip and m_rvf
// without checking them again.
void TestCliFaults::initTestCase() {
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 8.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(work(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    // The relative "rvf/" is resolved against the working directory, m_dir, which is how the
    // result comes to be at the path stored in m_rvf. The trailing slash names a folder; nothing
    // here creates it beforehand.
    const cli::ToolRun rvf =
        runTool({QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("rvf"),
                 QStringLiteral("-o"), QStringLiteral("rvf/"), m_clip},
                m_dir.path());
    QCOMPARE(rvf.exitCode, 0);
    m_rvf = work(QStringLiteral("rvf/clip.rvf"));
}

void TestCliFaults::fullDisk_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("divisor");  // the disk holds this part of the whole output
    QTest::newRow("AVI") << "avi" << 2;
    QTest::newRow("MP4") << "mp4" << 2;
    QTest::newRow("RVF") << "rvf" << 3;
}

// Converts the clip twice with the same options: once with room enough, to learn the size of the
// output, and once onto a disk that holds only a part of it. The second run must therefore fail
// while writing, whatever size the encoder arrives at.
void TestCliFaults::fullDisk() {
    QFETCH(QString, format);
    QFETCH(int, divisor);
    const QStringList options{QStringLiteral("--format"), format, QStringLiteral("--quiet")};
    const cli::ToolRun whole =
        runTool(options + QStringList{QStringLiteral("-o"), QStringLiteral("whole/"), m_clip},
                m_dir.path());
    QCOMPARE(whole.exitCode, 0);
    const qint64 wholeSize = QFileInfo(work(QStringLiteral("whole/clip.") + format)).size();

    // Integer division rounds down to whole blocks of 4096 bytes. An output of 1000000 bytes with
    // divisor 2 gives 500000, then 122 blocks, so a disk of 499712 bytes.
    faults::SmallDisk disk(wholeSize / divisor / 4096 * 4096);
    // Mounting a small disk is not possible on every machine, so the test ends here with the
    // reason from SmallDisk.
    if (!disk.isValid())
        VIDLET_SKIP_OR_FAIL(disk.error());
    const cli::ToolRun run = runTool(
        options + QStringList{QStringLiteral("-o"), disk.path() + u'/', m_clip}, m_dir.path());
    const QString out = disk.filePath(QStringLiteral("clip.") + format);
    QCOMPARE(run.exitCode, 1);
    // The whole list is compared, so a second entry or a vaguer reason fails too. The disk is
    // outside the working directory, so the output appears with its full path.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Failed:")),
             QStringList{
                 QStringLiteral("clip.mp4: writing %1 failed: No space left on device").arg(out)});
    // What was written before the disk filled up has to be named under the output name that was
    // asked for.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Left incomplete:")), QStringList{out});
}

void TestCliFaults::inspectOntoAFullDisk_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    // Size of the disk in bytes.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("keepsTheOldFile");
    // The picture of Vidlet Plus is some tens of KB, the sound half a MB. The picture takes its
    // name only when whole; the sound is written in place as the records are read.
    QTest::newRow("--png") << "--png"
                           << "frame.png" << qint64(4096) << true;
    // 65536 bytes are far less than the sound needs, so the disk fills up after part of it is
    // written and the older file is already lost.
    QTest::newRow("--wav") << "--wav"
                           << "sound.wav" << qint64(65536) << false;
}

// Puts an older file under the output name, lets inspect write over it on a disk that is too
// small, and then checks what is left: the old bytes for the picture, a file reported as
// incomplete for the sound.
void TestCliFaults::inspectOntoAFullDisk() {
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(qint64, room);
    QFETCH(bool, keepsTheOldFile);
    faults::SmallDisk disk(room);
    if (!disk.isValid())
        VIDLET_SKIP_OR_FAIL(disk.error());
    const QString out = disk.filePath(name);
    const QByteArray old("an older picture");
    {
        // The inner block closes the file, which flushes the old bytes to the disk before the tool
        // opens the same name.
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    const cli::ToolRun run = runTool({QStringLiteral("inspect"), m_rvf, option, out}, m_dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("cannot write %1: No space left on device").arg(out)),
             qPrintable(run.err));
    // The lines that announce a picture or a sound must be absent, since neither was written
    // whole.
    QVERIFY2(!run.out.contains(QStringLiteral("Picture:")) && !run.out.contains(u"Sound:"),
             qPrintable(run.out));
    // The sound is written in place, so there is no old content to compare; the partial file must
    // be named instead.
    if (!keepsTheOldFile) {
        QCOMPARE(cli::listed(run.err, QStringLiteral("Left incomplete:")), QStringList{out});
        return;
    }
    QCOMPARE(cli::listed(run.err, QStringLiteral("Left incomplete:")), QStringList());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // No temporary file stays behind either.
    QCOMPARE(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestCliFaults::runKilledInTheMiddle_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("marker");  // an argument of the run to kill
    QTest::addColumn<QString>("reason");
    // The reason ends in "after " because what follows depends on how far the run got; the test
    // compares only the beginning.
    QTest::newRow("RVF, the picture run")
        << "rvf"
        << "bgr565be"
        << "FFmpeg was killed by signal 9 in the picture run after ";
    QTest::newRow("AVI") << "avi"
                         << "mjpeg"
                         << "FFmpeg was killed by signal 9";
}

void TestCliFaults::runKilledInTheMiddle() {
    QFETCH(QString, format);
    QFETCH(QString, marker);
    QFETCH(QString, reason);
    // Uses an installed copy of the tool whose FFmpeg can be slowed down. The slowdown is set
    // before the tool starts, so the marked run cannot slip through at full speed.
    cli::InstalledTool tool;
    QVERIFY(tool.install());
    // Real time: still running when it is killed, as by the out-of-memory killer.
    tool.ffmpeg->slowDown(marker, 1.0);
    const QString outDir = work(QStringLiteral("killed-") + format);
    // Started directly and not through runTool(), which returns only at the end: here the test has
    // to act while the tool is running.
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProgram(tool.program);
    process.setArguments({QStringLiteral("--no-normalize"), QStringLiteral("--format"), format,
                          QStringLiteral("-o"), outDir + u'/', m_clip});
    process.start();
    QVERIFY(process.waitForStarted());
    QVERIFY2(waitForRun(m_clip, marker, process), qPrintable(process.readAllStandardError()));
    // Until it has written something (for RVF ten records of Vidlet Plus), then killed.
    const QString output = outDir + QStringLiteral("/clip.") + format;
    // For RVF, a record is counted as 210 * 135 * 2 = 56700 bytes of picture and 2048 more, 58748
    // together, so ten make 587480 bytes. For AVI the first byte is enough.
    const qint64 enough = format == u"rvf" ? 10 * (210 * 135 * 2 + 2048) : 1;
    QTRY_VERIFY_WITH_TIMEOUT(media::writtenSoFar(output) >= enough, 60000);
    // The signal goes to the FFmpeg processes, not to the tool, which must live on to notice the
    // death and report it.
    for (const qint64 pid : ffmpegRunsWith(m_clip, marker))
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    const QStringList failed = cli::listed(err, QStringLiteral("Failed:"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().startsWith(QStringLiteral("clip.mp4: ") + reason), qPrintable(err));
    // Paths below the working directory are shown relative to it, so the entry reads
    // "killed-rvf/clip.rvf" for RVF.
    QCOMPARE(cli::listed(err, QStringLiteral("Left incomplete:")),
             QStringList{QFileInfo(outDir).fileName() + QStringLiteral("/clip.") + format});
}

void TestCliFaults::outputThatIsNoRegularFile_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refused");
    // Three formats with three kinds each give nine rows that must be refused; the row after the
    // loop is the one that must convert.
    for (const char* format : {"avi", "rvf", "mp4"}) {
        QTest::addRow("%s, a FIFO", format) << format << "fifo" << true;
        QTest::addRow("%s, a link to a FIFO", format) << format << "link to fifo" << true;
        QTest::addRow("%s, a link to a device", format) << format << "link to /dev/null" << true;
    }
    QTest::newRow("avi, a link to a regular file counts as one") << "avi"
                                                                 << "link to a file" << false;
}

// Occupies the output name of the first input, then converts two inputs in one run. The second has
// a free name and shows that one refused output does not stop the rest.
void TestCliFaults::outputThatIsNoRegularFile() {
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString second = dir.filePath(QStringLiteral("second.mp4"));
    QVERIFY(QFile::copy(m_clip, second));
    // The path the tool will choose for clip.mp4, as the bytes that symlink() takes.
    const QByteArray taken = QFile::encodeName(out + QStringLiteral("/clip.") + format);
    // The FIFO lies beside the output folder, so in the link case the output name itself is a
    // symbolic link and the tool has to look at what it leads to.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("a fifo")));
    if (kind == u"fifo") {
        QVERIFY(!faults::makeHostileFile(kind, QFile::decodeName(taken)).isEmpty());
    } else if (kind == u"link to fifo") {
        QVERIFY(
            !faults::makeHostileFile(QStringLiteral("fifo"), QFile::decodeName(fifo)).isEmpty());
        // symlink() takes the target first and the name of the new link second.
        QCOMPARE(::symlink(fifo.constData(), taken.constData()), 0);
    } else if (kind == u"link to /dev/null") {
        QCOMPARE(::symlink("/dev/null", taken.constData()), 0);
    } else {
        // The target is created empty, so that any size it has after the run comes from the
        // conversion.
        QFile target(dir.filePath(QStringLiteral("target")));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        QCOMPARE(::symlink(QFile::encodeName(target.fileName()).constData(), taken.constData()), 0);
    }
    const cli::ToolRun run = runTool({QStringLiteral("--no-normalize"), QStringLiteral("--format"),
                                      format, QStringLiteral("-o"), out, m_clip, second},
                                     m_dir.path());
    // The other file converts either way.
    QVERIFY(QFileInfo(out + QStringLiteral("/second.") + format).size() > 0);
    if (!refused) {
        QCOMPARE(run.exitCode, 0);
        // The bytes arrived in the file behind the link, so the output was written through it and
        // did not merely replace the link.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("target"))).size() > 0);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(cli::listed(run.err, QStringLiteral("Failed:")),
             QStringList{QStringLiteral("clip.mp4: the output %1 exists and is not a regular file")
                             .arg(QFile::decodeName(taken))});
    // The refusal comes before any output is written, so the FIFO or link that was already there
    // must not be reported as a partial result.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Left incomplete:")), QStringList());
}

void TestCliFaults::aSignalEndsARunWithAFifoOutput() {
    // The first file's output name is a FIFO: nothing may wait on it, so the second file's run
    // starts and a SIGTERM ends the whole run.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Opening a FIFO for writing normally blocks until somebody opens it for reading, and nobody
    // does so here.
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), out + QStringLiteral("/clip.rvf"))
                 .isEmpty());
    cli::InstalledTool tool;
    QVERIFY(tool.install());
    // At real-time speed the second file's run is still going when the signal is sent.
    tool.ffmpeg->slowDown(QStringLiteral("bgr565be"), 1.0);
    // A copy under another path lets waitForRun() tell this run from one for the first file.
    const QString second = dir.filePath(QStringLiteral("second.mp4"));
    QVERIFY(QFile::copy(m_clip, second));
    QProcess process;
    process.setProgram(tool.program);
    // With one job the files take turns, so the second run can begin only once the tool is done
    // with the first file and its FIFO.
    process.setArguments({QStringLiteral("--jobs"), QStringLiteral("1"),
                          QStringLiteral("--no-normalize"), QStringLiteral("--format"),
                          QStringLiteral("rvf"), QStringLiteral("-o"), out, m_clip, second});
    process.start();
    QVERIFY(process.waitForStarted());
    QVERIFY2(waitForRun(second, QStringLiteral("bgr565be"), process),
             "the second file's run never began");
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(60000));
    // The shell's convention for an end by signal: SIGTERM is 15 on Linux, so the code is 143. The
    // tool has to exit by itself with this code; dying of the signal would not be a normal exit.
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    // Searches by folder without a marker, so an FFmpeg process of any kind still working on the
    // second file would be found.
    QCOMPARE(ffmpegRunsWith(dir.path()), QList<qint64>());
}

void TestCliFaults::aKilledToolLeavesItsTemporaryFileForTheNextRunToName_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("marker");  // an argument of the run that writes
    QTest::newRow("avi") << "avi"
                         << "mjpeg";
    QTest::newRow("rvf") << "rvf"
                         << "bgr565be";
}

// Kills the tool itself in the middle of a conversion, then converts the same input to the same
// output again. The second run must succeed and name the temporary file of the first.
void TestCliFaults::aKilledToolLeavesItsTemporaryFileForTheNextRunToName() {
    QFETCH(QString, format);
    QFETCH(QString, marker);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("clip.") + format);
    cli::InstalledTool tool;
    QVERIFY(tool.install());
    tool.ffmpeg->slowDown(marker, 1.0);
    QProcess process;
    process.setProgram(tool.program);
    process.setArguments({QStringLiteral("--no-normalize"), QStringLiteral("--format"), format,
                          QStringLiteral("-o"), output, m_clip});
    process.start();
    QVERIFY(process.waitForStarted());
    QVERIFY2(waitForRun(m_clip, marker, process), qPrintable(process.readAllStandardError()));
    // Nothing of the tool runs on: no rename, no summary; its FFmpeg runs end with it.
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(60000));
    // The FFmpeg processes may end a moment after the tool, so their list is polled for up to 30
    // s. Once it is empty nothing writes to the temporary file any more.
    QTRY_COMPARE_WITH_TIMEOUT(ffmpegRunsWith(m_clip, marker), QList<qint64>(), 30000);
    // SIGKILL cannot be caught, so the tool has no chance to clean up: one temporary file stays,
    // and the output name was not taken because the rename comes last.
    const QStringList left = media::temporaryOutputsOf(output);
    QCOMPARE(left.size(), 1);
    QVERIFY(!QFileInfo::exists(output));

    // This run goes through runTool() with the default program, not the installed copy, so the
    // slowdown set above does not apply to it.
    const cli::ToolRun run = runTool({QStringLiteral("--no-normalize"), QStringLiteral("--format"),
                                      format, QStringLiteral("-o"), output, m_clip},
                                     dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(output).size() > 0);
    // Named (relative to the working directory, as every path the tool shows), and left alone.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Left over by an earlier run that was killed:")),
             QStringList{QFileInfo(left.first()).fileName()});
    QVERIFY(QFileInfo::exists(left.first()));
}

// One good clip lies in a folder among entries that each fail for another reason. The run must
// convert the good one and list every other entry once with its own reason.
void TestCliFaults::treeWithWhatCannotBeConverted() {
    // Root reads files whatever their permission bits say, so without dropping that power the
    // locked folder would open and its expected failure would be missing.
    if (const QString why = faults::fileAccessPowersCannotBeDropped(); !why.isEmpty())
        VIDLET_SKIP_OR_FAIL(why);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/locked")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/good.mp4")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/locked/hidden.mp4")));
    // An empty set of permissions is mode 000. It is set after the clip is copied in, because
    // nothing could be put into the folder afterwards.
    QVERIFY(QFile::setPermissions(tree + QStringLiteral("/locked"), QFileDevice::Permissions()));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), tree + QStringLiteral("/pipe.mp4"))
                 .isEmpty());
    // The link's target is not created, so the link has a video's name and leads nowhere.
    QVERIFY(QFile::link(tree + QStringLiteral("/nowhere"), tree + QStringLiteral("/gone.mov")));
    // A name no text stands for: written through the file system's own bytes.
    QFile clip(m_clip);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    // The byte 0xff does not occur in valid UTF-8, and a QString could not carry it through
    // encodeName(), so the name is put together as bytes. The escape ends at the dot, which is not
    // a hexadecimal digit.
    const QByteArray badName = QFile::encodeName(tree) + "/take \xff.mp4";
    const int bad = ::open(badName.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(bad >= 0);
    QCOMPARE(::write(bad, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(bad);
    const QString deepFirst = faults::makeTreeDeeperThanPathMax(tree);
    QVERIFY(!deepFirst.isEmpty());

    const QString out = dir.filePath(QStringLiteral("out"));
    const cli::ToolRun run =
        runTool({QStringLiteral("--no-normalize"), QStringLiteral("-o"), out, tree}, dir.path(),
                /*asAnyone=*/true);
    // Restored before the first check, because a failing QCOMPARE returns at once and the
    // temporary folder could then not be emptied by an ordinary user.
    QFile::setPermissions(tree + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(run.exitCode, 1);
    // No format is given, so the output is AVI. One file in the folder means that neither the
    // hidden clip nor any of the broken entries left an output.
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("good.avi")});
    QStringList failed = cli::listed(run.err, QStringLiteral("Failed:"));
    // The entry for the deep branch holds a very long path, so it is found by its file name,
    // checked by its ending alone, and taken out before the exact comparison below.
    const QStringList deep = failed.filter(QFileInfo(deepFirst).fileName());
    QCOMPARE(deep.size(), 1);
    QVERIFY2(deep.first().endsWith(QStringLiteral(": the path is longer than the system allows "
                                                  "(%1 bytes)")
                                       .arg(PATH_MAX)),
             qPrintable(deep.first()));
    failed.removeAll(deep.first());
    // Both lists are sorted, so the order in which the tool walks the folder does not matter.
    failed.sort();
    QStringList expected{
        QStringLiteral("tree/gone.mov: cannot read: No such file or directory"),
        QStringLiteral("tree/locked: cannot read: Permission denied"),
        QStringLiteral("tree/pipe.mp4: not a regular file"),
        QStringLiteral("tree/take \uFFFD.mp4: the name is not valid UTF-8"),
    };
    expected.sort();
    QCOMPARE(failed, expected);

    // The deep branch goes by descriptors.
    faults::removeEverythingBelow(tree);
}

void TestCliFaults::inputsThatCannotBeRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("permission denied") << "locked"
                                       << "cannot read: Permission denied";
    QTest::newRow("a link that leads nowhere") << "dangling"
                                               << "cannot read: No such file or directory";
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "not a regular file";
}

void TestCliFaults::inputsThatCannotBeRead() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (const QString why = faults::fileAccessPowersCannotBeDropped(); !why.isEmpty())
        VIDLET_SKIP_OR_FAIL(why);
    QTemporaryDir dir;
    QString input = dir.filePath(QStringLiteral("clip.mp4"));
    if (kind == u"locked") {
        QVERIFY(QFile::copy(m_clip, input));
        // Write permission alone: the file exists and can be found, but opening it for reading is
        // denied.
        QVERIFY(QFile::setPermissions(input, QFileDevice::WriteOwner));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere.mp4")), input));
    } else if (kind == u"fifo") {
        QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), input).isEmpty());
    } else {
        // A device that delivers zeros without end: a tool that read it to the end would not
        // finish.
        input = kind;
    }
    const cli::ToolRun run =
        runTool({QStringLiteral("-o"), QStringLiteral("out/"), input}, dir.path(), true);
    QCOMPARE(run.exitCode, 1);
    // The inputs in the working directory are shown by their bare name, while /dev/zero lies
    // outside it and keeps its full path.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Failed:")),
             QStringList{(kind == u"/dev/zero" ? input : QStringLiteral("clip.mp4")) +
                         QStringLiteral(": ") + reason});
}

void TestCliFaults::inputWithoutVideoStream_data() {
    QTest::addColumn<QStringList>("args");  // "@" stands for the input
    QTest::addColumn<QString>("heading");   // the list the reason is in; empty: the error line
    QTest::newRow("AVI") << QStringList{"--format", "avi", "-o", "out/", "@"} << "Failed:";
    QTest::newRow("MP4") << QStringList{"--format", "mp4", "-o", "out/", "@"} << "Failed:";
    QTest::newRow("RVF") << QStringList{"--format", "rvf", "-o", "out/", "@"} << "Failed:";
    QTest::newRow("dry run") << QStringList{"--dry-run", "-o", "out/", "@"} << "Failed:";
    // The preview rows have an empty heading: the reason is expected as the one error line on
    // standard error, not as an entry in a list.
    QTest::newRow("preview") << QStringList{"preview", "@", "--png", "out/p.png"} << "";
    QTest::newRow("RVF preview") << QStringList{"preview", "@",       "--format",
                                                "rvf",     "--sheet", "out/s.png"}
                                 << "";
}

void TestCliFaults::inputWithoutVideoStream() {
    QFETCH(QStringList, args);
    QFETCH(QString, heading);
    QTemporaryDir dir;
    media::ClipSpec tone;
    tone.video = false;
    // The file name ends in .mp4 like a video's, so only the streams inside tell that there is no
    // picture to convert.
    const QString input = media::makeClip(dir.filePath(QStringLiteral("audioonly.mp4")), tone);
    QVERIFY(!input.isEmpty());
    // Created beforehand, so that a missing folder cannot be the reason why a preview fails.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    args.replaceInStrings(QStringLiteral("@"), input);
    const cli::ToolRun run = runTool(args, dir.path());
    QCOMPARE(run.exitCode, 1);
    // Refused before FFmpeg writes anything, with the reason.
    if (heading.isEmpty())
        QCOMPARE(run.err,
                 QStringLiteral("vidlet-convert: %1: the input has no video stream\n").arg(input));
    else
        QCOMPARE(cli::listed(run.err, heading),
                 QStringList{QStringLiteral("audioonly.mp4: the input has no video stream")});
    QCOMPARE(cli::listed(run.err, QStringLiteral("Left incomplete:")), QStringList());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot),
             QStringList());
}

void TestCliFaults::inspectRefusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
}

void TestCliFaults::inspectRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // All kinds but the device use this name. Its .rvf suffix means that the refusal has to come
    // from what the entry is, not from what it is called.
    QString file = dir.filePath(QStringLiteral("fifo.rvf"));
    if (kind == u"fifo")
        QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"), file).isEmpty());
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(file));
    else
        file = kind;
    const cli::ToolRun run = runTool({QStringLiteral("inspect"), file}, dir.path());
    QCOMPARE(run.exitCode, 1);
    // Compared as a whole, so nothing but this line may appear on standard error; standard output
    // must stay empty, as no part of a report may be printed first.
    QCOMPARE(run.err,
             QStringLiteral("vidlet-convert: cannot read %1: not a regular file\n").arg(file));
    QCOMPARE(run.out, QString());
}

void TestCliFaults::outputFolderNamedLikeFfmpegsWords_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("AVI") << "avi";
    QTest::newRow("MP4") << "mp4";
}

// FFmpeg writes "time=" in its progress lines and "Output #0" above its description of an output,
// and it repeats the output path in that text. A tool that searches the text for these words must
// not mistake the folder name for a message.
void TestCliFaults::outputFolderNamedLikeFfmpegsWords() {
    QFETCH(QString, format);
    QTemporaryDir dir;
    const cli::ToolRun run = runTool({QStringLiteral("--format"), format, QStringLiteral("-o"),
                                      QStringLiteral("time=1/Output #0/"), m_clip},
                                     dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // A successful quiet run is not asked for here, yet standard error must be empty: no warning
    // or failure may arise from the folder's name.
    QCOMPARE(run.err, QString());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("time=1/Output #0/clip.") + format)).size() >
            1000);
}

void TestCliFaults::controlCharactersAreShownEscaped() {
    QTemporaryDir dir;
    // Not videos: each fails, and its name is in the lists.
    const QString red = QStringLiteral("red \x1b[31mtext.mp4");
    // A raw line break would split one entry of a list in two and could make the second half look
    // like a line of the tool's own.
    const QString split = QStringLiteral("two\nlines.mp4");
    for (const QString& name : {red, split}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a video");
    }
    const cli::ToolRun run =
        runTool({QStringLiteral("-o"), QStringLiteral("out/"), red, split}, dir.path());
    QCOMPARE(run.exitCode, 1);
    // Both streams are searched. Line breaks as such are normal in the output, so the second check
    // looks for the one inside the name, with its neighbours.
    for (const QString& text : {run.out, run.err}) {
        QVERIFY2(!text.contains(QChar(0x1b)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("two\nlines")), qPrintable(text));
    }
    QStringList failed = cli::listed(run.err, QStringLiteral("Failed:"));
    failed.sort();
    // The doubled backslashes stand for one: the escape character is shown as the two characters
    // \e, the line break as \n. Sorting puts "red" before "two".
    QCOMPARE(failed, (QStringList{QStringLiteral("red \\e[31mtext.mp4: Unsupported file!"),
                                  QStringLiteral("two\\nlines.mp4: Unsupported file!")}));
    QVERIFY2(run.out.contains(QStringLiteral("FAILED    two\\nlines.mp4")), qPrintable(run.out));
}

// Written out instead of using QTEST_MAIN, which would leave no place for a step before the
// application object is created.
int main(int argc, char** argv) {
    // Before any thread: the small disks are mounted in a namespace of this test's own, which
    // the tool runs in too.
    faults::takeOwnMountNamespace();
    // QProcess and the QTRY checks need an application object for their event handling; no window
    // system is involved.
    QCoreApplication app(argc, argv);
    TestCliFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clifaults.moc"
