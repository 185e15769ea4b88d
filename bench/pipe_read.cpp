// Throughput of the process runner's reads against QProcess on the same producer: RVF frame
// and audio blocks through readBlock, text lines through readLine. Prints MB/s and ratios.
//
//   bench_pipe_read [megabytes]
#include "common/FfmpegProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

// `head -c` emits exactly the requested number of bytes and then closes the pipe, so a reader can
// compare its count with the total.
QStringList producer(qint64 bytes, const char* source = "/dev/zero") {
    return {QStringLiteral("head"), QStringLiteral("-c"), QString::number(bytes),
            QString::fromLatin1(source)};
}

// A run of 536870912 bytes in 500000000 ns gives 512 / 0.5 = 1024. A non-positive time gives 0
// rather than a division by zero.
double mbPerSecond(qint64 bytes, qint64 ns) {
    return ns > 0 ? double(bytes) / (1024.0 * 1024.0) / (double(ns) / 1e9) : 0.0;
}

// The clock starts before the launch and is read after finish(), so process start-up and exit
// count too. A short total returns 0, not a misleading speed.
double runnerBlocks(qint64 total, qint64 block) {
    FfmpegProcess p;
    QElapsedTimer t;
    t.start();
    if (!p.start(producer(total), Streams::rvfVideo(block)))
        return 0.0;
    QByteArray buf(block, Qt::Uninitialized);
    qint64 got = 0;
    // A return of 0 ends the loop. The total need not be a multiple of the block: 512 MiB in
    // 56700-byte blocks leaves a tail of 35312 bytes, which must be counted as well.
    while (const qint64 n = p.readBlock(buf.data(), block))
        got += n;
    p.finish();
    return got == total ? mbPerSecond(got, t.nsecsElapsed()) : 0.0;
}

double qprocessBlocks(qint64 total, qint64 block) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    const QStringList args = producer(total);
    p.start(args.first(), args.mid(1));
    if (!p.waitForStarted())
        return 0.0;
    p.setReadChannel(QProcess::StandardOutput);
    QByteArray buf(block, Qt::Uninitialized);
    qint64 got = 0;
    qint64 inBlock = 0;
    for (;;) {
        // Waits without a time-out, and only when nothing is buffered, so data left after the
        // producer exits is still drained before the loop breaks.
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(-1))
            break;
        // Reads may be partial: after 5000 of 8192 bytes, the next one asks for 3192 at offset
        // 5000.
        const qint64 n = p.read(buf.data() + inBlock, block - inBlock);
        if (n <= 0)
            continue;
        inBlock += n;
        got += n;
        if (inBlock == block)
            inBlock = 0;
    }
    p.waitForFinished();
    return got == total ? mbPerSecond(got, t.nsecsElapsed()) : 0.0;
}

double runnerLines(qint64 total) {
    // Text made of 80-byte lines, as a job's merged output would be (only faster).
    FfmpegProcess p;
    QElapsedTimer t;
    t.start();
    if (!p.start({QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("yes 'frame=  100 fps= 50 q=2.0 size=    256kB time=00:00:04.00 "
                                 "bitrate= 524.3kbits/s' | head -c %1")
                      .arg(total)},
                 Streams::conversionJob()))
        return 0.0;
    qint64 got = 0;
    // The added 1 stands for the newline. `head` may cut the last line short, so the sum can
    // exceed the total by one and isn't compared with it.
    while (const std::optional<QByteArray> line = p.readLine())
        got += line->size() + 1;
    p.finish();
    return mbPerSecond(got, t.nsecsElapsed());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that isn't a number converts to 0, which makes every result 0.
    const qint64 mb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
    const qint64 total = mb * 1024 * 1024;
    struct Case {
        const char* name;
        qint64 block;
    };
    const Case cases[] = {{"RVF Plus frame (56700 B)", 56700},
                          {"RVF Nano frame (8192 B)", 8192},
                          {"RVF audio block (2048 B)", 2048}};
    std::printf("%-28s %12s %12s %8s\n", "blocks", "runner MB/s", "QProcess", "ratio");
    for (const Case& c : cases) {
        const double ours = runnerBlocks(total, c.block);
        const double theirs = qprocessBlocks(total, c.block);
        std::printf("%-28s %12.0f %12.0f %8.2f\n", c.name, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0);
    }
    std::printf("%-28s %12.0f\n", "lines (80 B)", runnerLines(total / 4));
    return 0;
}
