// Conversion benchmark: the RVF job (16-bit and 8-bit, audio on) and the AVI job, run through
// the same job functions the window calls, against FFmpeg alone running the same argument lists
// (for RVF: both raw streams to the null device, at the same time). Clips of 10 and 60 seconds
// of 1280 x 720 H.264 + AAC are generated first. Prints the time ratio job / FFmpeg alone and
// the peak memory of the job's own process, which should not grow with the clip's length.
//
// Each job runs in a child process (this program with --child) so that its peak memory is its
// own. The jobs' end-step pause (0.1 s, 0.5 s) is a fixed wait for the progress bar, not
// conversion work, and is left out. Timings are the best of --reps runs, the job and FFmpeg
// alone taking turns (and turns about who goes first) so that both see the same machine load.
// Beside the wall-clock time the CPU time of all processes of a run (the job's process and its
// FFmpeg runs; FFmpeg alone) is given, and the CPU time of the job's process alone ("own cpu",
// start-up included): they show the job's own cost even on a busy machine.
//
//   bench_conversion [--reps N] [--clips DIR] [--ffmpeg PATH]
#include "BenchClips.h"
#include "common/Resources.h"
#include "convert/ConversionJob.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Kind {
    const char* name;
    int format;
    int bitDepth;
};
const Kind kKinds[] = {
    {"RVF 16-bit", OutputFormat::RVF, 16},
    {"RVF 8-bit", OutputFormat::RVF, 8},
    {"AVI", OutputFormat::AVI, 16},
};

void print(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

conversion::JobInput jobInput(const QString& bin, const Kind& kind, double seconds,
                              const QString& infile, const QString& outfile) {
    ProfileSnapshot profile;
    profile.TVTypeOption = TVType::Plus;
    profile.outputFormat = kind.format;
    profile.videoBitDepth = kind.bitDepth;
    profile.audioEnable = 1;
    profile.videoWindowOption = ScalingMode::Contain;
    profile = calculatedVideoData(profile);
    CurrentVideoRecord record;
    record.durationSeconds = seconds;
    reloadVideoRecord(record, profile);
    record.totalTime = seconds;
    return conversion::JobInput::fromRecord(bin, profile, record, infile, outfile,
                                            record.inputVidFrameBytes, record.outputVidFrameBytes);
}

// The lists FFmpeg alone runs for a job.
QList<QStringList> aloneLists(const conversion::JobInput& input) {
    if (input.profile.outputFormat == OutputFormat::AVI)
        return {conversion::aviArguments(input)};
    const ProfileSnapshot& p = input.profile;
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    return {
        FFMPEGCommands::rvfVideoCommand(input.ffmpegBin, input.infile, p.outputFrameRate, scale),
        FFMPEGCommands::rvfAudioCommand(input.ffmpegBin, input.infile, p.outputAudioSampleRate)};
}

// CPU time (user + system) of every child process reaped so far, in nanoseconds.
qint64 childrenCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ns = [](const timeval& t) {
        return qint64(t.tv_sec) * 1000000000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// CPU time of this process alone.
qint64 ownCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000 +
           qint64(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000;
}

qint64 peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
#ifdef Q_OS_MACOS
    return usage.ru_maxrss / 1024;  // bytes there
#else
    return usage.ru_maxrss;
#endif
}

// The child: one job, then "elapsed-ns peak-kB own-cpu-ns status" on standard output.
int runChild(const QStringList& args) {
    const QString bin = args.at(0);
    const Kind& kind = kKinds[args.at(1).toInt()];
    const double seconds = args.at(2).toDouble();
    const conversion::JobInput input = jobInput(bin, kind, seconds, args.at(3), args.at(4));

    conversion::JobHooks hooks;
    qint64 reports = 0;
    hooks.progress = [&](double) { ++reports; };
    hooks.pause = [](int) {};
    hooks.log = [](const QString&) {};
    QElapsedTimer timer;
    timer.start();
    const conversion::JobOutcome outcome =
        conversion::runJobForFormat(kind.format, input, hooks).value();
    const qint64 elapsed = timer.nsecsElapsed();
    print(QStringLiteral("%1 %2 %3 %4")
              .arg(elapsed)
              .arg(peakKilobytes())
              .arg(ownCpuNs())
              .arg(outcome.finished() ? QStringLiteral("finished") : outcome.reason));
    return outcome.finished() ? 0 : 1;
}

struct ChildResult {
    qint64 ns = -1;
    qint64 cpuNs = 0;
    qint64 ownCpuNs = 0;
    qint64 peakKb = 0;
    QString status;
};

ChildResult runJobInChild(const QString& bin, int kindIndex, double seconds, const QString& in,
                          const QString& out) {
    const qint64 cpuBefore = childrenCpuNs();
    QProcess child;
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), bin, QString::number(kindIndex),
                 QString::number(seconds), in, out});
    child.waitForFinished(-1);
    const qint64 cpu = childrenCpuNs() - cpuBefore;
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    ChildResult r;
    if (fields.size() < 4)
        return r;
    r.ns = fields.at(0).toLongLong();
    r.cpuNs = cpu;
    r.peakKb = fields.at(1).toLongLong();
    r.ownCpuNs = fields.at(2).toLongLong();
    r.status = fields.mid(3).join(QLatin1Char(' '));
    return r;
}

struct AloneResult {
    qint64 ns = 0;
    qint64 cpuNs = 0;
};

// FFmpeg alone: every list started at once, standard streams on the null device; the time until
// the last one has ended.
AloneResult runAlone(const QList<QStringList>& lists) {
    std::vector<std::unique_ptr<QProcess>> runs;
    const qint64 cpuBefore = childrenCpuNs();
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& list : lists) {
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(list.first(), list.mid(1));
        runs.push_back(std::move(p));
    }
    for (auto& p : runs)
        p->waitForFinished(-1);
    const qint64 ns = timer.nsecsElapsed();
    runs.clear();
    return {ns, childrenCpuNs() - cpuBefore};
}

bool makeClip(const QString& bin, const QString& path, int seconds) {
    if (QFileInfo::exists(path))
        return true;
    print(QStringLiteral("Generating %1 (%2 s, 1280x720 H.264 + AAC)...").arg(path).arg(seconds));
    return makeBenchClip(bin, path, seconds, 1280, 720);
}

QString seconds(qint64 ns) {
    return QString::number(double(ns) / 1e9, 'f', 3);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.mid(1));

    int reps = 3;
    QString clipsDir;
    fixFfmpegBin();
    QString bin = FFMPEG_BIN;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--reps"))
            reps = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--clips"))
            clipsDir = args[i + 1];
        else if (args[i] == QLatin1String("--ffmpeg"))
            bin = args[i + 1];
    }
    if (!QFileInfo(bin).isExecutable()) {
        print(QStringLiteral("FFmpeg not found at %1 (run from the build's resource folder, or "
                             "pass --ffmpeg)")
                  .arg(bin));
        return 2;
    }
    QTemporaryDir scratch;
    if (clipsDir.isEmpty())
        clipsDir = scratch.path();
    QDir().mkpath(clipsDir);
    const QDir dir(clipsDir);

    struct Clip {
        int seconds;
        QString path;
    };
    const Clip clips[] = {{10, dir.filePath(QStringLiteral("bench-10s-720p.mp4"))},
                          {60, dir.filePath(QStringLiteral("bench-60s-720p.mp4"))}};
    for (const Clip& c : clips) {
        if (!makeClip(bin, c.path, c.seconds)) {
            print(QStringLiteral("Could not generate %1").arg(c.path));
            return 2;
        }
    }

    print(QStringLiteral("FFmpeg: %1; best of %2 runs; Vidlet Plus profile, audio on")
              .arg(bin)
              .arg(reps));
    print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
              .arg(QStringLiteral("clip"), -6)
              .arg(QStringLiteral("job"), -11)
              .arg(QStringLiteral("job s"), 8)
              .arg(QStringLiteral("alone s"), 8)
              .arg(QStringLiteral("ratio"), 7)
              .arg(QStringLiteral("job cpu"), 8)
              .arg(QStringLiteral("alone cpu"), 9)
              .arg(QStringLiteral("cpu ratio"), 9)
              .arg(QStringLiteral("own cpu"), 8)
              .arg(QStringLiteral("peak MB"), 8));

    bool allFinished = true;
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
        const Kind& kind = kKinds[k];
        for (const Clip& c : clips) {
            const QString out = QDir(scratch.path())
                                    .filePath(QStringLiteral("out.") +
                                              (kind.format == OutputFormat::AVI ? "avi" : "rvf"));
            const QList<QStringList> lists =
                aloneLists(jobInput(bin, kind, c.seconds, c.path, out));
            qint64 bestJob = -1;
            qint64 bestAlone = -1;
            qint64 bestJobCpu = -1;
            qint64 bestAloneCpu = -1;
            qint64 bestOwnCpu = -1;
            qint64 peak = 0;
            QString status;
            const auto keepBest = [](qint64& best, qint64 v) {
                best = best < 0 ? v : std::min(best, v);
            };
            for (int r = 0; r < reps; ++r) {
                AloneResult alone;
                if (r % 2 == 1)
                    alone = runAlone(lists);
                const ChildResult job = runJobInChild(bin, k, c.seconds, c.path, out);
                status = job.status;
                if (job.ns < 0 || job.status != QLatin1String("finished"))
                    break;
                if (r % 2 == 0)
                    alone = runAlone(lists);
                keepBest(bestJob, job.ns);
                keepBest(bestJobCpu, job.cpuNs);
                keepBest(bestAlone, alone.ns);
                keepBest(bestAloneCpu, alone.cpuNs);
                keepBest(bestOwnCpu, job.ownCpuNs);
                peak = std::max(peak, job.peakKb);
            }
            if (status != QLatin1String("finished")) {
                print(QStringLiteral("%1 s %2: job did not finish: %3")
                          .arg(c.seconds)
                          .arg(QLatin1String(kind.name), status));
                allFinished = false;
                continue;
            }
            const auto ratio = [](qint64 a, qint64 b) {
                return QString::number(double(a) / double(b), 'f', 3);
            };
            print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                      .arg(QStringLiteral("%1 s").arg(c.seconds), -6)
                      .arg(QLatin1String(kind.name), -11)
                      .arg(seconds(bestJob), 8)
                      .arg(seconds(bestAlone), 8)
                      .arg(ratio(bestJob, bestAlone), 7)
                      .arg(seconds(bestJobCpu), 8)
                      .arg(seconds(bestAloneCpu), 9)
                      .arg(ratio(bestJobCpu, bestAloneCpu), 9)
                      .arg(seconds(bestOwnCpu), 8)
                      .arg(QString::number(double(peak) / 1024.0, 'f', 1), 8));
        }
    }
    print(
        QStringLiteral("Targets: ratio at most 1.05 (RVF) and 1.02 (AVI); peak memory the "
                       "same for 10 s and 60 s."));
    return allFinished ? 0 : 1;
}
