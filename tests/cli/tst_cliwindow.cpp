// vidlet-convert against the window: its defaults are the window's start profile, and for the
// same settings its output file is byte for byte the one the window's job writes, with the
// window doing what it does before a job (probe, reloadVideoSettings, the normalisation gain,
// the times of a single-file conversion) and running its own convertAVI / convertMP4 /
// convertRVF.
#include "ToolRun.h"
#include "common/Resources.h"
#include "convert/BatchOptions.h"
#include "convert/ConversionJob.h"
#include "profile/SettingsFile.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestCliWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultsAreTheWindowsStartProfile();
    void sameBytesAsTheWindow_data();
    void sameBytesAsTheWindow();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestCliWindow::initTestCase() {
    fixFfmpegBin();
    QVERIFY(QFileInfo(FFMPEG_BIN).isExecutable());
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 1.5;
    spec.width = 200;
    spec.height = 100;
    spec.fps = 20;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

void TestCliWindow::defaultsAreTheWindowsStartProfile() {
    WindowFixture f;
    const ProfileSnapshot window = f.window->VideoOutputSettings.snapshot();
    const batch::ProfileChoice cli = batch::chooseProfile({});
    QVERIFY(cli.ok());
    QCOMPARE(settingsJsonText(cli.profile), settingsJsonText(window));
}

void TestCliWindow::sameBytesAsTheWindow_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("settings");  // imported on both sides; empty for none
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<int>("normalize");
    QTest::addColumn<QString>("extension");

    QTest::newRow("AVI, defaults (normalised)")
        << QStringList{} << QByteArray() << 3 << 1 << 3 << 1 << ".avi";
    QTest::newRow("MP4, Vidlet Nano, cover")
        << QStringList{"--format", "mp4", "--model", "nano", "--scaling", "cover"} << QByteArray()
        << 2 << 3 << 2 << 1 << ".mp4";
    QTest::newRow("RVF, Vidlet Plus, not normalised")
        << QStringList{"--format", "rvf", "--no-normalize"} << QByteArray() << 3 << 2 << 3 << 0
        << ".rvf";
    QTest::newRow("RVF 8-bit without audio, Vidlet Builder, fill (settings file)")
        << QStringList{} << cli::settingsFor(1, 2, 1, 1, 8, 0) << 1 << 2 << 1 << 1 << ".rvf";
}

void TestCliWindow::sameBytesAsTheWindow() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, settings);
    QFETCH(int, tvType);
    QFETCH(int, format);
    QFETCH(int, scaling);
    QFETCH(int, normalize);
    QFETCH(QString, extension);
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));

    // The tool.
    if (!settings.isEmpty()) {
        const QString file = m_dir.filePath(tag + QStringLiteral(".json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(settings);
        out.close();
        options << QStringLiteral("--settings") << file;
    }
    const QString fromTool = m_dir.filePath(QStringLiteral("tool-") + tag + extension);
    const cli::ToolRun run =
        cli::runTool(options + QStringList{QStringLiteral("-o"), fromTool, m_clip});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

    // The window: the profile as its lists (or its import) set it, then what it does before a
    // single-file job, then its own job on the GUI thread.
    WindowFixture f;
    VidletConverter* w = f.window;
    if (!settings.isEmpty()) {
        QBuffer buffer(&settings);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(w->VideoOutputSettings.loadJSONSettings(buffer).status,
                 SettingsImport::Status::Complete);
    } else {
        w->VideoOutputSettings.TVTypeOption = tvType;
        w->VideoOutputSettings.outputFormat = format;
        w->VideoOutputSettings.videoWindowOption = scaling;
        w->VideoOutputSettings.normalizeAudio = normalize;
    }
    w->refreshProfile();
    QCOMPARE(w->VideoOutputSettings.TVTypeOption.value(), tvType);
    QCOMPARE(w->VideoOutputSettings.outputFormat.value(), format);
    w->setVideoInfo(m_clip);
    w->reloadVideoSettings();
    const double gain =
        w->VideoOutputSettings.normalizeAudio == 1 ? (0.0 - w->runVolumeDetect(true)) * 0.95 : 0.0;
    if (normalize == 1 && format != OutputFormat::RVF)
        QVERIFY2(gain > 1.0, "the clip's tone should need a gain");
    const QString fromWindow = m_dir.filePath(QStringLiteral("window-") + tag + extension);
    w->video.update([&](CurrentVideoRecord& r) {
        r.outputFile = fromWindow;
        r.volumeAdjust = gain;
        r.totalTime = r.durationSeconds;
        r.accumTime = 0.0;
    });
    const CurrentVideoRecord r = w->video.snapshot();
    QVERIFY(r.durationSeconds > 1.0);
    conversion::JobOutcome outcome;
    if (format == OutputFormat::AVI)
        outcome =
            w->convertAVI(r.inputFile, r.outputFile, r.inputVidFrameBytes, r.outputVidFrameBytes);
    else if (format == OutputFormat::MP4)
        outcome =
            w->convertMP4(r.inputFile, r.outputFile, r.inputVidFrameBytes, r.outputVidFrameBytes);
    else
        outcome =
            w->convertRVF(r.inputFile, r.outputFile, r.inputVidFrameBytes, r.outputVidFrameBytes);
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));

    QFile a(fromTool);
    QFile b(fromWindow);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray toolBytes = a.readAll();
    QVERIFY(toolBytes.size() > 1000);
    QCOMPARE(toolBytes.size(), b.size());
    QVERIFY(toolBytes == b.readAll());
}

QTEST_MAIN(TestCliWindow)
#include "tst_cliwindow.moc"
