// SIGTERM, SIGINT and SIGHUP to the window while it converts: the window runs its quit handler as
// a close does. The window runs in a child process (this executable, started again as
// "--window-child"), built as the program builds it, with scripted dialogs and an FFmpeg that
// reads the clip slowly; the test sends the signal once the conversion writes its output, then
// checks what the window said, its exit, the FFmpeg runs and the partial file.
#include "app/QuitSignals.h"
#include "app/VidletConverter.h"
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "source/SourceSelection.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/ProgramWindow.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The child: the window as main() builds it, the quit signals wired as main() wires them; it
// opens `clip` and converts it to `output` with FFmpeg `ffmpeg`, then runs until it quits. (The
// end-to-end test sends SIGTERM to the program itself.)
int runWindowChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return 2;
    const QString clip = args[2];
    const QString output = args[3];
    FFMPEG_BIN = args[4];

    ProgramWindow program;
    VidletConverter* window = program.window;
    ScriptedPrompts* scripted = program.prompts;

    scripted->fileAnswers.enqueue(clip);
    window->sourceSelection().onOpen();
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [=] {
        if (window->sourceSelection().videoLoading())
            return;
        poll->stop();
        scripted->fileAnswers.enqueue(output);
        window->conversion().onConvert(window->conversionRequest());
    });
    poll->start(50);

    const int rc = app.exec();
    window->waitForLoader();
    std::fflush(stdout);
    return rc;
}

}  // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signalRunsTheQuitHandler_data();
    void signalRunsTheQuitHandler();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<FfmpegStandIn> m_ffmpeg;
};

void TestQuitSignals::initTestCase() {
    fixFfmpegBin();
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 20.0;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    m_ffmpeg = std::make_unique<FfmpegStandIn>(m_dir.filePath(QStringLiteral("bin")), FFMPEG_BIN);
    QVERIFY(m_ffmpeg->isValid());
    // The AVI job (its sound is pcm_u8) reads the clip at its own speed: 20 s to convert.
    m_ffmpeg->slowDown(QStringLiteral("pcm_u8"), 1.0);
}

void TestQuitSignals::signalRunsTheQuitHandler_data() {
    QTest::addColumn<int>("signo");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

void TestQuitSignals::signalRunsTheQuitHandler() {
    QFETCH(int, signo);
    QFETCH(QString, name);
    const QString output = m_dir.filePath(name + QStringLiteral(".avi"));
    QProcess window;
    window.setProcessChannelMode(QProcess::SeparateChannels);
    window.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--window-child"), m_clip, output, m_ffmpeg->path()});
    QVERIFY(window.waitForStarted());
    // The conversion runs and has written part of its output.
    const bool writing = QTest::qWaitFor(
        [&] {
            return !ffmpegRunsWith(m_dir.path(), QFileInfo(output).fileName()).isEmpty() &&
                   media::writtenSoFar(output) > 20000;
        },
        60000);
    if (!writing) {
        window.kill();
        window.waitForFinished();
    }
    QVERIFY2(writing, (window.readAllStandardOutput() + window.readAllStandardError()).constData());

    QCOMPARE(::kill(pid_t(window.processId()), signo), 0);
    QVERIFY(window.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(window.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(window.readAllStandardError());
    // The window ended itself, through its quit handler, as a close ends it.
    QVERIFY2(window.exitStatus() == QProcess::NormalExit, qPrintable(out + err));
    QCOMPARE(window.exitCode(), 0);
    const QStringList lines = out.split(u'\n');
    const qsizetype received = lines.indexOf(name + QStringLiteral(" received: quitting"));
    QVERIFY2(received >= 0, qPrintable(out));
    QCOMPARE(lines.value(received + 1), QStringLiteral("Running quit handler!"));
    QVERIFY2(lines.contains(
                 QStringLiteral("Conversion stopped: %1 kept as it was when stopped").arg(output)),
             qPrintable(out));
    // No FFmpeg is left, and the partial file stays, ended as FFmpeg ends a run it is asked to
    // stop: a file that plays up to where it was stopped.
    QVERIFY(ffmpegRunsWith(m_dir.path()).isEmpty());
    QVERIFY(QFileInfo(output).size() > 20000);
    const double seconds = media::probe(output)
                               .value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    QVERIFY2(seconds > 0.0 && seconds < 19.0, qPrintable(QString::number(seconds)));
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--window-child") == 0)
        return runWindowChild(argc, argv);
    QApplication app(argc, argv);
    TestQuitSignals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitsignals.moc"
