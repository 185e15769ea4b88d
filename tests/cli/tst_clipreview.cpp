// vidlet-convert preview on real clips: at --scale 2 the picture is the window's own preview
// image for the same clip and options, pixel for pixel; with --format rvf it is frame 0 of an RVF
// file converted with --start at that time, as inspect decodes it; the sheet holds the three
// scaling modes in their order, each the picture of its own preview.
#include "ToolRun.h"
#include "common/Resources.h"
#include "source/PreviewWidgets.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both sides of each comparison go through RGB888, so that == weighs pixel values and not how a
// PNG or a canvas happens to store them. A file that cannot be read gives a null image, and two
// null images are equal: a caller that compares two files has to check one for null first.
QImage rgbImage(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// QtTest runs initTestCase first, then each slot once per row of the _data function of the same
// name. The rows share the two clips and the folder; most PNG names are reused from row to row, so
// an image is loaded before the next run overwrites its file.
class TestCliPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsTheWindowsPreview_data();
    void sameAsTheWindowsPreview();
    void rvfPictureIsFrameZeroOfATrimmedConversion_data();
    void rvfPictureIsFrameZeroOfATrimmedConversion();
    void sheetOfTheThreeScalingModes_data();
    void sheetOfTheThreeScalingModes();
    void timeInTheLastFrame_data();
    void timeInTheLastFrame();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_clip;  // 3 s, 320 x 180 at 30 fps: a picture that moves in every frame
    QString m_wide;  // 2 s, 200 x 100: bars or crops differ by mode on every model
};

// A check that fails here makes QtTest skip the tests that follow, so none of them runs without
// its clip.
void TestCliPreview::initTestCase() {
    fixFfmpegBin();
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    // 3 s at 30 fps are 90 frames, the last one starting at 89 / 30 = 2.967 s. The times in
    // timeInTheLastFrame rest on these two numbers.
    spec.seconds = 3.0;
    spec.width = 320;
    spec.height = 180;
    spec.fps = 30;
    m_clip = media::makeClip(path(QStringLiteral("moving.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    // The same spec goes on to the second clip: whatever is not set again here carries over from
    // the first.
    spec.seconds = 2.0;
    spec.width = 200;
    spec.height = 100;
    spec.fps = 15;
    m_wide = media::makeClip(path(QStringLiteral("wide.mp4")), spec);
    QVERIFY(!m_wide.isEmpty());
}

// Each row names a choice twice, as the word the tool takes and as the code the window takes; the
// two must mean the same model and mode.
void TestCliPreview::sameAsTheWindowsPreview_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("tvType");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<int>("scalingMode");
    QTest::addColumn<QSize>("size");

    // The sizes are those at --scale 2: 210 x 135 becomes 420 x 270.
    QTest::newRow("Vidlet Plus, contain") << "plus" << 3 << "contain" << 3 << QSize(420, 270);
    QTest::newRow("Vidlet Nano, cover") << "nano" << 2 << "cover" << 2 << QSize(128, 128);
    QTest::newRow("Vidlet Builder, fill") << "builder" << 1 << "fill" << 1 << QSize(192, 128);
}

void TestCliPreview::sameAsTheWindowsPreview() {
    QFETCH(QString, model);
    QFETCH(int, tvType);
    QFETCH(QString, scaling);
    QFETCH(int, scalingMode);
    QFETCH(QSize, size);

    const QString png = path(QStringLiteral("window-%1.png").arg(model));
    const cli::ToolRun run = cli::runTool(
        {"preview", m_clip, "--model", model, "--scaling", scaling, "--scale", "2", "--png", png});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QImage tool = rgbImage(png);
    QCOMPARE(tool.size(), size);

    // The window gets the same model, scaling and clip through its own handlers. The file answer
    // is queued before onOpen, which asks for it.
    WindowFixture f;
    WindowView* w = f.view.get();
    w->state.onModelChosen(tvType);
    w->state.onScalingChosen(scalingMode);
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    // Loading goes on in the event loop, which the QTRY macros keep turning while they wait.
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    const auto* canvas = f.find<PreviewCanvas>(QStringLiteral("PreviewThumbnail"));
    QVERIFY(canvas);
    // The end of loading does not promise a picture on the canvas yet. Its reaching the expected
    // size is the sign that the preview has arrived, and only then is it copied.
    QTRY_COMPARE_WITH_TIMEOUT(canvas->picture().size(), size, 5000);
    const QImage window = canvas->picture().convertToFormat(QImage::Format_RGB888);
    QVERIFY(window == tool);
}

void TestCliPreview::rvfPictureIsFrameZeroOfATrimmedConversion_data() {
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QStringList>("profile");

    QTest::newRow("8-bit, Vidlet Plus, 1.5 s") << "8"
                                               << "1.5" << QStringList{};
    QTest::newRow("8-bit, Vidlet Nano cover, 00:00:02.1")
        << "8"
        << "00:00:02.1" << QStringList{"--model", "nano", "--scaling", "cover"};
    QTest::newRow("16-bit, Vidlet Builder, 0.7 s") << "16"
                                                   << "0.7" << QStringList{"--model", "builder"};
}

// Three runs of the tool per row: the preview at a time, a conversion that starts at that time,
// and inspect, which decodes the converted file's frame for the comparison.
void TestCliPreview::rvfPictureIsFrameZeroOfATrimmedConversion() {
    QFETCH(QString, bits);
    QFETCH(QString, at);
    QFETCH(QStringList, profile);
    const QString preview = path(QStringLiteral("rvf-preview.png"));
    const QString rvf = path(QStringLiteral("trimmed.rvf"));
    const QString frame = path(QStringLiteral("frame0.png"));

    const cli::ToolRun shown =
        cli::runTool(QStringList{"preview", m_clip, "--format", "rvf", "--bits", bits, "--at", at,
                                 "--png", preview} +
                     profile);
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.out + shown.err));
    // Half a second is enough, as only frame 0 is looked at; the latest start, 2.1 s, still ends
    // at 2.6 s, inside the 3-second clip.
    const cli::ToolRun converted =
        cli::runTool(QStringList{"--format", "rvf", "--bits", bits, "--start", at, "--duration",
                                 "0.5", "--quiet", "-o", rvf, m_clip} +
                     profile);
    QVERIFY2(converted.exitCode == 0, qPrintable(converted.err));
    // inspect is told the model and the bits the file was made with. The scaling is left out: it
    // is already in the stored pixels.
    QStringList inspectProfile{"--bits", bits};
    if (profile.contains(QStringLiteral("--model")))
        inspectProfile << QStringLiteral("--model")
                       << profile[profile.indexOf(QStringLiteral("--model")) + 1];
    const cli::ToolRun inspected =
        cli::runTool(QStringList{"inspect", rvf, "--png", frame} + inspectProfile);
    QVERIFY2(inspected.exitCode == 0, qPrintable(inspected.out + inspected.err));

    const QImage device = rgbImage(frame);
    // Without this, two unreadable files would pass as equal pictures.
    QVERIFY(!device.isNull());
    QVERIFY(rgbImage(preview) == device);

    // The time is the asked one: a frame a third of a second earlier is another picture.
    const double earlier = QString(at).remove(QStringLiteral("00:00:")).toDouble() - 0.34;
    // The prefix is cut off so that both ways of writing a time become seconds: 00:00:02.1 gives
    // 2.1 - 0.34 = 1.76. This run overwrites the first preview, which has been compared by now;
    // the device's frame stays in memory.
    const cli::ToolRun before =
        cli::runTool(QStringList{"preview", m_clip, "--format", "rvf", "--bits", bits, "--at",
                                 QString::number(earlier), "--png", preview} +
                     profile);
    QVERIFY2(before.exitCode == 0, qPrintable(before.err));
    QVERIFY(rgbImage(preview) != device);
}

// The options go unchanged to the sheet and to the three single previews, so they must not name a
// scaling mode: the loop adds that. The size is that of one picture, with any --scale applied.
void TestCliPreview::sheetOfTheThreeScalingModes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("picture");  // one mode's picture

    QTest::newRow("Vidlet Plus") << QStringList{} << QSize(210, 135);
    QTest::newRow("Vidlet Nano, twice its size")
        << QStringList{"--model", "nano", "--scale", "2"} << QSize(128, 128);
    QTest::newRow("Vidlet Builder, 8-bit RVF")
        << QStringList{"--model", "builder", "--bits", "8"} << QSize(96, 64);
}

void TestCliPreview::sheetOfTheThreeScalingModes() {
    QFETCH(QStringList, options);
    QFETCH(QSize, picture);
    const QString sheetPath = path(QStringLiteral("sheet.png"));
    const cli::ToolRun run =
        cli::runTool(QStringList{"preview", m_wide, "--sheet", sheetPath} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral(
                 "Left to right, 8 px apart: Contain/Letterbox, Cover/Zoom, Fill/Stretch")),
             qPrintable(run.out));
    const QImage sheet = rgbImage(sheetPath);
    // Three pictures and two gaps side by side: for 210 x 135 that is 3 * 210 + 2 * 8 = 646 wide
    // and 135 high.
    QCOMPARE(sheet.size(), QSize(3 * picture.width() + 2 * 8, picture.height()));

    // Each place holds the picture of that mode alone; the three differ.
    QList<QImage> pictures;
    // The order must match the line the tool prints, since the index picks the place in the sheet.
    const QStringList modes{"contain", "cover", "fill"};
    for (int k = 0; k < 3; ++k) {
        const QString one = path(QStringLiteral("one.png"));
        const cli::ToolRun single = cli::runTool(
            QStringList{"preview", m_wide, "--scaling", modes[k], "--png", one} + options);
        QVERIFY2(single.exitCode == 0, qPrintable(single.err));
        pictures << rgbImage(one);
        // Place k starts after k pictures and k gaps: at x = 0, 218 and 436 for a picture 210
        // wide.
        QCOMPARE(sheet.copy(QRect(QPoint(k * (picture.width() + 8), 0), picture)), pictures[k]);
    }
    QVERIFY(pictures[0] != pictures[1] && pictures[1] != pictures[2]);
    // The gaps are black.
    const QImage gap = sheet.copy(QRect(picture.width(), 0, 8, picture.height()));
    for (int y = 0; y < gap.height(); ++y) {
        for (int x = 0; x < gap.width(); ++x)
            QCOMPARE(gap.pixel(x, y), qRgb(0, 0, 0));
    }
}

void TestCliPreview::timeInTheLastFrame_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("the window's preview") << QStringList{};
    QTest::newRow("the RVF picture") << QStringList{"--format", "rvf"};
}

// Three times around the last two frames, which start at 2.933 s and 2.967 s. 2.95 s lies between
// them and finds the last; 2.92 s finds the one before.
void TestCliPreview::timeInTheLastFrame() {
    // The 3-second clip's last frame starts at 2.967 s: a seek to 2.99 s finds no frame at or
    // after it, and what shows there is the last frame, which a seek to 2.95 s finds.
    QFETCH(QStringList, options);
    const QString late = path(QStringLiteral("late.png"));
    const QString last = path(QStringLiteral("last.png"));
    const QString earlier = path(QStringLiteral("earlier.png"));
    const cli::ToolRun lateRun =
        cli::runTool(QStringList{"preview", m_clip, "--at", "2.99", "--png", late} + options);
    QVERIFY2(lateRun.exitCode == 0, qPrintable(lateRun.out + lateRun.err));
    // The tool reports the time that was asked for, not the start of the frame it fell back to.
    QVERIFY2(lateRun.out.contains(QStringLiteral(" at 2.99 s")), qPrintable(lateRun.out));
    const cli::ToolRun lastRun =
        cli::runTool(QStringList{"preview", m_clip, "--at", "2.95", "--png", last} + options);
    QVERIFY2(lastRun.exitCode == 0, qPrintable(lastRun.err));
    // One null check covers both files: if late is a real picture, last can equal it only by being
    // one too.
    QVERIFY(!rgbImage(late).isNull());
    QVERIFY(rgbImage(late) == rgbImage(last));
    // And it is the last one: the frame before it is another picture.
    const cli::ToolRun earlierRun =
        cli::runTool(QStringList{"preview", m_clip, "--at", "2.92", "--png", earlier} + options);
    QVERIFY2(earlierRun.exitCode == 0, qPrintable(earlierRun.err));
    QVERIFY(rgbImage(earlier) != rgbImage(last));
}

// The window and its canvas are widgets, so the test needs the main function that sets up a GUI
// application, not the guiless one.
QTEST_MAIN(TestCliPreview)
#include "tst_clipreview.moc"
