// vidlet-convert on real clips: a directory tree converts with the window's output names (every
// name of a file, links to folders followed, each real folder once), a file that cannot be
// converted fails on its own while the others convert, inputs are never written over, the header
// names the output asked for, the later of two inputs of one output name wins with --overwrite
// (one after the other, also with several jobs), and FFmpeg is found without ever looking into the
// current directory.
#include "ToolRun.h"
#include "app/cli/RvfReader.h"
#include "support/MediaTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so a caller comparing contents must first check
// that it got something.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing folders and replaces an existing file. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

// Sorting compares character codes, so capitals come first: "Second" stands before "fourth".
// Folders are left out, and a missing directory gives an empty list, the same as an empty one.
QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

}  // namespace

// Each test starts the real program through the cli helpers and judges it by its exit code, its
// two output streams and the files it leaves. initTestCase() makes the short clip and the tree
// once; the tests read those, and each writes to folders of its own in the shared directory. Exit
// codes seen here are 0 when all converted, 1 when some input failed and 2 when the run was
// refused before it began.
class TestCliConvert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void directoryTree_data();
    void directoryTree();
    void namesAndFolderLinks_data();
    void namesAndFolderLinks();
    void aFailingInputDoesNotStopTheOthers();
    void tagsThatReadInvalidAreNoVerdict();
    void inputsAreNeverWrittenOver();
    void headerNamesTheOutputAsked_data();
    void headerNamesTheOutputAsked();
    void overwriteLetsTheLaterInputWin();
    void ffmpegIsNeverTakenFromTheCurrentDirectory_data();
    void ffmpegIsNeverTakenFromTheCurrentDirectory();
    void terminalDisplay();
    void anInputThatEndsEarlyIsNoted_data();
    void anInputThatEndsEarlyIsNoted();

private:
    QString clip(const QString& name, double seconds = 1.0, bool audio = true);
    // Lives for the whole program, unlike a directory made per test, so a test must choose folder
    // names that no other test uses.
    QTemporaryDir m_dir;
    QString m_clip;  // 1 s, 160 x 120, with sound
};

// The ending of the name picks the codecs, and the path comes back empty when the clip could not
// be made. The match is case-sensitive: "Second.MOV" gets the defaults, as an .mp4 does.
QString TestCliConvert::clip(const QString& name, double seconds, bool audio) {
    media::ClipSpec spec;
    spec.seconds = seconds;
    spec.width = 160;
    spec.height = 120;
    spec.fps = 15;
    spec.audio = audio;
    // MPEG-1 video allows only a fixed set of frame rates; 15 is not among them and 25 is.
    if (name.endsWith(u".mpeg")) {
        spec.videoCodec = QStringLiteral("mpeg1video");
        spec.audioCodec = QStringLiteral("mp2");
        spec.fps = 25;
    } else if (name.endsWith(u".gif")) {
        // A GIF holds no sound, so `audio` is overridden whatever the caller asked.
        spec.videoCodec = QStringLiteral("gif");
        spec.audio = false;
        // GIF takes no yuv420p; the later -pix_fmt wins.
        spec.extraArgs = {QStringLiteral("-pix_fmt"), QStringLiteral("rgb8")};
    }
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    return media::makeClip(path, spec);
}

// A failed check here makes Qt Test skip all the tests, which rely on these clips. The tree has
// four videos at three depths with four different extensions, one in capitals, and a text file
// that must not be counted.
void TestCliConvert::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_clip = clip(QStringLiteral("clip.mp4"));
    QVERIFY(!m_clip.isEmpty());
    QVERIFY(!clip(QStringLiteral("tree/top.mp4")).isEmpty());
    QVERIFY(!clip(QStringLiteral("tree/sub/Second.MOV")).isEmpty());
    QVERIFY(!clip(QStringLiteral("tree/sub/deeper/third.mpeg")).isEmpty());
    QVERIFY(!clip(QStringLiteral("tree/sub/deeper/fourth.gif")).isEmpty());
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("tree/notes.txt")), "not a video"));
}

void TestCliConvert::directoryTree_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");  // the output's video codec; "" for RVF
    QTest::newRow("avi") << "avi"
                         << ".avi"
                         << "mjpeg";
    QTest::newRow("rvf") << "rvf"
                         << ".rvf"
                         << "";
    QTest::newRow("mp4") << "mp4"
                         << ".mp4"
                         << "h264";
}

void TestCliConvert::directoryTree() {
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    // One output folder per format, so that the exact listing below is not upset by files of
    // another row.
    const QString out = m_dir.filePath(QStringLiteral("tree-") + format);

    const cli::ToolRun run = cli::runTool(
        {QStringLiteral("--format"), format, QStringLiteral("-o"), out, QStringLiteral("tree")},
        m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // All four files land directly in the output folder: the subfolders of the input tree are not
    // repeated there.
    QCOMPARE(
        filesIn(out),
        (QStringList{QStringLiteral("Second") + extension, QStringLiteral("fourth") + extension,
                     QStringLiteral("third") + extension, QStringLiteral("top") + extension}));
    // Not a terminal: plain lines, one per converted file, and the summary.
    QCOMPARE(run.out.count(QStringLiteral("] converted ")), 4);
    // Paths inside the working directory are shown relative to it.
    QVERIFY2(run.out.contains(QStringLiteral("] converted tree/sub/deeper/third.mpeg -> tree-") +
                              format + QStringLiteral("/third") + extension),
             qPrintable(run.out));
    // Four of four: notes.txt is not an input, so it neither converts nor fails.
    QVERIFY(run.out.contains(QStringLiteral("\nConverted 4 of 4 files in ")));
    // 0x1b starts the escape sequences used to redraw a terminal; none may reach a pipe or a file.
    QVERIFY(!run.out.contains(u'\x1b'));
    QCOMPARE(run.err, QString());

    for (const QString& name : filesIn(out)) {
        const QString path = QDir(out).filePath(name);
        if (codec.isEmpty()) {
            // For RVF the check is the size: the file must be a whole number of records of this
            // layout and hold at least one.
            const rvf::FileLayout layout = rvf::fileLayout(3, 16, true);
            const qint64 size = QFileInfo(path).size();
            QVERIFY2(size > 0 && size % layout.recordBytes() == 0, qPrintable(name));
        } else {
            QCOMPARE(media::stream(media::probe(path), QStringLiteral("video"))
                         .value(QStringLiteral("codec_name"))
                         .toString(),
                     codec);
        }
    }
}

void TestCliConvert::namesAndFolderLinks_data() {
    QTest::addColumn<QStringList>("clips");          // copies of the clip
    QTest::addColumn<QStringList>("hardLinks");      // "name -> existing file"
    QTest::addColumn<QStringList>("symbolicLinks");  // "name -> target as the link holds it"
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("notes");  // on standard error, each "link -> folder"

    // Both names convert although they are one file on disk, since outputs follow names.
    QTest::newRow("a hard link: both names")
        << QStringList{"d/alpha.mp4"} << QStringList{"d/beta.mp4 -> d/alpha.mp4"} << QStringList{}
        << QStringList{"alpha.avi", "beta.avi"} << QStringList{};
    // The target is read from the link's own folder, so "alpha.mp4" means d/alpha.mp4.
    QTest::newRow("a link to a file of the tree: both names")
        << QStringList{"d/alpha.mp4"} << QStringList{} << QStringList{"d/beta.mp4 -> alpha.mp4"}
        << QStringList{"alpha.avi", "beta.avi"} << QStringList{};
    // Only "d" is given to the tool; far.mov is reached through d/shared alone and gives no note,
    // as its folder is met once.
    QTest::newRow("a link to a folder outside the tree: followed")
        << QStringList{"d/alpha.mp4", "elsewhere/far.mov"} << QStringList{}
        << QStringList{"d/shared -> ../elsewhere"} << QStringList{"alpha.avi", "far.avi"}
        << QStringList{};
    // Not a failure: the folder's files come once, and the user is told why.
    QTest::newRow("a loop and a second link to a folder: each folder once")
        << QStringList{"d/alpha.mp4", "d/sub/inner.mpeg"} << QStringList{}
        << QStringList{"d/sub/up -> ..", "d/again -> sub"} << QStringList{"alpha.avi", "inner.avi"}
        << QStringList{"d/sub/up -> d", "d/again -> d/sub"};
}

void TestCliConvert::namesAndFolderLinks() {
    QFETCH(QStringList, clips);
    QFETCH(QStringList, hardLinks);
    QFETCH(QStringList, symbolicLinks);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, notes);
    // A directory of its own for every row, so that "d" and "out" start out absent and the listing
    // at the end is exact.
    QTemporaryDir place;
    QVERIFY(place.isValid());
    // The POSIX link calls take bytes, so names are joined to the directory and encoded in the
    // file system's encoding.
    const auto at = [&](const QString& name) { return QFile::encodeName(place.filePath(name)); };
    for (const QString& name : std::as_const(clips)) {
        QVERIFY(QDir().mkpath(QFileInfo(place.filePath(name)).path()));
        QVERIFY(QFile::copy(m_clip, place.filePath(name)));
    }
    for (const QString& link : std::as_const(hardLinks)) {
        const QStringList parts = link.split(QStringLiteral(" -> "));
        // link() takes the existing file first and the new name second, the reverse of how the row
        // is written.
        QCOMPARE(::link(at(parts[1]).constData(), at(parts[0]).constData()), 0);
    }
    for (const QString& link : std::as_const(symbolicLinks)) {
        const QStringList parts = link.split(QStringLiteral(" -> "));
        // The target goes in without at(): joining it to the directory would turn a relative link
        // into an absolute one.
        QCOMPARE(::symlink(QFile::encodeName(parts[1]).constData(), at(parts[0]).constData()), 0);
    }
    const QStringList args{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("d")};
    QStringList noted;
    for (const QString& note : std::as_const(notes)) {
        const QStringList parts = note.split(QStringLiteral(" -> "));
        // The tool prints its program name before each note and uses absolute paths, although
        // inputs and output are given as relative ones.
        noted << QStringLiteral(
                     "vidlet-convert: %1 leads to %2, searched already: its videos are "
                     "converted once")
                     .arg(place.filePath(parts[0]), place.filePath(parts[1]));
    }
    // Takes every non-empty line of standard error, not only those that look like notes, so an
    // unexpected message fails the comparison too.
    const auto notesOf = [](const QString& err) {
        QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    noted.sort();

    // The dry run must plan the same number of files and print the same notes as the real one
    // below, and end with 0 even when there are notes.
    const cli::ToolRun dry =
        cli::runTool(QStringList{QStringLiteral("--dry-run")} + args, place.path());
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.out + dry.err));
    QVERIFY2(dry.out.startsWith(QStringLiteral("Dry run: %1 files ").arg(outputs.size())),
             qPrintable(dry.out));
    QCOMPARE(notesOf(dry.err), noted);

    // The same arguments without --dry-run. Notes do not change the exit code either.
    const cli::ToolRun run = cli::runTool(args, place.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(filesIn(place.filePath(QStringLiteral("out"))), outputs);
    // %1 appears twice and one arg call fills both: with two outputs this looks for "Converted 2
    // of 2 files in ".
    QVERIFY2(run.out.contains(QStringLiteral("\nConverted %1 of %1 files in ").arg(outputs.size())),
             qPrintable(run.out));
    QCOMPARE(notesOf(run.err), noted);
}

void TestCliConvert::tagsThatReadInvalidAreNoVerdict() {
    // FFmpeg prints a file's tags in its description; "Invalid" there is the file's own text.
    const QString dir = m_dir.filePath(QStringLiteral("tagged"));
    QVERIFY(QDir().mkpath(dir));
    // One word directly in a tag's value and one longer phrase, each in a file of its own, so that
    // either would fail the run alone.
    const QStringList tags[] = {{QStringLiteral("title=Invalid take")},
                                {QStringLiteral("comment=Invalid data")}};
    for (int i = 0; i < 2; ++i) {
        media::ClipSpec spec;
        spec.seconds = 1.0;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 15;
        spec.extraArgs = {QStringLiteral("-metadata"), tags[i].first()};
        QVERIFY(!media::makeClip(QDir(dir).filePath(QStringLiteral("take%1.mp4").arg(i + 1)), spec)
                     .isEmpty());
    }
    const QString out = m_dir.filePath(QStringLiteral("tagged-out"));
    const cli::ToolRun run = cli::runTool(
        {QStringLiteral("--format"), QStringLiteral("avi"), QStringLiteral("-o"), out, dir},
        m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Both outputs must exist as well: an exit code of 0 alone would not show that each file was
    // converted.
    QCOMPARE(filesIn(out), (QStringList{QStringLiteral("take1.avi"), QStringLiteral("take2.avi")}));
    QVERIFY2(!run.out.contains(QStringLiteral("Unsupported file!")), qPrintable(run.out));
}

void TestCliConvert::aFailingInputDoesNotStopTheOthers() {
    const QString dir = m_dir.filePath(QStringLiteral("mixed"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(m_clip, dir + QStringLiteral("/good1.mp4")));
    QVERIFY(QFile::copy(m_clip, dir + QStringLiteral("/good2.mov")));
    // 5000 equal bytes with a video's extension: the scan accepts the name, and the failure comes
    // only when the content is read.
    QVERIFY(writeFile(dir + QStringLiteral("/broken.mp4"), QByteArray(5000, 'z')));
    const QString out = m_dir.filePath(QStringLiteral("mixed-out"));

    // Three files from the folder and one missing path make four inputs. Two jobs run at once, so
    // a failure can fall while another conversion is under way and must not disturb it.
    const cli::ToolRun run =
        cli::runTool({QStringLiteral("--format"), QStringLiteral("rvf"), QStringLiteral("--jobs"),
                      QStringLiteral("2"), QStringLiteral("-o"), out, dir,
                      m_dir.filePath(QStringLiteral("missing.mp4"))});
    // 1 means that some inputs failed, even though the others were converted.
    QCOMPARE(run.exitCode, 1);
    // An exact listing: the broken input must leave no partial output behind.
    QCOMPARE(filesIn(out), (QStringList{QStringLiteral("good1.rvf"), QStringLiteral("good2.rvf")}));
    QVERIFY2(run.out.contains(QStringLiteral("Converted 2 of 4 files in ")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral(", 2 failed.")));
    QVERIFY2(run.err.contains(QStringLiteral("Failed:\n")), qPrintable(run.err));
    QVERIFY2(run.err.contains(dir + QStringLiteral("/broken.mp4: Unsupported file!")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(m_dir.filePath(QStringLiteral("missing.mp4")) +
                              QStringLiteral(": no such file or directory")),
             qPrintable(run.err));
    // Neither converted file may be named among the failures.
    QVERIFY(!run.err.contains(u"good"));
}

void TestCliConvert::inputsAreNeverWrittenOver() {
    // An AVI among the inputs, converted to AVI into its own folder.
    const QString dir = m_dir.filePath(QStringLiteral("own"));
    QVERIFY(QDir().mkpath(dir));
    // Makes a real AVI to serve as an input of the second run. Without it the file would have to
    // be refused for its content, and the test would say nothing about overwriting.
    const cli::ToolRun first = cli::runTool(
        {QStringLiteral("-o"), dir + QStringLiteral("/made.avi"), m_clip}, m_dir.path());
    QCOMPARE(first.exitCode, 0);
    QVERIFY(QFile::copy(m_clip, dir + QStringLiteral("/other.mp4")));
    const QByteArray before = readAll(dir + QStringLiteral("/made.avi"));
    QVERIFY(!before.isEmpty());

    // made.avi is given both through its folder and by name, and would be written onto itself.
    // other.mp4 in the same folder becomes other.avi and has no conflict.
    const cli::ToolRun run = cli::runTool({QStringLiteral("--quiet"), QStringLiteral("-o"), dir,
                                           dir, dir + QStringLiteral("/made.avi")});
    QCOMPARE(run.exitCode, 1);
    // --quiet empties standard output, but the reason for the failure still goes to standard
    // error, as checked below.
    QCOMPARE(run.out, QString());
    // Compares every byte with the copy read before the run; the earlier check that it was not
    // empty keeps an unreadable file from matching itself.
    QCOMPARE(readAll(dir + QStringLiteral("/made.avi")), before);
    QVERIFY(QFileInfo(dir + QStringLiteral("/other.avi")).size() > 0);
    QVERIFY2(run.err.contains(QStringLiteral("made.avi: the output %1/made.avi would be the input "
                                             "file itself")
                                  .arg(dir)),
             qPrintable(run.err));
}

void TestCliConvert::headerNamesTheOutputAsked_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");  // in the test's folder
    QTest::addColumn<int>("exitCode");
    // The "./" in the argument is gone from the path the header shows.
    QTest::newRow("an output file")
        << QStringList{"-o", "head/./made.avi", "clip.mp4"} << "head/made.avi" << 0;
    // Refused in the plan, so that its item has no output path.
    QTest::newRow("the output is the input")
        << QStringList{"-o", "head/self.avi", "head/self.avi"} << "head/self.avi" << 1;
    // There is no input to read, but the header still names the output that was asked for.
    QTest::newRow("a missing input")
        << QStringList{"-o", "head/none.avi", "none.mp4"} << "head/none.avi" << 1;
}

void TestCliConvert::headerNamesTheOutputAsked() {
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    // Plain text in an AVI's name is enough, since the row that uses it is refused by its path
    // before anything is opened. Writing it also creates the folder "head".
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("head/self.avi")), "refused before read"));
    const cli::ToolRun run = cli::runTool(args, m_dir.path());
    QCOMPARE(run.exitCode, exitCode);
    // The header is the first line of standard output, printed even when the only input then
    // fails.
    const QString header = run.out.section(u'\n', 0, 0);
    QVERIFY2(header.startsWith(QStringLiteral("Converting 1 file to AVI for Vidlet Plus")),
             qPrintable(run.out));
    // Takes what follows " at once, ", so the number of jobs before it does not matter. If those
    // words were missing, the result would be empty and the comparison would fail. The path is
    // shown in absolute form, although the argument was relative.
    QCOMPARE(header.section(QStringLiteral(" at once, "), 1),
             QStringLiteral("into ") + m_dir.filePath(output));
}

void TestCliConvert::overwriteLetsTheLaterInputWin() {
    // Three inputs of one name, the last the longest; with two jobs they must still be written
    // one after the other, the last one's output staying.
    QVERIFY(!clip(QStringLiteral("same/a/clip.mp4"), 2.0).isEmpty());
    QVERIFY(!clip(QStringLiteral("same/b/clip.mov"), 1.0).isEmpty());
    QVERIFY(!clip(QStringLiteral("same/c/clip.mpeg"), 3.0).isEmpty());
    const QString out = m_dir.filePath(QStringLiteral("same-out"));
    const QStringList inputs{QStringLiteral("same/a"), QStringLiteral("same/b"),
                             QStringLiteral("same/c")};
    const QStringList options{QStringLiteral("--format"),
                              QStringLiteral("rvf"),
                              QStringLiteral("--no-normalize"),
                              QStringLiteral("--jobs"),
                              QStringLiteral("2"),
                              QStringLiteral("-o"),
                              out};

    // Without --overwrite three inputs for one name are a mistake in the command: the tool ends
    // with 2, not 1, and has not even created the output folder.
    const cli::ToolRun refused = cli::runTool(options + inputs, m_dir.path());
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(!QFileInfo::exists(out));

    const cli::ToolRun run =
        cli::runTool(options + QStringList{QStringLiteral("--overwrite")} + inputs, m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(filesIn(out), QStringList{QStringLiteral("clip.rvf")});
    const rvf::FileLayout layout = rvf::fileLayout(3, 16, true);
    // The 3 s clip gives 90 records, 30 for each second. The other two would give 60 and 30, so
    // the size alone shows whose output stayed, and a mix of two outputs would not fit either.
    QCOMPARE(QFileInfo(out + QStringLiteral("/clip.rvf")).size(), 90 * layout.recordBytes());
    // In input order.
    const qsizetype a = run.out.indexOf(QStringLiteral("converted same/a/clip.mp4"));
    const qsizetype b = run.out.indexOf(QStringLiteral("converted same/b/clip.mov"));
    const qsizetype c = run.out.indexOf(QStringLiteral("converted same/c/clip.mpeg"));
    QVERIFY2(a >= 0 && a < b && b < c, qPrintable(run.out));
}

// One row for each place the tool can take FFmpeg from. In all of them the working directory holds
// decoys that must stay unused.
void TestCliConvert::ffmpegIsNeverTakenFromTheCurrentDirectory_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("the installed resource folder") << "installed";
    QTest::newRow("the build tree's resource folder") << "build";
    QTest::newRow("PATH, without its empty and relative entries") << "path";
}

void TestCliConvert::ffmpegIsNeverTakenFromTheCurrentDirectory() {
    QFETCH(QString, layout);
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString realFfmpeg = media::ffmpeg();
    // A stand-in at `path` that notes each run, then runs the real FFmpeg.
    std::vector<std::unique_ptr<FfmpegStandIn>> standIns;
    const auto wrapper = [&](const QString& path) -> const FfmpegStandIn* {
        const QFileInfo at(path);
        standIns.push_back(std::make_unique<FfmpegStandIn>(at.path(), realFfmpeg, at.fileName()));
        return standIns.back()->isValid() ? standIns.back().get() : nullptr;
    };

    // The working directory holds an FFmpeg under every name the tool might try.
    const QString work = place.filePath(QStringLiteral("work"));
    // These are the decoys: none of them may have noted a run by the end.
    QList<const FfmpegStandIn*> planted;
    for (const QString& name : {QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg.exe")}) {
        planted << wrapper(work + u'/' + name);
        QVERIFY(planted.constLast());
    }
    QVERIFY(QFile::copy(m_clip, work + QStringLiteral("/clip.mp4")));

    // The "build" row changes nothing below: it runs the tool where it was built, and with
    // `expected` null only the decoys are checked.
    QString program = cli::toolPath();
    const FfmpegStandIn* expected = nullptr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (layout == u"installed") {
        // <prefix>/bin/vidlet-convert with <prefix>/share/vidlet-converter/ffmpeg.exe.
        program = place.filePath(QStringLiteral("prefix/bin/vidlet-convert"));
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        QVERIFY(QFile::copy(cli::toolPath(), program));
        expected =
            wrapper(place.filePath(QStringLiteral("prefix/share/vidlet-converter/ffmpeg.exe")));
        QVERIFY(expected);
    } else if (layout == u"path") {
        // A copy far from any resource folder; PATH starts with entries meaning "here".
        program = place.filePath(QStringLiteral("a/b/c/d/vidlet-convert"));
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        QVERIFY(QFile::copy(cli::toolPath(), program));
        expected = wrapper(place.filePath(QStringLiteral("tools/ffmpeg")));
        QVERIFY(expected);
        // The list begins with an empty entry, which by custom means the current directory, then
        // "." and the relative "work". The absolute tools folder comes after them, so the tool
        // must pass over three entries to reach the right one.
        env.insert(QStringLiteral("PATH"), QStringLiteral(":.:work:%1:/usr/bin:/bin")
                                               .arg(place.filePath(QStringLiteral("tools"))));
    }

    // Only the child gets the changed PATH; the test's own environment is untouched. Without -o
    // the output lands in the working directory, beside the decoys.
    const cli::ToolRun run = cli::runTool({QStringLiteral("--quiet"), QStringLiteral("--format"),
                                           QStringLiteral("rvf"), QStringLiteral("clip.mp4")},
                                          work, env, program);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY(QFileInfo(work + QStringLiteral("/clip.rvf")).size() > 0);
    for (const FfmpegStandIn* standIn : planted)
        QVERIFY2(standIn->runs().isEmpty(), "an FFmpeg of the working directory ran");
    if (expected)
        QVERIFY2(!expected->runs().isEmpty(), qPrintable(layout));
}

void TestCliConvert::terminalDisplay() {
    // Eight seconds of video rather than one, so that the conversion lasts long enough for the
    // display to be redrawn while it runs.
    const QString a = clip(QStringLiteral("tty/a.mp4"), 8.0);
    QVERIFY(!a.isEmpty());
    QVERIFY(QFile::copy(a, m_dir.filePath(QStringLiteral("tty/b.mp4"))));
    // Standard output on a pseudo-terminal 200 columns wide.
    const cli::ToolRun run = cli::runToolOnTerminal(
        {QStringLiteral("--format"), QStringLiteral("rvf"), QStringLiteral("--no-normalize"),
         QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("-o"),
         m_dir.filePath(QStringLiteral("tty-out")), m_dir.filePath(QStringLiteral("tty"))},
        m_dir.path(), 200);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

    // `text` holds everything that was ever sent, so the patterns below look for a state the
    // display passed through, not for the final screen.
    const QString& text = run.out;
    // Redrawn in place: up to the block's first line, then cleared to the end of the screen.
    QVERIFY2(QRegularExpression(QStringLiteral("\\x1b\\[\\d+A\\x1b\\[J")).match(text).hasMatch(),
             qPrintable(text));
    // The overall line and a line for the file being converted.
    QVERIFY2(QRegularExpression(QStringLiteral("\\[[#-]{20}\\] +\\d+% \\| [01]/2 files \\| elapsed "
                                               "\\d\\d:\\d\\d:\\d\\d \\| remaining "
                                               "\\d\\d:\\d\\d:\\d\\d"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // A line below the overall one: a percentage, two spaces, and a path ending in either file,
    // since which one is caught does not matter.
    QVERIFY2(QRegularExpression(QStringLiteral("\\n +\\d+%  [^\\n]*tty/[ab]\\.mp4"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // The lasting lines appear on a terminal too: one for a finished file, and the summary.
    QVERIFY(text.contains(QStringLiteral("converted ")));
    QVERIFY(text.contains(QStringLiteral("Converted 2 of 2 files in ")));
}

// The same shortened clip goes through each output format, as the note must not depend on how the
// output is written.
void TestCliConvert::anInputThatEndsEarlyIsNoted_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("avi") << "avi";
    QTest::newRow("mp4") << "mp4";
    QTest::newRow("rvf") << "rvf";
}

void TestCliConvert::anInputThatEndsEarlyIsNoted() {
    QFETCH(QString, format);
    // The first half of the bytes of a clip whose index comes first: it says 4 s, its frames
    // end after about 2.
    const QString half = m_dir.filePath(QStringLiteral("half.mp4"));
    // The first row makes the clip and the later ones reuse it from the shared directory.
    if (!QFileInfo::exists(half)) {
        media::ClipSpec spec;
        spec.seconds = 4.0;
        spec.width = 160;
        spec.height = 120;
        QVERIFY(!media::makeClipThatEndsEarly(half, spec).isEmpty());
    }
    // The trailing slash makes "early-avi" an output directory although it does not exist yet, and
    // the extension is added by the tool, giving early-avi/half.avi.
    const cli::ToolRun run =
        cli::runTool({QStringLiteral("--format"), format, QStringLiteral("-o"),
                      QStringLiteral("early-") + format + u'/', QStringLiteral("half.mp4")},
                     m_dir.path());
    // Converted all the same.
    QCOMPARE(run.exitCode, 0);
    // The converted length may be anything from 00:00:01.0 to 00:00:02.9, which leaves room for
    // where the cut falls among the frames; the stated length must be exactly 4.0 s.
    const QRegularExpression note(
        QStringLiteral("converted 00:00:0[12]\\.\\d of 00:00:04\\.0: the input ends early"));
    const QRegularExpressionMatch match = note.match(run.out);
    QVERIFY2(match.hasMatch(), qPrintable(run.out));
    // On standard output the note ends the file's own line in brackets. The captured text is
    // reused here and below, so both streams must give the same length.
    QVERIFY2(run.out.contains(QStringLiteral("] converted half.mp4 -> early-%1/half.%1 (%2)\n")
                                  .arg(format, match.captured())),
             qPrintable(run.out));
    // The summary on standard error lists the file under its own heading, with the name as it was
    // given.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Shorter than the input:")),
             QStringList{QStringLiteral("half.mp4: ") + match.captured()});
    // A shortened input is not counted as a failure, which agrees with the exit code 0 above.
    QCOMPARE(cli::listed(run.err, QStringLiteral("Failed:")), QStringList());
}

// The tool runs as a child process, so a QCoreApplication without a display is enough here.
QTEST_GUILESS_MAIN(TestCliConvert)
#include "tst_cliconvert.moc"
