// vidlet-convert against the window: its defaults are the window's start profile, and for the
// same settings its output file is byte for byte the one the window writes when the user opens
// the clip, chooses the same settings (in the lists, or by importing the same settings file)
// and clicks "Convert Video".
#include "ToolRun.h"
#include "app/cli/BatchOptions.h"
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "convert/ConversionJob.h"
#include "profile/SettingsFile.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The clip is made once and shared by the rows. Each row of sameBytesAsTheWindow builds a fresh
// window, so no choice carries over from the row before.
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

// Both profiles are compared as the settings text they would be saved as, so a difference shows up
// in the failure message as readable JSON.
void TestCliWindow::defaultsAreTheWindowsStartProfile() {
    WindowFixture f;
    const ProfileSnapshot window = f.view->state.profile();
    const batch::ProfileChoice cli = batch::chooseProfile({});
    QVERIFY(cli.ok());
    QCOMPARE(settingsJsonText(cli.profile), settingsJsonText(window));
}

// A row describes one conversion twice: options or a settings file for the tool, and codes for the
// window's lists. With a settings file the codes are not chosen in the lists, but they still have
// to agree with it, as the checks on model, format and gain use them.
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
    // The row's name becomes part of file names, each run of other characters turning into one
    // underscore: "AVI, defaults (normalised)" gives "AVI_defaults_normalised_". The rows thus
    // keep their files apart.
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));

    // The tool.
    if (!settings.isEmpty()) {
        const QString file = m_dir.filePath(tag + QStringLiteral(".json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(settings);
        // Closed here so that the text is on disk before the tool, and later the window, reads it.
        out.close();
        options << QStringLiteral("--settings") << file;
    }
    const QString fromTool = m_dir.filePath(QStringLiteral("tool-") + tag + extension);
    const cli::ToolRun run =
        cli::runTool(options + QStringList{QStringLiteral("-o"), fromTool, m_clip});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

    // The window, as the user drives it: the lists (or an import of the same file), the clip
    // opened, "Convert Video".
    WindowFixture f;
    // Finds the label that belongs to the code and selects it. Setting the index from code does
    // not emit activated, which Qt keeps for a user's choice, so the signal is sent by hand.
    const auto pick = [&](const char* list, const CodeLabel(&table)[3], int code) {
        auto* combo = f.find<QComboBox>(QLatin1String(list));
        for (const CodeLabel& entry : table) {
            if (entry.code != code)
                continue;
            const int index = combo->findText(QLatin1String(entry.label));
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        }
    };
    if (!settings.isEmpty()) {
        f.prompts->fileAnswers.enqueue(m_dir.filePath(tag + QStringLiteral(".json")));
        f.find<QPushButton>(QStringLiteral("importSettingsButton"))->click();
    } else {
        pick("TVCombo", TVTypes, tvType);
        pick("FormatCombo", formatTypes, format);
        pick("ScalingCombo", ScalingTypes, scaling);
        auto* normalise = f.find<QCheckBox>(QStringLiteral("audioCheckBox"));
        // A click and not setChecked, so that the box reports it as it would a user's; only when
        // the state differs, since a click toggles.
        if (normalise->isChecked() != (normalize == 1))
            normalise->click();
    }
    // Confirms that the choices reached the window's state before a conversion is spent on them.
    QCOMPARE(f.view->state.profile().TVTypeOption, tvType);
    QCOMPARE(f.view->state.profile().outputFormat, format);
    f.prompts->fileAnswers.enqueue(m_clip);
    f.find<QPushButton>(QStringLiteral("openFileButton"))->click();
    // The clip counts as loaded once the loading label is gone from the window.
    QVERIFY(
        QTest::qWaitFor([&] { return !f.find<QLabel>(QStringLiteral("loadVideoLabel")); }, 30000));

    auto* controller =
        f.root->findChild<ConversionController*>(QStringLiteral("conversionController"));
    QVERIFY(controller);
    // The spies are attached before the click, or signals sent early in the conversion would be
    // missed.
    QSignalSpy gains(controller, &ConversionController::gainChanged);
    QSignalSpy outcomes(controller, &ConversionController::fileConverted);
    const QString fromWindow = m_dir.filePath(QStringLiteral("window-") + tag + extension);
    f.prompts->fileAnswers.enqueue(fromWindow);
    f.find<QPushButton>(QStringLiteral("convertFileButton"))->click();
    QVERIFY(QTest::qWaitFor([&] { return !controller->conversionRunning(); }, 90000));
    // One gain is reported for the one file when normalising is on, and none when it is off.
    QCOMPARE(gains.size(), normalize == 1 ? 1 : 0);
    if (normalize == 1 && format != OutputFormat::RVF)
        QVERIFY2(gains[0].at(0).toDouble() > 1.0, "the clip's tone should need a gain");
    // The wait above also ends at once if no conversion ever started; exactly one outcome shows
    // that one ran.
    QCOMPARE(outcomes.size(), 1);
    // The third argument of fileConverted carries the outcome, with the reason shown if the job
    // did not finish.
    const auto outcome = outcomes[0].at(2).value<conversion::JobOutcome>();
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));

    QFile a(fromTool);
    QFile b(fromWindow);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray toolBytes = a.readAll();
    // Rules out two empty or stunted files passing as equal. The sizes are compared next, because
    // a mismatch there prints two numbers, while the last check only says that the bytes differ.
    QVERIFY(toolBytes.size() > 1000);
    QCOMPARE(toolBytes.size(), b.size());
    QVERIFY(toolBytes == b.readAll());
}

QTEST_MAIN(TestCliWindow)
#include "tst_cliwindow.moc"
