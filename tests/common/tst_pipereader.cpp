// The buffered pipe reader driven by scripted chunks: lines that end at LF, CR or CRLF wherever
// the reads split them, exact blocks through the buffer and past it, everything to the end.
#include "common/PipeReader.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Hands out `data` in reads of the sizes in `chunks` (repeating the last one), never more than
// the reader asks for.
struct Script {
    QByteArray data;
    // An empty list means no script: each read then fills whatever the reader asked for.
    std::vector<qint64> chunks;
    // Offset of the next byte to hand out; it stays between 0 and data.size(), because read()
    // clips to what is left.
    qint64 at = 0;
    size_t next = 0;
    // Counts every read, also those that return 0, so a test can prove that the reader did not go
    // back to the pipe.
    int calls = 0;

    // Acts as the pipe: it returns the number of bytes copied, and 0 once the data is used up.
    // With 5 bytes of data, chunks {2, 5} and a max of 4, the calls return 2, 3 and then 0.
    qint64 read(char* dst, qint64 max) {
        ++calls;
        if (at >= data.size())
            return 0;
        // The emptiness check has to come first, since size() - 1 on an empty vector wraps to a
        // huge index. Past the end of the list, qMin holds on to the last entry.
        qint64 n = chunks.empty() ? max : chunks[qMin(next, chunks.size() - 1)];
        ++next;
        // What a small max cuts off a chunk is not carried over: the next call goes on with the
        // next entry.
        n = qMin(qMin(n, max), data.size() - at);
        std::memcpy(dst, data.constData() + at, size_t(n));
        at += n;
        return n;
    }
};

// The lambda holds its own shared_ptr, so the script lives as long as the reader, while the test
// keeps another to look at the call count.
PipeReader readerOver(const std::shared_ptr<Script>& script, qint64 capacity) {
    return PipeReader([script](char* dst, qint64 max) { return script->read(dst, max); }, capacity);
}

// Every way of cutting `data` into reads that matters here: one byte at a time, fixed sizes,
// and every single cut point.
std::vector<std::vector<qint64>> chunkings(qint64 size) {
    // For size 3 this gives {1}, {2}, {3}, {1,3} and {2,3}.
    std::vector<std::vector<qint64>> all;
    // The lower bound of 1 gives empty data one chunking too; without it the loops over the result
    // would not run and the row would pass untested.
    for (qint64 k = 1; k <= qMax<qint64>(size, 1); ++k)
        all.push_back({k});
    // The second entry may exceed what is left, and Script clips it. When the reader asks for less
    // than `cut`, the first read ends earlier than the cut.
    for (qint64 cut = 1; cut < size; ++cut)
        all.push_back({cut, size});
    return all;
}

// Names the failing combination, as the loops run many under one row: chunks {1, 6} with capacity
// 4 read "reads 1,6, buffer 4".
QString describe(const std::vector<qint64>& chunks, qint64 capacity) {
    QStringList parts;
    for (qint64 c : chunks)
        parts << QString::number(c);
    return QStringLiteral("reads %1, buffer %2").arg(parts.join(QLatin1Char(','))).arg(capacity);
}

// Each byte depends only on its absolute position, so pattern(got, at) equals the slice of
// pattern(total) that starts at `at`, and a block can be checked without keeping the whole stream.
QByteArray pattern(qint64 n, qint64 from = 0) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) {
        const qint64 k = from + i;
        // The k / 251 term keeps the bytes from repeating every 256 positions: byte 0 is 0, but
        // byte 256 is (1792 + 1) & 0xff = 1. A block taken from the wrong offset therefore shows
        // up.
        out[i] = char((k * 7 + k / 251) & 0xff);
    }
    return out;
}

using Lines = QList<QByteArray>;

}  // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the rows, and the slot without the
// suffix runs once for each of them. Rename both together.
class TestPipeReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesAcrossReadBoundaries_data();
    void linesAcrossReadBoundaries();
    void crLineIsReturnedWithoutWaiting();
    void otherReadsAfterALine_data();
    void otherReadsAfterALine();
    void exactBlocks_data();
    void exactBlocks();
    void readAllCollectsEverything();
    void errorCountsAsEnd();
    void closeEndsEveryRead();
};

void TestPipeReader::linesAcrossReadBoundaries_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Lines>("lines");
    QTest::newRow("LF") << QByteArray("a\nbc\n") << Lines{"a", "bc"};
    QTest::newRow("CR progress reports")
        << QByteArray("frame=1 time=00:00:00.04\rframe=2 time=00:00:00.08\r")
        << Lines{"frame=1 time=00:00:00.04", "frame=2 time=00:00:00.08"};
    QTest::newRow("CRLF") << QByteArray("a\r\nbc\r\n") << Lines{"a", "bc"};
    QTest::newRow("all three mixed") << QByteArray("a\rb\nc\r\nd") << Lines{"a", "b", "c", "d"};
    QTest::newRow("empty lines") << QByteArray("\n\nx\n") << Lines{"", "", "x"};
    // The first CR ends "a"; the second CR and the LF are one line end, which closes an empty
    // line.
    QTest::newRow("CR then CRLF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
    // Only CR followed by LF makes a pair, so LF and CR in this order are two ends with an empty
    // line between them.
    QTest::newRow("LF then CR") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
    QTest::newRow("CRLF then LF") << QByteArray("\r\n\n") << Lines{"", ""};
    QTest::newRow("last line without end") << QByteArray("one\ntwo") << Lines{"one", "two"};
    QTest::newRow("no line end at all") << QByteArray("abc") << Lines{"abc"};
    QTest::newRow("nothing") << QByteArray() << Lines{};
    // One line end gives one empty line, unlike the row above, where no data gives no line at all.
    QTest::newRow("lone CR") << QByteArray("\r") << Lines{""};
    // The explicit lengths are needed because a QByteArray built from a plain literal stops at the
    // first NUL.
    QTest::newRow("NUL and invalid UTF-8 kept")
        << QByteArray("a\0b\xff\n", 5) << Lines{QByteArray("a\0b\xff", 4)};
    QTest::newRow("merged output")
        << QByteArray("Input #0\nframe= 1\rframe= 2\r\nmax_volume: -3.5 dB\n")
        << Lines{"Input #0", "frame= 1", "frame= 2", "max_volume: -3.5 dB"};
}

void TestPipeReader::linesAcrossReadBoundaries() {
    QFETCH(QByteArray, data);
    QFETCH(Lines, lines);
    // Buffers of 1 to 3 bytes force lines to be put together over several refills, while 64 bytes
    // hold any row's data whole.
    for (const qint64 capacity : {qint64(1), qint64(2), qint64(3), qint64(64)}) {
        for (const std::vector<qint64>& chunks : chunkings(data.size())) {
            auto script = std::make_shared<Script>();
            script->data = data;
            script->chunks = chunks;
            PipeReader reader = readerOver(script, capacity);
            Lines got;
            // The loop tests whether there is a value, not whether the line has text, so empty
            // lines are collected and only the end of the stream stops it.
            while (const std::optional<QByteArray> line = reader.readLine())
                got << *line;
            QVERIFY2(got == lines, qPrintable(describe(chunks, capacity)));
            QVERIFY(reader.atEnd());
            QVERIFY(!reader.readLine());
        }
    }
}

void TestPipeReader::crLineIsReturnedWithoutWaiting() {
    // A progress report ends with a bare CR and the next one may be seconds away: the line is
    // handed out without asking the pipe for more.
    auto script = std::make_shared<Script>();
    script->data = "frame=1\rframe=2\r";
    // Each chunk ends exactly on a CR ("frame=1\r" is 8 bytes), so whether an LF follows is still
    // unknown when the line is due.
    script->chunks = {8, 8};
    PipeReader reader = readerOver(script, 4096);
    QCOMPARE(reader.readLine(), std::optional<QByteArray>("frame=1"));
    QCOMPARE(script->calls, 1);
    QCOMPARE(reader.readLine(), std::optional<QByteArray>("frame=2"));
    QCOMPARE(script->calls, 2);
}

void TestPipeReader::otherReadsAfterALine_data() {
    QTest::addColumn<bool>("block");
    QTest::newRow("readAll") << false;
    QTest::newRow("readBlock") << true;
}

void TestPipeReader::otherReadsAfterALine() {
    // The LF of a CRLF that was cut from its CR still belongs to the line end.
    QFETCH(bool, block);
    const QByteArray data("head\r\nbody bytes");
    for (const std::vector<qint64>& chunks : chunkings(data.size())) {
        auto script = std::make_shared<Script>();
        script->data = data;
        script->chunks = chunks;
        PipeReader reader = readerOver(script, 4);
        QCOMPARE(reader.readLine(), std::optional<QByteArray>("head"));
        QByteArray rest;
        if (block) {
            // The room exceeds the 10 bytes left, so readBlock has to run into the end; the outer
            // resize then trims the array to the count it returned.
            rest.resize(100);
            rest.resize(reader.readBlock(rest.data(), rest.size()));
        } else {
            rest = reader.readAll();
        }
        QVERIFY2(rest == "body bytes", qPrintable(describe(chunks, 4)));
    }
}

void TestPipeReader::exactBlocks_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("block");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("chunk");
    // Frame and audio block sizes of the RVF runs with their ten-block buffers, blocks that
    // straddle every read, and blocks larger than the buffer (read straight into place).
    QTest::newRow("Plus frames, pipe-sized reads")
        << qint64(56700 * 25 + 123) << qint64(56700) << qint64(567000) << qint64(65536);
    // The total is 40 full blocks and 5 bytes, so the last block with data is a short one.
    QTest::newRow("audio blocks, odd reads")
        << qint64(2048 * 40 + 5) << qint64(2048) << qint64(20480) << qint64(3001);
    QTest::newRow("Nano frames, tiny reads")
        << qint64(8192 * 6 + 1) << qint64(8192) << qint64(81920) << qint64(7);
    QTest::newRow("single bytes") << qint64(300) << qint64(1) << qint64(1) << qint64(1);
    QTest::newRow("block larger than buffer")
        << qint64(1000003) << qint64(100000) << qint64(1000) << qint64(4096);
    // The stream ends exactly on a block boundary: three full blocks, then a read of 0 with no
    // short block before it.
    QTest::newRow("block equal to buffer")
        << qint64(65536 * 3) << qint64(65536) << qint64(65536) << qint64(65536);
    QTest::newRow("stream shorter than one block")
        << qint64(500) << qint64(56700) << qint64(567000) << qint64(65536);
}

// Reads block after block until one comes back empty, checking count and content against the
// position in the stream.
void TestPipeReader::exactBlocks() {
    QFETCH(qint64, total);
    QFETCH(qint64, block);
    QFETCH(qint64, capacity);
    QFETCH(qint64, chunk);
    auto script = std::make_shared<Script>();
    script->data = pattern(total);
    script->chunks = {chunk};
    PipeReader reader = readerOver(script, capacity);
    QByteArray buf(block, Qt::Uninitialized);
    qint64 at = 0;
    for (;;) {
        const qint64 got = reader.readBlock(buf.data(), block);
        // A short count is right only at the end. For 81925 bytes in blocks of 2048, this gives
        // 2048 forty times, then 5, then 0, which also ends the loop.
        const qint64 expected = qMin(block, total - at);
        QCOMPARE(got, expected);
        if (got == 0)
            break;
        // Only the first `got` bytes are compared, through a view without a copy; after a short
        // read the rest of buf is not part of the result.
        QVERIFY2(QByteArray::fromRawData(buf.constData(), got) == pattern(got, at),
                 qPrintable(QStringLiteral("block at %1").arg(at)));
        at += got;
    }
    QCOMPARE(at, total);
    QVERIFY(reader.atEnd());
}

void TestPipeReader::readAllCollectsEverything() {
    auto script = std::make_shared<Script>();
    script->data = pattern(2500001);
    // The 17 repeats for the rest of the stream, after one tiny and one large read.
    script->chunks = {1, 65536, 17};
    PipeReader reader = readerOver(script, 1000);
    QByteArray first(10, Qt::Uninitialized);
    // Taking 10 bytes first makes readAll start in mid-stream; joined, the two parts must give the
    // data with nothing lost or doubled at the seam.
    QCOMPARE(reader.readBlock(first.data(), 10), qint64(10));
    QCOMPARE(first + reader.readAll(), script->data);
    QCOMPARE(reader.readAll(), QByteArray());
}

void TestPipeReader::errorCountsAsEnd() {
    // Captured by reference, so it has to be declared before the reader and outlive it.
    int calls = 0;
    PipeReader reader(
        [&calls](char* dst, qint64) -> qint64 {
            if (++calls == 1) {
                std::memcpy(dst, "ab", 2);
                return 2;
            }
            return -1;
        },
        16);
    // "ab" has no line end; the -1 from the second read closes it as the last line instead of
    // discarding it.
    QCOMPARE(reader.readLine(), std::optional<QByteArray>("ab"));
    QVERIFY(!reader.readLine());
    QCOMPARE(calls, 2);
    // The end is remembered: the source is not asked again.
    QVERIFY(!reader.readLine());
    QCOMPARE(calls, 2);
}

void TestPipeReader::closeEndsEveryRead() {
    auto script = std::make_shared<Script>();
    // No chunks are set, so each read delivers as much as the reader asks for. The second line is
    // still undelivered when close() is called, and must not come out afterwards.
    script->data = "line one\nline two\n";
    PipeReader reader = readerOver(script, 4);
    QCOMPARE(reader.readLine(), std::optional<QByteArray>("line one"));
    reader.close();
    QVERIFY(!reader.readLine());
    char c;
    QCOMPARE(reader.readBlock(&c, 1), qint64(0));
    QCOMPARE(reader.readAll(), QByteArray());
    // A reader without a source is at its end from the start.
    PipeReader none;
    QVERIFY(none.atEnd());
    QVERIFY(!none.readLine());
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestPipeReader)
#include "tst_pipereader.moc"
