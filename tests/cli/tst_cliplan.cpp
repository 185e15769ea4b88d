// vidlet-convert's planning and trimming on real clips: the dry run's sizes and totals against
// figures worked out by hand for every model and format (and the RVF size against the file then
// converted), --fit on both sides of the total, nothing written by a dry run; --start and
// --duration giving outputs of the asked length in every format, and a start past the end
// failing that file alone; --bits and --no-audio making the files a settings file makes.
#include "ToolRun.h"
#include "app/cli/BatchOptions.h"
#include "app/cli/RvfReader.h"
#include "convert/BatchRunner.h"
#include "support/MediaTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// An unreadable file and an empty one both give an empty array, so a caller must check the size
// before it compares two results, or two failed reads would count as equal.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and the write took every byte. WriteOnly truncates, so a file left
// by an earlier data row is replaced whole.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Full paths of everything below the folder, hidden entries and subfolders included, so a leftover
// dot file or an empty output folder shows up too. Only names are compared, not contents.
QStringList treeOf(const QString& dir) {
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    // The iterator promises no order, so two lists of the same tree can be compared only once
    // sorted.
    names.sort();
    return names;
}

// The bytes of a dry run's row for an input ("  a.mp4 -> a.avi  00:00:02.00  375000 bytes").
qint64 rowBytes(const QString& out, const QString& input) {
    // The input is escaped so that the dot in "a.mp4" matches only a dot. MultilineOption lets ^
    // match at the start of each row, and two spaces must stand before the digits, which keeps the
    // pattern off the time column: the sample row above gives 375000.
    const QRegularExpression row(
        QStringLiteral("^  %1 -> .*  (\\d+) bytes").arg(QRegularExpression::escape(input)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = row.match(out);
    // A missing row gives -1, which no expected size equals and which fails a check for more than
    // zero.
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

// Qt Test runs initTestCase first, then each slot once for every row of its _data partner. All of
// them share the two clips and the folder. Folder "more" must hold nothing but b.mov, since runs
// that are given the folder expect exactly one file from it.
class TestCliPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dryRunTotals_data();
    void dryRunTotals();
    void rvfDryRunSizeIsTheConvertedSize_data();
    void rvfDryRunSizeIsTheConvertedSize();
    void fitAndWhatCannotBeProbed();
    void trimmedOutputs_data();
    void trimmedOutputs();
    void rvfSoundStaysInStep();
    void startPastTheEndFailsThatFile();
    void runnerWeighsFilesByTheirTrimmedLength();
    void bitsAndNoAudioAsASettingsFile_data();
    void bitsAndNoAudioAsASettingsFile();

private:
    // Also the working directory of the runs that use relative paths. It is deleted with the test
    // object, together with whatever is left in it.
    QTemporaryDir m_dir;
    QString m_a;  // 2 s at 30 fps, 160 x 120, with sound: its probed length is 2.00 s
    QString m_b;  // the same in another folder and container
};

// A failure here keeps Qt Test from running the other slots, so they can use the clips without
// checking them again.
void TestCliPlan::initTestCase() {
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    spec.fps = 30;
    m_a = media::makeClip(m_dir.filePath(QStringLiteral("a.mp4")), spec);
    QVERIFY(!m_a.isEmpty());
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("more")));
    m_b = media::makeClip(m_dir.filePath(QStringLiteral("more/b.mov")), spec);
    QVERIFY(!m_b.isEmpty());
}

// Sizes are written as products, so each factor can be checked. AVI for Vidlet Plus is 2 x 187500
// = 375000 bytes a file. In the row that starts at 1.5 s, the 5 s asked for are cut at the end of
// the clip: 2 - 1.5 = 0.5 s, half of 187500 = 93750 bytes, and 1 s for both files.
void TestCliPlan::dryRunTotals_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("perFile");  // bytes for 2.00 s, worked out by hand
    QTest::addColumn<QString>("total");   // the length of both files

    // AVI and MP4: the window's estimate, 2 s x its bytes per second.
    QTest::newRow("AVI, Vidlet Plus") << QStringList{} << qint64(2 * 187500) << "00:00:04.00";
    QTest::newRow("AVI, Vidlet Nano")
        << QStringList{"--model", "nano"} << qint64(2 * 37500) << "00:00:04.00";
    QTest::newRow("AVI, Vidlet Builder")
        << QStringList{"--model", "builder"} << qint64(2 * 37500) << "00:00:04.00";
    QTest::newRow("MP4, Vidlet Plus")
        << QStringList{"--format", "mp4"} << qint64(2 * 16384) << "00:00:04.00";
    QTest::newRow("MP4, Vidlet Nano")
        << QStringList{"--format", "mp4", "--model", "nano"} << qint64(2 * 12288) << "00:00:04.00";
    // RVF: 60 records of the frame (2 or 1 byte a pixel) and, with audio, 2048 bytes.
    QTest::newRow("RVF, Vidlet Plus, 16-bit")
        << QStringList{"--format", "rvf"} << qint64(60 * (210 * 135 * 2 + 2048)) << "00:00:04.00";
    // At one byte a pixel the frame is 210 x 135 = 28350 bytes; with the sound a record is 30398
    // and 60 of them make 1823880. The 16-bit row above has 58748 a record, as only the frame
    // doubles.
    QTest::newRow("RVF, Vidlet Plus, 8-bit") << QStringList{"--format", "rvf", "--bits", "8"}
                                             << qint64(60 * (210 * 135 + 2048)) << "00:00:04.00";
    // Without audio the 2048 bytes leave the record altogether and are not kept as silence: 60 x
    // 8192 = 491520 bytes.
    QTest::newRow("RVF, Vidlet Nano, 16-bit, no audio")
        << QStringList{"--format", "rvf", "--model", "nano", "--no-audio"} << qint64(60 * 8192)
        << "00:00:04.00";
    QTest::newRow("RVF, Vidlet Nano, 8-bit")
        << QStringList{"--format", "rvf", "--model", "nano", "--bits", "8"}
        << qint64(60 * (4096 + 2048)) << "00:00:04.00";
    QTest::newRow("RVF, Vidlet Builder, 16-bit")
        << QStringList{"--format", "rvf", "--model", "builder"} << qint64(60 * (12288 + 2048))
        << "00:00:04.00";
    QTest::newRow("RVF, Vidlet Builder, 8-bit, no audio")
        << QStringList{"--format", "rvf", "--model", "builder", "--bits", "8", "--no-audio"}
        << qint64(60 * 6144) << "00:00:04.00";
    // A trimmed length counts: 0.5 s from 1.5 s on.
    QTest::newRow("AVI, Vidlet Plus, the last half second")
        << QStringList{"--start", "1.5", "--duration", "5"} << qint64(187500 / 2) << "00:00:01.00";
    // One second is 30 records of 8192 + 2048 = 10240 bytes, so 307200 a file. The start changes
    // nothing in the size here, because 0.5 + 1 s still lies within the 2 s clip.
    QTest::newRow("RVF, Vidlet Nano, 1 s from 00:00:00.5")
        << QStringList{"--format", "rvf",        "--model",    "nano",
                       "--start",  "00:00:00.5", "--duration", "1"}
        << qint64(30 * (8192 + 2048)) << "00:00:02.00";
}

// Passes one file by name and the other through its folder. The paths are relative to the working
// directory, so the rows are looked up as "a.mp4" and "more/b.mov".
void TestCliPlan::dryRunTotals() {
    QFETCH(QStringList, options);
    QFETCH(qint64, perFile);
    QFETCH(QString, total);
    const cli::ToolRun run = cli::runTool(
        QStringList{"--dry-run", "-o", "out", "a.mp4", "more"} + options, m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // A dry run in which every file can be probed must leave the error stream empty, warnings
    // included.
    QCOMPARE(run.err, QString());
    QCOMPARE(rowBytes(run.out, QStringLiteral("a.mp4")), perFile);
    QCOMPARE(rowBytes(run.out, QStringLiteral("more/b.mov")), perFile);
    QVERIFY2(run.out.contains(
                 QStringLiteral("Total: 2 files, %1, %2 bytes").arg(total).arg(2 * perFile)),
             qPrintable(run.out));
}

void TestCliPlan::rvfDryRunSizeIsTheConvertedSize_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("Vidlet Plus, 16-bit") << QStringList{};
    QTest::newRow("Vidlet Builder, 8-bit, no audio")
        << QStringList{"--model", "builder", "--bits", "8", "--no-audio"};
    QTest::newRow("Vidlet Nano, trimmed")
        << QStringList{"--model", "nano", "--start", "0.4", "--duration", "1.2"};
}

// Plans and then converts with the same options, so the planned size is held against a real file.
// For the trimmed Vidlet Nano row, 1.2 s x 30 = 36 records of 10240 bytes make 368640.
void TestCliPlan::rvfDryRunSizeIsTheConvertedSize() {
    QFETCH(QStringList, options);
    options << QStringLiteral("--format") << QStringLiteral("rvf") << QStringLiteral("--quiet");
    const QString output = m_dir.filePath(QStringLiteral("sized.rvf"));
    // The row before this one left its file under the same name. It has to go first, or the later
    // check that the dry run created nothing would fail.
    QFile::remove(output);
    const cli::ToolRun plan =
        cli::runTool(QStringList{"--dry-run", "-o", output, m_a} + options, m_dir.path());
    QVERIFY2(plan.exitCode == 0, qPrintable(plan.out + plan.err));
    const qint64 planned = rowBytes(plan.out, QStringLiteral("a.mp4"));
    // Stops at a row that was not found (-1) with the tool's output at hand, before a conversion
    // is run for nothing.
    QVERIFY2(planned > 0, qPrintable(plan.out));
    QVERIFY(!QFileInfo::exists(output));

    const cli::ToolRun convert = cli::runTool(QStringList{"-o", output, m_a} + options);
    QVERIFY2(convert.exitCode == 0, qPrintable(convert.err));
    QCOMPARE(QFileInfo(output).size(), planned);
}

void TestCliPlan::fitAndWhatCannotBeProbed() {
    // AVI for Vidlet Plus: 375000 bytes a file, 750000 for both.
    struct Case {
        QString size;
        int exitCode;
        QString verdict;
    };
    // K and G count in powers of 1024: 732K is 732 x 1024 = 749568, and 750000 - 749568 = 432
    // bytes too many. A size equal to the total still fits, with 0 to spare, while one byte less
    // makes the exit status 1.
    const QList<Case> cases{
        {QStringLiteral("750000"), 0, QStringLiteral(": yes, 0 bytes to spare")},
        {QStringLiteral("4G"), 0,
         QStringLiteral("Fits in 4294967296 bytes (~4 GB): yes, "
                        "4294217296 bytes to spare")},
        {QStringLiteral("732K"), 1,
         QStringLiteral("Fits in 749568 bytes (~732 KB): no, 432 bytes too many")},
        {QStringLiteral("749999B"), 1, QStringLiteral(": no, 1 bytes too many")},
    };
    // Taken before the first run and before broken.mp4 is written, so the comparison at the end
    // covers every dry run of this test.
    const QStringList before = treeOf(m_dir.path());
    for (const Case& c : cases) {
        const cli::ToolRun run = cli::runTool(
            {"--dry-run", "--fit", c.size, "-o", "new/folder/", "a.mp4", "more"}, m_dir.path());
        QVERIFY2(run.exitCode == c.exitCode, qPrintable(c.size + u'\n' + run.out + run.err));
        QVERIFY2(run.out.contains(c.verdict), qPrintable(run.out));
    }

    // A file that cannot be probed is listed as a conversion lists it, counted out of the
    // totals, and makes the exit status 1 though the rest fits.
    const QString broken = m_dir.filePath(QStringLiteral("broken.mp4"));
    QVERIFY(writeFile(broken, "not a video"));
    const cli::ToolRun run = cli::runTool(
        {"--dry-run", "--fit", "4G", "-o", "new/folder/", "a.mp4", "broken.mp4"}, m_dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("Total: 1 file, 00:00:02.00, 375000 bytes")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral(": yes,")), qPrintable(run.out));
    QCOMPARE(cli::listed(run.err, QStringLiteral("Failed:")),
             QStringList{QStringLiteral("broken.mp4: Unsupported file!")});
    // Must be removed before the trees are compared, or the test's own file would count as
    // something a run wrote.
    QVERIFY(QFile::remove(broken));

    // No run wrote anything, nor created the output folder.
    QCOMPARE(treeOf(m_dir.path()), before);
}

// An empty start or duration means that the option is left out of the command, not passed with an
// empty value.
void TestCliPlan::trimmedOutputs_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<double>("seconds");  // the length asked for

    QTest::newRow("AVI, 1 s from 0.5 s") << "avi"
                                         << "0.5"
                                         << "1" << 1.0;
    QTest::newRow("MP4, 0.75 s from 00:00:01") << "mp4"
                                               << "00:00:01"
                                               << "0.75" << 0.75;
    QTest::newRow("RVF, 1.2 s from 0.4 s") << "rvf"
                                           << "0.4"
                                           << "1.2" << 1.2;
    QTest::newRow("RVF, from 1.5 s to the end") << "rvf"
                                                << "1.5"
                                                << "" << 0.5;
    QTest::newRow("AVI, the first 0.5 s") << "avi"
                                          << ""
                                          << "0.5" << 0.5;
}

void TestCliPlan::trimmedOutputs() {
    QFETCH(QString, format);
    QFETCH(QString, start);
    QFETCH(QString, duration);
    QFETCH(double, seconds);
    const QString output = m_dir.filePath(QStringLiteral("trimmed.") + format);
    QStringList args{"--format", format, "--no-normalize", "-o", output, m_a};
    // Options are added only when the row has a value, so the open-ended and from-the-beginning
    // cases are run as a user would type them.
    if (!start.isEmpty())
        args << QStringLiteral("--start") << start;
    if (!duration.isEmpty())
        args << QStringLiteral("--duration") << duration;
    const cli::ToolRun run = cli::runTool(args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

    if (format == u"rvf") {
        // 30 records a second, each with its audio block, and sound in every block.
        const rvf::FileLayout layout = rvf::fileLayout(3, 16, true);
        // The run names no model or bit depth, so the layout has to be that of the defaults,
        // 16-bit with audio. whole() must hold before the record count means anything. The rows
        // expect 1.2 x 30 = 36 and 0.5 x 30 = 15 records; llround takes out any binary rounding in
        // the product.
        const rvf::FileSummary summary = rvf::summarize(QFileInfo(output).size(), layout);
        QVERIFY(summary.whole());
        QCOMPARE(summary.records, qint64(std::llround(seconds * 30)));
        const cli::ToolRun inspect = cli::runTool({"inspect", output});
        QVERIFY2(inspect.out.contains(QStringLiteral("0 of them zero blocks")),
                 qPrintable(inspect.out));
    } else {
        // Within one frame of the output's 24 frames per second.
        const double probed = media::probe(output)
                                  .value(QStringLiteral("format"))
                                  .toObject()
                                  .value(QStringLiteral("duration"))
                                  .toString()
                                  .toDouble();
        // One frame is about 0.042 s, so 0.75 s passes from about 0.708 to 0.792. The tiny extra
        // term absorbs rounding in the printed duration.
        QVERIFY2(std::abs(probed - seconds) <= 1.0 / 24 + 1e-6,
                 qPrintable(QString::number(probed)));
        const QJsonObject video = media::stream(media::probe(output), QStringLiteral("video"));
        QVERIFY(!video.isEmpty());
    }
    QVERIFY(QFile::remove(output));
}

// Checks that picture and sound are trimmed by the same amount: if the sound were not trimmed with
// the picture, the change from silence to tone would fall in another block.
void TestCliPlan::rvfSoundStaysInStep() {
    // Silent for its first second, a tone after it.
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 64;
    spec.height = 64;
    spec.fps = 30;
    // The filter sets the volume to 0 only while t is below 1 s; after that it is bypassed and the
    // clip's tone comes through unchanged.
    spec.extraArgs = QStringList{"-af", "volume=enable='lt(t,1)':volume=0"};
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("quiet-start.mp4")), spec);
    QVERIFY(!clip.isEmpty());
    const QString output = m_dir.filePath(QStringLiteral("step.rvf"));
    const QString wav = m_dir.filePath(QStringLiteral("step.wav"));

    // 1 s from 0.5 s: half a second of silence, then half a second of tone, record by record.
    const cli::ToolRun run = cli::runTool({"--format", "rvf", "--model", "nano", "--start", "0.5",
                                           "--duration", "1", "--quiet", "-o", output, clip});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const cli::ToolRun inspect = cli::runTool({"inspect", output, "--model", "nano", "--wav", wav});
    QVERIFY2(inspect.exitCode == 0, qPrintable(inspect.out + inspect.err));
    // Drops the 44-byte WAV header, leaving only 16-bit samples.
    const QByteArray bytes = readAll(wav).mid(44);
    // 30 blocks of 1024 two-byte samples are 61440 bytes. The loops below index up to exactly this
    // size, so the check must come before them.
    QCOMPARE(bytes.size(), 30 * 1024 * 2);
    QList<int> peaks;
    for (int block = 0; block < 30; ++block) {
        int peak = 0;
        for (int k = 0; k < 1024; ++k) {
            // Byte offset of sample k in its block: block 2 begins at 2 x 1024 x 2 = 4096.
            const int at = (block * 1024 + k) * 2;
            // WAV samples are little-endian, low byte first. Without the quint8 casts a low byte
            // of 0x80 or more could be sign-extended where char is signed and overwrite the high
            // byte.
            const qint16 sample = qint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
            // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
            peak = std::max(peak, std::abs(int(sample)));
        }
        peaks << peak;
    }
    // Blocks 0-13 silent, 16-29 the tone (an eighth of full scale); the two at the turn may
    // hold a little of both.
    for (int block = 0; block < 30; ++block) {
        // The tone starts 0.5 s into the output, at block 0.5 x 30 = 15, so blocks 14 and 15 are
        // left unchecked. An eighth of full scale is about 4096: the limit of 2000 sits near half
        // of that, and 200 leaves room for small coding noise in the silence.
        if (block < 14)
            QVERIFY2(peaks[block] < 200, qPrintable(QString::number(block)));
        else if (block >= 16)
            QVERIFY2(peaks[block] > 2000, qPrintable(QString::number(block)));
    }
}

void TestCliPlan::startPastTheEndFailsThatFile() {
    const cli::ToolRun run = cli::runTool(
        {"--start", "0:05", "--no-normalize", "-o", "past", "a.mp4", "more"}, m_dir.path());
    QCOMPARE(run.exitCode, 1);
    // The extra parentheses around the expected list are needed: the preprocessor would otherwise
    // split the macro's arguments at the comma inside the braces.
    QCOMPARE(
        cli::listed(run.err, QStringLiteral("Failed:")),
        (QStringList{QStringLiteral("a.mp4: the start 5 s is not before the end of the video (2 s "
                                    "long)"),
                     QStringLiteral("more/b.mov: the start 5 s is not before the end of the video "
                                    "(2 s long)")}));
    // Holds whether the folder was never created or was created and left empty.
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("past"))).isEmpty());
}

// Drives the runner directly instead of through the tool, since the length it records for each
// file is read from its snapshot.
void TestCliPlan::runnerWeighsFilesByTheirTrimmedLength() {
    const batch::ProfileChoice choice = batch::chooseProfile({});
    QVERIFY(choice.ok());
    batch::PlanItem a;
    a.input = m_a;
    a.output = m_dir.filePath(QStringLiteral("weighed-a.avi"));
    batch::PlanItem b;
    b.input = m_b;
    b.output = m_dir.filePath(QStringLiteral("weighed-b.avi"));
    batch::BatchRunner runner(media::ffmpeg(), choice.profile, {a, b}, 2);
    batch::TimeRange range;
    // Only the start is set, so each 2 s clip runs to its end: 2 - 1.25 = 0.75 s. The range is
    // handed over before start().
    range.start = 1.25;
    runner.setRange(range);
    runner.start();
    // The snapshot is taken only after the wait, so it shows the final states and not a batch
    // still in progress.
    runner.wait();
    const batch::RunSnapshot run = runner.snapshot();
    QCOMPARE(run.countOf(batch::FileState::Converted), 2);
    for (const batch::FileStatus& f : run.files)
        QCOMPARE(f.durationSeconds, 0.75);
    QCOMPARE(run.overallFraction(), 1.0);
    QVERIFY(QFile::remove(a.output));
    QVERIFY(QFile::remove(b.output));
}

// Each row describes one profile twice, by options and by a settings file. The last two arguments
// of settingsFor are the bit depth and whether there is audio (1 or 0).
void TestCliPlan::bitsAndNoAudioAsASettingsFile_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("given");     // given with the options; empty: none
    QTest::addColumn<QByteArray>("settings");  // the same profile as a settings file

    QTest::newRow("8-bit") << QStringList{"--format", "rvf", "--bits", "8"} << QByteArray()
                           << cli::settingsFor(3, 2, 3, 1, 8, 1);
    QTest::newRow("Vidlet Nano, no audio")
        << QStringList{"--format", "rvf", "--model", "nano", "--no-audio"} << QByteArray()
        << cli::settingsFor(2, 2, 3, 1, 16, 0);
    // No format or model is given as an option here, so both come from the settings file; only its
    // 16 bits and its audio are overridden, to 8 and 0.
    QTest::newRow("the options win over a settings file")
        << QStringList{"--bits", "8", "--no-audio"} << cli::settingsFor(1, 2, 2, 1, 16, 1)
        << cli::settingsFor(1, 2, 2, 1, 8, 0);
}

// Converts the same clip both ways and asks for identical bytes, which relies on a conversion
// giving the same result each time it is run.
void TestCliPlan::bitsAndNoAudioAsASettingsFile() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, settings);
    const QString optionsJson = m_dir.filePath(QStringLiteral("options.json"));
    const QString settingsJson = m_dir.filePath(QStringLiteral("settings.json"));
    if (!given.isEmpty()) {
        QVERIFY(writeFile(optionsJson, given));
        options << QStringLiteral("--settings") << optionsJson;
    }
    QVERIFY(writeFile(settingsJson, settings));
    const QString byOptions = m_dir.filePath(QStringLiteral("by-options.rvf"));
    const QString bySettings = m_dir.filePath(QStringLiteral("by-settings.rvf"));

    const cli::ToolRun a = cli::runTool(options + QStringList{"--quiet", "-o", byOptions, m_a});
    QVERIFY2(a.exitCode == 0, qPrintable(a.err));
    const cli::ToolRun b =
        cli::runTool({"--settings", settingsJson, "--quiet", "-o", bySettings, m_a});
    QVERIFY2(b.exitCode == 0, qPrintable(b.err));
    const QByteArray bytes = readAll(byOptions);
    // Rules out a false match: two files that could not be read would both be empty and compare
    // equal.
    QVERIFY(bytes.size() > 10000);
    QVERIFY(bytes == readAll(bySettings));
    QVERIFY(QFile::remove(byOptions));
    QVERIFY(QFile::remove(bySettings));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below has to
// stay, because the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestCliPlan)
#include "tst_cliplan.moc"
