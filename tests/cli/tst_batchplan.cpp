// The conversion plan: where each output goes (one output file, or a directory with the window's
// names), names met twice and files of two names, links to folders followed (each real folder
// once, loops included), missing inputs, outputs that would write over an input (its own,
// another one's, or another one's through a hard link) and outputs of the same name.
#include "app/cli/BatchPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace batch;

// Every test lays out a small tree of one-byte files in a temporary directory, calls makePlan on
// it and compares the returned items, notes and error text. Nothing is converted, so the files
// need only the right names. The _data functions supply rows to the test of the same name, and
// paths are mostly compared relative to the temporary directory, whose own name changes with each
// run.
class TestBatchPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void outputs_data();
    void outputs();
    void namesOfOneFile_data();
    void namesOfOneFile();
    void folderLinks_data();
    void folderLinks();
    void missingInputIsAFailedItem();
    void neverWritesOverAnInput_data();
    void neverWritesOverAnInput();
    void sameOutputName();

private:
    QString touch(const QString& name);
    void hardLink(const QString& existing, const QString& name);
    void symlink(const QString& target, const QString& name);
    QStringList relativeItems(const Plan& plan);
    // The expected names below show the codes in use: 1 gives .avi, 2 gives .rvf and 3 gives .mp4.
    PlanRequest request(const QStringList& inputs, const QString& output, int format = 1);
    // Replaced by init() before each test and each data row, which also deletes the tree of the
    // row before. No row can see files left by another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Returns the absolute path and makes missing folders on the way. A failure ends the whole program
// through qFatal, because a QVERIFY in a helper would only return from the helper and let the test
// go on without its file.
QString TestBatchPlan::touch(const QString& name) {
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Both names are relative to the temporary directory, which also keeps them on one file system, as
// a hard link needs. Unlike symlink() below, this makes no folder: the one for `name` must exist
// already.
void TestBatchPlan::hardLink(const QString& existing, const QString& name) {
    QCOMPARE(::link(QFile::encodeName(m_dir->filePath(existing)).constData(),
                    QFile::encodeName(m_dir->filePath(name)).constData()),
             0);
}

// `target` as the link holds it: relative to the link's folder, or absolute.
void TestBatchPlan::symlink(const QString& target, const QString& name) {
    QDir().mkpath(QFileInfo(m_dir->filePath(name)).path());
    // `target` is not joined to the temporary directory: "alpha.mp4" held by v/beta.mp4 is
    // resolved by the system from the folder v. The link is made even when the target does not
    // exist.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                       QFile::encodeName(m_dir->filePath(name)).constData()),
             0);
}

// "input -> output" or "input: problem", relative to the working directory, sorted: a folder
// lists its entries in the file system's own order.
QStringList TestBatchPlan::relativeItems(const Plan& plan) {
    // A converted item reads "v/alpha.mp4 -> out/alpha.avi". An item with a problem shows that
    // text in place of the output path.
    const QDir here(m_dir->path());
    QStringList items;
    for (const PlanItem& item : plan.items)
        items << here.relativeFilePath(item.input) +
                     (item.problem.isEmpty()
                          ? QStringLiteral(" -> ") + here.relativeFilePath(item.output)
                          : QStringLiteral(": ") + item.problem);
    items.sort();
    return items;
}

PlanRequest TestBatchPlan::request(const QStringList& inputs, const QString& output, int format) {
    PlanRequest r;
    r.inputs = inputs;
    r.output = output;
    r.outputFormat = format;
    // The plan takes its working directory from the request, so relative inputs resolve in the
    // temporary tree without changing the directory of the test process.
    r.workingDirectory = m_dir->path();
    return r;
}

// Qt Test runs this before every data row as well as every test, and skips the test function when
// a check in here fails.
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

    // The folder "made" does not exist and the path has no trailing slash, so it is taken as a
    // file name and used as it stands.
    QTest::newRow("one file, -o a file")
        << QStringList{"in/clip.mov"} << "made/it.rvf" << 2 << QStringList{"made/it.rvf"} << "";
    // The test makes in/clip.mov, so "in" is a folder by the time the plan is made, and the output
    // takes the input's base name with the extension of format 3.
    QTest::newRow("one file, -o an existing directory")
        << QStringList{"in/clip.mov"} << "in" << 3 << QStringList{"in/clip.mp4"} << "in";
    // The trailing slash alone marks "new" as a directory; it does not exist yet.
    QTest::newRow("one file, -o ending in /")
        << QStringList{"in/clip.mpeg"} << "new/" << 1 << QStringList{"new/clip.avi"} << "new";
    QTest::newRow("one file, no -o: the working directory")
        << QStringList{"in/clip.mpeg"} << "" << 1 << QStringList{"clip.avi"} << ".";
    // The folder's own file comes before those of its subfolder. notes.txt is left out, while
    // top.MP4 and lower.Mpeg are taken whatever the case of their extensions. A file named just
    // ".gif" counts as a video and keeps its whole name, giving .gif.rvf rather than an output
    // with an empty base name.
    QTest::newRow("a directory: its videos in scan order, the window's names")
        << QStringList{"tree"} << "out" << 2
        << QStringList{"out/top.rvf", "out/.gif.rvf", "out/lower.rvf"} << "out";
    // Inputs keep the order in which they are given; sorting applies only within a folder.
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
        // -1 means that the item waits for no other one, as all output names here differ.
        QCOMPARE(item.after, -1);
        outputs << QDir(m_dir->path()).relativeFilePath(item.output);
    }
    // A folder's names in alphabetical order, whatever order the file system keeps.
    QCOMPARE(outputs, expected);
    // An empty directory is kept empty here so that it stays distinct from ".", the result for the
    // working directory itself.
    QCOMPARE(plan.outputDirectory.isEmpty()
                 ? QString()
                 : QDir(m_dir->path()).relativeFilePath(plan.outputDirectory),
             directory);
}

void TestBatchPlan::namesOfOneFile_data() {
    QTest::addColumn<QString>("links");  // "hard" or "symbolic": how v/beta.mp4 is made
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");

    // One name, however it is spelled or met, is one input.
    QTest::newRow("a name given twice and through its folder")
        << "" << QStringList{"v/alpha.mp4", "./v/../v/alpha.mp4", "v"}
        << QStringList{"v/alpha.mp4 -> out/alpha.avi"};
    // Another name of the file is another input, as a listing shows it.
    QTest::newRow("a hard link in the tree")
        << "hard" << QStringList{"v"}
        << QStringList{"v/alpha.mp4 -> out/alpha.avi", "v/beta.mp4 -> out/beta.avi"};
    QTest::newRow("a link to a file of the tree")
        << "symbolic" << QStringList{"v"}
        << QStringList{"v/alpha.mp4 -> out/alpha.avi", "v/beta.mp4 -> out/beta.avi"};
    // The inputs name beta before alpha, but relativeItems() sorts, so this row checks which names
    // are present and not their order. The folder given last adds neither file a second time.
    QTest::newRow("a hard link and its file given, and their folder")
        << "hard" << QStringList{"v/beta.mp4", "v/alpha.mp4", "v"}
        << QStringList{"v/alpha.mp4 -> out/alpha.avi", "v/beta.mp4 -> out/beta.avi"};
    // The link is not resolved to the file it leads to; otherwise both inputs would become alpha
    // and only one item would remain.
    QTest::newRow("a link given beside the file it leads to")
        << "symbolic" << QStringList{"v/alpha.mp4", "v/beta.mp4"}
        << QStringList{"v/alpha.mp4 -> out/alpha.avi", "v/beta.mp4 -> out/beta.avi"};
}

void TestBatchPlan::namesOfOneFile() {
    QFETCH(QString, links);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    touch(QStringLiteral("v/alpha.mp4"));
    // With an empty `links` there is no beta.mp4 at all, and alpha is the only file in the folder.
    if (links == u"hard")
        hardLink(QStringLiteral("v/alpha.mp4"), QStringLiteral("v/beta.mp4"));
    else if (links == u"symbolic")
        symlink(QStringLiteral("alpha.mp4"), QStringLiteral("v/beta.mp4"));

    const Plan plan = makePlan(request(inputs, "out"));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    QCOMPARE(relativeItems(plan), expected);
    // An input dropped because it was met before is dropped silently; the notes are for folders.
    QCOMPARE(plan.notes, QStringList());
}

void TestBatchPlan::folderLinks_data() {
    QTest::addColumn<QStringList>("links");  // "name -> target", the target as the link holds it
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");
    // Each note: the link, and the path its folder is searched under.
    QTest::addColumn<QStringList>("repeated");

    // The tree: tree/top.mp4, tree/sub/inner.mov; outside/far.mpeg, outside/deeper/deep.gif.
    const QString away = QStringLiteral("tree/away -> ../outside");
    // Files behind the link keep the path through it, tree/away/..., and not that of the real
    // folder outside.
    const QStringList all{"tree/away/deeper/deep.gif -> out/deep.avi",
                          "tree/away/far.mpeg -> out/far.avi",
                          "tree/sub/inner.mov -> out/inner.avi", "tree/top.mp4 -> out/top.avi"};
    const QStringList treeOnly{"tree/sub/inner.mov -> out/inner.avi",
                               "tree/top.mp4 -> out/top.avi"};

    QTest::newRow("a link to a folder outside the tree: its files through the link")
        << QStringList{away} << QStringList{"tree"} << all << QStringList{};
    // From tree/sub, ".." is the tree itself, so following it without a check would never end. The
    // second link is absolute: <tmp> stands for the temporary directory, known only when the test
    // runs.
    QTest::newRow("a loop back up the tree, a second link to a folder of it")
        << QStringList{"tree/sub/up -> ..", "tree/again -> <tmp>/tree/sub"} << QStringList{"tree"}
        << treeOnly << QStringList{"tree/sub/up -> tree", "tree/again -> tree/sub"};
    // Whatever order the file system lists them in, a folder of the tree is searched under its
    // own name, never through a link met first.
    QTest::newRow("links met before the folders they lead to")
        << QStringList{"tree/0first -> sub", "tree/sub/0first -> ."} << QStringList{"tree"}
        << treeOnly << QStringList{"tree/0first -> tree/sub", "tree/sub/0first -> tree/sub"};
    // The loop closes in two steps: tree/away leads out, and outside/deeper/back leads from there
    // to tree again. The note names the link by the path it was reached through, under tree/away,
    // although it lies in outside/deeper.
    QTest::newRow("a loop through a folder outside the tree")
        << QStringList{away, "outside/deeper/back -> ../../tree"} << QStringList{"tree"} << all
        << QStringList{"tree/away/deeper/back -> tree"};
    // In the walk's order: a folder's own links before its subfolders'.
    QTest::newRow("two links to one folder outside: the one met first is searched")
        << QStringList{"tree/sub/away2 -> ../../outside", away} << QStringList{"tree"} << all
        << QStringList{"tree/sub/away2 -> tree/away"};
    // A folder the user names is searched under that name, also when a tree given before it
    // links to it.
    QTest::newRow("a folder given after a tree that links to it")
        << QStringList{away} << QStringList{"tree", "outside"}
        << QStringList{"outside/deeper/deep.gif -> out/deep.avi", "outside/far.mpeg -> out/far.avi",
                       "tree/sub/inner.mov -> out/inner.avi", "tree/top.mp4 -> out/top.avi"}
        << QStringList{"tree/away -> outside"};
    // tree/sub is reached twice, but by its own name and not by a link, and so its file comes once
    // and nothing is reported.
    QTest::newRow("a folder given inside a tree given before it: no note")
        << QStringList{} << QStringList{"tree", "tree/sub"} << treeOnly << QStringList{};
    // A link named by the user is searched under the link's name, so the item reads
    // tree/0first/inner.mov and not tree/sub/inner.mov.
    QTest::newRow("a link given as the tree")
        << QStringList{"tree/0first -> sub"} << QStringList{"tree/0first"}
        << QStringList{"tree/0first/inner.mov -> out/inner.avi"} << QStringList{};
}

void TestBatchPlan::folderLinks() {
    QFETCH(QStringList, links);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, repeated);
    touch(QStringLiteral("tree/top.mp4"));
    touch(QStringLiteral("tree/sub/inner.mov"));
    touch(QStringLiteral("outside/far.mpeg"));
    touch(QStringLiteral("outside/deeper/deep.gif"));
    // Each entry splits into the link's name and its target. All real files exist by now, so a
    // link's folder is there and its target can be reached.
    for (const QString& link : std::as_const(links)) {
        const QStringList parts = link.split(QStringLiteral(" -> "));
        QString target = parts[1];
        symlink(target.replace(QStringLiteral("<tmp>"), m_dir->path()), parts[0]);
    }

    const Plan plan = makePlan(request(inputs, "out"));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    // Items and notes are sorted on both sides before they are compared, which leaves the walk's
    // order out of this test except where it decides which link is reported.
    expected.sort();
    QCOMPARE(relativeItems(plan), expected);
    QStringList notes;
    for (const QString& r : std::as_const(repeated)) {
        const QStringList parts = r.split(QStringLiteral(" -> "));
        // Notes carry absolute paths, unlike the items above, so both parts are joined to the
        // temporary directory.
        notes << QStringLiteral("%1 leads to %2, searched already: its videos are converted once")
                     .arg(m_dir->filePath(parts[0]), m_dir->filePath(parts[1]));
    }
    QStringList got = plan.notes;
    got.sort();
    notes.sort();
    QCOMPARE(got, notes);
}

void TestBatchPlan::missingInputIsAFailedItem() {
    touch(QStringLiteral("ok.mp4"));
    touch(QStringLiteral("empty/readme.txt"));
    const Plan plan = makePlan(request({"gone.mp4", "ok.mp4", "empty"}, "out"));
    QVERIFY2(plan.ok(), qPrintable(plan.error));
    // Three inputs give two items: the missing file keeps its place as item 0 with a problem,
    // ok.mp4 is item 1, and the folder without videos gives only a note. A missing input therefore
    // leaves plan.ok() true.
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

    // The format is the default AVI, so clip.avi maps onto itself while other.mp4 becomes
    // other.avi beside it. Only the first is refused.
    QTest::newRow("its own input: an AVI into its own folder")
        << QStringList{"dir"} << "dir"
        << QStringList{"dir/clip.avi: the output %1/dir/clip.avi would be the input file itself",
                       "dir/other.mp4: "};
    // The output is spelled differently from the input and yet recognised; the message shows the
    // path without its "..".
    QTest::newRow("its own input: one file, -o naming it")
        << QStringList{"dir/clip.avi"} << "dir/../dir/clip.avi"
        << QStringList{"dir/clip.avi: the output %1/dir/clip.avi would be the input file itself"};
    // Both inputs would give dir/clip.avi, but this is not reported as a clash of output names:
    // the plan stays valid and each item is refused for its own reason.
    QTest::newRow("another input of the run")
        << QStringList{"elsewhere/clip.mp4", "dir/clip.avi"} << "dir"
        << QStringList{
               "elsewhere/clip.mp4: the output %1/dir/clip.avi would write over the "
               "input %1/dir/clip.avi",
               "dir/clip.avi: the output %1/dir/clip.avi would be the input file itself"};
    // linked/clip.avi is a second name of kept/original.mov, so comparing paths would find no
    // conflict although writing to one changes the other. original.mov itself goes to
    // linked/original.avi and is unaffected.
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
    // Made for every row, though only the last one uses the folder "linked" as its output.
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
    // The expected texts hold %1 for the temporary directory; arg fills every %1 in a string, so a
    // message with two paths needs one call.
    for (QString& p : problems)
        p = p.arg(m_dir->path());
    got.sort();
    problems.sort();
    QCOMPARE(got, problems);
}

// Three of the four files lead to out/clip.avi; single.mp4 shares its name with none and shows
// that only the clashing ones are reported.
void TestBatchPlan::sameOutputName() {
    touch(QStringLiteral("a/clip.mp4"));
    touch(QStringLiteral("b/clip.mov"));
    touch(QStringLiteral("c/clip.mpeg"));
    touch(QStringLiteral("c/single.mp4"));
    PlanRequest r = request({"a", "b", "c"}, "out");

    const Plan refused = makePlan(r);
    // A clash fails the plan as a whole and leaves no items, unlike a missing input or an
    // overwritten one, which fails alone.
    QVERIFY(!refused.ok());
    QVERIFY(refused.items.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // The three sources are listed on one line in input order. Both placeholders are filled in one
    // call, so text within an inserted path is never taken for a placeholder.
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
    // `after` is the index of the item to wait for: clip.mp4 is item 0 and waits for none,
    // clip.mov is item 1 and waits for 0, clip.mpeg is item 2 and waits for 1. The last input is
    // thus written last.
    QStringList order;
    for (const PlanItem& item : allowed.items)
        order << QFileInfo(item.input).fileName() + QLatin1Char(':') + QString::number(item.after);
    // single.mp4 waits for nothing; if it had been chained to another item, this entry would not
    // match and the comparison below would fail.
    order.removeAll(QStringLiteral("single.mp4:-1"));
    QCOMPARE(order, (QStringList{"clip.mp4:-1", "clip.mov:0", "clip.mpeg:1"}));
}

// Supplies a main with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBatchPlan)
#include "tst_batchplan.moc"
