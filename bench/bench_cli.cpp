// Command-line converter benchmark: vidlet-convert converts a directory of 8 generated clips
// (640x360 H.264 + AAC) with --jobs 1 and with --jobs equal to the number of cores, in the same
// run, for each output format, and prints the wall-clock times and the speed-up. Each pair is
// timed --reps times, the two settings taking turns, and the best time of each counts.
//
//   bench_cli [--reps N] [--seconds S] [--clips DIR] [--format avi|rvf|mp4] [--ffmpeg PATH]
#include "BenchClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kClips = 8;

void print(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// One run of the tool; its wall-clock time in seconds, or a negative value when it failed.
double convert(const QString& tool, const QString& format, int jobs, const QString& clips,
               const QString& out) {
    QDir(out).removeRecursively();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(tool,
            {QStringLiteral("--quiet"), QStringLiteral("--format"), format,
             QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("-o"), out, clips});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1.0;
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int reps = 2;
    int seconds = 10;
    QString clipsDir;
    QStringList formats{QStringLiteral("avi"), QStringLiteral("rvf"), QStringLiteral("mp4")};
    QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--reps")
            reps = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--seconds")
            seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--clips")
            clipsDir = args[i + 1];
        else if (args[i] == u"--format")
            formats = {args[i + 1]};
        else if (args[i] == u"--ffmpeg")
            ffmpeg = args[i + 1];
    }
    const QString tool = QStringLiteral(VIDLET_CONVERT_BIN);
    if (ffmpeg.isEmpty()) {
        print(QStringLiteral("No ffmpeg to generate the clips with (--ffmpeg PATH)."));
        return 1;
    }

    QTemporaryDir scratch;
    if (clipsDir.isEmpty())
        clipsDir = scratch.filePath(QStringLiteral("clips"));
    QDir().mkpath(clipsDir);
    print(QStringLiteral("Generating %1 clips of %2 s (640x360 H.264 + AAC) in %3...")
              .arg(kClips)
              .arg(seconds)
              .arg(clipsDir));
    for (int i = 0; i < kClips; ++i) {
        if (!makeBenchClip(ffmpeg, QDir(clipsDir).filePath(QStringLiteral("clip%1.mp4").arg(i)),
                           seconds, 640, 360, 220 + 40 * i)) {
            print(QStringLiteral("Could not generate the clips."));
            return 1;
        }
    }

    const int cores = QThread::idealThreadCount();
    print(QStringLiteral("vidlet-convert on %1 clips, Vidlet Plus, normalise on; %2 cores; best "
                         "of %3")
              .arg(kClips)
              .arg(cores)
              .arg(reps));
    print(QStringLiteral("%1 %2 %3 %4")
              .arg(QStringLiteral("format"), -8)
              .arg(QStringLiteral("--jobs 1"), 12)
              .arg(QStringLiteral("--jobs %1").arg(cores), 12)
              .arg(QStringLiteral("speed-up"), 10));
    const QString out = scratch.filePath(QStringLiteral("out"));
    for (const QString& format : formats) {
        double one = std::numeric_limits<double>::max();
        double many = std::numeric_limits<double>::max();
        for (int r = 0; r < reps; ++r) {
            // Taking turns about who goes first, so both see the same machine.
            for (int k = 0; k < 2; ++k) {
                const bool single = (r + k) % 2 == 0;
                const double t = convert(tool, format, single ? 1 : cores, clipsDir, out);
                if (t < 0) {
                    print(QStringLiteral("vidlet-convert failed (%1, --jobs %2)")
                              .arg(format)
                              .arg(single ? 1 : cores));
                    return 1;
                }
                (single ? one : many) = std::min(single ? one : many, t);
            }
        }
        print(QStringLiteral("%1 %2 %3 %4")
                  .arg(format.toUpper(), -8)
                  .arg(QStringLiteral("%1 s").arg(one, 0, 'f', 2), 12)
                  .arg(QStringLiteral("%1 s").arg(many, 0, 'f', 2), 12)
                  .arg(QStringLiteral("%1x").arg(one / many, 0, 'f', 2), 10));
    }
    return 0;
}
