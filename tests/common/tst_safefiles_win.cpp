// The lock of a temporary output on Windows, where FFmpeg opens the file itself: FFmpeg writes
// the file while a run holds it, another run does not take a living run's file for a left-over
// one, whether that run is in this program or in another, and the file of a run that was killed
// is one.
#include "common/SafeFiles.h"
#include "support/MediaTools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {

// This program started with these arguments holds a temporary output for the output after
// them, prints its path and waits to be killed.
const char kHold[] = "--hold-temporary-output";

int holdTemporaryOutput(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    safefiles::TemporaryOutput temporary;
    QString error;
    if (!temporary.create(QString::fromLocal8Bit(argv[2]), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", temporary.path().toUtf8().constData());
    std::fflush(stdout);
    // Until the test kills it; a closed input (the test gone) ends it too.
    while (std::getchar() != EOF) {
    }
    return 0;
}

}  // namespace

class TestSafeFilesWin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ffmpegWritesAHeldFile();
    void aKilledRunsFileIsLeftOver();
};

void TestSafeFilesWin::ffmpegWritesAHeldFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("clip.avi"));
    safefiles::TemporaryOutput temporary;
    QString error;
    QVERIFY2(temporary.create(output, error), qPrintable(error));

    // At the pace of its input, so that it is still writing when the others look.
    QProcess ffmpeg;
    ffmpeg.start(
        media::ffmpeg(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-re"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x120:rate=25:duration=3"), QStringLiteral("-c:v"),
         QStringLiteral("mpeg4"), QStringLiteral("-y"), temporary.path()});
    QVERIFY2(ffmpeg.waitForStarted(), qPrintable(ffmpeg.errorString()));
    // Its first progress line comes after it has opened its output and written frames to it.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += ffmpeg.readAllStandardError()).contains("frame=") ||
                                 ffmpeg.state() != QProcess::Running,
                             20000);
    QVERIFY2(said.contains("frame="), said.constData());
    QCOMPARE(ffmpeg.state(), QProcess::Running);
    QCOMPARE(safefiles::leftOverTemporaries(output), QStringList());
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ffmpeg.exitCode(), 0);
    QCOMPARE(safefiles::leftOverTemporaries(output), QStringList());

    // Renamed while the lock is still held: the output is FFmpeg's whole file.
    QVERIFY2(temporary.commit(error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(temporary.path()));
    const QJsonObject format = media::probe(output).value(QStringLiteral("format")).toObject();
    QCOMPARE(format.value(QStringLiteral("format_name")).toString(), QStringLiteral("avi"));
    QVERIFY(format.value(QStringLiteral("duration")).toString().toDouble() > 2.5);
}

void TestSafeFilesWin::aKilledRunsFileIsLeftOver() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("clip.avi"));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHold), output});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(run.canReadLine() || run.state() != QProcess::Running, 20000);
    const QString held = QString::fromUtf8(run.readLine()).trimmed();
    QVERIFY2(QFileInfo::exists(held), qPrintable(held));

    // Living, in another program.
    QCOMPARE(safefiles::leftOverTemporaries(output), QStringList());
    run.kill();
    QVERIFY(run.waitForFinished(20000));
    // The system let go of the dead program's lock; the file stays, to be named.
    QVERIFY(QFileInfo::exists(held));
    QCOMPARE(safefiles::leftOverTemporaries(output), QStringList{held});
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kHold) == 0)
        return holdTemporaryOutput(argc, argv);
    QCoreApplication app(argc, argv);
    TestSafeFilesWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safefiles_win.moc"
