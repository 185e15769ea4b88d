// Flashing and erasing through picotool, against fake picotool programs that report a device
// only after a few calls, print progress lines with carriage returns and log their arguments.
#include "BenchTestSupport.h"
#include "benchlib/Picotool.h"
#include "support/DiagCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the device query, erasing, loading and firmware lookup by what they print, how long they
// pause and which arguments reach the tool. The erase and load tests place a fake tool in a
// temporary folder, then start the pause recorder and the output capture, and only then make the
// call, so that both are on record for the comparisons. Table-driven tests take their rows from
// the slot of the same name with "_data" added. A firmware folder that ends the process is tried
// in a child process, because the test program itself has to go on.
const QString kRedraw = QStringLiteral("\x1b[1A\x1b[2K");
// Has a line feed of its own. The expected texts add another, so each failed look shows as this
// message and an empty line.
const QString kNotFound =
    QStringLiteral("No accessible RP-series devices in BOOTSEL mode were found.\n");

// The line end of a program's standard output: Windows' C runtime writes "\r\n" for "\n".
#ifdef Q_OS_WIN
const QString kLineEnd = QStringLiteral("\r\n");
#else
// Only needed for output read from the child process as raw bytes; text captured inside the test
// is compared with a bare "\n".
const QString kLineEnd = QStringLiteral("\n");
#endif

// The firmware file as the library names it to picotool: with the platform's separators.
QString firmwarePath(const QString& folder, const QString& relative) {
    return QDir::toNativeSeparators(QDir(folder).absoluteFilePath(relative));
}

void makeFiles(const QString& root, const QStringList& relativePaths) {
    for (const QString& rel : relativePaths) {
        const QString path = QDir(root).filePath(rel);
        // A trailing slash asks for a folder: "b/c/" makes both b and c and puts no file in them.
        if (rel.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        // Opening a file for writing does not create its folders, so "a/b/c/deep.uf2" needs a/b/c
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // By default a failed check only returns from this helper: the failure is recorded, but
        // the calling test still runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("firmware");
    }
}

}  // namespace

class TestPicotool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bootDeviceQuery_data();
    void bootDeviceQuery();
    void eraseWaitsForDeviceThenErasesAndReboots();
    void loadRedrawsProgressLineAndStreamsOutput();
    void missingToolReachesCaller();
    void firmwareFileChoice_data();
    void firmwareFileChoice();
    void firmwareFileIsAbsolute();
#ifndef Q_OS_WIN
    void linkLoopEndsWalk();
#endif
    void unusableFirmwareFolderStopsScript_data();
    void unusableFirmwareFolderStopsScript();
};

void TestPicotool::bootDeviceQuery_data() {
    QTest::addColumn<bool>("withTool");
    // The "info" call at which the device first shows up: 1 is at once, 3 leaves two failed looks
    // before it.
    QTest::addColumn<int>("readyAtCall");
    QTest::addColumn<QByteArray>("infoOutput");  // after the device report
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("exception");

    QTest::newRow("device") << true << 1 << QByteArray() << 0 << true << false;
    QTest::newRow("no device") << true << 99 << QByteArray() << 0 << false << false;
    // The device report decides: a status of 3 still gives true.
    QTest::newRow("exit status ignored") << true << 1 << QByteArray() << 3 << true << false;
    QTest::newRow("missing tool") << false << 1 << QByteArray() << 0 << false << true;
    // The byte 0xff cannot occur in UTF-8. The device report before it does not rescue the answer,
    // which is false with an exception printed.
    QTest::newRow("not utf-8") << true << 1 << QByteArray("flash \xff\xfe\n") << 0 << false << true;
    // 0xc3 opens a two-byte sequence that the output ends in the middle of, so the end of the text
    // has to be checked as well.
    QTest::newRow("cut utf-8 sequence") << true << 1 << QByteArray("\xc3") << 0 << false << true;
}

void TestPicotool::bootDeviceQuery() {
    QFETCH(bool, withTool);
    QFETCH(int, readyAtCall);
    QFETCH(QByteArray, infoOutput);
    QFETCH(int, exitStatus);
    QFETCH(bool, expected);
    QFETCH(bool, exception);

    QTemporaryDir tools;
    // The fake object is gone before the query runs; the program it leaves in the tools folder is
    // what gets called.
    if (withTool) {
        // Only the 2.0.0 tool exists: the query must use that one.
        FakePicotool tool(tools.path(), QStringLiteral("picotool-2.0.0"), readyAtCall);
        tool.setOutput(QStringLiteral("info"), infoOutput);
        if (exitStatus)
            tool.setExitStatus(exitStatus);
    }
    DiagCapture out;
    // A failure does not throw out of this call. It comes back as false with two printed lines,
    // while erasing and loading let the exception through.
    QCOMPARE(doesPicoBootDeviceExist(tools.path()), expected);
    const QStringList lines = out.lines();
    if (exception) {
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("exception:"));
        QVERIFY(!lines[1].isEmpty());
        if (!withTool)
            QVERIFY2(lines[1].contains(QStringLiteral("picotool-2.0.0")), qPrintable(lines[1]));
    } else {
        QCOMPARE(out.text(), QString());
    }
}

void TestPicotool::eraseWaitsForDeviceThenErasesAndReboots() {
    QTemporaryDir tools;
    FakePicotool tool(tools.path(), QStringLiteral("picotool-2.1.1"), 3);
    // "\r" alone and "\r\n" both end one line, so no empty line may follow the 100% line. The
    // blanks after "sectors" have to survive.
    tool.setOutput(QStringLiteral("erase"),
                   "Erasing:   [=====          ]  33%\rErasing:   [===============]  100%\r\n"
                   "Erased 512 sectors  \n");
    PauseRecorder pauses;
    DiagCapture out;

    PicoErase(tools.path());

    QCOMPARE(out.text(), kNotFound + QLatin1Char('\n') + kNotFound + QLatin1Char('\n') +
                             QStringLiteral("Found device, erasing...\n"
                                            "Erasing:   [=====          ]  33%\n"
                                            "Erasing:   [===============]  100%\n"
                                            "Erased 512 sectors  \n"));
    // Two failed looks cost 125 each; the third finds the device, and a single 250 follows.
    QCOMPARE(pauses.pauses(), (QList<int>{125, 125, 250}));
    // "reboot" is started and not waited for.
    QTRY_COMPARE(tool.calls(), (QStringList{QStringLiteral("info"), QStringLiteral("info"),
                                            QStringLiteral("info"), QStringLiteral("erase"),
                                            QStringLiteral("reboot")}));
}

void TestPicotool::loadRedrawsProgressLineAndStreamsOutput() {
    QTemporaryDir tools;
    QTemporaryDir work;
    const QString firmwareFolder = work.filePath(QStringLiteral("fw folder"));
    // The blanks and the semicolon would break the name up if it went through a shell; the call
    // log below must show it in one piece.
    makeFiles(firmwareFolder, {QStringLiteral("build/vidlet; echo x.uf2")});
    const QString firmware =
        firmwarePath(firmwareFolder, QStringLiteral("build/vidlet; echo x.uf2"));

    FakePicotool tool(tools.path(), QStringLiteral("picotool-2.0.0"), 2);
    // This part ends in a bare "\r", so the loader has to take that as a line end to show 10%
    // before more output arrives.
    tool.setOutput(QStringLiteral("load"),
                   "Family id 'rp2040' can be downloaded in absolute space:  \n"
                   "  Loading into Flash:   [==                  ]  10%\r");
    // The rest comes only once the first progress line has been shown: a loader that read the
    // whole output before showing it would stall here.
    tool.setSecondOutput(QStringLiteral("load"),
                         "  Loading into Flash:   [====================]  100%\r\n"
                         "\tDone.\n");
    PauseRecorder pauses;
    DiagCapture out;
    // Setting a sink returns the one it replaces, so passing nullptr fetches the sink of the
    // capture for the lambda to forward to.
    const DiagnosticSink capture = setDiagnosticSink(nullptr);
    setDiagnosticSink([&](const QString& text) {
        capture(text);
        // Matches the first progress line only: "100%" does not contain "10%".
        if (text.contains(QStringLiteral("10%")))
            tool.letGo();
    });

    WaitLoadFirmware(tools.path(), firmwareFolder);
    // Done before the comparisons, since a failing one returns at once and would leave a sink that
    // refers to locals of this test.
    setDiagnosticSink(capture);

    // The redraw sequence moves the cursor up one line and clears it, so a progress line replaces
    // the one above. Progress lines lose their leading blanks; other lines keep theirs, as the tab
    // before "Done." shows.
    QCOMPARE(out.text(),
             kNotFound + QLatin1Char('\n') + QStringLiteral("Found device, loading firmware ") +
                 firmware +
                 QStringLiteral("...\n"
                                "Family id 'rp2040' can be downloaded in absolute space:  \n") +
                 kRedraw + QStringLiteral("Loading into Flash:   [==                  ]  10%\n") +
                 kRedraw + QStringLiteral("Loading into Flash:   [====================]  100%\n") +
                 QStringLiteral("\tDone.\n"));
    QCOMPARE(pauses.pauses(), (QList<int>{125, 250}));
    QTRY_COMPARE(tool.calls(),
                 (QStringList{QStringLiteral("info"), QStringLiteral("info"),
                              QStringLiteral("load|") + firmware, QStringLiteral("reboot")}));
}

void TestPicotool::missingToolReachesCaller() {
    QTemporaryDir tools;
    QTemporaryDir firmware;
    // A firmware file must be there, because a folder without one would end the process before the
    // missing tool could be noticed.
    makeFiles(firmware.path(), {QStringLiteral("fw.uf2")});
    PauseRecorder pauses;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PicoErase(tools.path()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, WaitLoadFirmware(tools.path(), firmware.path()));
    // A missing tool fails at the first look and is not taken for a device that is yet to appear.
    QCOMPARE(pauses.pauses(), QList<int>());
}

void TestPicotool::firmwareFileChoice_data() {
    QTest::addColumn<QStringList>("entries");  // files, and folders ending in "/"
    QTest::addColumn<QString>("expected");     // relative to the folder; empty for none

    QTest::newRow("file at the top")
        << QStringList{QStringLiteral("fw.uf2")} << QStringLiteral("fw.uf2");
    QTest::newRow("only in a subfolder")
        << QStringList{QStringLiteral("empty/"), QStringLiteral("build/vidlet.uf2")}
        << QStringLiteral("build/vidlet.uf2");
    QTest::newRow("deep in the tree")
        << QStringList{QStringLiteral("a/b/c/deep.uf2")} << QStringLiteral("a/b/c/deep.uf2");
    // "sub" sorts before "top.uf2", so a walk purely by name would pick the wrong file.
    QTest::newRow("the top before its subfolders")
        << QStringList{QStringLiteral("sub/other.uf2"), QStringLiteral("top.uf2")}
        << QStringLiteral("top.uf2");
    QTest::newRow("a folder before its own subfolders")
        << QStringList{QStringLiteral("sub/deeper/other.uf2"), QStringLiteral("sub/fw.uf2")}
        << QStringLiteral("sub/fw.uf2");
    // Neither the leading dot nor the lack of a ".uf2" ending rules a file out.
    QTest::newRow("hidden file") << QStringList{QStringLiteral("sub/.fw")}
                                 << QStringLiteral("sub/.fw");
    QTest::newRow("folders only") << QStringList{QStringLiteral("a/"), QStringLiteral("b/c/")}
                                  << QString();
}

void TestPicotool::firmwareFileChoice() {
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    makeFiles(dir.path(), entries);
    const std::optional<QString> chosen = firmwareFileIn(dir.path());
    if (expected.isEmpty()) {
        QVERIFY(!chosen);
    } else {
        QVERIFY(chosen);
        QCOMPARE(*chosen, firmwarePath(dir.path(), expected));
    }
}

void TestPicotool::firmwareFileIsAbsolute() {
    QTemporaryDir dir;
    makeFiles(dir.path(), {QStringLiteral("fw/image.uf2")});
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const std::optional<QString> chosen = firmwareFileIn(QStringLiteral("fw"));
    // Restored before the checks: the current folder belongs to the whole process, and a failed
    // check would return with it still set to a folder about to be deleted.
    QDir::setCurrent(previous);
    QVERIFY(chosen);
    QCOMPARE(*chosen, firmwarePath(dir.path(), QStringLiteral("fw/image.uf2")));
}

#ifndef Q_OS_WIN
// Windows' QFile::link makes a shortcut, a file of its own that the walk takes as firmware.
void TestPicotool::linkLoopEndsWalk() {
    // A link back up the tree must not send the walk round in circles.
    QTemporaryDir looped;
    QVERIFY(QDir(looped.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(looped.path(), looped.filePath(QStringLiteral("sub/up"))));
    // With no file anywhere the walk cannot stop early at a find; it has to get past the link and
    // end with no value.
    QVERIFY(!firmwareFileIn(looped.path()));
}
#endif

void TestPicotool::unusableFirmwareFolderStopsScript_data() {
    QTest::addColumn<QString>("folder");  // relative to a temporary folder
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("message");  // %1: the folder as given

    QTest::newRow("missing") << QStringLiteral("no such folder") << QStringList()
                             << QStringLiteral("Folder '%1' doesn't exist! Stopping script!");
    // The path exists, but a plain file gets the same message as a missing folder.
    QTest::newRow("a file, not a folder")
        << QStringLiteral("fw.uf2") << QStringList{QStringLiteral("fw.uf2")}
        << QStringLiteral("Folder '%1' doesn't exist! Stopping script!");
    QTest::newRow("no file in the tree")
        << QStringLiteral("fw") << QStringList{QStringLiteral("fw/empty/")}
        << QStringLiteral("No firmware file in folder '%1'! Stopping script!");
}

void TestPicotool::unusableFirmwareFolderStopsScript() {
    QFETCH(QString, folder);
    QFETCH(QStringList, entries);
    QFETCH(QString, message);

    QTemporaryDir tools;
    QTemporaryDir work;
    // The device would be ready at the first call, so an empty call log shows that the folder was
    // checked before any look for it.
    FakePicotool tool(tools.path(), QStringLiteral("picotool-2.0.0"), 1);
    makeFiles(work.path(), entries);
    const QString path = work.filePath(folder);

    // The library ends the process, so it runs in a child of its own.
    QProcess child;
    child.start(QStringLiteral(BENCH_FIRMWARE_CHILD), {tools.path(), path});
    QVERIFY(child.waitForFinished(10000));
    // Tells a deliberate exit from a crash, for which the exit code would mean nothing.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), kStopScriptExitStatus);
    // The comparison above would also pass if the constant were 0, which callers would read as
    // success.
    QVERIFY(child.exitCode() != 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), message.arg(path) + kLineEnd);
    QCOMPARE(tool.calls(), QStringList());  // nothing was asked of the device
}

QTEST_GUILESS_MAIN(TestPicotool)
#include "tst_picotool.moc"
