// The RVF writer: the pixel and sample conversions against references written from the colour
// fields and the signed samples, the record writer on fake streams and devices (order, drops,
// zero blocks, one write per frame and block, stop, write failure), and the RVF job with the
// real FFmpeg, byte for byte against the two raw streams FFmpeg delivers for the same lists.
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "support/JobRecorder.h"
#include "support/MediaTools.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

// The 8-bit pixel from the colour fields of the big-endian bgr565 word.
quint8 referencePixel(quint8 b0, quint8 b1) {
    // Keeps the top 3 bits of blue, the top 3 of green and the top 2 of red, packed in that order
    // from the high bit down. For the bytes 84 10 the fields are blue 16, green 32 and red 16,
    // which become 4, 4 and 2, so the pixel is 128 + 16 + 2 = 0x92.
    const int word = (b0 << 8) | b1;
    const int blue = word >> 11;
    const int green = (word >> 5) & 0x3F;
    const int red = word & 0x1F;
    return quint8(((blue >> 2) << 5) | ((green >> 3) << 2) | (red >> 3));
}

// The stored 10-bit word of a signed sample, low byte first.
QByteArray referenceSample(qint16 s) {
    // Adding 32768 moves the signed range to 0..65535, and dropping 6 bits leaves 0..1023. The
    // sample 1000 gives 33768 >> 6 = 527 = 0x020F, stored as 0F 02; silence gives 512, stored as
    // 00 02.
    const int v = (int(s) + 32768) >> 6;
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char(v >> 8);
    return out;
}

// At 16 bits the frame goes into the file unchanged; at 8 bits each pair of bytes becomes one, so
// the result is half as long.
QByteArray referenceFrame(const QByteArray& frame16, bool eightBit) {
    if (!eightBit)
        return frame16;
    QByteArray out(frame16.size() / 2, '\0');
    for (qsizetype p = 0; p < out.size(); ++p)
        out[p] = char(referencePixel(quint8(frame16[2 * p]), quint8(frame16[2 * p + 1])));
    return out;
}

// Reads each sample low byte first. The bound j + 1 leaves out a single odd byte at the end rather
// than reading past the block.
QByteArray referenceBlock(const QByteArray& block) {
    QByteArray out;
    for (qsizetype j = 0; j + 1 < block.size(); j += 2)
        out += referenceSample(qint16(quint8(block[j]) | (quint8(block[j + 1]) << 8)));
    return out;
}

// The file the writer must produce from the two whole streams.
QByteArray referenceFile(const QByteArray& video, const QByteArray& audio, qint64 frameBytes,
                         qint64 blockBytes, bool eightBit, bool audioOn) {
    QByteArray out;
    // Integer division drops an incomplete last frame. The loop counts frames, so audio beyond the
    // last whole frame is dropped as well.
    const qint64 frames = video.size() / frameBytes;
    bool audioEnded = false;
    for (qint64 i = 0; i < frames; ++i) {
        out += referenceFrame(video.mid(i * frameBytes, frameBytes), eightBit);
        if (!audioOn)
            continue;
        // A block is taken only if all of it is there. With 2 * 2048 + 300 bytes of audio the
        // third block would need 6144 bytes, so the 300 are discarded and zeros follow from that
        // record to the end.
        if (!audioEnded && (i + 1) * blockBytes <= audio.size())
            out += referenceBlock(audio.mid(i * blockBytes, blockBytes));
        else {
            audioEnded = true;
            out += QByteArray(blockBytes, '\0');
        }
    }
    return out;
}

// A fixed seed gives the same bytes in each run, so a failure can be repeated. Callers use
// different seeds for video and audio, so a block taken from the wrong stream shows up in the
// comparison.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// A block source over bytes in memory.
rvf::BlockReader readerOf(const QByteArray& bytes) {
    // The position is shared, so a copy of the reader goes on where the other one stopped. The
    // bytes are captured by value, which keeps them alive as long as the reader.
    auto pos = std::make_shared<qsizetype>(0);
    return [bytes, pos](char* dst, qint64 n) {
        // The last read may return fewer bytes than asked for, and reads after it return 0, which
        // is how the writer learns that the stream has ended.
        const qint64 take = qMin<qint64>(n, bytes.size() - *pos);
        std::memcpy(dst, bytes.constData() + *pos, size_t(take));
        *pos += take;
        return take;
    };
}

// Keeps every write as it came; fails every write once `failAfter` bytes would be exceeded.
class RecordingDevice : public QIODevice {
public:
    // A negative limit, the default, means that no write fails.
    explicit RecordingDevice(qint64 failAfter = -1) : m_failAfter(failAfter) {
        // Opened here so that a test can hand the device over at once, and unbuffered so that a
        // write reaches writeData with the size the writer gave it.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray data;
    // The sizes of the successful writes in order; a refused write leaves no entry.
    QList<qint64> writes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* d, qint64 n) override {
        // A write that would cross the limit is refused as a whole, so `data` ends at the last
        // complete write. The error text is set before returning, because the test expects it in
        // the writer's result.
        if (m_failAfter >= 0 && data.size() + n > m_failAfter) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        writes << n;
        data.append(d, n);
        return n;
    }

private:
    qint64 m_failAfter;
};

// The command lists start with the program itself, while media::run takes the program separately,
// so the first entry is dropped.
QStringList args(const QStringList& list) {
    return list.mid(1);
}

}  // namespace

// The tests up to layoutProblems work on memory alone. The later ones run the whole RVF job on the
// clips that initTestCase makes, and each writes its output into the shared temporary directory
// under a name of its own.
class TestRvfWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void pixelExamples_data();
    void pixelExamples();
    void everyPixelAgainstColourFields();
    void sampleExamples_data();
    void sampleExamples();
    void everySampleAgainstSignedValue();

    void records_data();
    void records();
    void stopWritesNothingMore();
    void writeFailureEndsTheRecords();
    void layoutProblems_data();
    void layoutProblems();

    // With the real FFmpeg.
    void jobMatchesRawStreams_data();
    void jobMatchesRawStreams();
    void tenSecondsOfPlusVideo();
    void unreadableInputLeavesEmptyFileAndFails();
    void framesOfAnotherSizeAreRefused_data();
    void framesOfAnotherSizeAreRefused();
    void cancelStopsTheWriter();

private:
    QTemporaryDir m_dir;
    QString m_clip;        // 2 s, video and audio
    QString m_silentClip;  // 2 s, no audio stream
    QString m_shortAudio;  // 3 s video, 1 s audio
    QString m_shortClip;   // 0.5 s: fewer than 30 output frames
    QString m_longClip;    // 20 s, for Cancel
};

void TestRvfWriter::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A failed check in here ends the whole run of tests, so the later ones can rely on every clip
    // path being filled.
    QVERIFY2(!media::ffmpeg().isEmpty(), "FFmpeg is missing from the resource folder");
    media::ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    // The length is left at the default of ClipSpec, and the rows of jobMatchesRawStreams_data
    // count on it being 2 s.
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());

    media::ClipSpec silent = spec;
    silent.audio = false;
    m_silentClip = media::makeClip(m_dir.filePath(QStringLiteral("silent.mp4")), silent);
    QVERIFY(!m_silentClip.isEmpty());

    media::ClipSpec shortAudio = spec;
    shortAudio.seconds = 3.0;
    shortAudio.audioSeconds = 1.0;
    // The space in the name means that the job has to hand the path to FFmpeg as one argument.
    m_shortAudio = media::makeClip(m_dir.filePath(QStringLiteral("short audio.mkv")), shortAudio);
    QVERIFY(!m_shortAudio.isEmpty());

    media::ClipSpec shortClip = spec;
    shortClip.seconds = 0.5;
    m_shortClip = media::makeClip(m_dir.filePath(QStringLiteral("short.mp4")), shortClip);
    QVERIFY(!m_shortClip.isEmpty());

    media::ClipSpec longClip = spec;
    longClip.seconds = 20.0;
    m_longClip = media::makeClip(m_dir.filePath(QStringLiteral("long.mp4")), longClip);
    QVERIFY(!m_longClip.isEmpty());
}

void TestRvfWriter::pixelExamples_data() {
    QTest::addColumn<int>("b0");
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("pixel");
    // Pure colours show where each field ends up: blue in the top three bits (E0), green in the
    // middle three (1C) and red in the low two (03).
    QTest::newRow("white FF FF") << 0xFF << 0xFF << 0xFF;
    QTest::newRow("red 00 1F") << 0x00 << 0x1F << 0x03;
    QTest::newRow("green 07 E0") << 0x07 << 0xE0 << 0x1C;
    QTest::newRow("blue F8 00") << 0xF8 << 0x00 << 0xE0;
    QTest::newRow("black 00 00") << 0x00 << 0x00 << 0x00;
}

void TestRvfWriter::pixelExamples() {
    QFETCH(int, b0);
    QFETCH(int, b1);
    QFETCH(int, pixel);
    QCOMPARE(int(rvf::pixel8(quint8(b0), quint8(b1))), pixel);
    const char in[2] = {char(b0), char(b1)};
    // 0x55 is not the expected value of any row, so a reduction that writes nothing cannot pass.
    char out = 0x55;
    rvf::reducePixels(in, &out, 1);
    QCOMPARE(int(quint8(out)), pixel);
}

void TestRvfWriter::everyPixelAgainstColourFields() {
    // All 65536 pixels in one frame, so the frame-wide reduction is checked as a whole.
    QByteArray frame(2 * 65536, '\0');
    // Pixel w holds the word w with its high byte first, so the index of a wrong output byte is
    // also the input word that caused it.
    for (int w = 0; w < 65536; ++w) {
        frame[2 * w] = char(w >> 8);
        frame[2 * w + 1] = char(w & 0xFF);
    }
    QByteArray out(65536, '\0');
    rvf::reducePixels(frame.constData(), out.data(), 65536);
    QCOMPARE(out, referenceFrame(frame, true));
}

void TestRvfWriter::sampleExamples_data() {
    QTest::addColumn<int>("sample");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("most negative") << -32768 << QByteArray::fromHex("0000");
    // -1 is the last value below the middle: 32767 >> 6 = 511 = 0x01FF, stored as FF 01. The next
    // row, 0, gives 512.
    QTest::newRow("minus one") << -1 << QByteArray::fromHex("ff01");
    QTest::newRow("zero") << 0 << QByteArray::fromHex("0002");
    QTest::newRow("most positive") << 32767 << QByteArray::fromHex("ff03");
}

void TestRvfWriter::sampleExamples() {
    QFETCH(int, sample);
    QFETCH(QByteArray, stored);
    QByteArray block(2, '\0');
    // Splits the sample into its two's complement bytes, low byte first: -1 becomes FF FF and
    // -32768 becomes 00 80.
    block[0] = char(sample & 0xFF);
    block[1] = char((sample >> 8) & 0xFF);
    rvf::convertSamples(block.data(), block.size());
    QCOMPARE(block.toHex(), stored.toHex());
}

void TestRvfWriter::everySampleAgainstSignedValue() {
    QByteArray block(2 * 65536, '\0');
    for (int u = 0; u < 65536; ++u) {
        block[2 * u] = char(u & 0xFF);
        block[2 * u + 1] = char(u >> 8);
    }
    // Has to be computed before the call below, which converts the block in place and so destroys
    // the input.
    const QByteArray expected = referenceBlock(block);
    rvf::convertSamples(block.data(), block.size());
    QCOMPARE(block, expected);
    // The odd offsets hold the high bytes, and the largest stored value, 1023 = 0x03FF, has 3
    // there.
    for (qsizetype j = 1; j < block.size(); j += 2)
        QVERIFY2(quint8(block[j]) <= 0x03, "the upper 6 bits stay 0");
}

void TestRvfWriter::records_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("frameTail");  // bytes of an incomplete last frame
    QTest::addColumn<bool>("eightBit");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("audioBytes");  // -1: no audio source at all
    QTest::addColumn<QList<qint64>>("progressAt");

    const int block = 2048;
    QTest::newRow("16-bit, frames alone") << 3 << 0 << false << false << 0 << QList<qint64>{};
    QTest::newRow("incomplete last frame dropped")
        << 3 << 23 << false << false << 0 << QList<qint64>{};
    // Eight blocks for five frames: the last three blocks are not written, and neither are the 7
    // bytes of the sixth frame.
    QTest::newRow("8-bit with audio, extra audio dropped")
        << 5 << 7 << true << true << 8 * block << QList<qint64>{};
    QTest::newRow("audio ends with a short block")
        << 6 << 0 << false << true << 2 * block + 300 << QList<qint64>{};
    // Here the read after the second block returns nothing at all instead of a part of a block;
    // records three to six must hold zeros just the same.
    QTest::newRow("audio ends on a block boundary")
        << 6 << 0 << true << true << 2 * block << QList<qint64>{};
    // With audio on but no source, the record keeps its length: each frame is followed by a block
    // of zeros.
    QTest::newRow("audio source missing") << 4 << 0 << false << true << -1 << QList<qint64>{};
    // Ten bytes are less than one frame of 24, so the file stays empty although four blocks of
    // audio are waiting.
    QTest::newRow("no whole frame") << 0 << 10 << false << true << 4 * block << QList<qint64>{};
    // The callback comes after frames 30 and 60; the remaining five frames do not cause another
    // call.
    QTest::newRow("progress every 30 frames")
        << 65 << 0 << true << true << 65 * block << QList<qint64>{30, 60};
}

void TestRvfWriter::records() {
    QFETCH(int, frames);
    QFETCH(int, frameTail);
    QFETCH(bool, eightBit);
    QFETCH(bool, audio);
    QFETCH(int, audioBytes);
    QFETCH(QList<qint64>, progressAt);

    rvf::Layout layout;
    layout.inFrameBytes = 2 * 12;  // 12 pixels
    // The output is one byte a pixel at 8 bits and two at 16, so the 12 pixels make 12 or 24
    // bytes.
    layout.outFrameBytes = eightBit ? 12 : 24;
    layout.audioBlockBytes = 2048;
    layout.eightBit = eightBit;
    layout.audio = audio;

    const QByteArray video = randomBytes(frames * layout.inFrameBytes + frameTail, 1);
    // qMax turns the marker -1 into an empty array, so that it does not reach randomBytes as a
    // size.
    const QByteArray audioStream = randomBytes(qMax(audioBytes, 0), 2);

    QList<qint64> progress;
    rvf::Sources sources;
    sources.video = readerOf(video);
    if (audioBytes >= 0)
        sources.audio = readerOf(audioStream);
    // Captures `progress` by reference, which works because the list outlives the writeRecords
    // call.
    sources.everyThirtyFrames = [&](qint64 n) { progress << n; };

    RecordingDevice out;
    const rvf::WriteResult result = rvf::writeRecords(out, layout, sources);
    // An incomplete last frame, and even a stream without one whole frame, is a normal end and not
    // a failure.
    QCOMPARE(result.end, rvf::WriteEnd::StreamEnded);
    QCOMPARE(result.frames, qint64(frames));
    QCOMPARE(out.data, referenceFile(video, audioStream, layout.inFrameBytes,
                                     layout.audioBlockBytes, eightBit, audio));
    QCOMPARE(progress, progressAt);

    // One write per frame and one per block, in record order.
    QList<qint64> expectedWrites;
    // A block of zeros counts as one write like any other, so with audio on the list alternates
    // frame and block up to the last record.
    for (int i = 0; i < frames; ++i) {
        expectedWrites << layout.outFrameBytes;
        if (audio)
            expectedWrites << layout.audioBlockBytes;
    }
    QCOMPARE(out.writes, expectedWrites);
}

void TestRvfWriter::stopWritesNothingMore() {
    // The values are the frame size in, the frame size out, the block size, the 8-bit flag and the
    // audio flag.
    rvf::Layout layout{16, 16, 8, false, true};
    const QByteArray video = randomBytes(5 * 16, 3);
    const QByteArray audio = randomBytes(5 * 8, 4);
    // The first two checks answer true and the third false. A result of exactly two frames
    // therefore also requires that the writer asks once per record and not again between a frame
    // and its block.
    int checks = 0;
    rvf::Sources sources;
    sources.video = readerOf(video);
    sources.audio = readerOf(audio);
    // Running for two records, stopped before the third: the file ends with a whole record.
    sources.stillRunning = [&] { return ++checks <= 2; };

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const rvf::WriteResult result = rvf::writeRecords(out, layout, sources);
    QCOMPARE(result.end, rvf::WriteEnd::Stopped);
    QCOMPARE(result.frames, qint64(2));
    const QByteArray whole = referenceFile(video, audio, 16, 8, false, true);
    // Two records of 16 + 8 bytes: the 48 bytes are the start of the full file, so stopping
    // changes nothing that was already written.
    QCOMPARE(out.data(), whole.left(2 * (16 + 8)));
}

void TestRvfWriter::writeFailureEndsTheRecords() {
    rvf::Layout layout{16, 8, 8, true, true};
    const QByteArray video = randomBytes(10 * 16, 5);
    const QByteArray audio = randomBytes(10 * 8, 6);
    rvf::Sources sources;
    sources.video = readerOf(video);
    sources.audio = readerOf(audio);

    // The limit is 2 * 16 + 3 = 35 bytes. After two records the device holds 32, and the third
    // frame would make it 40, so that frame is the write that fails.
    RecordingDevice out(2 * (8 + 8) + 3);  // room for two records and a bit
    const rvf::WriteResult result = rvf::writeRecords(out, layout, sources);
    QCOMPARE(result.end, rvf::WriteEnd::WriteFailed);
    // Only finished records count, and the text in `error` is the one the device set.
    QCOMPARE(result.frames, qint64(2));
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QCOMPARE(out.data, referenceFile(video, audio, 16, 8, true, true).left(2 * 16));
}

void TestRvfWriter::layoutProblems_data() {
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");
    QTest::addColumn<bool>("eightBit");
    QTest::addColumn<bool>("fits");
    // The rule behind the rows: at 16 bits both sizes are equal, at 8 bits the output is half the
    // input.
    QTest::newRow("16-bit") << qint64(8192) << qint64(8192) << false << true;
    QTest::newRow("8-bit") << qint64(8192) << qint64(4096) << true << true;
    QTest::newRow("8-bit with 16-bit size") << qint64(8192) << qint64(8192) << true << false;
    QTest::newRow("16-bit with 8-bit size") << qint64(8192) << qint64(4096) << false << false;
    QTest::newRow("no frame size") << qint64(0) << qint64(0) << false << false;
    // A pixel takes two bytes on input, so an odd size cannot be a whole number of pixels.
    QTest::newRow("odd frame size") << qint64(8191) << qint64(8191) << false << false;
    QTest::newRow("a 4K frame") << qint64(3840 * 2160 * 2) << qint64(3840 * 2160) << true << true;
    // The limit itself is still accepted. The last row, with 187500 * 135 * 2 = 50625000 bytes a
    // frame, lies above it, although its two sizes agree with each other.
    QTest::newRow("the largest frame")
        << rvf::kLargestFrameBytes << rvf::kLargestFrameBytes << false << true;
    // Found by the fuzzer: a settings file for a model outside the table, 187500 pixels wide,
    // made the job allocate a 500 MB pipe buffer (ten frames); wider ones, terabytes.
    QTest::newRow("187500 x 135 from a settings file")
        << qint64(187500) * 135 * 2 << qint64(187500) * 135 * 2 << false << false;
}

void TestRvfWriter::layoutProblems() {
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(bool, eightBit);
    QFETCH(bool, fits);
    const rvf::Layout layout{in, out, 2048, eightBit, true};
    // layoutProblem returns a value only when something is wrong, so the result is negated to
    // compare with `fits`.
    QCOMPARE(!rvf::layoutProblem(layout).has_value(), fits);
}

void TestRvfWriter::jobMatchesRawStreams_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<int>("audioEnable");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("audioStream");  // whether the clip has one

    // The clip paths can be used in the rows because initTestCase has already run when Qt Test
    // calls this function.
    QTest::newRow("16-bit, audio on") << m_clip << TVType::Builder << 16 << 1 << 2.0 << true;
    QTest::newRow("8-bit, audio on") << m_clip << TVType::Builder << 8 << 1 << 2.0 << true;
    QTest::newRow("16-bit, audio off") << m_clip << TVType::Nano << 16 << 0 << 2.0 << true;
    QTest::newRow("8-bit, audio off") << m_clip << TVType::Nano << 8 << 0 << 2.0 << true;
    QTest::newRow("no audio stream") << m_silentClip << TVType::Nano << 16 << 1 << 2.0 << false;
    QTest::newRow("audio shorter than video")
        << m_shortAudio << TVType::Builder << 8 << 1 << 3.0 << true;
    QTest::newRow("fewer than 30 frames") << m_shortClip << TVType::Plus << 16 << 1 << 0.5 << true;
}

void TestRvfWriter::jobMatchesRawStreams() {
    QFETCH(QString, clip);
    QFETCH(int, tvType);
    QFETCH(int, bitDepth);
    QFETCH(int, audioEnable);
    QFETCH(double, seconds);
    QFETCH(bool, audioStream);

    // The row's name goes into the file name, so no row reads the output of another.
    const QString outfile = m_dir.filePath(QStringLiteral("%1.rvf").arg(QTest::currentDataTag()));
    const conversion::JobInput input = jobInputFor(media::ffmpeg(), tvType, OutputFormat::RVF,
                                                   bitDepth, audioEnable, seconds, clip, outfile);
    JobRecorder recorder;
    const conversion::JobOutcome outcome = conversion::runRVFJob(input, recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    // After the job the slot must not hold a run any more, or a later Cancel would act on a
    // process that is finished.
    QVERIFY(recorder.slot.isEmpty());

    // The same two lists run on their own give the streams the writer was fed.
    const ProfileSnapshot& p = input.profile;
    // Built from the profile in the job's own input, so that the filter used here matches the
    // picture size the job converts to.
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    const QByteArray video =
        media::run(media::ffmpeg(), args(FFMPEGCommands::rvfVideoCommand(media::ffmpeg(), clip,
                                                                         p.outputFrameRate, scale)))
            .out;
    const QByteArray audio =
        media::run(media::ffmpeg(), args(FFMPEGCommands::rvfAudioCommand(media::ffmpeg(), clip,
                                                                         p.outputAudioSampleRate)))
            .out;
    // Without at least one whole frame the expected file would be empty, and the comparison below
    // would prove nothing.
    QVERIFY(video.size() >= input.inVidFrameBytes);
    // Confirms that the silent clip really delivers no audio bytes and the others do, so each row
    // tests the case it is named for.
    QCOMPARE(audio.isEmpty(), !audioStream);

    QFile file(outfile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QByteArray expected =
        referenceFile(video, audio, input.inVidFrameBytes, input.audioFrameBytes, bitDepth == 8,
                      audioEnable == 1);
    // The sizes are compared first, which reports a missing or extra record as two numbers before
    // the contents are compared.
    QCOMPARE(written.size(), expected.size());
    QVERIFY2(written == expected, "the file differs from the frames and samples of the streams");

    const qint64 frames = video.size() / input.inVidFrameBytes;
    QCOMPARE(outcome.framesWritten, frames);
    if (!audioStream || audio.size() < frames * input.audioFrameBytes) {
        // The last record's block is zeros: the value 0, not the middle value 512.
        const QByteArray lastBlock = written.right(input.audioFrameBytes);
        // With audio off there are no blocks, and the last bytes of the file are picture data,
        // which need not be zero.
        if (audioEnable == 1)
            QCOMPARE(lastBlock, QByteArray(input.audioFrameBytes, '\0'));
    }

    // A value every 30 frames, then the end steps.
    QList<double> expectedValues;
    // A clip with fewer than 30 frames adds nothing here, so its job reports only the end steps
    // 100.0 and 0.0.
    for (qint64 n = 30; n <= frames; n += 30)
        expectedValues << conversion::progressOfFrames(input, n);
    expectedValues << 100.0 << 0.0;
    QCOMPARE(recorder.values(), expectedValues);
    QCOMPARE(recorder.pauses(), QList<int>{100});
}

void TestRvfWriter::tenSecondsOfPlusVideo() {
    media::ClipSpec spec;
    spec.seconds = 10.0;
    spec.width = 160;
    spec.height = 120;
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("ten.mp4")), spec);
    QVERIFY(!clip.isEmpty());
    const QString outfile = m_dir.filePath(QStringLiteral("ten.rvf"));
    JobRecorder recorder;
    const conversion::JobOutcome outcome = conversion::runRVFJob(
        jobInputFor(media::ffmpeg(), TVType::Plus, OutputFormat::RVF, 16, 1, 10.0, clip, outfile),
        recorder.hooks());
    QVERIFY2(outcome.finished(), qPrintable(outcome.reason));
    QCOMPARE(outcome.framesWritten, qint64(300));
    // Each record is 210 * 135 * 2 = 56700 bytes of picture and 2048 of audio, so 300 of them make
    // 17624400 bytes.
    QCOMPARE(QFileInfo(outfile).size(), qint64(300) * (210 * 135 * 2 + 2048));
    // Once a second of output, each value the share written so far.
    const QList<double> values = recorder.values();
    // 300 frames give ten values, followed by the two end steps.
    QCOMPARE(values.size(), 10 + 2);
    QCOMPARE(values.at(0), 10.0);
    // The tenth value is already 100.0, since it belongs to frame 300 of 300; the 100.0 of the end
    // steps comes after it.
    QCOMPARE(values.at(9), 100.0);
}

void TestRvfWriter::unreadableInputLeavesEmptyFileAndFails() {
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.mp4"));
    {
        // The inner block closes the file, which writes its bytes to disk before FFmpeg opens it.
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(randomBytes(4096, 7));
    }
    const QString outfile = m_dir.filePath(QStringLiteral("garbage.rvf"));
    JobRecorder recorder;
    const conversion::JobOutcome outcome = conversion::runRVFJob(
        jobInputFor(media::ffmpeg(), TVType::Nano, OutputFormat::RVF, 16, 1, 2.0, garbage, outfile),
        recorder.hooks());
    QVERIFY(outcome.failed());
    // FFmpeg did start here, which sets this failure apart from a refused job, where `ran` stays
    // false. The output file is therefore already created, but no frame reached it.
    QVERIFY(outcome.ran);
    QVERIFY2(outcome.reason.contains(garbage), qPrintable(outcome.reason));
    QVERIFY(QFileInfo::exists(outfile));
    QCOMPARE(QFileInfo(outfile).size(), qint64(0));
    // The bar's end steps as after a success.
    QCOMPARE(recorder.values(), (QList<double>{100.0, 0.0}));
    QCOMPARE(recorder.pauses(), QList<int>{100});
    QVERIFY(recorder.slot.isEmpty());
    QVERIFY(recorder.log().contains(QStringLiteral("Conversion failed: ") + outcome.reason));
}

void TestRvfWriter::framesOfAnotherSizeAreRefused_data() {
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");
    // A record computed for Vidlet Nano while the profile is Vidlet Builder's 96 x 64.
    QTest::newRow("16-bit, another picture") << 16 << qint64(8192) << qint64(8192);
    QTest::newRow("8-bit, another picture") << 8 << qint64(8192) << qint64(4096);
    QTest::newRow("8-bit with the 16-bit size") << 8 << qint64(12288) << qint64(12288);
}

void TestRvfWriter::framesOfAnotherSizeAreRefused() {
    QFETCH(int, bitDepth);
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    // All rows use this name. The check at the end needs the file to be absent, so a file left
    // behind by one row would also fail the next.
    const QString outfile = m_dir.filePath(QStringLiteral("refused.rvf"));
    conversion::JobInput input = jobInputFor(media::ffmpeg(), TVType::Builder, OutputFormat::RVF,
                                             bitDepth, 1, 2.0, m_clip, outfile);
    // Only the two sizes are replaced, so nothing else in the input can be the reason for the
    // refusal.
    input.inVidFrameBytes = in;
    input.outVidFrameBytes = out;
    JobRecorder recorder;
    const conversion::JobOutcome outcome = conversion::runRVFJob(input, recorder.hooks());
    QVERIFY(outcome.failed());
    // The refusal comes before anything visible happens: no process, no progress value and no
    // output file.
    QVERIFY(!outcome.ran);
    QVERIFY(recorder.values().isEmpty());
    QVERIFY(!QFileInfo::exists(outfile));
}

void TestRvfWriter::cancelStopsTheWriter() {
    const QString outfile = m_dir.filePath(QStringLiteral("cancelled.rvf"));
    const conversion::JobInput input = jobInputFor(media::ffmpeg(), TVType::Nano, OutputFormat::RVF,
                                                   16, 1, 20.0, m_longClip, outfile);
    JobRecorder recorder;
    // Cancel from another thread at the first progress value, as the Cancel button would.
    std::thread canceller;
    // The exchange lets only the first matching value start the thread. Assigning a second thread
    // to `canceller` while it is still joinable would end the program through std::terminate.
    std::atomic<bool> asked{false};
    recorder.onProgress = [&](double v) {
        // The bounds leave out 0.0 and 100.0, the values of the end steps. At 20 s the first value
        // in between is 30 of 600 frames, 5.0.
        if (v > 0.0 && v < 100.0 && !asked.exchange(true)) {
            canceller = std::thread([&] { recorder.slot.terminateHeld(); });
            // The job goes on once Cancel has taken its run: at full speed it could otherwise
            // read the rest of the clip before a busy machine ran the other thread.
            for (QDeadlineTimer left(30000); !recorder.slot.isEmpty() && !left.hasExpired();)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const conversion::JobOutcome outcome = conversion::runRVFJob(input, recorder.hooks());
    // The join comes before the checks, because a failing check returns from the function and
    // destroying a joinable thread ends the program. If no progress value came, no thread was
    // started and there is nothing to join.
    if (canceller.joinable())
        canceller.join();

    QVERIFY(asked.load());
    QVERIFY2(outcome.cancelled(), qPrintable(outcome.reason));
    QVERIFY(!outcome.failed());
    // One record is 64 * 64 * 2 + 2048 = 10240 bytes, so the complete 20 s would be 600 records or
    // 6144000 bytes.
    const qint64 record = input.outVidFrameBytes + input.audioFrameBytes;
    const qint64 size = QFileInfo(outfile).size();
    // Cancel was asked for at the progress value of frame 30, so at least 30 frames had been
    // written by then.
    QVERIFY2(size >= 30 * input.outVidFrameBytes, "the records before the Cancel stay");
    QVERIFY2(size < 600 * record, "the file is partial");
    // A cancelled file holds whole records only.
    QCOMPARE(size % record, 0);
    // The count in the outcome has to agree with what is on disk, also after a Cancel.
    QCOMPARE(outcome.framesWritten, size / record);
    // No end steps: no 100.0, no pause; the last value is 0.
    const QList<double> values = recorder.values();
    QVERIFY(!values.contains(100.0));
    QCOMPARE(values.last(), 0.0);
    QVERIFY(recorder.pauses().isEmpty());
    QVERIFY(recorder.slot.isEmpty());
}

// Starts a QCoreApplication without any GUI, so the test needs no display. The moc output follows
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRvfWriter)
#include "tst_rvfwriter.moc"
