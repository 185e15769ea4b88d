// vidlet-convert's conversion: the profile and the plan from the options, then the runner with
// the display until every file has ended, Ctrl+C ending every FFmpeg run on the way; then the
// summary and the exit status.
#include "app/cli/BatchPlan.h"
#include "app/cli/Commands.h"
#include "app/cli/FfmpegLookup.h"
#include "app/cli/OutputSize.h"
#include "app/cli/ProgressDisplay.h"
#include "app/cli/ShownText.h"
#include "app/cli/SignalWatch.h"
#include "common/Console.h"
#include "common/FfmpegProcess.h"
#include "common/Resources.h"
#include "common/ThreadOwner.h"
#include "convert/BatchRunner.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/PreviewFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using batch::FileState;
using batch::FileStatus;

namespace {

// Passed to the signal wait in both waiting loops, so it sets how often the display is updated and
// the ending of runs is repeated.
constexpr int kTickMs = 100;

// Writes by byte count, so a "%" in a file name is never read as a format. The flush keeps
// standard output and standard error in the order of the calls when both go to one terminal.
void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = console::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString plural(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// A length to the hundredth: "00:01:02.50".
QString lengthText(double seconds) {
    // Rounding to whole hundredths comes first, so that it carries into the minutes: 59.999 s
    // becomes 6000 hundredths and shows as 00:01:00.00, not as 60 seconds. A negative length
    // counts as 0, and the hours are not wrapped at 24.
    const qint64 hundredths = qint64(std::llround(std::max(0.0, seconds) * 100.0));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hundredths / 360000, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// "3525120 bytes (~3 MB)", the rounded part as the window shows its estimate.
QString bytesText(qint64 bytes) {
    return QStringLiteral("%1 bytes (%2)").arg(bytes).arg(outputSizeText(double(bytes)));
}

QString profileText(const ProfileSnapshot& profile) {
    QString text =
        QStringLiteral("%1 for %2 (%3")
            .arg(batch::formatLabel(profile.outputFormat), batch::modelLabel(profile.TVTypeOption),
                 scalingLabel(profile.videoWindowOption));
    // Pixel depth and audio are choices of RVF alone, so the other formats do not mention them.
    // The bracket opened above is closed in the return.
    if (profile.outputFormat == OutputFormat::RVF)
        text += QStringLiteral(", %1-bit pixels, audio %2")
                    .arg(profile.videoBitDepth)
                    .arg(profile.audioEnable == 1 ? QStringLiteral("on") : QStringLiteral("off"));
    return text + u')';
}

// Brings its own leading comma and is empty when nothing is trimmed, so the callers insert it
// without a test.
QString rangeText(const batch::TimeRange& range) {
    if (!range.trims())
        return QString();
    QString text = QStringLiteral(", from %1 s").arg(FFMPEGCommands::timeText(range.start));
    if (range.duration)
        text += QStringLiteral(" for %1 s").arg(FFMPEGCommands::timeText(*range.duration));
    return text;
}

// --dry-run: every input probed (several at once), one line per file with its output, length
// and size, then the totals and, with --fit, whether they fit. Creates and writes nothing.
int runDryRun(const batch::ConvertOptions& options, const ProfileSnapshot& profile,
              const batch::Plan& plan, const QString& ffmpeg, const QString& workingDirectory) {
    // The result for the plan item of the same index. An empty problem means that the file would
    // be converted and that seconds holds its length after trimming.
    struct Row {
        double seconds = 0.0;
        QString problem;
    };
    // Sized before the workers start and not copied while they run; each element is written by one
    // worker only, so no lock is needed.
    QList<Row> rows(plan.items.size());
    // The buffer size handed to every probe, from twice the output width and twice its height: 320
    // x 240 gives 921600. The cast on the first factor makes the whole product 64-bit.
    const qint64 fallbackBuffer = qint64(profile.outputWidth) * 2 * profile.outputHeight * 2 * 3;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> running{0};
    const auto probeRows = [&](ProcessSlot* slot) {
        // next++ hands each index to exactly one worker. After a stop the remaining rows stay
        // empty, which does no harm because the function returns before it lists them.
        for (qsizetype i = next++; i < plan.items.size() && !stopped.load(); i = next++) {
            const batch::PlanItem& item = plan.items[i];
            // Refused by the plan already: its reason is taken over and no FFmpeg run is spent on
            // it.
            if (!item.problem.isEmpty()) {
                rows[i].problem = item.problem;
                continue;
            }
            const MediaProbe::ProbeReport report =
                MediaProbe::probeVideo(ffmpeg, item.input, fallbackBuffer, slot);
            if (report.resetsRecord()) {
                rows[i].problem = report.reason.isEmpty() ? report.statusText : report.reason;
                continue;
            }
            // No length means that the trimmed part would be empty, such as a start at 90 s in a
            // video of 60 s.
            const std::optional<double> length = options.range.lengthOf(report.durationSeconds);
            if (!length)
                rows[i].problem =
                    QStringLiteral("the start %1 s is not before the end of the video (%2 s long)")
                        .arg(FFMPEGCommands::timeText(options.range.start),
                             FFMPEGCommands::timeText(report.durationSeconds));
            else
                rows[i].seconds = *length;
        }
        // The worker's last step on every path through the loop: the waiting loop below ends only
        // when this count reaches 0.
        --running;
    };
    // No more workers than files: 8 cores and 3 files give 3. The inner max keeps the upper bound
    // at 1 or more, since std::clamp needs it not below the lower one.
    const int jobs = std::clamp(options.jobs > 0 ? options.jobs : QThread::idealThreadCount(), 1,
                                int(std::max<qsizetype>(1, plan.items.size())));
    // A probe that falls back to decoding a whole file takes as long as the file: Ctrl+C ends
    // the runs in the slots, as in a conversion.
    SignalWatch signalWatch;
    // Declared before the workers, so destroyed after them. The unique_ptr keeps each slot at its
    // address while the vector grows, as the workers hold plain pointers to them.
    std::vector<std::unique_ptr<ProcessSlot>> slots;
    std::vector<std::unique_ptr<ThreadOwner>> workers;
    // Set before the first thread starts; counted up by the threads themselves, it could still
    // read 0 at the loop below and end the wait too early.
    running = jobs;
    for (int k = 0; k < jobs; ++k) {
        slots.push_back(std::make_unique<ProcessSlot>());
        workers.push_back(std::make_unique<ThreadOwner>(QStringLiteral("Probe %1").arg(k + 1)));
        workers.back()->run([&probeRows, slot = slots.back().get()] { probeRows(slot); });
    }
    int stoppedBy = 0;
    while (running.load() > 0) {
        // The wait also paces the loop. Only the first signal is kept, and it decides the exit
        // status.
        if (const int signo = signalWatch.wait(kTickMs); signo != 0 && stoppedBy == 0) {
            stoppedBy = signo;
            stopped = true;
        }
        // Again at every tick: a run that was being started when the signal came is ended too.
        if (stoppedBy != 0) {
            for (const std::unique_ptr<ProcessSlot>& slot : slots)
                slot->terminateHeld();
        }
    }
    // The count reaches 0 shortly before the threads end. The rows are read only after this wait.
    for (const std::unique_ptr<ThreadOwner>& worker : workers)
        worker->wait();
    // The results so far are dropped, as totals over part of the files would mislead. Ctrl+C
    // (signal 2) gives 130.
    if (stoppedBy != 0) {
        printError(QStringLiteral("interrupted: the dry run was stopped"));
        return 128 + stoppedBy;
    }

    // Serves only for shown(), so that paths read here as they do in the messages of a real
    // conversion.
    ProgressDisplay names(stdout, ProgressDisplay::Mode::Plain, workingDirectory);
    QString out = QStringLiteral("Dry run: %1 to %2%3; nothing is written\n")
                      .arg(plural(plan.items.size(), "file", "files"), profileText(profile),
                           rangeText(options.range));
    QStringList problems;
    int counted = 0;
    double totalSeconds = 0.0;
    qint64 totalBytes = 0;
    // Goes through the plan's order, whichever probe ended first.
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const batch::PlanItem& item = plan.items[i];
        if (!rows[i].problem.isEmpty()) {
            out += QStringLiteral("  %1: not converted\n").arg(names.shown(item.input));
            problems << QStringLiteral("  %1: %2")
                            .arg(names.shown(item.input), escapedControls(rows[i].problem));
            continue;
        }
        const qint64 bytes = conversion::plannedOutputBytes(profile, rows[i].seconds);
        // All four texts go in with one arg() call, which replaces in a single pass: a file name
        // holding "%2" stays as it is.
        out += QStringLiteral("  %1 -> %2  %3  %4\n")
                   .arg(names.shown(item.input), names.shown(item.output),
                        lengthText(rows[i].seconds), bytesText(bytes));
        ++counted;
        totalSeconds += rows[i].seconds;
        totalBytes += bytes;
    }
    out +=
        QStringLiteral("Total: %1, %2, %3\n")
            .arg(plural(counted, "file", "files"), lengthText(totalSeconds), bytesText(totalBytes));
    bool fits = true;
    // Without --fit the result stays true. Files with a problem add nothing to the total, and an
    // exact fit counts as fitting. With room for 4294967296 bytes and a total of 4294967000, the
    // line says yes, 296 bytes to spare.
    if (options.fitBytes) {
        const qint64 room = *options.fitBytes;
        fits = totalBytes <= room;
        out += QStringLiteral("Fits in %1: %2, %3 bytes %4\n")
                   .arg(bytesText(room), fits ? QStringLiteral("yes") : QStringLiteral("no"))
                   .arg(fits ? room - totalBytes : totalBytes - room)
                   .arg(fits ? QStringLiteral("to spare") : QStringLiteral("too many"));
    }
    printTo(stdout, out);
    if (!problems.isEmpty())
        printTo(stderr, QStringLiteral("Failed:\n") + problems.join(u'\n') + u'\n');
    // Too little room is a failure too, so a script can test the exit status alone.
    return problems.isEmpty() && fits ? batch::ExitStatus::Success : batch::ExitStatus::Failure;
}

}  // namespace

void printError(const QString& message) {
    // Line breaks of the message itself stay; the paths in a message are escaped where it is
    // made, so that none of them can break a line.
    QString shown;
    // Split before escaping, because a line feed is a control character itself; makePlan()'s list
    // of colliding outputs, for one, runs over several lines.
    for (const QString& line : message.split(u'\n'))
        shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + escapedControls(line);
    printTo(stderr, QStringLiteral("vidlet-convert: ") + shown + u'\n');
}

// Goes from what costs nothing to what leaves traces: profile and plan first, whose errors end
// with the usage status while nothing has been created, then the FFmpeg lookup, the output
// directory and the runner. Once files are converting, problems of single files are collected for
// the summary and do not stop the others.
int runConvert(const batch::ConvertOptions& options, const QString& applicationFolder) {
    const batch::ProfileChoice choice = batch::chooseProfile(options.choices);
    if (!choice.ok()) {
        printError(choice.error);
        return batch::ExitStatus::Usage;
    }
    const ProfileSnapshot& profile = choice.profile;

    const QString workingDirectory = QDir::currentPath();
    batch::PlanRequest request;
    request.inputs = options.inputs;
    request.output = options.output;
    request.outputFormat = profile.outputFormat;
    request.overwrite = options.overwrite;
    request.workingDirectory = workingDirectory;
    const batch::Plan plan = batch::makePlan(request);
    if (!plan.ok()) {
        printError(plan.error);
        return batch::ExitStatus::Usage;
    }
    // Notes go to standard error like errors but leave the exit status alone.
    for (const QString& note : plan.notes)
        printError(note);
    // Reached, for example, with a directory that holds no videos. A path that does not exist is
    // an item with a problem, so it goes on to the summary instead.
    if (plan.items.isEmpty()) {
        printError(QStringLiteral("nothing to convert"));
        return batch::ExitStatus::Failure;
    }

    if (!useToolFfmpeg(applicationFolder))
        return batch::ExitStatus::Failure;
    const QString ffmpeg = FFMPEG_BIN;
    // Must stay ahead of mkpath(): a dry run creates no directory.
    if (options.dryRun)
        return runDryRun(options, profile, plan, ffmpeg, workingDirectory);
    // The plan leaves the directory empty when the output is a single file; no folder is created
    // then. mkpath() also succeeds when the directory exists.
    if (!plan.outputDirectory.isEmpty() && !QDir().mkpath(plan.outputDirectory)) {
        printError(QStringLiteral("cannot create the output directory %1")
                       .arg(escapedControls(plan.outputDirectory)));
        return batch::ExitStatus::Failure;
    }

    // Set up before the runner starts, so that the first FFmpeg runs are covered as well.
    SignalWatch signalWatch;
    const int jobs = options.jobs > 0 ? options.jobs : QThread::idealThreadCount();
    batch::BatchRunner runner(ffmpeg, profile, plan.items, jobs);
    runner.setRange(options.range);
    ProgressDisplay display(stdout, ProgressDisplay::modeFor(options.quiet), workingDirectory);

    // Where the outputs go, as asked: a single output file is the -o the user gave, also when
    // its plan item was refused and holds no path.
    const QString into =
        plan.outputDirectory.isEmpty()
            ? QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(options.output))
            : plan.outputDirectory;
    // The path goes in last: each further arg() call searches the text again, so a "%7" in a
    // folder name would be replaced if the path were already there. The number of jobs is the
    // runner's own, not the one asked for.
    display.message(
        QStringLiteral("Converting %1 to %2 for %3 (%4, normalise %5)%6, %7 at once, into %8")
            .arg(plural(plan.items.size(), "file", "files"),
                 batch::formatLabel(profile.outputFormat), batch::modelLabel(profile.TVTypeOption),
                 scalingLabel(profile.videoWindowOption),
                 profile.normalizeAudio == 1 ? QStringLiteral("on") : QStringLiteral("off"),
                 rangeText(options.range))
            .arg(runner.jobs())
            .arg(escapedControls(into)));

    QElapsedTimer clock;
    clock.start();
    runner.start();
    int stoppedBy = 0;
    while (!runner.finished()) {
        // The first signal gives the message and the exit status; later ones change neither. The
        // loop goes on until the runner reports its end, so the files stopped on the way are still
        // counted.
        if (const int signo = signalWatch.wait(kTickMs); signo != 0 && stoppedBy == 0) {
            stoppedBy = signo;
            display.message(QStringLiteral("Stopping: ending every FFmpeg run..."));
        }
        // Again at every tick: a run that was being started when the signal came is ended too.
        if (stoppedBy != 0)
            runner.cancel();
        display.update(runner.snapshot(), clock.elapsed() / 1000.0);
    }
    // The snapshot below is taken after this wait, so the summary works on final states.
    runner.wait();
    const double elapsed = clock.elapsed() / 1000.0;
    const batch::RunSnapshot run = runner.snapshot();
    display.finish(run, elapsed);

    // The summary: the counts on standard output, every file that did not convert on standard
    // error (also with --quiet).
    const int converted = run.countOf(FileState::Converted);
    const int failed = run.countOf(FileState::Failed);
    const int cancelled = run.countOf(FileState::Cancelled);
    // --quiet drops only this line. Counts of 0 are left out: with 5 files it may read "Converted
    // 3 of 5", then the time, "1 failed" and "1 not converted".
    if (!options.quiet) {
        QString line = QStringLiteral("%1 %2 of %3 in %4")
                           .arg(stoppedBy ? QStringLiteral("Interrupted: converted")
                                          : QStringLiteral("Converted"))
                           .arg(converted)
                           .arg(plural(run.files.size(), "file", "files"), clockText(elapsed));
        if (failed)
            line += QStringLiteral(", %1 failed").arg(failed);
        if (cancelled)
            line += QStringLiteral(", %1 not converted").arg(cancelled);
        printTo(stdout, line + QStringLiteral(".\n"));
    }
    QStringList problems;
    QStringList partial;
    QStringList early;
    QStringList leftOvers;
    for (const FileStatus& f : run.files) {
        // The lists are not exclusive: a failed file whose output was begun shows up under both
        // headings. Cancelled files have no line under "Failed", as the count above covers them.
        if (f.state == FileState::Failed)
            problems << QStringLiteral("  %1: %2")
                            .arg(display.shown(f.input), escapedControls(f.reason));
        // outputBegun keeps a file of that name from before the run from being called incomplete;
        // the check on disk drops outputs that have been removed since.
        if (f.state != FileState::Converted && f.outputBegun && QFileInfo::exists(f.output))
            partial << QStringLiteral("  ") + display.shown(f.output);
        if (f.state == FileState::Converted && !f.note.isEmpty())
            early << QStringLiteral("  %1: %2").arg(display.shown(f.input), f.note);
        for (const QString& left : f.leftOvers) {
            const QString line = QStringLiteral("  ") + display.shown(left);
            // The same left-over can be reported for several inputs; it is listed once, and only
            // while it still exists.
            if (!leftOvers.contains(line) && QFileInfo::exists(left))
                leftOvers << line;
        }
    }
    if (!problems.isEmpty())
        printTo(stderr, QStringLiteral("Failed:\n") + problems.join(u'\n') + u'\n');
    if (!partial.isEmpty())
        printTo(stderr, QStringLiteral("Left incomplete:\n") + partial.join(u'\n') + u'\n');
    // Converted all the same: the exit status stays; what came out short is said.
    if (!early.isEmpty())
        printTo(stderr, QStringLiteral("Shorter than the input:\n") + early.join(u'\n') + u'\n');
    if (!leftOvers.isEmpty())
        printTo(stderr, QStringLiteral("Left over by an earlier run that was killed:\n") +
                            leftOvers.join(u'\n') + u'\n');

    // Tested before the counts: after Ctrl+C the status is 130 even if every file had converted by
    // then.
    if (stoppedBy)
        return 128 + stoppedBy;
    // Compared with all files of the run, so a single one that did not convert makes the status a
    // failure.
    return converted == run.files.size() ? batch::ExitStatus::Success : batch::ExitStatus::Failure;
}
