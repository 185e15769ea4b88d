// The splash images: a preload's picture is the file's, a file changed since the preload began
// is decoded afresh, and a missing file gives no picture until it appears.
#include "source/SplashImages.h"

#include <QColor>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Each test works in its own temporary folder, so what splash.png held in one test cannot show up
// in another.
class TestSplashImages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureIsTheFiles_data();
    void pictureIsTheFiles();
    void fileChangedSincePreloadIsDecodedAfresh();
    void missingFileGivesNoPictureUntilItAppears();

private:
    static QImage picture(const QSize& size, const QColor& colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }
};

void TestSplashImages::pictureIsTheFiles_data() {
    QTest::addColumn<bool>("preloaded");
    QTest::newRow("preloaded") << true;
    QTest::newRow("decoded when asked") << false;
}

void TestSplashImages::pictureIsTheFiles() {
    QFETCH(bool, preloaded);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("splash.png"));
    QVERIFY(picture(QSize(42, 27), QColor(10, 120, 200)).save(path));
    // Held to the end of the test in the first row, so the picture is asked for while its preload
    // lives; the second row leaves it empty.
    std::optional<SplashPreload> preload;
    if (preloaded)
        preload.emplace(path);
    const QImage shown = decodedSplash(path);
    QCOMPARE(shown, QImage(path));
    QCOMPARE(shown.text(splashImageTextKey()), path);
    // Asked again, the same picture without a new decode.
    QVERIFY(!decodedSplash(path).isDetached());
}

void TestSplashImages::fileChangedSincePreloadIsDecodedAfresh() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("splash.png"));
    QVERIFY(picture(QSize(42, 27), Qt::red).save(path));
    { const SplashPreload preload(path); }
    // Both size and colour differ from the first picture, so a stale one fails the checks below.
    QVERIFY(picture(QSize(84, 54), Qt::blue).save(path));
    const QImage shown = decodedSplash(path);
    QCOMPARE(shown.size(), QSize(84, 54));
    QCOMPARE(shown.pixelColor(3, 3), QColor(Qt::blue));
}

void TestSplashImages::missingFileGivesNoPictureUntilItAppears() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("splash.png"));
    { const SplashPreload preload(path); }
    // This null answer must not be remembered: the same path has to give the picture two lines
    // further on.
    QVERIFY(decodedSplash(path).isNull());
    QVERIFY(picture(QSize(42, 27), Qt::green).save(path));
    // A null image has no valid pixel colour, so the comparison also fails if no picture came.
    QCOMPARE(decodedSplash(path).pixelColor(3, 3), QColor(Qt::green));
}

QTEST_MAIN(TestSplashImages)
#include "tst_splashimages.moc"
