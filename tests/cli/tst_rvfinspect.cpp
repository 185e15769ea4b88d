// vidlet-convert inspect: an RVF file written by the RVF writer from known colours and samples
// reads back through the tool as a PNG frame (decoded here by Qt's own PNG reader) and a WAV
// file whose pixels and samples equal what was written, up to the bits the 16-bit or 8-bit
// pixels and the 10-bit samples drop; and a file that is not a whole number of records. On a
// file of a terabyte (sparse), a frame is read by seeking to it and a write that fails ends the
// pass over the audio blocks at once: what is read of the file is counted, and reading on past
// what the command needs fails. The pass shows its progress on a terminal.
#include "ToolRun.h"
#include "app/cli/Commands.h"
#include "app/cli/RvfExport.h"
#include "app/cli/RvfReader.h"
#include "convert/RvfWriter.h"
#include "support/SystemFaults.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Colour {
    int r, g, b;
};

// What FFmpeg delivers in bgr565be: blue in the top bits of a big-endian word.
QByteArray bgr565be(const QList<Colour>& pixels) {
    QByteArray out;
    for (const Colour& c : pixels) {
        const quint16 word = quint16(((c.b >> 3) << 11) | ((c.g >> 2) << 5) | (c.r >> 3));
        out.append(char(word >> 8));
        out.append(char(word & 0xFF));
    }
    return out;
}

QByteArray s16le(const QList<qint16>& samples) {
    QByteArray out;
    for (const qint16 s : samples) {
        out.append(char(quint16(s) & 0xFF));
        out.append(char(quint16(s) >> 8));
    }
    return out;
}

// Serves fixed blocks, then short reads.
rvf::BlockReader serve(const QList<QByteArray>& blocks) {
    auto next = std::make_shared<qsizetype>(0);
    return [blocks, next](char* dst, qint64 n) -> qint64 {
        if (*next >= blocks.size())
            return 0;
        const QByteArray& b = blocks[(*next)++];
        const qint64 got = qMin<qint64>(n, b.size());
        std::memcpy(dst, b.constData(), size_t(got));
        return got;
    };
}

// A file that counts the bytes read of it and fails every read once they pass `budget`: the
// part of a huge file beyond what a command needs is a trap that ends a command reading it.
class BudgetFile : public QFile {
public:
    BudgetFile(const QString& name, qint64 budget) : QFile(name), m_budget(budget) {}
    qint64 bytesRead() const { return m_read; }
    bool trapped() const { return m_trapped; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_read + maxSize > m_budget) {
            m_trapped = true;
            setErrorString(QStringLiteral("read past the budget of %1 bytes").arg(m_budget));
            return -1;
        }
        const qint64 got = QFile::readData(data, maxSize);
        if (got > 0)
            m_read += got;
        return got;
    }

private:
    qint64 m_budget;
    qint64 m_read = 0;
    bool m_trapped = false;
};

// About a terabyte of whole records of `layout`, sparse.
constexpr qint64 kHugeRecords = qint64(1) << 24;

quint32 le32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

}  // namespace

class TestRvfInspect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void aFileThatIsNotWhole();
    void aFrameIsReadBySeeking_data();
    void aFrameIsReadBySeeking();
    void aFailedWriteEndsThePass();
    void aSoundLongerThanAWavHoldsIsRefused();
    void thePassShowsItsProgressOnATerminal_data();
    void thePassShowsItsProgressOnATerminal();
    void aPngFileHoldsThePixels_data();
    void aPngFileHoldsThePixels();
    void aPngNameThatIsNoRegularFile_data();
    void aPngNameThatIsNoRegularFile();

private:
    QTemporaryDir m_dir;
};

void TestRvfInspect::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestRvfInspect::roundTrip_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("audio");
    QTest::newRow("Vidlet Plus, 16-bit, audio") << "plus" << 3 << 16 << true;
    QTest::newRow("Vidlet Nano, 8-bit, audio") << "nano" << 2 << 8 << true;
    QTest::newRow("Vidlet Builder, 16-bit, no audio") << "builder" << 1 << 16 << false;
    QTest::newRow("Vidlet Builder, 8-bit, audio") << "builder" << 1 << 8 << true;
}

void TestRvfInspect::roundTrip() {
    QFETCH(QString, model);
    QFETCH(int, tvType);
    QFETCH(int, bits);
    QFETCH(bool, audio);
    const rvf::FileLayout layout = rvf::fileLayout(tvType, bits, audio);
    const int pixels = layout.width * layout.height;
    constexpr int kFrames = 4;
    constexpr int kWholeBlocks = 3;  // the fourth record gets a zero block

    QRandomGenerator random(20240611u + quint32(tvType * 100 + bits));
    QList<QList<Colour>> colours;
    QList<QByteArray> frames;
    for (int f = 0; f < kFrames; ++f) {
        QList<Colour> frame;
        for (int p = 0; p < pixels; ++p)
            frame << Colour{random.bounded(256), random.bounded(256), random.bounded(256)};
        // Full-scale and black pixels at the start of every frame.
        frame[0] = {255, 255, 255};
        frame[1] = {0, 0, 0};
        colours << frame;
        frames << bgr565be(frame);
    }
    QList<QList<qint16>> samples;
    QList<QByteArray> blocks;
    for (int k = 0; k < kWholeBlocks; ++k) {
        QList<qint16> block;
        for (int j = 0; j < 1024; ++j)
            block << qint16(random.bounded(-32768, 32768));
        block[0] = -32768;
        block[1] = 32767;
        block[2] = -1;
        samples << block;
        blocks << s16le(block);
    }
    blocks << QByteArray(100, 'x');  // a short block: the stream's end

    const QString file = m_dir.filePath(model + QString::number(bits) + QStringLiteral(".rvf"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        rvf::Layout writer;
        writer.inFrameBytes = qint64(pixels) * 2;
        writer.outFrameBytes = layout.frameBytes();
        writer.audioBlockBytes = 2048;
        writer.eightBit = bits == 8;
        writer.audio = audio;
        rvf::Sources sources;
        sources.video = serve(frames);
        sources.audio = serve(blocks);
        const rvf::WriteResult written = rvf::writeRecords(out, writer, sources);
        QCOMPARE(written.frames, kFrames);
    }

    const QString png = m_dir.filePath(QStringLiteral("frame.png"));
    const QString wav = m_dir.filePath(QStringLiteral("sound.wav"));
    QFile::remove(png);
    QFile::remove(wav);
    QStringList args{QStringLiteral("inspect"), file,
                     QStringLiteral("--model"), model,
                     QStringLiteral("--bits"),  QString::number(bits),
                     QStringLiteral("--frame"), QStringLiteral("2"),
                     QStringLiteral("--png"),   png};
    if (audio)
        args << QStringLiteral("--wav") << wav;
    else
        args << QStringLiteral("--no-audio");
    const cli::ToolRun run = cli::runTool(args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral("Records:   4\n")), qPrintable(run.out));
    QVERIFY2(!run.out.contains(u"reading the audio blocks"), "progress in a pipe");
    QVERIFY(run.out.contains(QStringLiteral("Whole:     yes")));
    QVERIFY(run.out.contains(QStringLiteral("Duration:  00:00:00 (0.133 s at 30 frames")));
    if (audio)
        QVERIFY(run.out.contains(QStringLiteral("Audio:     4 blocks, 1 of them zero blocks")));

    // The picture: the device's size, each channel equal in the bits the file keeps.
    const QImage image(png);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(layout.width, layout.height));
    const int keepR = bits == 8 ? 2 : 5;
    const int keepG = bits == 8 ? 3 : 6;
    const int keepB = bits == 8 ? 3 : 5;
    for (int p = 0; p < pixels; ++p) {
        const QRgb got = image.pixel(p % layout.width, p / layout.width);
        const Colour& want = colours[2][p];
        if ((qRed(got) >> (8 - keepR)) != (want.r >> (8 - keepR)) ||
            (qGreen(got) >> (8 - keepG)) != (want.g >> (8 - keepG)) ||
            (qBlue(got) >> (8 - keepB)) != (want.b >> (8 - keepB)))
            QFAIL(qPrintable(QStringLiteral("pixel %1: %2 %3 %4 for %5 %6 %7")
                                 .arg(p)
                                 .arg(qRed(got))
                                 .arg(qGreen(got))
                                 .arg(qBlue(got))
                                 .arg(want.r)
                                 .arg(want.g)
                                 .arg(want.b)));
    }
    // Full scale stays full scale, black stays black.
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));

    if (!audio) {
        QVERIFY(!QFile::exists(wav));
        return;
    }
    // The sound: 16-bit mono PCM at the RVF rate, one block per record; each sample equal in its
    // top 10 bits; the zero block is the lowest value, as stored.
    QFile sound(wav);
    QVERIFY(sound.open(QIODevice::ReadOnly));
    const QByteArray w = sound.readAll();
    QCOMPARE(w.size(), 44 + kFrames * 2048);
    QCOMPARE(w.left(4), QByteArray("RIFF"));
    QCOMPARE(le32(w, 4), quint32(w.size() - 8));
    QCOMPARE(w.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le16(w, 20), quint16(1));  // PCM
    QCOMPARE(le16(w, 22), quint16(1));  // mono
    QCOMPARE(le32(w, 24), quint32(30720));
    QCOMPARE(le16(w, 34), quint16(16));
    QCOMPARE(w.mid(36, 4), QByteArray("data"));
    QCOMPARE(le32(w, 40), quint32(kFrames * 2048));
    for (int k = 0; k < kFrames; ++k) {
        for (int j = 0; j < 1024; ++j) {
            const qint16 got = qint16(le16(w, 44 + (k * 1024 + j) * 2));
            const qint16 want = k < kWholeBlocks ? samples[k][j] : qint16(-32768);
            if ((got >> 6) != (want >> 6))
                QFAIL(qPrintable(QStringLiteral("block %1 sample %2: %3 for %4")
                                     .arg(k)
                                     .arg(j)
                                     .arg(got)
                                     .arg(want)));
        }
    }
    QCOMPARE(qint16(le16(w, 44 + 2)), qint16(32767 - 63));  // the most positive sample
}

void TestRvfInspect::aFileThatIsNotWhole() {
    // Three Vidlet Nano 16-bit records with audio, and a fourth frame with a part of its block.
    const rvf::FileLayout nano = rvf::fileLayout(2, 16, true);
    const QString file = m_dir.filePath(QStringLiteral("cut.rvf"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(3 * nano.recordBytes() + nano.frameBytes() + 100, '\x11'));
    }
    const cli::ToolRun run = cli::runTool(
        {QStringLiteral("inspect"), file, QStringLiteral("--model"), QStringLiteral("nano")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("Records:   3\n")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("Whole:     no, %1 bytes after the last whole record")
                                 .arg(nano.frameBytes() + 100)));
    QVERIFY(run.out.contains(QStringLiteral("Fits:      ")));

    const QString png = m_dir.filePath(QStringLiteral("none.png"));
    const cli::ToolRun beyond = cli::runTool(
        {QStringLiteral("inspect"), file, QStringLiteral("--model"), QStringLiteral("nano"),
         QStringLiteral("--frame"), QStringLiteral("4"), QStringLiteral("--png"), png});
    QCOMPARE(beyond.exitCode, 1);
    QVERIFY2(beyond.err.contains(QStringLiteral("has no frame 4; its frames are 0 to 3")),
             qPrintable(beyond.err));
    QVERIFY(!QFile::exists(png));

    // The fourth frame is whole: it can be looked at.
    const cli::ToolRun partial = cli::runTool(
        {QStringLiteral("inspect"), file, QStringLiteral("--model"), QStringLiteral("nano"),
         QStringLiteral("--frame"), QStringLiteral("3"), QStringLiteral("--png"), png});
    QCOMPARE(partial.exitCode, 1);  // still not whole
    QCOMPARE(QImage(png).size(), QSize(64, 64));
}

void TestRvfInspect::aFrameIsReadBySeeking_data() {
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<qint64>("frame");
    QTest::newRow("Vidlet Plus, 16-bit, audio, frame 2") << 3 << 16 << true << qint64(2);
    QTest::newRow("Vidlet Plus, 16-bit, audio, the last frame")
        << 3 << 16 << true << kHugeRecords - 1;
    QTest::newRow("Vidlet Nano, 8-bit, no audio, a middle frame")
        << 2 << 8 << false << kHugeRecords / 2;
}

void TestRvfInspect::aFrameIsReadBySeeking() {
    QFETCH(int, tvType);
    QFETCH(int, bits);
    QFETCH(bool, audio);
    QFETCH(qint64, frame);
    const rvf::FileLayout layout = rvf::fileLayout(tvType, bits, audio);
    const QString name = m_dir.filePath(QStringLiteral("huge.rvf"));
    QVERIFY2(faults::makeSparseFile(name, kHugeRecords * layout.recordBytes()),
             "the file system holds no file of a terabyte");
    batch::InspectOptions options;
    options.file = name;
    options.tvType = tvType;
    options.bits = bits;
    options.audio = audio;
    options.frame = frame;
    options.png = m_dir.filePath(QStringLiteral("huge.png"));
    // The frame and the read-ahead of a buffered file; never the audio blocks of every record.
    BudgetFile file(name, layout.frameBytes() + 64 * 1024);
    const int status = runInspect(options, file);
    QVERIFY2(!file.trapped(), "more than the frame was read");
    QCOMPARE(status, batch::ExitStatus::Success);
    QVERIFY(file.bytesRead() >= layout.frameBytes());
    const QImage image(options.png);
    QCOMPARE(image.size(), QSize(layout.width, layout.height));
    QCOMPARE(image.pixel(layout.width - 1, layout.height - 1), qRgb(0, 0, 0));
    QVERIFY(QFile::remove(name));
}

void TestRvfInspect::aFailedWriteEndsThePass() {
    // The sound of 117 GB (just under what a WAV file holds) onto a disk of 64 KiB: about 30
    // blocks fit.
    const rvf::FileLayout layout = rvf::fileLayout(3, 16, true);
    const QString name = m_dir.filePath(QStringLiteral("huge-sound.rvf"));
    QVERIFY2(faults::makeSparseFile(name, 2'000'000 * layout.recordBytes()),
             "the file system holds no file of 117 GB");
    faults::SmallDisk disk(64 * 1024);
    if (!disk.isValid())
        VIDLET_SKIP_OR_FAIL(disk.error());
    batch::InspectOptions options;
    options.file = name;
    options.wav = disk.filePath(QStringLiteral("sound.wav"));
    // Each block read through a buffered file may take 16 KiB; a thousand of them is far more
    // than the disk takes and a millionth of the file.
    BudgetFile file(name, 1000 * 16 * 1024);
    const int status = runInspect(options, file);
    QVERIFY2(!file.trapped(), "the pass read on after the write had failed");
    QCOMPARE(status, batch::ExitStatus::Failure);
    const qint64 written = QFileInfo(options.wav).size();
    QVERIFY2(written > 44 && written <= 64 * 1024, qPrintable(QString::number(written)));
    QVERIFY(QFile::remove(name));
}

void TestRvfInspect::aSoundLongerThanAWavHoldsIsRefused() {
    // A terabyte's sound is 34 GB of samples; a WAV header counts 4 GiB at most.
    const rvf::FileLayout layout = rvf::fileLayout(3, 16, true);
    const QString name = m_dir.filePath(QStringLiteral("too-long.rvf"));
    QVERIFY2(faults::makeSparseFile(name, kHugeRecords * layout.recordBytes()),
             "the file system holds no file of a terabyte");
    const QString wav = m_dir.filePath(QStringLiteral("too-long.wav"));
    const cli::ToolRun run =
        cli::runTool({QStringLiteral("inspect"), name, QStringLiteral("--wav"), wav}, m_dir.path());
    QCOMPARE(run.exitCode, int(batch::ExitStatus::Failure));
    QVERIFY2(run.err.contains(QStringLiteral("is more than a WAV file holds (4 GiB)")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(wav));
    QVERIFY(QFile::remove(name));
}

void TestRvfInspect::thePassShowsItsProgressOnATerminal_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("the summary alone") << QStringList{};
    QTest::newRow("--wav") << QStringList{QStringLiteral("--wav"), QStringLiteral("tty.wav")};
}

void TestRvfInspect::thePassShowsItsProgressOnATerminal() {
    QFETCH(QStringList, options);
    // 3000 records of Vidlet Nano, 16-bit with audio, all zero.
    const rvf::FileLayout nano = rvf::fileLayout(2, 16, true);
    const QString name = m_dir.filePath(QStringLiteral("tty.rvf"));
    QVERIFY(faults::makeSparseFile(name, 3000 * nano.recordBytes()));
    const cli::ToolRun run =
        cli::runToolOnTerminal(QStringList{QStringLiteral("inspect"), name,
                                           QStringLiteral("--model"), QStringLiteral("nano")} +
                                   options,
                               m_dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Redrawn in place on one line, up to the whole; then taken away for the summary's line.
    static const QRegularExpression line(QStringLiteral(
        "\\r\\x1b\\[Kreading the audio blocks: +(\\d+)% \\| elapsed \\d\\d:\\d\\d:\\d\\d \\| "
        "remaining (\\d\\d:\\d\\d:\\d\\d|--:--:--)"));
    QStringList percents;
    for (const QRegularExpressionMatch& m : line.globalMatch(run.out))
        percents << m.captured(1);
    QVERIFY2(percents.size() > 1, qPrintable(run.out));
    QCOMPARE(percents.last(), QStringLiteral("100"));
    QVERIFY2(run.out.contains(QStringLiteral("\r\x1b[KAudio:     3000 blocks, 3000 of them zero "
                                             "blocks (no sound)")),
             qPrintable(run.out));
    QVERIFY(QFile::remove(name));
}

void TestRvfInspect::aPngFileHoldsThePixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Rows of 3, 15 and 630 bytes: not whole words, as QImage's own rows are.
    QTest::newRow("1 x 1") << 1 << 1;
    QTest::newRow("5 x 3") << 5 << 3;
    QTest::newRow("Vidlet Nano, 210 x 135") << 210 << 135;
    QTest::newRow("Vidlet Plus at twice the size, 640 x 480") << 640 << 480;
}

void TestRvfInspect::aPngFileHoldsThePixels() {
    QFETCH(int, width);
    QFETCH(int, height);
    QRandomGenerator random(quint32(width * 1000 + height));
    QByteArray rgb(qsizetype(width) * height * 3, Qt::Uninitialized);
    for (char& byte : rgb)
        byte = char(random.bounded(256));
    rgb[0] = char(255);  // full scale and black stay what they are
    rgb[rgb.size() - 1] = 0;
    const QString png = m_dir.filePath(QStringLiteral("pixels.png"));
    QFile::remove(png);
    QString error;
    QVERIFY2(rvf::writePngFile(png, rvf::imageOfRgb(width, height, rgb), error), qPrintable(error));
    const QImage read = QImage(png).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(read.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        const QByteArray row(reinterpret_cast<const char*>(read.constScanLine(y)), width * 3);
        if (row != rgb.mid(qsizetype(y) * width * 3, width * 3))
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
    // Written under a temporary name and renamed: nothing else is left in the folder.
    const QStringList left =
        QDir(m_dir.path()).entryList({QStringLiteral(".pixels.png*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList());
}

void TestRvfInspect::aPngNameThatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a FIFO") << "fifo" << true;
    QTest::newRow("a link to a device") << "link to /dev/null" << true;
    QTest::newRow("a link to a regular file stays a link") << "link to a file" << false;
}

void TestRvfInspect::aPngNameThatIsNoRegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("picture.png"));
    const QString target = dir.filePath(QStringLiteral("target.png"));
    const QByteArray encoded = QFile::encodeName(name);
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
    } else if (kind == u"link to /dev/null") {
        QCOMPARE(::symlink("/dev/null", encoded.constData()), 0);
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), encoded.constData()), 0);
    }
    QString error;
    const bool written =
        rvf::writePngFile(name, rvf::imageOfRgb(2, 2, QByteArray(12, char(200))), error);
    QCOMPARE(written, !refused);
    struct stat st {};
    QCOMPARE(::lstat(encoded.constData(), &st), 0);
    if (refused) {
        QCOMPARE(error, QStringLiteral("not a regular file"));
        // Never replaced by the rename either.
        QCOMPARE(kind == u"fifo", S_ISFIFO(st.st_mode));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
        return;
    }
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(QImage(target).size(), QSize(2, 2));
}

int main(int argc, char** argv) {
    // Before any thread: the small disk is mounted in a namespace of this test's own.
    faults::takeOwnMountNamespace();
    QCoreApplication app(argc, argv);
    TestRvfInspect test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rvfinspect.moc"
