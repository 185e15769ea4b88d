// vidlet-convert's conversion: the profile and the plan from the options, then the runner with
// the display until every file has ended, Ctrl+C ending every FFmpeg run on the way; then the
// summary and the exit status.
#include "app/cli/Commands.h"
#include "app/cli/FfmpegLookup.h"
#include "app/cli/ProgressDisplay.h"
#include "app/cli/SignalWatch.h"
#include "common/Resources.h"
#include "common/ShownText.h"
#include "convert/BatchPlan.h"
#include "convert/BatchRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

using batch::FileState;
using batch::FileStatus;

namespace {

constexpr int kTickMs = 100;

void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString scalingLabel(int code) {
    for (const CodeLabel& entry : ScalingTypes) {
        if (entry.code == code)
            return QLatin1String(entry.label);
    }
    return QStringLiteral("Fill/Stretch");
}

QString plural(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

void printError(const QString& message) {
    // Line breaks of the message itself stay; the paths in a message are escaped where it is
    // made, so that none of them can break a line.
    QString shown;
    for (const QString& line : message.split(u'\n'))
        shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + escapedControls(line);
    printTo(stderr, QStringLiteral("vidlet-convert: ") + shown + u'\n');
}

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
    for (const QString& note : plan.notes)
        printError(note);
    if (plan.items.isEmpty()) {
        printError(QStringLiteral("nothing to convert"));
        return batch::ExitStatus::Failure;
    }

    const QString ffmpeg = findToolFfmpeg(applicationFolder);
    if (ffmpeg.isEmpty()) {
        printError(QStringLiteral("FFmpeg not found; looked for %1")
                       .arg(toolFfmpegPlaces(applicationFolder)));
        return batch::ExitStatus::Failure;
    }
    FFMPEG_BIN = ffmpeg;
    if (!plan.outputDirectory.isEmpty() && !QDir().mkpath(plan.outputDirectory)) {
        printError(QStringLiteral("cannot create the output directory %1")
                       .arg(escapedControls(plan.outputDirectory)));
        return batch::ExitStatus::Failure;
    }

    SignalWatch signalWatch;
    const int jobs = options.jobs > 0 ? options.jobs : QThread::idealThreadCount();
    batch::BatchRunner runner(ffmpeg, profile, plan.items, jobs);
    ProgressDisplay display(stdout, ProgressDisplay::modeFor(options.quiet), workingDirectory);

    display.message(
        QStringLiteral("Converting %1 to %2 for %3 (%4, normalise %5), %6 at once, into %7")
            .arg(plural(plan.items.size(), "file", "files"),
                 batch::formatLabel(profile.outputFormat), batch::modelLabel(profile.TVTypeOption),
                 scalingLabel(profile.videoWindowOption),
                 profile.normalizeAudio == 1 ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(runner.jobs())
            .arg(escapedControls(plan.outputDirectory.isEmpty() ? plan.items.first().output
                                                                : plan.outputDirectory)));

    QElapsedTimer clock;
    clock.start();
    runner.start();
    int stoppedBy = 0;
    while (!runner.finished()) {
        if (const int signo = signalWatch.wait(kTickMs); signo != 0 && stoppedBy == 0) {
            stoppedBy = signo;
            display.message(QStringLiteral("Stopping: ending every FFmpeg run..."));
        }
        // Again at every tick: a run that was being started when the signal came is ended too.
        if (stoppedBy != 0)
            runner.cancel();
        display.update(runner.snapshot(), clock.elapsed() / 1000.0);
    }
    runner.wait();
    const double elapsed = clock.elapsed() / 1000.0;
    const batch::RunSnapshot run = runner.snapshot();
    display.finish(run, elapsed);

    // The summary: the counts on standard output, every file that did not convert on standard
    // error (also with --quiet).
    const int converted = run.countOf(FileState::Converted);
    const int failed = run.countOf(FileState::Failed);
    const int cancelled = run.countOf(FileState::Cancelled);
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
    for (const FileStatus& f : run.files) {
        if (f.state == FileState::Failed)
            problems << QStringLiteral("  %1: %2")
                            .arg(display.shown(f.input), escapedControls(f.reason));
        if (f.state != FileState::Converted && f.outputBegun && QFileInfo::exists(f.output))
            partial << QStringLiteral("  ") + display.shown(f.output);
    }
    if (!problems.isEmpty())
        printTo(stderr, QStringLiteral("Failed:\n") + problems.join(u'\n') + u'\n');
    if (!partial.isEmpty())
        printTo(stderr, QStringLiteral("Left incomplete:\n") + partial.join(u'\n') + u'\n');

    if (stoppedBy)
        return 128 + stoppedBy;
    return converted == run.files.size() ? batch::ExitStatus::Success : batch::ExitStatus::Failure;
}
