// Start-up and quit of the real window on the offscreen platform, the resource folder, and the
// Help action.
#include "app/Desktop.h"
#include "app/DeviceTab.h"
#include "common/BuildInfo.h"
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "support/DiagCapture.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPaintEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Windows' task bar shows nothing else of the window: its title carries the version there.
#ifdef Q_OS_WIN
const QString kWindowTitle = QStringLiteral("Vidlet Converter - 1.2.0");
// Windows' C runtime writes "\r\n" for "\n" on the console and into pipes.
const QString kLineEnd = QStringLiteral("\r\n");
#else
const QString kWindowTitle = QStringLiteral("Vidlet Converter");
const QString kLineEnd = QStringLiteral("\n");
#endif

#ifdef Q_OS_WIN
// Makes a program the opener of PDF files while it lives, where Windows' shell looks the type
// up (the classes root), and puts the old association back afterwards. `verb` is the type's
// default verb, the one a double-click takes: a viewer may name it otherwise than "open".
class PdfOpener {
public:
    PdfOpener(const QString& program, const QString& verb) {
        wchar_t old[256];
        LONG size = sizeof(old);
        m_hadOld = RegQueryValueW(HKEY_CLASSES_ROOT, L".pdf", old, &size) == ERROR_SUCCESS;
        if (m_hadOld)
            m_old = QString::fromWCharArray(old);
        m_registered =
            set(QStringLiteral("VidletTestViewer\\shell"), verb) &&
            set(QStringLiteral("VidletTestViewer\\shell\\%1\\command").arg(verb),
                QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(program), "%1")) &&
            set(QStringLiteral(".pdf"), QStringLiteral("VidletTestViewer"));
    }
    ~PdfOpener() {
        if (m_hadOld)
            set(QStringLiteral(".pdf"), m_old);
        else
            RegDeleteKeyW(HKEY_CLASSES_ROOT, L".pdf");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"VidletTestViewer");
    }
    PdfOpener(const PdfOpener&) = delete;
    PdfOpener& operator=(const PdfOpener&) = delete;
    bool registered() const { return m_registered; }

private:
    static bool set(const QString& key, const QString& value) {
        return RegSetValueW(HKEY_CLASSES_ROOT, reinterpret_cast<const wchar_t*>(key.utf16()),
                            REG_SZ, reinterpret_cast<const wchar_t*>(value.utf16()),
                            DWORD(value.size() * 2)) == ERROR_SUCCESS;
    }

    bool m_hadOld = false;
    bool m_registered = false;
    QString m_old;
};
#endif

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resourcePathFollowsWorkingDirectory();
    void installedLayoutWins();
    void ffmpegIsLookedForAsExe();
    void windowTitleAndTabs();
    void windowsTitleCarriesTheVersion();
    void windowCannotBeResized();
    void firstFrameIsTheWholeWindowDrawnOnce();
    void buildRestylesNoListNorPopup();
    void startProfile();
    void ctrlQRunsQuitHandler();
    void closeButtonRunsQuitHandler();
    void helpOpensManualWithoutWaiting_data();
    void helpOpensManualWithoutWaiting();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
};

void TestStartup::resourcePathFollowsWorkingDirectory() {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // An application folder set earlier could decide the result instead of the working directory,
    // as installedLayoutWins shows, so it is cleared before the lookup.
    setApplicationFolder(QString());
    const QString path = resource_path(QStringLiteral("splash_light.png"));
    QDir::setCurrent(before);
    QCOMPARE(path, QDir(dir.path()).filePath(QStringLiteral("splash_light.png")));
    QVERIFY(QDir::isAbsolutePath(path));
}

void TestStartup::installedLayoutWins() {
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    // Only the folder is created, not icon.ico itself, so the lookup has to choose by the share
    // folder's presence. From "bin" the expected result is the sibling
    // "share/vidlet-converter/icon.ico".
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/vidlet-converter")));
    setApplicationFolder(prefix.filePath(QStringLiteral("bin")));
    const QString path = resource_path(QStringLiteral("icon.ico"));
    setApplicationFolder(QString());
    QCOMPARE(path, prefix.filePath(QStringLiteral("share/vidlet-converter/icon.ico")));

    // A build tree has no share folder beside its executable: the working directory counts.
    QTemporaryDir buildTree;
    setApplicationFolder(buildTree.path());
    const QString fromCwd = resource_path(QStringLiteral("icon.ico"));
    setApplicationFolder(QString());
    QCOMPARE(fromCwd, QDir::current().filePath(QStringLiteral("icon.ico")));
}

void TestStartup::ffmpegIsLookedForAsExe() {
    fixFfmpegBin();
    // FFMPEG_BIN is read after fixFfmpegBin() and must be a full path in the working directory, so
    // the test has to be started from the folder that holds the binary.
    QCOMPARE(FFMPEG_BIN, QDir::current().filePath(QStringLiteral("ffmpeg.exe")));
    QVERIFY2(QFileInfo(FFMPEG_BIN).isExecutable(), "the build places FFmpeg here");
}

void TestStartup::windowTitleAndTabs() {
    WindowFixture f;
    QCOMPARE(f.root->windowTitle(), kWindowTitle);
    auto* tabs = f.find<QTabWidget>(QStringLiteral("notebook"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Video Converter"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("TV Settings"));
    QVERIFY(!f.root->menuWidget());
}

void TestStartup::windowsTitleCarriesTheVersion() {
    QCOMPARE(desktop::windowTitleText(true), QStringLiteral("Vidlet Converter - 1.2.0"));
    QCOMPARE(desktop::windowTitleText(false), QStringLiteral("Vidlet Converter"));
}

void TestStartup::windowCannotBeResized() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    const QSize natural = f.root->size();
    QCOMPARE(f.root->minimumSize(), f.root->maximumSize());
    // With minimum and maximum equal, Qt clamps the request: a 500 by 450 window asked to become
    // 700 by 600 stays at 500 by 450.
    f.root->resize(natural + QSize(200, 150));
    QCoreApplication::processEvents();
    QCOMPARE(f.root->size(), natural);
    QVERIFY(natural.width() >= 400 && natural.height() >= 400);
}

namespace {
// Counts the paints of a widget that cover all of it.
class WholePaints : public QObject {
public:
    explicit WholePaints(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->region().contains(m_widget->rect()))
            ++count;
        return false;
    }
    int count = 0;

private:
    QWidget* m_widget;
};
}  // namespace

void TestStartup::firstFrameIsTheWholeWindowDrawnOnce() {
    // The first frame comes with the layout settled: the window is not drawn a second time
    // right after it, and what was drawn is the whole window as it stands.
    WindowFixture f;
    WholePaints notebook(f.view->notebook);
    WholePaints tab(&f.view->tab);
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(notebook.count, 1);
    QCOMPARE(tab.count, 1);
    // The frame on the (offscreen) screen is what the settled window draws.
    const QImage onScreen = f.root->screen()
                                ->grabWindow(f.root->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage settled = f.root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.size(), settled.size());
    QVERIFY(onScreen == settled);
}

namespace {
// Counts the palette changes of the option lists and of popups.
class ListRestyles : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            if (qobject_cast<const QComboBox*>(w))
                ++lists;
            if (w->windowType() == Qt::Popup)
                ++popups;
        }
        return false;
    }
    int lists = 0;
    int popups = 0;
};
}  // namespace

void TestStartup::buildRestylesNoListNorPopup() {
    // A list's popup is restyled (a menu made for its palette) at every palette change of the
    // list: the window is built with the theme's palette from the root down, and the popups
    // are made where they stay.
    ListRestyles restyles;
    qApp->installEventFilter(&restyles);
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    qApp->removeEventFilter(&restyles);
    QCOMPARE(restyles.lists, 0);
    QCOMPARE(restyles.popups, 0);
    // The popups exist and show the lists' choices.
    for (QComboBox* list : {f.view->TVCombo, f.view->ScalingCombo, f.view->FormatCombo})
        QCOMPARE(list->view()->currentIndex().row(), list->currentIndex());
}

void TestStartup::startProfile() {
    WindowFixture f;
    const ProfileSnapshot p = f.view->state.profile();
    QCOMPARE(p.TVTypeOption, 3);
    QCOMPARE(p.videoWindowOption, 3);
    QCOMPARE(p.audioEnable, 1);
    QCOMPARE(p.videoBitDepth, 16);
    QCOMPARE(p.outputFormat, 1);
    QCOMPARE(p.normalizeAudio, 1);
    QCOMPARE(p.outputWidth, 210);
    QCOMPARE(p.outputHeight, 135);
    QCOMPARE(p.outputFrameRate, Number::real(24.0));
    QCOMPARE(p.outputAudioSampleRate, Number::integer(10000));
    QCOMPARE(p.outputBytesPerSecond, Number::integer(187500));
    QCOMPARE(f.view->video.snapshot().inputFile, QStringLiteral("-"));
    QCOMPARE(f.view->progressBarVar(), 0.0);
    QVERIFY(!f.find<DeviceTab>(QStringLiteral("deviceTab"))->hasLink());
    const auto* conversion =
        f.root->findChild<ConversionController*>(QStringLiteral("conversionController"));
    QVERIFY(conversion);
    QVERIFY(conversion->vidPipe().isEmpty());
    QVERIFY(!conversion->conversionRunning());
}

void TestStartup::ctrlQRunsQuitHandler() {
    WindowFixture f;
    f.root->show();
    // Qt matches window shortcuts only in the active window, so waiting for exposure would not be
    // enough here.
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    // Capturing starts once the window is up, because the exact list comparison below fails on any
    // additional message.
    DiagCapture out;
    QTest::keyClick(f.root.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(out.lines(), QStringList{QStringLiteral("Running quit handler!")});
    QCOMPARE(f.eventLoopLeft->load(), 1);
}

void TestStartup::closeButtonRunsQuitHandler() {
    WindowFixture f;
    f.root->show();
    DiagCapture out;
    f.root->close();
    // Other messages are allowed during a close; the count below is what rules out a second run.
    QVERIFY(out.contains(QStringLiteral("Running quit handler!")));
    QCOMPARE(f.eventLoopLeft->load(), 1);
}

void TestStartup::helpOpensManualWithoutWaiting_data() {
    QTest::addColumn<QString>("verb");  // Windows: the PDF type's default verb
#ifdef Q_OS_WIN
    QTest::newRow("the type's verb is open") << "open";
    QTest::newRow("the type's verb is another") << "read";
#else
    QTest::newRow("the desktop's opener") << QString();
#endif
}

void TestStartup::helpOpensManualWithoutWaiting() {
    QFETCH(QString, verb);
#ifndef Q_OS_WIN
    Q_UNUSED(verb);
#endif
    // A fake viewer records its arguments, then stays in the foreground, as a viewer does,
    // until the test lets it end. The resource folder has a blank, a quote and a dollar sign in
    // its name, which must reach the viewer unchanged as one argument.
    QTemporaryDir bin;
    QTemporaryDir resources;
    const QString log = bin.filePath(QStringLiteral("args.log"));
    const QString release = bin.filePath(QStringLiteral("release"));
    const QString ended = bin.filePath(QStringLiteral("ended"));
#ifdef Q_OS_WIN
    // The shell's "open" of the PDF type starts the viewer registered for it, with the
    // document's Windows path (a name on Windows cannot hold a double quote).
    const QString folder = resources.filePath(QStringLiteral("my 'res' $HOME; x"));
    const QString viewerProgram = bin.filePath(QStringLiteral("viewer.exe"));
    QVERIFY(QFile::copy(QStringLiteral(FAKE_VIEWER_BIN), viewerProgram));
    const PdfOpener opener(viewerProgram, verb);
    QVERIFY(opener.registered());
    const QString opened =
        QDir::toNativeSeparators(QDir(folder).filePath("instruction_manual.pdf"));
    QVERIFY(QDir().mkpath(folder));
#else
    // The desktop's opener found on PATH.
    const QString folder = resources.filePath(QStringLiteral("my \"res\" $HOME; x"));
    const QString opened = QDir(folder).filePath("instruction_manual.pdf");
    QVERIFY(QDir().mkpath(folder));
    QFile viewer(bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(viewer.open(QIODevice::WriteOnly));
    // It gives up waiting after a minute, so that a failed run leaves nothing behind.
    viewer.write(QStringLiteral("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n"
                                "i=0\n"
                                "while [ ! -e '%2' ] && [ $i -lt 1200 ]; do sleep 0.05; "
                                "i=$((i+1)); done\n"
                                "touch '%3'\n")
                     .arg(log, release, ended)
                     .toUtf8());
    viewer.close();
    viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + oldPath);
#endif
    // Windows' shell opens only a document that is there.
    QVERIFY(QFile(QDir(folder).filePath(QStringLiteral("instruction_manual.pdf")))
                .open(QIODevice::WriteOnly));

    WindowFixture f;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    bool served = false;
    QTimer::singleShot(0, f.window, [&] { served = true; });
    f.find<QPushButton>(QStringLiteral("openHelpButton"))->click();
    QDir::setCurrent(before);
#ifndef Q_OS_WIN
    qputenv("PATH", oldPath);
#endif

    // The click has returned and the event loop runs while the viewer is still open.
    QTRY_VERIFY(served);
    QTRY_VERIFY(QFileInfo::exists(log));
    QVERIFY(!QFileInfo::exists(ended));
    QFile logged(log);
    QVERIFY(logged.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logged.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"1", opened}));

    QFile released(release);
    QVERIFY(released.open(QIODevice::WriteOnly));
    released.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ended), 10000);
}

void TestStartup::helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: vidlet-converter";
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: vidlet-converter";
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringLiteral("vidlet-converter %1").arg(programVersion());
    QTest::newRow("--version after a Qt option")
        << QStringList{"-style", "fusion", "--version"}
        << QStringLiteral("vidlet-converter %1").arg(programVersion());
}

void TestStartup::helpAndVersionNeedNoDisplay() {
    // Over SSH or in a package build: no X server, no Wayland, no platform chosen.
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VIDLET_CONVERTER_BIN), args);
    QVERIFY(app.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == 0, qPrintable(err));
    QCOMPARE(err, QString());
    const QStringList out = QString::fromLocal8Bit(app.readAllStandardOutput()).split(kLineEnd);
    QCOMPARE(out.first(), firstLine);
    if (args.contains(QStringLiteral("--version")))
        QCOMPARE(out.size(), 2);  // one line
    else
        QVERIFY(out.contains(QStringLiteral("  --version      the version")));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
