// The window following the OS appearance: palette and splash within one watch period, the same
// colours on screen after a switch as after a start in that appearance, a loaded video's preview
// kept on screen (no splash, no grab) with its info unchanged, and the directory list left in
// place.
#include "app/Theme.h"
#include "common/Resources.h"
#include "source/PreviewWidgets.h"
#include "support/DiagCapture.h"
#include "support/FfmpegStandIn.h"
#include "support/MediaTools.h"
#include "support/ScopedFfmpegBin.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

class TestThemeFollowing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { fixFfmpegBin(); }
    void startFollowsAppearance_data();
    void startFollowsAppearance();
    void switchesAtTheNextWatch();
    void aSwitchShowsTheColoursOfAStart_data();
    void aSwitchShowsTheColoursOfAStart();
    void loadedVideoKeepsItsPicture();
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
    return QApplication::palette().color(QPalette::Window).lightness() < 100;
}
// The colour in the middle of a button's face, beside its text.
QColor faceColour(QWidget* button) {
    const QImage face = button->grab().toImage();
    return face.pixelColor(3, face.height() / 2);
}
// The window with the MP4 notice shown (its two colours of their own), as it is drawn.
QImage drawnWithTheNotice(WindowFixture& f) {
    WindowView* w = f.view.get();
    const int mp4 = w->FormatCombo->findText(QStringLiteral(".MP4"));
    w->FormatCombo->setCurrentIndex(mp4);
    Q_EMIT w->FormatCombo->activated(mp4);
    QCoreApplication::processEvents();
    return f.root->grab().toImage();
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
    QCOMPARE(f.view->currentTheme(), appearance);
    // No application style sheet: it would make every widget's style a style-sheet style, all of
    // them re-polished on each switch.
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

void TestThemeFollowing::switchesAtTheNextWatch() {
    WindowFixture f(QStringLiteral("Light"));
    f.root->show();
    QVERIFY(!darkPalette());
    f.appearance->value = QStringLiteral("Dark");
    QTRY_VERIFY_WITH_TIMEOUT(darkPalette(), 5000);
    QCOMPARE(f.view->image(), splash("splash_dark.png"));
    QCOMPARE(f.view->PreviewThumbnail->picture(), splash("splash_dark.png"));
    QCOMPARE(f.view->currentTheme(), QStringLiteral("Dark"));
    // The accent style follows too.
    QCOMPARE(faceColour(f.view->convertFileButton), QColor(QStringLiteral("#3d8ef0")));
    QCOMPARE(faceColour(f.view->openHelpButton), QColor(QStringLiteral("#3d8ef0")));

    f.appearance->value = QStringLiteral("Light");
    QTRY_VERIFY_WITH_TIMEOUT(!darkPalette(), 5000);
    QCOMPARE(f.view->image(), splash("splash_light.png"));
    QCOMPARE(faceColour(f.view->convertFileButton), QColor(QStringLiteral("#2f7de1")));
}

void TestThemeFollowing::aSwitchShowsTheColoursOfAStart_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("light to dark") << "Light"
                                   << "Dark";
    QTest::newRow("dark to light") << "Dark"
                                   << "Light";
}

// Every widget follows a switch, those with colours of their own included: the window drawn
// after it equals, pixel for pixel, the window started in that appearance.
void TestThemeFollowing::aSwitchShowsTheColoursOfAStart() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QImage switched;
    {
        WindowFixture f(from);
        f.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
        const QImage before = drawnWithTheNotice(f);
        f.view->window->themeFollower().onThemeChanged(to);
        QCoreApplication::processEvents();  // as the event loop goes on after the switch
        switched = f.root->grab().toImage();
        QVERIFY(switched != before);
    }
    WindowFixture started(to);
    started.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(started.root.get()));
    const QImage drawn = drawnWithTheNotice(started);
    QCOMPARE(switched.size(), drawn.size());
    QVERIFY2(switched == drawn, "the switched window is drawn in other colours");
}

void TestThemeFollowing::loadedVideoKeepsItsPicture() {
    QTemporaryDir bin;
    // Counts its runs, then is the real FFmpeg.
    FfmpegStandIn counting(bin.path(), FFMPEG_BIN);
    const ScopedFfmpegBin scoped(counting.path());
    WindowFixture f(QStringLiteral("Light"));
    WindowView* w = f.view.get();
    f.root->show();
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    QVERIFY(w->settle());
    const QImage frame = w->image();
    QCOMPARE(frame.size(), QSize(420, 270));
    const QString length = w->durationStringField->text();
    const QString size = w->outputSizeField->text();
    QCOMPARE(length, QStringLiteral("00:00:02"));
    const qsizetype runs = counting.runs().size();

    DiagCapture out;
    f.appearance->value = QStringLiteral("Dark");
    QTRY_VERIFY_WITH_TIMEOUT(darkPalette(), 5000);
    // The picture does not depend on the appearance: no splash over it, and no grab of it.
    QCOMPARE(w->PreviewThumbnail->picture(), frame);
    QVERIFY(w->settle());
    QCOMPARE(w->image(), frame);
    QCOMPARE(w->PreviewThumbnail->picture(), frame);
    QCOMPARE(counting.runs().size(), runs);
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
