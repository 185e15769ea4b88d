// Output names: the format extensions and descriptions, and the path a directory conversion
// builds for each file.
#include "convert/OutputNames.h"

#include <QtTest>

using namespace conversion;

// Checks the name functions with tables of literal values, and no file is touched. Each _data
// method fills rows that Qt Test feeds to the method of the same name, one call per row. The
// format codes 1, 2 and 3 stand for AVI, RVF and MP4 in both tables.
class TestOutputNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void directoryOutputPath_data();
    void directoryOutputPath();
};

void TestOutputNames::formats_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("description");
    QTest::newRow("avi") << 1 << ".avi"
                         << "AVI compatible with Vidlet";
    QTest::newRow("rvf") << 2 << ".rvf"
                         << "RVF compatible with Vidlet Builder";
    QTest::newRow("mp4") << 3 << ".mp4"
                         << "MP4 compatible with Vidlet Plus / Nano";
    // Codes outside 1 to 3 fall back to AVI instead of giving an empty ending; 0 and 9 try both
    // sides of the range.
    QTest::newRow("code 0 counts as avi") << 0 << ".avi"
                                          << "AVI compatible with Vidlet";
    QTest::newRow("code 9 counts as avi") << 9 << ".avi"
                                          << "AVI compatible with Vidlet";
}

void TestOutputNames::formats() {
    QFETCH(int, format);
    QTEST(formatExtension(format), "extension");
    QTEST(formatDescription(format), "description");
}

void TestOutputNames::directoryOutputPath_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::newRow("mpeg to avi") << "/in/clip.mpeg" << 1 << "/out/clip.avi";
    QTest::newRow("mov to rvf") << "/in/sub/clip.mov" << 2 << "/out/clip.rvf";
    QTest::newRow("mp4 to mp4") << "/in/clip.mp4" << 3 << "/out/clip.mp4";
    QTest::newRow("upper-case ending") << "/in/CLIP.MP4" << 1 << "/out/CLIP.avi";
    QTest::newRow("several dots") << "/in/my.holiday.2024.avi" << 2 << "/out/my.holiday.2024.rvf";
    // A leading dot starts the name and not an ending, so ".gif" is kept whole and gains ".avi".
    QTest::newRow("dot file") << "/in/.gif" << 1 << "/out/.gif.avi";
    // The last dot of the whole path sits in the folder "v1.0"; cutting there would lose the name
    // "clip".
    QTest::newRow("dot folder") << "/in/v1.0/clip" << 1 << "/out/clip.avi";
    QTest::newRow("blanks and quotes") << "/in/a \"b\" c.mov" << 3 << "/out/a \"b\" c.mp4";
}

void TestOutputNames::directoryOutputPath() {
    QFETCH(QString, input);
    QFETCH(int, format);
    QTEST(conversion::directoryOutputPath(QStringLiteral("/out"), input, format), "output");
}

QTEST_GUILESS_MAIN(TestOutputNames)
#include "tst_outputnames.moc"
