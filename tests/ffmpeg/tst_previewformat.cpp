// The size estimate as the video info shows it, the preview's seek time, the PPM header of the
// preview image and the image's place on the canvas.
#include "ffmpeg/PreviewFormat.h"

#include <QtTest>

#include <limits>

// Pins down the text, size and offset helpers of the preview with literal inputs and expected
// results. Apart from the header check, each test is a pair: Qt Test runs the function ending in
// _data first to fill a table, then calls its partner once per row, where QFETCH reads the columns
// by name. The rows sit mostly on boundaries, so a changed rounding rule or limit shows up as one
// named row.
class TestPreviewFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeText_data();
    void sizeText();
    void previewTime_data();
    void previewTime();
    void header();
    void frameSize_data();
    void frameSize();
    void centring_data();
    void centring();
};

void TestPreviewFormat::sizeText_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    const double KiB = 1024.0, MiB = KiB * KiB, GiB = MiB * KiB;
    QTest::newRow("none") << 0.0 << "-";
    QTest::newRow("negative") << -5.0 << "-";
    // NaN compares false with everything, so a plain "not above zero" check written as bytes <= 0
    // would let it through to the formatting.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "-";
    QTest::newRow("one byte") << 1.0 << "~1 B";
    QTest::newRow("half a byte to even") << 0.5 << "~0 B";
    // A unit is left only above 1024, not at it: 1024 keeps B, while 1025 / 1024 = 1.001 becomes 1
    // KB.
    QTest::newRow("exactly 1024 stays B") << 1024.0 << "~1024 B";
    QTest::newRow("one more is KB") << 1025.0 << "~1 KB";
    QTest::newRow("1.5 KB to even") << 1.5 * KiB << "~2 KB";
    // This row tells the rounding apart: half up would give 3, half to even gives 2. The 1.5 and
    // 3.5 rows come out the same either way.
    QTest::newRow("2.5 KB to even") << 2.5 * KiB << "~2 KB";
    QTest::newRow("3.5 KB to even") << 3.5 * KiB << "~4 KB";
    QTest::newRow("just over half rounds up") << 2.5 * KiB + 1.0 << "~3 KB";
    QTest::newRow("exactly 1024 KB stays KB") << 1024.0 * KiB << "~1024 KB";
    // 60 * 187500 = 11250000 bytes, and divided by 1048576 that is 10.73, shown as 11.
    QTest::newRow("a minute of Plus AVI") << 60.0 * 187500.0 << "~11 MB";
    QTest::newRow("GB") << 3.0 * GiB << "~3 GB";
    QTest::newRow("2 TiB stays GB") << 2048.0 * GiB << "~2048 GB";
    QTest::newRow("huge stays GB") << 1e6 * GiB << "~1000000 GB";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "-";
}

void TestPreviewFormat::sizeText() {
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(outputSizeText(bytes), text);
}

void TestPreviewFormat::previewTime_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("time");
    // Half of 125.7 is 62.85 s; the fraction is cut, not rounded, which would give 00:01:03.
    QTest::newRow("125.7 s") << 125.7 << "00:01:02";
    QTest::newRow("one frame") << 0.0333 << "00:00:00";
    QTest::newRow("two minutes exactly") << 240.0 << "00:02:00";
    QTest::newRow("hours") << 2.0 * 3723.9 << "01:02:03";
    // Rounding 3599.9 s would carry through to 01:00:00.
    QTest::newRow("59 min 59.9 s") << 2.0 * 3599.9 << "00:59:59";
    // The hours neither wrap at 24 nor stop at two digits.
    QTest::newRow("200 hours") << 200.0 * 3600.0 << "100:00:00";
    QTest::newRow("garbage") << std::numeric_limits<double>::infinity() << "00:00:00";
}

void TestPreviewFormat::previewTime() {
    QFETCH(double, duration);
    QFETCH(QString, time);
    QCOMPARE(previewTimeText(duration), time);
}

void TestPreviewFormat::header() {
    // The single blank after 255 belongs to the header: PPM wants one whitespace byte there, and
    // the pixel bytes follow at once.
    QCOMPARE(ppmHeader(420, 270), QByteArray("P6 420 270 255 "));
    QCOMPARE(ppmHeader(128, 128), QByteArray("P6 128 128 255 "));
    QCOMPARE(ppmHeader(192, 128), QByteArray("P6 192 128 255 "));
}

void TestPreviewFormat::frameSize_data() {
    QTest::addColumn<int>("outputWidth");
    QTest::addColumn<int>("outputHeight");
    QTest::addColumn<QSize>("frame");  // invalid: no preview
    QTest::newRow("Vidlet Plus") << 210 << 135 << QSize(420, 270);
    QTest::newRow("Vidlet Nano") << 64 << 64 << QSize(128, 128);
    QTest::newRow("no width") << 0 << 135 << QSize();
    QTest::newRow("negative height") << 210 << -1 << QSize();
    // Both sides are doubled, and 8192 * 8192 * 4 bytes is exactly 256 MiB, so the limit itself is
    // still accepted.
    QTest::newRow("the largest picture, 256 MiB") << 4096 << 4096 << QSize(8192, 8192);
    QTest::newRow("one row more") << 4096 << 4097 << QSize();
    // Found by the fuzzer: a settings file for a model outside the table with this size made the
    // preview allocate 3.4 GB for one frame.
    QTest::newRow("320 x 900000 from a settings file") << 320 << 900000 << QSize();
    // Doubled, the width is 4000000000, above the int maximum of 2147483647, so the check must not
    // rely on an int product.
    QTest::newRow("twice the side beyond int") << 2000000000 << 1 << QSize();
}

void TestPreviewFormat::frameSize() {
    QFETCH(int, outputWidth);
    QFETCH(int, outputHeight);
    QFETCH(QSize, frame);
    const std::optional<QSize> size = previewFrameSize(outputWidth, outputHeight);
    // A default QSize is invalid, which is how a row says that no size is expected.
    QCOMPARE(size.has_value(), frame.isValid());
    if (size)
        QCOMPARE(*size, frame);
}

void TestPreviewFormat::centring_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("Plus fills") << QSize(420, 270) << QPoint(0, 0);
    QTest::newRow("Nano") << QSize(128, 128) << QPoint(146, 71);
    QTest::newRow("Builder") << QSize(192, 128) << QPoint(114, 71);
    QTest::newRow("odd difference drops the half") << QSize(419, 269) << QPoint(0, 0);
    // The differences are -3 and -2. Half of -3 goes down to -2, where int division would cut it
    // to -1.
    QTest::newRow("larger image") << QSize(423, 272) << QPoint(-2, -1);
}

void TestPreviewFormat::centring() {
    QFETCH(QSize, image);
    QFETCH(QPoint, offset);
    QCOMPARE(centredOffset(QSize(420, 270), image), offset);
}

QTEST_GUILESS_MAIN(TestPreviewFormat)
#include "tst_previewformat.moc"
