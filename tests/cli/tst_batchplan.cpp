// The conversion plan: where each output goes (one output file, or a directory with the window's
// names), files met twice, missing inputs, outputs that would write over an input (its own,
// another one's, or another one's through a hard link) and outputs of the same name.
#include "convert/BatchPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace batch;

class TestBatchPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void outputs_data();
    void outputs();
    void aFileMetTwiceIsConvertedOnce();
    void missingInputIsAFailedItem();
    void neverWritesOverAnInput_data();
    void neverWritesOverAnInput();
    void sameOutputName();

private:
    QString touch(const QString& name);
    PlanRequest request(const QStringList& inputs, const QString& output, int format = 1);
    std::unique_ptr<QTemporaryDir> m_dir;
};

QString TestBatchPlan::touch(const QString& name) {
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

PlanRequest TestBatchPlan::request(const QStringList& inputs, const QString& output, int format) {
    PlanRequest r;
    r.inputs = inputs;
    r.output = output;
    r.outputFormat = format;
    r.workingDirectory = m_dir->path();
    return r;
}

void TestBatchPlan::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBatchPlan::outputs_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("expected");  // relative to the working directory
    QTest::addColumn<QString>("directory");     // the output directory, "" for a file

    QTest::newRow("one file, -o a file")
        << QStringList{"in/clip.mov"} << "made/it.rvf" << 2 << QStringList{"made/it.rvf"} << "";
    QTest::newRow("one file, -o an existing directory")
        << QStringList{"in/clip.mov"} << "in" << 3 << QStringList{"in/clip.mp4"} << "in";
    QTest::newRow("one file, -o ending in /")
        << QStringList{"in/clip.mpeg"} << "new/" << 1 << QStringList{"new/clip.avi"} << "new";
    QTest::newRow("one file, no -o: the working directory")
        << QStringList{"in/clip.mpeg"} << "" << 1 << QStringList{"clip.avi"} << ".";
    QTest::newRow("a directory: its videos in scan order, the window's names")
        << QStringList{"tree"} << "out" << 2
        << QStringList{"out/top.rvf", "out/.gif.rvf", "out/lower.rvf"} << "out";
    QTest::newRow("files and a directory")
        << QStringList{"in/clip.mov", "tree/sub"} << "out" << 1
        << QStringList{"out/clip.avi", "out/.gif.avi", "out/lower.avi"} << "out";
}

void TestBatchPlan::outputs() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(int, format);
    QFETCH(QStringList, expected);
    QFETCH(QString, directory);
    touch(QStringLiteral("in/clip.mov"));
    touch(QStringLiteral("in/clip.mpeg"));
    touch(QStringLiteral("tree/top.MP4"));
    touch(QStringLiteral("tree/notes.txt"));
    touch(QStringLiteral("tree/sub/lower.Mpeg"));
    touch(QStringLiteral("tree/sub/.gif"));

    const Plan plan = makePlan(request(inputs, output, format));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    QStringList outputs;
    for (const PlanItem& item : plan.items) {
        QVERIFY2(item.problem.isEmpty(), qPrintable(item.problem));
        QCOMPARE(item.after, -1);
        outputs << QDir(m_dir->path()).relativeFilePath(item.output);
    }
    // A folder's names in alphabetical order, whatever order the file system keeps.
    QCOMPARE(outputs, expected);
    QCOMPARE(plan.outputDirectory.isEmpty()
                 ? QString()
                 : QDir(m_dir->path()).relativeFilePath(plan.outputDirectory),
             directory);
}

void TestBatchPlan::aFileMetTwiceIsConvertedOnce() {
    const QString clip = touch(QStringLiteral("v/clip.mp4"));
    QVERIFY(QFile::link(clip, m_dir->filePath(QStringLiteral("link.mp4"))));
    const Plan plan =
        makePlan(request({"v/clip.mp4", "./v/../v/clip.mp4", "v", "link.mp4"}, "out"));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    QCOMPARE(plan.items.size(), 1);
    QCOMPARE(plan.items.first().input, clip);
}

void TestBatchPlan::missingInputIsAFailedItem() {
    touch(QStringLiteral("ok.mp4"));
    touch(QStringLiteral("empty/readme.txt"));
    const Plan plan = makePlan(request({"gone.mp4", "ok.mp4", "empty"}, "out"));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    QCOMPARE(plan.items.size(), 2);
    QCOMPARE(plan.items[0].input, m_dir->filePath(QStringLiteral("gone.mp4")));
    QCOMPARE(plan.items[0].problem, QStringLiteral("no such file or directory"));
    QVERIFY(plan.items[0].output.isEmpty());
    QVERIFY(plan.items[1].problem.isEmpty());
    QCOMPARE(
        plan.notes,
        QStringList{
            QStringLiteral("no video files in %1").arg(m_dir->filePath(QStringLiteral("empty")))});
}

void TestBatchPlan::neverWritesOverAnInput_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("output");
    // Per item: the input (relative) and its problem, "" for none.
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("its own input: an AVI into its own folder")
        << QStringList{"dir"} << "dir"
        << QStringList{"dir/clip.avi: the output %1/dir/clip.avi would be the input file itself",
                       "dir/other.mp4: "};
    QTest::newRow("its own input: one file, -o naming it")
        << QStringList{"dir/clip.avi"} << "dir/../dir/clip.avi"
        << QStringList{"dir/clip.avi: the output %1/dir/clip.avi would be the input file itself"};
    QTest::newRow("another input of the run")
        << QStringList{"elsewhere/clip.mp4", "dir/clip.avi"} << "dir"
        << QStringList{
               "elsewhere/clip.mp4: the output %1/dir/clip.avi would write over the "
               "input %1/dir/clip.avi",
               "dir/clip.avi: the output %1/dir/clip.avi would be the input file itself"};
    QTest::newRow("another input, through a hard link")
        << QStringList{"elsewhere/clip.mp4", "kept/original.mov"} << "linked"
        << QStringList{
               "elsewhere/clip.mp4: the output %1/linked/clip.avi would write over the "
               "input %1/kept/original.mov",
               "kept/original.mov: "};
}

void TestBatchPlan::neverWritesOverAnInput() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(QStringList, problems);
    touch(QStringLiteral("dir/clip.avi"));
    touch(QStringLiteral("dir/other.mp4"));
    touch(QStringLiteral("elsewhere/clip.mp4"));
    const QString original = touch(QStringLiteral("kept/original.mov"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("linked")));
    QCOMPARE(
        ::link(QFile::encodeName(original).constData(),
               QFile::encodeName(m_dir->filePath(QStringLiteral("linked/clip.avi"))).constData()),
        0);

    const Plan plan = makePlan(request(inputs, output));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    QStringList got;
    for (const PlanItem& item : plan.items) {
        got << QDir(m_dir->path()).relativeFilePath(item.input) + QStringLiteral(": ") +
                   item.problem;
        // A refused item has no output; the others keep theirs.
        QCOMPARE(item.output.isEmpty(), !item.problem.isEmpty());
    }
    for (QString& p : problems)
        p = p.arg(m_dir->path());
    got.sort();
    problems.sort();
    QCOMPARE(got, problems);
}

void TestBatchPlan::sameOutputName() {
    touch(QStringLiteral("a/clip.mp4"));
    touch(QStringLiteral("b/clip.mov"));
    touch(QStringLiteral("c/clip.mpeg"));
    touch(QStringLiteral("c/single.mp4"));
    PlanRequest r = request({"a", "b", "c"}, "out");

    const Plan refused = makePlan(r);
    QVERIFY(!refused.ok());
    QVERIFY(refused.items.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY2(
        refused.error.contains(QStringLiteral("  %1/clip.avi from %2/a/clip.mp4, %2/b/clip.mov, "
                                              "%2/c/clip.mpeg")
                                   .arg(out, m_dir->path())),
        qPrintable(refused.error));
    QVERIFY(refused.error.contains(u"--overwrite"));
    QVERIFY(!refused.error.contains(u"single"));

    // Allowed: each waits for the one before it, in input order.
    r.overwrite = true;
    const Plan allowed = makePlan(r);
    QVERIFY2(allowed.ok(), qPrintable(allowed.error));
    QStringList order;
    for (const PlanItem& item : allowed.items)
        order << QFileInfo(item.input).fileName() + QLatin1Char(':') + QString::number(item.after);
    order.removeAll(QStringLiteral("single.mp4:-1"));
    QCOMPARE(order, (QStringList{"clip.mp4:-1", "clip.mov:0", "clip.mpeg:1"}));
}

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "tst_batchplan.moc"
