// The command line of vidlet-convert: every kind of bad usage through the real tool (a clear
// message, exit status 2, nothing converted), arguments that are not UTF-8 among them, the values
// good command lines give the profile (start profile, settings file, options on top), and --help /
// --version.
#include "ToolRun.h"
#include "app/cli/BatchOptions.h"
#include "common/BuildInfo.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batch;

// Runs the vidlet-convert command line against tables of good and bad arguments. The usage, help
// and version tests start the real tool and look at its exit status and its two output streams,
// while the good command lines, times and sizes go straight to the parsing functions in this
// process. Qt Test calls initTestCase() first, which fills the temporary folder m_dir with the
// inputs and settings files that later rows name by relative path. Each _data() function then
// supplies the rows that the test function of the same name fetches column by column. The tool
// tests also compare the folder's listing before and after a run, so a row relies on earlier ones
// having left nothing behind.
class TestCliOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badUsage_data();
    void badUsage();
    void argumentsThatAreNotUtf8_data();
    void argumentsThatAreNotUtf8();
    void goodCommandLines_data();
    void goodCommandLines();
    void helpAndVersion();
    void timeTexts_data();
    void timeTexts();
    void sizeTexts_data();
    void sizeTexts();

private:
    QString file(const QString& name, const QByteArray& content = QByteArray());
    // Shared by the tests and filled once. QTemporaryDir removes it with its content when the test
    // object is destroyed, so no row has to clean up.
    QTemporaryDir m_dir;
};

// Writes one fixture below m_dir, creating parent folders first so that names such as "a/clip.mp4"
// work. A failure ends the whole program through qFatal(), because QVERIFY's plain return does not
// fit a function that returns a QString.
QString TestCliOptions::file(const QString& name, const QByteArray& content) {
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCliOptions::initTestCase() {
    // Has to come first: without a valid folder the paths built below would point nowhere useful.
    // A failure in initTestCase() makes Qt Test skip the test functions.
    QVERIFY(m_dir.isValid());
    // Inputs that are never read: every row fails before anything runs.
    file(QStringLiteral("a/clip.mp4"), "not read");
    // Shares its base name with a/clip.mp4 on purpose: given the folders a and b as inputs, both
    // files lead to an output called clip.avi.
    file(QStringLiteral("b/clip.mov"), "not read");
    file(QStringLiteral("plain.txt"), "a file, not a directory");
    file(QStringLiteral("x.rvf"), QByteArray(100, '\0'));
    file(QStringLiteral("garbage.json"), "{not json");
    // Ends before the key outputWidth. The codes it does hold are ones that other rows accept, so
    // the missing key is what gets reported and not a bad value.
    file(QStringLiteral("stopped.json"),
         "{\"outputFormat\": 2, \"videoBitDepth\": 16, \"normalizeAudio\": 1, \"audioEnable\": 1, "
         "\"TVTypeOption\": 3, \"videoWindowOption\": 3}");
    // The numbers passed to settingsFor() are, in order, TV type, output format, scaling mode,
    // normalisation, bit depth and audio. This file has TV type 1 (builder) with format 3 (MP4),
    // two codes that are fine by themselves and refused together. The files below mostly spoil one
    // code each.
    file(QStringLiteral("builder-mp4.json"), cli::settingsFor(1, 3, 3, 1, 16, 1));
    file(QStringLiteral("format5.json"), cli::settingsFor(3, 5, 3, 1, 16, 1));
    file(QStringLiteral("tv0.json"), cli::settingsFor(0, 1, 3, 1, 16, 1));
    file(QStringLiteral("depth12.json"), cli::settingsFor(3, 2, 3, 1, 12, 1));
    file(QStringLiteral("scaling99.json"), cli::settingsFor(3, 1, 99, 1, 16, 1));
    file(QStringLiteral("scaling0.json"), cli::settingsFor(3, 1, 0, 1, 16, 1));
    file(QStringLiteral("normalize5.json"), cli::settingsFor(3, 1, 3, 5, 16, 1));
    file(QStringLiteral("audio-1.json"), cli::settingsFor(3, 2, 3, 1, 16, -1));
    // Format 1 is AVI, for which the RVF audio code has no use; the row built on this file expects
    // the code to be checked all the same.
    file(QStringLiteral("audio2-avi.json"), cli::settingsFor(3, 1, 3, 1, 16, 2));
    // Differs from the start profile in all six codes (2, 2, 2, 0, 8, 0 against 3, 1, 3, 1, 16,
    // 1), so a value that was not taken over from the file shows up in goodCommandLines().
    file(QStringLiteral("nano-rvf8.json"), cli::settingsFor(2, 2, 2, 0, 8, 0));
    file(QStringLiteral("format-avi.json"), cli::settingsFor(3, 1, 3, 1, 16, 1));
    // Settings files that must be refused without being read: a FIFO would wait for a writer,
    // a 100 MB file (sparse here) would be read whole.
    QVERIFY(!faults::makeHostileFile(QStringLiteral("fifo"),
                                     m_dir.filePath(QStringLiteral("fifo.json")))
                 .isEmpty());
    // A folder whose name looks like a settings file: the tool has to look at the kind of entry,
    // as the extension says nothing about it.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.json")));
    QVERIFY(!faults::makeHostileFile(QStringLiteral("huge"),
                                     m_dir.filePath(QStringLiteral("huge.json")))
                 .isEmpty());
    // 64 * 1024 + 1 = 65537 bytes, one more than the limit allows. An off-by-one in the size check
    // would let this file through to the JSON parser and give another message.
    file(QStringLiteral("just-too-large.json"), QByteArray(64 * 1024 + 1, ' '));
    // Files whose names are not UTF-8, each there to be found under its own name.
    const QByteArray settings = cli::settingsFor(3, 1, 3, 1, 16, 1);
    // The literals hold the raw byte 0xFF, which occurs nowhere in valid UTF-8. These files exist
    // so that a refusal can't be mistaken for a file that was not found.
    for (const QByteArray& name :
         {QByteArray("bad\xff.mp4"), QByteArray("s\xff.json"), QByteArray("x\xff.rvf")}) {
        // Uses the system call because a QString can't carry the byte 0xFF: the name would be
        // changed on its way to the file system. O_EXCL makes the call fail if the name is already
        // there, so each file is known to be a new one.
        const int fd = ::open((QFile::encodeName(m_dir.path()) + '/' + name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // The settings file gets usable content, so that nothing but its name can be the reason
        // for refusing it. The video and the RVF file stay empty, as their rows end at the
        // argument check.
        if (name.endsWith(".json"))
            QCOMPARE(::write(fd, settings.constData(), size_t(settings.size())),
                     ssize_t(settings.size()));
        ::close(fd);
    }
}

// Each row pairs the arguments with a part of the expected message. badUsage() searches for that
// part, so a row may leave out the rest of the sentence where it adds nothing to the case.
void TestCliOptions::badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString clip = QStringLiteral("a/clip.mp4");

    QTest::newRow("no input") << QStringList{} << "no input given";
    // An unset variable in a script: taken as a path, it would be the current directory.
    QTest::newRow("an empty input") << QStringList{""} << "an input is an empty text";
    QTest::newRow("an empty input among others")
        << QStringList{clip, ""} << "an input is an empty text";
    // After "--" an argument is an input whatever it looks like, which must not let an empty one
    // slip past the check.
    QTest::newRow("an empty input after --")
        << QStringList{"--", ""} << "an input is an empty text";
    QTest::newRow("inspect an empty name")
        << QStringList{"inspect", ""} << "the RVF file name is an empty text";
    QTest::newRow("only options") << QStringList{"--format", "rvf"} << "no input given";
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate", clip} << "unknown option --frobnicate";
    QTest::newRow("unknown short option") << QStringList{"-x", clip} << "unknown option -x";
    QTest::newRow("model value") << QStringList{"--model", "mega", clip}
                                 << "--model must be plus, nano or builder, not 'mega'";
    QTest::newRow("format value") << QStringList{"--format=mkv", clip}
                                  << "--format must be avi, rvf or mp4, not 'mkv'";
    QTest::newRow("scaling value") << QStringList{"--scaling", "zoom", clip}
                                   << "--scaling must be contain, cover or fill, not 'zoom'";
    QTest::newRow("jobs zero") << QStringList{"--jobs", "0", clip}
                               << "--jobs must be a whole number from 1 to 256, not '0'";
    // "-2" follows an option that needs a value, so it is taken as that value and refused for its
    // range, not reported as an unknown option -2.
    QTest::newRow("jobs negative") << QStringList{"--jobs", "-2", clip}
                                   << "--jobs must be a whole number from 1 to 256, not '-2'";
    QTest::newRow("jobs text") << QStringList{"--jobs=four", clip}
                               << "--jobs must be a whole number from 1 to 256, not 'four'";
    QTest::newRow("jobs too many")
        << QStringList{"--jobs", "100000", clip} << "--jobs must be a whole number from 1 to 256";
    // The option is the last argument, so there is nothing left to take as its value. In the row
    // after this one a value is there but empty, which has a message of its own.
    QTest::newRow("value missing at the end")
        << QStringList{clip, "--model"} << "--model needs a value";
    QTest::newRow("empty value") << QStringList{"--format=", clip}
                                 << "--format needs a value, not an empty text";
    QTest::newRow("flag with a value")
        << QStringList{"--quiet=yes", clip} << "--quiet takes no value";
    // Both values are valid alone. The clash shows only once model and format are known together,
    // and the message names the formats that remain.
    QTest::newRow("Vidlet Builder with MP4")
        << QStringList{"--model", "builder", "--format", "mp4", clip}
        << "Vidlet Builder does not play MP4 files: choose --format avi or --format rvf";
    // No --format is given, so the start profile's AVI applies and .mp4 is the wrong extension.
    QTest::newRow("output file of another format")
        << QStringList{"-o", "out.mp4", clip}
        << "the output file's extension should be .avi, not .mp4";
    // Extensions are compared with their case, unlike option values, where "Rvf" is accepted for
    // --format.
    QTest::newRow("output extension in another case")
        << QStringList{"--format", "rvf", "-o", "out.RVF", clip}
        << "the output file's extension should be .rvf, not .RVF";
    // With one video as input, "out" could be meant as a file or as a directory. The tool asks for
    // the extension or a closing slash instead of choosing.
    QTest::newRow("output file without extension")
        << QStringList{"-o", "out", clip} << "should end in .avi (or in / for a directory)";
    // Two inputs need a directory for their outputs, and plain.txt already exists as an ordinary
    // file.
    QTest::newRow("output directory is a file")
        << QStringList{"-o", "plain.txt", clip, "b/clip.mov"} << "is a file";
    // The inputs are folders here. a/clip.mp4 and b/clip.mov would both become clip.avi in out, so
    // one result would replace the other; the run has to stop before out is created.
    QTest::newRow("two inputs, one output name")
        << QStringList{"-o", "out", "a", "b"} << "inputs would get the same output name in";
    QTest::newRow("settings file missing") << QStringList{"--settings", "none.json", clip}
                                           << "cannot read the settings file none.json";
    // A device that never reaches its end: reading it whole would not finish. The check on the
    // kind of file therefore has to come before any reading.
    QTest::newRow("settings file /dev/zero")
        << QStringList{"--settings", "/dev/zero", clip}
        << "cannot read the settings file /dev/zero: not a regular file";
    QTest::newRow("settings file a FIFO") << QStringList{"--settings", "fifo.json", clip}
                                          << "cannot read the settings file fifo.json: not a "
                                             "regular file";
    QTest::newRow("settings file a folder") << QStringList{"--settings", "folder.json", clip}
                                            << "cannot read the settings file folder.json: not "
                                               "a regular file";
    QTest::newRow("settings file of 100 MB")
        << QStringList{"--settings", "huge.json", clip}
        << "cannot read the settings file huge.json: larger than 64 KiB";
    // Pins the exact edge of the limit, where the row above is far beyond it.
    QTest::newRow("settings file a byte over 64 KiB")
        << QStringList{"--settings", "just-too-large.json", clip}
        << "cannot read the settings file just-too-large.json: larger than 64 KiB";
    QTest::newRow("settings file not JSON") << QStringList{"--settings", "garbage.json", clip}
                                            << "the settings file garbage.json cannot be used";
    QTest::newRow("settings file stops at a key")
        << QStringList{"--settings", "stopped.json", clip} << "\"outputWidth\" is missing";
    // The rule that refuses --model builder with --format mp4 must also hold when both codes come
    // from a settings file.
    QTest::newRow("settings file with Builder and MP4")
        << QStringList{"--settings", "builder-mp4.json", clip}
        << "Vidlet Builder does not play MP4";
    QTest::newRow("settings file with format 5")
        << QStringList{"--settings", "format5.json", clip} << "names output format 5";
    QTest::newRow("settings file with TV type 0")
        << QStringList{"--settings", "tv0.json", clip} << "names TV type 0";
    QTest::newRow("settings file with 12-bit pixels")
        << QStringList{"--settings", "depth12.json", clip} << "pixel depth of 12 bits";
    // The window shows these codes as Fill/Stretch or as off; the tool takes none it cannot name.
    const QString scalingTable = QStringLiteral(
        "; the modes are 3 (Contain/Letterbox), 2 (Cover/Zoom) and 1 (Fill/Stretch)");
    QTest::newRow("settings file with scaling mode 99")
        << QStringList{"--settings", "scaling99.json", clip}
        << "the settings file scaling99.json names scaling mode 99" + scalingTable;
    // --scaling fill would replace the bad code 0, yet the file is still refused. The file's codes
    // are checked as they stand, before options are laid over them.
    QTest::newRow("settings file with scaling mode 0, --scaling given")
        << QStringList{"--settings", "scaling0.json", "--scaling", "fill", clip}
        << "the settings file scaling0.json names scaling mode 0" + scalingTable;
    QTest::newRow("settings file with normalisation 5")
        << QStringList{"--settings", "normalize5.json", clip}
        << "the settings file normalize5.json names normalisation 5; it is 1 (on) or 0 (off)";
    QTest::newRow("settings file with audio -1")
        << QStringList{"--settings", "audio-1.json", clip}
        << "the settings file audio-1.json names RVF audio -1; it is 1 (on) or 0 (off)";
    QTest::newRow("settings file with audio 2 for AVI")
        << QStringList{"--settings", "audio2-avi.json", clip}
        << "the settings file audio2-avi.json names RVF audio 2";
    // preview has to apply the same checks to a settings file as a conversion does.
    QTest::newRow("preview with a settings file's scaling mode 99")
        << QStringList{"preview", clip, "--settings", "scaling99.json", "--png", "p.png"}
        << "names scaling mode 99";
    // The format is the start profile's AVI, as no option changes it. --bits is refused here and
    // not silently ignored.
    QTest::newRow("--bits with AVI") << QStringList{"--bits", "8", clip}
                                     << "--bits is only for RVF files (--format rvf), not for AVI";
    QTest::newRow("--no-audio with MP4")
        << QStringList{"--no-audio", "--format", "mp4", clip}
        << "--no-audio is only for RVF files (--format rvf), not for MP4";
    // What counts is the format after the settings file has been applied. The counterpart is in
    // goodCommandLines_data(), where --bits is accepted without --format because nano-rvf8.json
    // names RVF.
    QTest::newRow("--bits with a settings file's AVI")
        << QStringList{"--settings", "format-avi.json", "--bits", "16", clip}
        << "--bits is only for RVF files";
    QTest::newRow("conversion bits") << QStringList{"--format", "rvf", "--bits", "12", clip}
                                     << "--bits must be 8 or 16, not '12'";
    QTest::newRow("start not a time")
        << QStringList{"--start", "1m30", clip}
        << "--start must be a time in seconds or HH:MM:SS(.ss), not '1m30'";
    // After a colon the seconds end below 60, so 0:60 is no other way to write 1:00. A plain 60
    // without a colon would be fine.
    QTest::newRow("start with 60 seconds")
        << QStringList{"--start=0:60", clip} << "--start must be a time";
    QTest::newRow("negative duration")
        << QStringList{"--duration", "-3", clip} << "--duration must be a time";
    // 0:00 is a well-formed time and parseTimeText() accepts zero, so this refusal comes from a
    // separate rule for durations.
    QTest::newRow("duration of nothing")
        << QStringList{"--duration", "0:00", clip} << "--duration must be longer than 0 seconds";
    QTest::newRow("fit without dry run")
        << QStringList{"--fit", "4G", clip} << "--fit needs --dry-run";
    // T is not among the units that parseSizeText() knows; sizeTexts_data() has the same case as
    // "4T".
    QTest::newRow("fit in terabytes") << QStringList{"--dry-run", "--fit", "2T", clip}
                                      << "--fit must be a size such as 4G, 3900M or 750000K, "
                                         "not '2T'";
    QTest::newRow("dry run with a value")
        << QStringList{"--dry-run=yes", clip} << "--dry-run takes no value";
    QTest::newRow("preview without a picture")
        << QStringList{"preview", clip} << "preview needs --png OUT.png or --sheet OUT.png";
    QTest::newRow("preview without a file")
        << QStringList{"preview", "--png", "p.png"} << "preview needs a video file";
    QTest::newRow("preview two files")
        << QStringList{"preview", clip, "b/clip.mov", "--png", "p.png"}
        << "preview takes one video file, not 2";
    QTest::newRow("preview scale") << QStringList{"preview", clip, "--scale", "3", "--png", "p.png"}
                                   << "--scale must be 1 or 2, not '3'";
    QTest::newRow("preview time") << QStringList{"preview", clip, "--at", "soon", "--png", "p.png"}
                                  << "--at must be a time";
    QTest::newRow("preview bits with AVI")
        << QStringList{"preview", clip, "--format", "avi", "--bits", "8", "--png", "p.png"}
        << "--bits is only for RVF files";
    // --jobs is a valid option of the tool, but each command has its own set, and the message
    // names the command that doesn't know it.
    QTest::newRow("preview with a conversion option")
        << QStringList{"preview", clip, "--jobs", "2", "--png", "p.png"}
        << "unknown option --jobs for preview";
    // The output is spelled differently from the input but leads to the same file. Comparing the
    // two texts would miss this, and the picture would overwrite the video.
    QTest::newRow("preview writing over the video")
        << QStringList{"preview", clip, "--png", "a/./clip.mp4"} << "is the video itself";
    QTest::newRow("inspect without a file")
        << QStringList{"inspect"} << "inspect needs an RVF file";
    // y.rvf doesn't exist. The message is about the number of files, so the count has to be
    // checked before any file is opened.
    QTest::newRow("inspect two files")
        << QStringList{"inspect", "x.rvf", "y.rvf"} << "inspect takes one RVF file, not 2";
    QTest::newRow("inspect bits") << QStringList{"inspect", "x.rvf", "--bits", "12"}
                                  << "--bits must be 8 or 16, not '12'";
    QTest::newRow("inspect frame without png")
        << QStringList{"inspect", "x.rvf", "--frame", "3"} << "--frame needs --png OUT.png";
    QTest::newRow("inspect negative frame")
        << QStringList{"inspect", "x.rvf", "--frame", "-1", "--png", "f.png"}
        << "--frame must be a frame number from 0 on, not '-1'";
    QTest::newRow("inspect with a conversion option")
        << QStringList{"inspect", "x.rvf", "--jobs", "2"} << "unknown option --jobs for inspect";
    QTest::newRow("inspect writing over the file")
        << QStringList{"inspect", "x.rvf", "--png", "./x.rvf"} << "is the inspected file itself";
    // Neither file exists yet, so the clash has to be found from the names; otherwise the second
    // output would replace the first.
    QTest::newRow("inspect png and wav the same file")
        << QStringList{"inspect", "x.rvf", "--png", "o", "--wav", "o"}
        << "--png and --wav name the same file";
}

void TestCliOptions::badUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Taken for each row and not once for the class, so that a file left by one row is blamed on
    // that row alone. The listing holds the names directly in m_dir.
    const QStringList before =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // m_dir is passed along because the rows name their files relative to it.
    const cli::ToolRun run = cli::runTool(args, m_dir.path());
    QVERIFY2(run.err.startsWith(QStringLiteral("vidlet-convert: ")), qPrintable(run.err));
    // The tool's error text is the failure message, so a failed row shows what was printed instead
    // of the expected part.
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    // Errors belong on standard error alone; a script that reads standard output must get nothing
    // from a refused command line.
    QCOMPARE(run.out, QString());
    // Nothing was created.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The arguments are byte arrays, since a QStringList could not hold them: converting to QString
// would already replace the bad bytes. In the expected messages "\\xff" is the four characters
// \xff, which is how the tool prints such a byte.
void TestCliOptions::argumentsThatAreNotUtf8_data() {
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<QString>("message");
    const QByteArray clip("a/clip.mp4");

    // Every path the tool takes; as text each would be another name, with U+FFFD in it.
    QTest::newRow("an input that exists")
        << QByteArrayList{"bad\xff.mp4"} << "the argument 'bad\\xff.mp4' is not valid UTF-8";
    QTest::newRow("an input among good ones")
        << QByteArrayList{clip, "bad\xff.mp4", "b"} << "the argument 'bad\\xff.mp4'";
    QTest::newRow("an input after --")
        << QByteArrayList{"--", "bad\xff.mp4"} << "the argument 'bad\\xff.mp4'";
    QTest::newRow("an output folder")
        << QByteArrayList{"-o", "o\xff/", clip} << "the argument 'o\\xff/' is not valid UTF-8";
    // Option and path are one argument here, so the message quotes the whole of it, "-o" included.
    // In the row above the path is an argument of its own and is quoted alone.
    QTest::newRow("an output joined to its option")
        << QByteArrayList{"-oo\xff/", clip} << "the argument '-oo\\xff/'";
    QTest::newRow("an output after =")
        << QByteArrayList{clip, "--output=o\xff.avi"} << "the argument '--output=o\\xff.avi'";
    // The file exists and its content is usable. The refusal has to come from the name.
    QTest::newRow("a settings file that exists")
        << QByteArrayList{"--settings", "s\xff.json", clip} << "the argument 's\\xff.json'";
    QTest::newRow("inspect's file")
        << QByteArrayList{"inspect", "x\xff.rvf"} << "the argument 'x\\xff.rvf' is not valid UTF-8";
    QTest::newRow("inspect's --png")
        << QByteArrayList{"inspect", "x.rvf", "--png", "f\xff.png"} << "the argument 'f\\xff.png'";
    QTest::newRow("inspect's --wav") << QByteArrayList{"inspect", "x.rvf", "--wav=w\xff.wav"}
                                     << "the argument '--wav=w\\xff.wav'";
    QTest::newRow("preview's file") << QByteArrayList{"preview", "bad\xff.mp4", "--png", "p.png"}
                                    << "the argument 'bad\\xff.mp4'";
    QTest::newRow("preview's --sheet")
        << QByteArrayList{"preview", clip, "--sheet", "s\xff.png"} << "the argument 's\\xff.png'";
    // 0xE4 opens a three-byte sequence in UTF-8, but "n" can't continue it. The expected message
    // is about the argument and not about the choices for --model, so the encoding is checked
    // before any value is looked at.
    QTest::newRow("a value that is no path")
        << QByteArrayList{"--model", "n\xe4no", clip} << "the argument 'n\\xe4no'";
    // Shown as far as it is text: valid sequences as characters, controls escaped, each other
    // byte as \xNN.
    QTest::newRow("a sequence cut short")
        << QByteArrayList{"cut\xc3"} << "the argument 'cut\\xc3' is not valid UTF-8";
    // C3 A9 is a valid é and is shown as such. ED A0 80 would be U+D800, a surrogate that UTF-8
    // doesn't allow, so its three bytes are escaped one by one. The control byte 1B is valid UTF-8
    // but is printed as \e, which keeps it from reaching the terminal.
    QTest::newRow("an encoded surrogate beside a valid character and a control")
        << QByteArrayList{"caf\xc3\xa9\xed\xa0\x80\x1b.mp4"}
        << "the argument 'caf\u00e9\\xed\\xa0\\x80\\e.mp4' is not valid UTF-8";
    // C0 AF would decode to "/" in two bytes where one is enough, a form that UTF-8 forbids. The
    // literal is in two pieces because "b" is a hex digit and would otherwise be read as part of
    // the escape \xaf.
    QTest::newRow("an overlong slash")
        << QByteArrayList{"a\xc0\xaf" "b.mp4"} << "the argument 'a\\xc0\\xafb.mp4'";
    // Valid UTF-8 is taken as it is, U+FFFD itself too: the usage error is another one.
    QTest::newRow("a name in UTF-8") << QByteArrayList{"-o", "na\xc3\xafve.mp4", clip}
                                     << "the output file's extension should be .avi, not .mp4";
    // EF BF BD is the proper encoding of U+FFFD. Looking for that character in the decoded text is
    // therefore no way to find bad arguments: this valid name would be refused too.
    QTest::newRow("a name with U+FFFD in it")
        << QByteArrayList{"-o", "o\xef\xbf\xbd.mp4", clip}
        << "the output file's extension should be .avi, not .mp4";
}

void TestCliOptions::argumentsThatAreNotUtf8() {
    QFETCH(QByteArrayList, args);
    QFETCH(QString, message);
    const QStringList before =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The one step that differs from badUsage(): the arguments are handed over as bytes, with no
    // QString in between.
    const cli::ToolRun run = cli::runToolWithBytes(args, m_dir.path());
    QVERIFY2(run.err.startsWith(QStringLiteral("vidlet-convert: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The inputs named here need not exist, because the test stops after parsing and choosing the
// profile. Rules that need the inputs or the output path are left to badUsage().
void TestCliOptions::goodCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    // TV type, format, scaling, normalise, bit depth, audio
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("output");
    // 0 stands for "--jobs not given". It can't be confused with a real choice, as the option
    // itself accepts 1 to 256.
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("overwrite");

    QTest::newRow("defaults: the window's start profile")
        << QStringList{"a.mp4"} << QList<int>{3, 1, 3, 1, 16, 1} << QStringList{"a.mp4"}
        << QString() << 0 << false << false;
    // nano is TV type 2, rvf is format 2, fill is scaling 1 and --no-normalize gives 0. Depth 16
    // and audio 1 stay as in the start profile. The inputs keep their order although options stand
    // between them.
    QTest::newRow("options between and after the inputs")
        << QStringList{"a.mp4", "--model",        "nano", "b.mov", "--format=rvf", "--scaling",
                       "fill",  "--no-normalize", "-o",   "out",   "--jobs",       "3"}
        << QList<int>{2, 2, 1, 0, 16, 1} << QStringList{"a.mp4", "b.mov"} << "out" << 3 << false
        << false;
    // Values may be in any case: BUILDER gives 1, Rvf gives 2 and COVER gives 2. The closing slash
    // of "dir/" must survive parsing, since it is what marks the output as a directory.
    QTest::newRow("values in any case, --output=, flags")
        << QStringList{"--model=BUILDER", "--format", "Rvf",         "--scaling", "COVER",
                       "--output=dir/",   "--quiet",  "--overwrite", "a.mp4"}
        << QList<int>{1, 2, 2, 1, 16, 1} << QStringList{"a.mp4"} << "dir/" << 0 << true << true;
    // Repeated options replace each other: normalisation ends at 1, the format at AVI (1) and the
    // jobs at 2. "out" passes with a single input because the extension rule tested in badUsage()
    // is applied later than this test goes.
    QTest::newRow("-oPATH, the last choice counts")
        << QStringList{"-oout", "--no-normalize", "--normalize", "--format", "mp4", "--format",
                       "avi",   "--jobs",         "1",           "--jobs",   "2",   "a.mp4"}
        << QList<int>{3, 1, 3, 1, 16, 1} << QStringList{"a.mp4"} << "out" << 2 << false << false;
    // The "=" separates option and path and is not part of the path.
    QTest::newRow("-o=PATH") << QStringList{"a.mp4", "-o=out/"} << QList<int>{3, 1, 3, 1, 16, 1}
                             << QStringList{"a.mp4"} << "out/" << 0 << false << false;
    // Without "--", --model would take -o as its value. After it, both are plain inputs.
    QTest::newRow("-- ends the options")
        << QStringList{"--", "--model", "-o"} << QList<int>{3, 1, 3, 1, 16, 1}
        << QStringList{"--model", "-o"} << QString() << 0 << false << false;
    QTest::newRow("a lone - is an input") << QStringList{"-"} << QList<int>{3, 1, 3, 1, 16, 1}
                                          << QStringList{"-"} << QString() << 0 << false << false;
    QTest::newRow("settings file: depth and audio come only from there")
        << QStringList{"--settings", "nano-rvf8.json", "a.mp4"} << QList<int>{2, 2, 2, 0, 8, 0}
        << QStringList{"a.mp4"} << QString() << 0 << false << false;
    // The settings file comes last on the line and the options still win, so the order of the two
    // doesn't matter. Model and normalisation change to 3 and 1, while format, scaling, depth and
    // audio keep the file's 2, 2, 8 and 0.
    QTest::newRow("options win over the settings file")
        << QStringList{"--model", "plus", "--normalize", "a.mp4", "--settings", "nano-rvf8.json"}
        << QList<int>{3, 2, 2, 1, 8, 0} << QStringList{"a.mp4"} << QString() << 0 << false << false;
    QTest::newRow("--bits and --no-audio for RVF")
        << QStringList{"--format", "rvf", "--bits", "8", "--no-audio", "a.mp4"}
        << QList<int>{3, 2, 3, 1, 8, 0} << QStringList{"a.mp4"} << QString() << 0 << false << false;
    // Only the depth changes, from 8 to 16. The file's audio 0 must not be reset along with it.
    QTest::newRow("--bits wins over the settings file")
        << QStringList{"--settings", "nano-rvf8.json", "--bits", "16", "a.mp4"}
        << QList<int>{2, 2, 2, 0, 16, 0} << QStringList{"a.mp4"} << QString() << 0 << false
        << false;
    // inspect is a command just as the first argument. Further on it is a file name, and the
    // command stays Convert.
    QTest::newRow("an input called inspect, not first")
        << QStringList{"--format", "rvf", "inspect"} << QList<int>{3, 2, 3, 1, 16, 1}
        << QStringList{"inspect"} << QString() << 0 << false << false;
}

void TestCliOptions::goodCommandLines() {
    QFETCH(QStringList, args);
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(int, jobs);
    QFETCH(bool, quiet);
    QFETCH(bool, overwrite);

    const CommandLine line = parseCommandLine(args);
    // Checked before the fields, whose values mean nothing after an error; the parser's own
    // message explains the failure.
    QVERIFY2(line.ok(), qPrintable(line.error));
    QCOMPARE(line.command, Command::Convert);
    QCOMPARE(line.convert.inputs, inputs);
    QCOMPARE(line.convert.output, output);
    QCOMPARE(line.convert.jobs, jobs);
    QCOMPARE(line.convert.quiet, quiet);
    QCOMPARE(line.convert.overwrite, overwrite);

    // A copy, because the path is changed below. The rows hold bare file names, and this process,
    // unlike the tool, is not given m_dir to work in, so the name is completed here.
    ProfileChoices choices = line.convert.choices;
    // An empty name means no settings file and has to stay empty; filePath() would turn it into
    // the path of the folder.
    if (!choices.settingsFile.isEmpty())
        choices.settingsFile = m_dir.filePath(choices.settingsFile);
    const ProfileChoice choice = chooseProfile(choices);
    QVERIFY2(choice.ok(), qPrintable(choice.error));
    const ProfileSnapshot& p = choice.profile;
    // The additional parentheses are needed: the preprocessor doesn't treat braces as grouping, so
    // the commas in the list would split it into several macro arguments.
    QCOMPARE((QList<int>{p.TVTypeOption, p.outputFormat, p.videoWindowOption, p.normalizeAudio,
                         p.videoBitDepth, p.audioEnable}),
             codes);
    // The derived values are the profile table's for the chosen model and format.
    const ProfileSnapshot recomputed = calculatedVideoData(p);
    QCOMPARE(p.outputWidth, recomputed.outputWidth);
    QCOMPARE(p.outputHeight, recomputed.outputHeight);
    QCOMPARE(p.outputFrameRate, recomputed.outputFrameRate);
    QCOMPARE(p.outputAudioSampleRate, recomputed.outputAudioSampleRate);
}

void TestCliOptions::helpAndVersion() {
    // "--jobs nonsense" would be an error by itself. A request for help has to win even when it
    // comes after the mistake.
    const cli::ToolRun help = cli::runTool({QStringLiteral("a.mp4"), QStringLiteral("--jobs"),
                                            QStringLiteral("nonsense"), QStringLiteral("--help")},
                                           m_dir.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: vidlet-convert [options] INPUT...")));
    for (const char* option : {"--model", "--format", "--scaling", "--normalize", "--no-normalize",
                               "--settings", "-o", "--jobs", "--quiet", "--overwrite", "--version",
                               "inspect", "--bits", "--no-audio", "--frame", "--png", "--wav"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    QCOMPARE(help.err, QString());
    // An example of its use on the line under an option's description; an option used alone
    // has none (its example would be its own name: "e.g. --quiet").
    for (const CommandLineOption& option : commandLineOptions()) {
        // An option may have several names, and none of them spelled out by itself counts as an
        // example.
        for (const QString& name : option.names)
            QVERIFY2(option.example != spelledOption(name), qPrintable(option.example));
        // The line break belongs to the searched text: the example has to end its line, so a
        // longer text that merely begins with it doesn't pass.
        if (!option.example.isEmpty())
            QVERIFY2(help.out.contains(QStringLiteral("e.g. ") + option.example + u'\n'),
                     qPrintable(option.example));
    }
    // Matches an example made of one option name and nothing else, such as "e.g. --quiet" at the
    // end of a line. "e.g. --jobs 4" doesn't match, as a blank is not in the character class. This
    // looks at the printed text, while the loop above looks at the option table.
    static const QRegularExpression onlyAnOption(QStringLiteral("e\\.g\\. -[-\\w]+\n"));
    QVERIFY2(!help.out.contains(onlyAnOption), qPrintable(help.out));
    QVERIFY(help.out.contains(QStringLiteral("vidlet-convert preview INPUT")));
    // The line break in the middle is where the help text wraps, so wrapping that paragraph
    // differently means changing this string as well.
    QVERIFY(
        help.out.contains(QStringLiteral("Only untrimmed outputs (without --start\nand "
                                         "--duration) are byte for byte the window's.")));
    // Also after a mistake and where it would be an option's value.
    for (const QStringList& args :
         {QStringList{"--frobnicate", "-h"}, QStringList{"--quiet=1", "--help"},
          QStringList{"a.mp4", "--model", "--help"}}) {
        // Standard output has to equal the first help text in full, so the mistake may not add a
        // word to it.
        const cli::ToolRun run = cli::runTool(args, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, help.out);
    }
    // And beside an argument that is not UTF-8.
    const cli::ToolRun helpBesideBytes =
        cli::runToolWithBytes({QByteArray("bad\xff.mp4"), QByteArray("--help")}, m_dir.path());
    QCOMPARE(helpBesideBytes.exitCode, 0);
    QCOMPARE(helpBesideBytes.out, help.out);

    const cli::ToolRun version = cli::runTool({QStringLiteral("--version")}, m_dir.path());
    QCOMPARE(version.exitCode, 0);
    // Compares the whole output, line break included, so that scripts can rely on a single line
    // with the version at its end.
    QCOMPARE(version.out, QStringLiteral("vidlet-convert %1\n").arg(programVersion()));
}

void TestCliOptions::timeTexts_data() {
    QTest::addColumn<QString>("text");
    // A negative number is free to mark refused texts, because no accepted text gives a time below
    // zero ("-1" is itself refused).
    QTest::addColumn<double>("seconds");  // < 0: refused

    // Without a colon the number may exceed 59; the limit applies to fields that follow a colon.
    QTest::newRow("whole seconds") << "90" << 90.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("decimal seconds") << "2.5" << 2.5;
    QTest::newRow("a point first") << ".5" << 0.5;
    QTest::newRow("a point last") << "3." << 3.0;
    // 1 * 3600 + 2 * 60 + 3 = 3723.
    QTest::newRow("HH:MM:SS") << "01:02:03" << 3723.0;
    QTest::newRow("HH:MM:SS.ss") << "00:01:02.25" << 62.25;
    QTest::newRow("H:M:S") << "1:2:3" << 3723.0;
    // Two fields are minutes and seconds, not hours and minutes: 2 * 60 + 30 = 150.
    QTest::newRow("MM:SS") << "2:30" << 150.0;
    // The first field has no upper limit: 100 * 3600 = 360000.
    QTest::newRow("100 hours") << "100:00:00" << 360000.0;
    QTest::newRow("59.99 seconds after a colon") << "0:59.99" << 59.99;
    QTest::newRow("empty") << "" << -1.0;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("60 seconds after a colon") << "1:60" << -1.0;
    QTest::newRow("60 minutes after a colon") << "1:60:00" << -1.0;
    QTest::newRow("four fields") << "1:2:3:4" << -1.0;
    // Only the last field may have a fraction; 1.5 minutes has to be written as 1:30 or 90.
    QTest::newRow("a fraction before a colon") << "1.5:00" << -1.0;
    QTest::newRow("two points") << "1.2.3" << -1.0;
    QTest::newRow("an empty field") << ":30" << -1.0;
    QTest::newRow("an empty last field") << "1:" << -1.0;
    QTest::newRow("exponent") << "1e3" << -1.0;
    QTest::newRow("a unit") << "90s" << -1.0;
    QTest::newRow("blank") << " 5" << -1.0;
    QTest::newRow("only a point") << "." << -1.0;
}

void TestCliOptions::timeTexts() {
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> parsed = parseTimeText(text);
    if (seconds < 0) {
        // If a text is accepted by mistake, the failure message shows the number it was read as.
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
        return;
    }
    QVERIFY(parsed);
    // QCOMPARE compares doubles with a small relative tolerance, so rounding in the parsed
    // fractions doesn't fail a row.
    QCOMPARE(*parsed, seconds);
}

void TestCliOptions::sizeTexts_data() {
    QTest::addColumn<QString>("text");
    // 0 can mark a refusal because a size of zero is refused too, and no accepted row needs that
    // value.
    QTest::addColumn<qint64>("bytes");  // 0: refused

    QTest::newRow("bytes") << "1000" << qint64(1000);
    QTest::newRow("bytes with B") << "100B" << qint64(100);
    // Units count in steps of 1024, so 4G is 4294967296 bytes. The cast on the first factor makes
    // the whole product 64-bit; in int it would overflow.
    QTest::newRow("4G") << "4G" << qint64(4) * 1024 * 1024 * 1024;
    QTest::newRow("3900M") << "3900M" << qint64(3900) * 1024 * 1024;
    QTest::newRow("750000K") << "750000K" << qint64(750000) * 1024;
    QTest::newRow("lower case with B") << "2kb" << qint64(2048);
    QTest::newRow("GB") << "1GB" << qint64(1024) * 1024 * 1024;
    // 1.5 * 1024 = 1536 units of the next smaller size, which keeps the expected value in whole
    // numbers.
    QTest::newRow("a fraction of G") << "1.5G" << qint64(1536) * 1024 * 1024;
    QTest::newRow("a fraction of a byte dropped") << "1.5K" << qint64(1536);
    // Less than one whole byte remains as nothing, and nothing is refused like a plain 0.
    QTest::newRow("0.5 bytes") << "0.5" << qint64(0);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("negative") << "-1G" << qint64(0);
    QTest::newRow("T is no unit") << "4T" << qint64(0);
    QTest::newRow("only a unit") << "G" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("two points") << "1.2.3M" << qint64(0);
    QTest::newRow("a blank before the unit") << "4 G" << qint64(0);
    QTest::newRow("two units") << "4MG" << qint64(0);
    // 5000000000 * 2^30 is about 5.4e18. That is above 2^62 (about 4.6e18) but would still fit a
    // qint64, so the row tests the parser's own limit and not merely an overflow.
    QTest::newRow("beyond 2^62 bytes") << "5000000000G" << qint64(0);
}

void TestCliOptions::sizeTexts() {
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<qint64> parsed = parseSizeText(text);
    // The check has to come before *parsed is used, since reading an empty optional is undefined
    // behaviour.
    if (bytes == 0) {
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(*parsed, bytes);
}

// Starts the tests with a QCoreApplication and no window system, so they also run without a
// display. The .moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
