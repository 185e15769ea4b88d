// The rules for files dropped on the preview area: the data text built from the dropped paths,
// the path taken from it, its extension and what the drop is taken for.
#include "common/DropData.h"

#include <QtTest>

// Checks two readings of the same brace notation against tables of literal strings. One splits the
// data into its separate paths and must reverse the building of the text; the other takes the
// whole data as one path, which holds only for a single drop. The path is then judged by its text
// alone, through its extension, so the paths in the tables need not exist on disk. Declaring the
// metatype lets DropKind serve as a column of such a table.
Q_DECLARE_METATYPE(DropKind)

class TestDropData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row,
    // so renaming one of a pair without the other leaves the test without its rows.
    void dataText_data();
    void dataText();
    void items_data();
    void items();
    void pathOfData_data();
    void pathOfData();
    void classify_data();
    void classify();
};

void TestDropData::dataText_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("data");
    QTest::newRow("plain path") << QStringList{"/v/clip.mp4"} << "/v/clip.mp4";
    QTest::newRow("blank in braces")
        << QStringList{"/My Videos/clip.mp4"} << "{/My Videos/clip.mp4}";
    QTest::newRow("tab in braces") << QStringList{"/a\tb.mp4"} << "{/a\tb.mp4}";
    QTest::newRow("several joined by blanks")
        << QStringList{"/a/x.mp4", "/b c/y.mov", "/d/z"} << "/a/x.mp4 {/b c/y.mov} /d/z";
    // A leading brace would read as the opening of a braced path: unwrapped, {odd}.mp4 would come
    // back from dropPath as odd}.mp. A brace further in, as in the next row, is no such mark and
    // needs no wrapping.
    QTest::newRow("leading brace kept by braces") << QStringList{"{odd}.mp4"} << "{{odd}.mp4}";
    QTest::newRow("braces inside stay") << QStringList{"/x/{odd}.mp4"} << "/x/{odd}.mp4";
}

void TestDropData::dataText() {
    QFETCH(QStringList, paths);
    QFETCH(QString, data);
    QCOMPARE(dropDataFromPaths(paths), data);
    if (paths.size() == 1)
        QCOMPARE(dropPath(data), paths.constFirst());  // a single drop gives its path back
}

void TestDropData::items_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("one plain") << "/v/clip.mp4" << QStringList{"/v/clip.mp4"};
    QTest::newRow("one braced") << "{/My Videos/clip.mp4}" << QStringList{"/My Videos/clip.mp4"};
    QTest::newRow("several, braced and plain")
        << "/a/x.mp4 {/b c/y.mov} /d/z" << QStringList{"/a/x.mp4", "/b c/y.mov", "/d/z"};
    // The end of the text closes the brace, so the last character still belongs to the path.
    QTest::newRow("an unclosed brace") << "{/a b" << QStringList{"/a b"};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestDropData::items() {
    QFETCH(QString, data);
    QFETCH(QStringList, items);
    QCOMPARE(dropItems(data), items);
    // The unclosed brace is left out because building from its item gives {/a b}, with the closing
    // brace the input lacked.
    if (!items.isEmpty() && data != u"{/a b")
        QCOMPARE(dropDataFromPaths(items), data);  // the notation read back
}

void TestDropData::pathOfData_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("path");
    QTest::newRow("braced") << "{C:/My Videos/clip.mp4}"
                            << "C:/My Videos/clip.mp4";
    QTest::newRow("plain") << "C:/clips/clip.MP4"
                           << "C:/clips/clip.MP4";
    // Several paths are one path: from the first character to the last but one.
    QTest::newRow("several, first braced") << "{/a b/x.mp4} /c/y.mp4"
                                           << "/a b/x.mp4} /c/y.mp";
    QTest::newRow("several plain") << "/a/x.mp4 /c/y.mp4"
                                   << "/a/x.mp4 /c/y.mp4";
    // With nothing after the brace, taking off the first and last characters must give an empty
    // path.
    QTest::newRow("lone brace") << "{"
                                << "";
}

void TestDropData::pathOfData() {
    QFETCH(QString, data);
    QFETCH(QString, path);
    QCOMPARE(dropPath(data), path);
}

void TestDropData::classify_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<DropKind>("kind");
    QTest::newRow("mp4") << "/v/clip.mp4"
                         << ".mp4" << DropKind::Video;
    QTest::newRow("mpeg") << "/v/clip.mpeg"
                          << ".mpeg" << DropKind::Video;
    QTest::newRow("gif") << "/v/a.b.gif"
                         << ".gif" << DropKind::Video;
    // The comparison minds case, and the extension is returned as written, not lowered.
    QTest::newRow("upper case refused") << "/v/clip.MP4"
                                        << ".MP4" << DropKind::Ignored;
    QTest::newRow("mixed case refused") << "/v/clip.Mov"
                                        << ".Mov" << DropKind::Ignored;
    QTest::newRow("mpeg4 refused") << "/v/clip.mpeg4"
                                   << ".mpeg4" << DropKind::Ignored;
    // Any extension outside the accepted ones is ignored, even on what may be a folder: .1 counts
    // as an extension here.
    QTest::newRow("dotted directory") << "/v/season.1"
                                      << ".1" << DropKind::Ignored;
    QTest::newRow("no extension") << "/v/clip"
                                  << "" << DropKind::Directory;
    QTest::newRow("directory with blank") << "D:/my videos"
                                          << "" << DropKind::Directory;
    // Dots that open the name are skipped before an extension is looked for, so .gif and ..gif
    // have none, while .hidden.mp4 still yields .mp4 from its later dot.
    QTest::newRow("dot file has none") << "/v/.gif"
                                       << "" << DropKind::Directory;
    QTest::newRow("leading dots do not count") << "/v/..gif"
                                               << "" << DropKind::Directory;
    QTest::newRow("dotted parent only") << "/v.d/clip"
                                        << "" << DropKind::Directory;
    // Only the text after the last slash counts; here it is empty, so the dot in season.1 is not
    // seen.
    QTest::newRow("trailing slash") << "/v/season.1/"
                                    << "" << DropKind::Directory;
    QTest::newRow("dot after leading dot") << "/v/.hidden.mp4"
                                           << ".mp4" << DropKind::Video;
    // Joined paths are judged by the end of the whole text, here the .mp4 of y.mp4.
    QTest::newRow("several paths, accepted ending") << "/a/x.mp4 /c/y.mp4"
                                                    << ".mp4" << DropKind::Video;
    // No extension means Directory, and an empty path is no exception: callers cannot take that
    // kind as proof that a path was given.
    QTest::newRow("empty") << ""
                           << "" << DropKind::Directory;
}

void TestDropData::classify() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(DropKind, kind);
    QCOMPARE(pathExtension(path), extension);
    QCOMPARE(classifyDrop(path), kind);
}

QTEST_GUILESS_MAIN(TestDropData)
#include "tst_dropdata.moc"
