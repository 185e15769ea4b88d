// The window following the OS appearance: palette and splash within one watch period, a loaded
// video's preview grabbed again with its info unchanged, and the directory list left in place.
#include "app/Theme.h"
#include "common/Resources.h"
#include "source/PreviewWidgets.h"
#include "support/DiagCapture.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

// Changes the appearance value that the fixture hands to the window and checks that palette,
// splash, preview and directory list react as they should. The window is not notified of a change,
// so the switching tests wait for the palette to turn and take that as the sign that the switch
// has run. One short clip, made in initTestCase, serves both the preview test and the directory
// test.
class TestThemeFollowing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startFollowsAppearance_data();
    void startFollowsAppearance();
    void switchesAtTheNextWatch();
    void loadedVideoIsGrabbedAgain();
    void directoryListStaysVisible();
    void canvasBackgroundDoesNotFollow();

private:
    // A member because QTemporaryDir deletes its folder when destroyed, and the clip is needed
    // until the last test.
    QTemporaryDir m_dir;
    QString m_clip;
};

namespace {
QImage splash(const char* name) {
    return QImage(resource_path(QString::fromLatin1(name)));
}
bool darkPalette() {
    // Lightness runs from 0 to 255, so a window colour of 240 counts as light and one of 50 as
    // dark.
    return QApplication::palette().color(QPalette::Window).lightness() < 100;
}
}  // namespace

void TestThemeFollowing::initTestCase() {
    fixFfmpegBin();
    media::ClipSpec spec;
    spec.seconds = 2;
    spec.width = 320;
    spec.height = 180;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("theme clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    // Two null images compare equal, so a splash that failed to load could let later comparisons
    // pass without showing anything.
    QVERIFY(!splash("splash_light.png").isNull());
}

void TestThemeFollowing::startFollowsAppearance_data() {
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("splashFile");
    QTest::newRow("light") << "Light" << false << "splash_light.png";
    QTest::newRow("dark") << "Dark" << true << "splash_dark.png";
    // Neither light nor dark: the theme needs one of its variants, and it is the dark one.
    QTest::newRow("other") << "HighContrast" << true << "splash_dark.png";
}

void TestThemeFollowing::startFollowsAppearance() {
    QFETCH(QString, appearance);
    QFETCH(bool, dark);
    QFETCH(QString, splashFile);
    WindowFixture f(appearance);
    QCOMPARE(darkPalette(), dark);
    QCOMPARE(theme::current(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QCOMPARE(f.view->image(), splash(splashFile.toLatin1().constData()));
    // The window keeps the appearance name as reported, while theme::current() holds the variant
    // chosen from it: "HighContrast" here goes with "dark" there.
    QCOMPARE(f.view->currentTheme(), appearance);
}

void TestThemeFollowing::switchesAtTheNextWatch() {
    WindowFixture f(QStringLiteral("Light"));
    f.root->show();
    QVERIFY(!darkPalette());
    f.appearance->value = QStringLiteral("Dark");
    QTRY_VERIFY_WITH_TIMEOUT(darkPalette(), 5000);
    // Compared without a retry, so the splash has to change in the same pass of the event loop as
    // the palette.
    QCOMPARE(f.view->image(), splash("splash_dark.png"));
    QCOMPARE(f.view->PreviewThumbnail->picture(), splash("splash_dark.png"));
    QCOMPARE(f.view->currentTheme(), QStringLiteral("Dark"));
    // The accent style follows too.
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("#3d8ef0")));

    f.appearance->value = QStringLiteral("Light");
    QTRY_VERIFY_WITH_TIMEOUT(!darkPalette(), 5000);
    QCOMPARE(f.view->image(), splash("splash_light.png"));
}

void TestThemeFollowing::loadedVideoIsGrabbedAgain() {
    WindowFixture f(QStringLiteral("Light"));
    WindowView* w = f.view.get();
    f.root->show();
    // The answer must be queued before onOpen(), which takes it in place of a file dialog.
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    // The clip is 320 by 180, so the preview does not simply keep the size of the video frame.
    QCOMPARE(w->image().size(), QSize(420, 270));
    const QString length = w->durationStringField->text();
    const QString size = w->outputSizeField->text();
    QCOMPARE(length, QStringLiteral("00:00:02"));

    // Capturing starts after the first load, so only messages from the switch and the repeated
    // grab are checked.
    DiagCapture out;
    f.appearance->value = QStringLiteral("Dark");
    QTRY_VERIFY_WITH_TIMEOUT(darkPalette(), 5000);
    // The splash was drawn, then replaced by a freshly grabbed preview from the worker.
    QVERIFY(w->settle());
    QCOMPARE(w->image().size(), QSize(420, 270));
    // The size check cannot tell a grabbed frame from a splash of the same size; this comparison
    // does.
    QVERIFY(w->image() != splash("splash_dark.png"));
    QCOMPARE(w->PreviewThumbnail->picture(), w->image());
    QVERIFY(!out.contains(QStringLiteral("Preview frame")));
    QCOMPARE(w->durationStringField->text(), length);
    QCOMPARE(w->outputSizeField->text(), size);
}

void TestThemeFollowing::directoryListStaysVisible() {
    QTemporaryDir tree;
    QVERIFY(QFile::copy(m_clip, tree.filePath(QStringLiteral("a.mp4"))));
    WindowFixture f(QStringLiteral("Light"));
    WindowView* w = f.view.get();
    f.root->show();
    f.prompts->fileAnswers.enqueue(tree.path());
    w->onOpenDirectory();
    // isHidden() reports the widget's own hidden state, so a parent that is not showing does not
    // affect the result.
    QTRY_VERIFY(!w->PreviewListbox->isHidden());
    QVERIFY(w->PreviewThumbnail->isHidden());

    f.appearance->value = QStringLiteral("Dark");
    QTRY_VERIFY_WITH_TIMEOUT(darkPalette(), 5000);
    // One more pass delivers events still queued by the switch, which might otherwise swap the two
    // widgets after the check.
    QCoreApplication::processEvents();
    QVERIFY(!w->PreviewListbox->isHidden());
    QVERIFY(w->PreviewThumbnail->isHidden());
}

void TestThemeFollowing::canvasBackgroundDoesNotFollow() {
    WindowFixture f(QStringLiteral("Dark"));
    // Even a window started in dark mode keeps a white canvas behind the preview.
    QCOMPARE(f.view->PreviewThumbnail->background(), QColor(Qt::white));
}

QTEST_MAIN(TestThemeFollowing)
#include "tst_themefollowing.moc"
