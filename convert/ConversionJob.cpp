// The AVI and MP4 jobs, the progress formulas and what all jobs share.
#include "convert/ConversionJob.h"

#include "common/Diagnostics.h"
#include "common/SafeFiles.h"
#include "convert/JobContext.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/ProgressTime.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <memory>

namespace conversion {

JobInput JobInput::fromRecord(const QString& ffmpegBin, const ProfileSnapshot& profile,
                              const CurrentVideoRecord& record, const QString& infile,
                              const QString& outfile, qint64 inVidFrameBytes,
                              qint64 outVidFrameBytes) {
    JobInput input;
    input.ffmpegBin = ffmpegBin;
    input.profile = profile;
    input.infile = infile;
    input.outfile = outfile;
    input.inVidFrameBytes = inVidFrameBytes;
    input.outVidFrameBytes = outVidFrameBytes;
    if (record.audioFrameBytes > 0)
        input.audioFrameBytes = record.audioFrameBytes;
    input.accumTime = record.accumTime;
    input.totalTime = record.totalTime;
    input.durationSeconds = record.durationSeconds;
    input.totalFrames = record.totalFrames;
    input.volumeAdjust = record.volumeAdjust;
    return input;
}

namespace {
double earlierShare(const JobInput& input) {
    return 100.0 * input.accumTime / input.totalTime;
}
}  // namespace

int endStepsPauseMs(int outputFormat) {
    return outputFormat == OutputFormat::RVF ? 100 : 500;
}

double progressOfTime(const JobInput& input, double seconds) {
    if (input.totalTime == 0.0)
        return 0.0;
    const double current = input.durationSeconds == 0.0 ? 0.0 : 100.0 * seconds / input.totalTime;
    return earlierShare(input) + current;
}

namespace {
QString withoutJobPaths(const JobInput& input, QStringView line) {
    // The longer path first: it may hold the other one.
    const bool inputFirst = input.infile.size() >= input.outfile.size();
    const QString& first = inputFirst ? input.infile : input.outfile;
    const QString& second = inputFirst ? input.outfile : input.infile;
    return MediaProbe::withoutInputPath(MediaProbe::withoutInputPath(line.toString(), first),
                                        second);
}
}  // namespace

std::optional<double> progressOfLine(const JobInput& input, QStringView line) {
    // An input or output path such as "time=1/clip.avi" is no progress field.
    const QString own = withoutJobPaths(input, line);
    if (!FfmpegTime::timeField(own))
        return std::nullopt;
    // A field that cannot be read counts as no progress yet, like "N/A".
    const double seconds = FfmpegTime::progressTimeOfLine(own).value_or(0.0);
    return progressOfTime(input, seconds);
}

double progressOfFrames(const JobInput& input, qint64 frames) {
    if (input.totalTime == 0.0)
        return 0.0;
    if (input.totalFrames == 0.0)
        return earlierShare(input);
    return earlierShare(input) +
           100.0 * input.durationSeconds * double(frames) / (input.totalFrames * input.totalTime);
}

QStringList withInputRange(const QStringList& args, const JobInput& input) {
    if (!input.trimmed() || args.isEmpty())
        return args;
    QStringList result{args.first()};
    if (input.rangeStart > 0.0)
        result << QStringLiteral("-ss") << FFMPEGCommands::timeText(input.rangeStart);
    for (qsizetype i = 1; i < args.size(); ++i) {
        result << args[i];
        if (input.rangeLength > 0.0 && args[i - 1] == u"-i" && args[i] == input.infile)
            result << QStringLiteral("-t") << FFMPEGCommands::timeText(input.rangeLength);
    }
    return result;
}

QStringList aviArguments(const JobInput& input) {
    const ProfileSnapshot& p = input.profile;
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    const QString bitRate = p.outputHeight <= 64 ? QStringLiteral("300k") : QStringLiteral("1500k");
    return withInputRange(FFMPEGCommands::getAVIConvertCommand(
                              input.ffmpegBin, scale, bitRate, input.infile, input.outfile,
                              p.outputFrameRate, p.outputAudioSampleRate, input.volumeAdjust),
                          input);
}

QStringList mp4Arguments(const JobInput& input) {
    const ProfileSnapshot& p = input.profile;
    // The MP4 players decode 208 x 128 on Vidlet Plus, 64 x 64 everywhere else.
    const bool plus = p.TVTypeOption == TVType::Plus;
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, plus ? 208 : 64, plus ? 128 : 64);
    return withInputRange(
        FFMPEGCommands::getMP4ConvertCommand(input.ffmpegBin, scale, QStringLiteral("94208"),
                                             input.infile, input.outfile, p.outputFrameRate,
                                             p.outputAudioSampleRate, input.volumeAdjust),
        input);
}

bool namesSameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    if (fa == fb)
        return true;
#ifndef Q_OS_WIN
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    return false;
#endif
}

namespace detail {

JobContext::JobContext(const JobHooks& hooks)
    : m_hooks(hooks), m_slot(hooks.slot ? hooks.slot : &m_ownSlot) {
}

void JobContext::report(double value) {
    m_reported = true;
    if (m_hooks.progress)
        m_hooks.progress(value);
}

void JobContext::reportRunning(const FfmpegProcess* process, double value) {
    if (!m_slot->holds(process))
        return;
    report(value);
    if (m_hooks.processEvents)
        m_hooks.processEvents();
}

void JobContext::reportEnd(double value) {
    if (m_hooks.endSteps)
        report(value);
}

void JobContext::pause(int milliseconds) {
    if (!m_hooks.endSteps)
        return;
    if (m_hooks.pause)
        m_hooks.pause(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

void JobContext::log(const QString& line) const {
    if (m_hooks.log)
        m_hooks.log(line);
    else
        diag(line);
}

JobOutcome JobContext::cancelled(const QString& outfile, qint64 framesWritten) {
    if (m_reported && m_hooks.progress)
        m_hooks.progress(0.0);
    log(QStringLiteral("Conversion cancelled: ") + outfile);
    return {JobStatus::Cancelled, QString(), true, framesWritten};
}

JobOutcome JobContext::failed(const QString& reason, qint64 framesWritten) {
    log(QStringLiteral("Conversion failed: ") + reason);
    return {JobStatus::Failed, reason, true, framesWritten};
}

JobOutcome JobContext::finished(const QString& outfile, qint64 framesWritten) {
    log(QStringLiteral("Conversion done: ") + outfile);
    return {JobStatus::Finished, QString(), true, framesWritten};
}

JobOutcome refusal(const JobHooks& hooks, const QString& reason) {
    const QString line = QStringLiteral("Conversion not started: ") + reason;
    if (hooks.log)
        hooks.log(line);
    else
        diag(line);
    return {JobStatus::Failed, reason, false, 0};
}

std::optional<JobOutcome> refuseOutputIsInput(const JobInput& input, const JobHooks& hooks) {
    if (!namesSameFile(input.infile, input.outfile))
        return std::nullopt;
    return refusal(hooks,
                   QStringLiteral("the output file is the input file itself: ") + input.outfile);
}

std::optional<JobOutcome> refuseNonRegularOutput(const JobInput& input, const JobHooks& hooks) {
    if (!safefiles::outputProblem(input.outfile))
        return std::nullopt;
    return refusal(
        hooks, QStringLiteral("the output %1 exists and is not a regular file").arg(input.outfile));
}

}  // namespace detail

namespace {

using detail::JobContext;

// Tests, without changing an existing file, that the output can be created. FFmpeg would only
// find out after the input has been opened, and say so in a line among many; and it would wait
// for a reader forever on a FIFO of that name.
std::optional<QString> outputNotCreatable(const QString& outfile) {
    QFile file(outfile);
    const bool existed = file.exists();
    QString error;
    if (!safefiles::openForWriting(file, false, error))
        return QStringLiteral("cannot create %1: %2").arg(outfile, error);
    file.close();
    // By name: the file object, opened on a descriptor, knows none.
    if (!existed)
        QFile::remove(outfile);
    return std::nullopt;
}

}  // namespace

void OutputWatch::see(const QString& rawLine) {
    // FFmpeg repeats both paths; an output folder named "time=1" or "Output #2" must not count.
    const QString line = withoutJobPaths(m_input, rawLine);
    if (FfmpegTime::timeField(line))
        return;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.startsWith(u"Output #"))
        m_inOutput = true;
    else if (m_inOutput && trimmed.startsWith(u"Stream #") && trimmed.contains(u": Video:"))
        m_outputVideo = true;
    if (m_writeError.isEmpty()) {
        // FFmpeg 5.1 reports a failed trailer or close and still ends with exit code 0. Each
        // line ends in the system's reason after the file's name.
        for (const QStringView marker :
             {QStringView(u"Error writing trailer of "), QStringView(u"Error closing file "),
              QStringView(u"av_interleaved_write_frame(): ")}) {
            const qsizetype at = trimmed.indexOf(marker);
            if (at < 0)
                continue;
            const QStringView rest = QStringView(trimmed).mid(at + marker.size());
            const qsizetype colon = rest.lastIndexOf(u": ");
            const QStringView reason = colon < 0 ? rest : rest.mid(colon + 2);
            m_writeError = reason.trimmed().toString();
            if (m_writeError.isEmpty())
                m_writeError = trimmed;
            break;
        }
    }
    // FFmpeg's closing "Conversion failed!" says less than the line before it.
    if (trimmed != u"Conversion failed!")
        m_lastMessage = rawLine.trimmed();
}

namespace {

JobOutcome runFileJob(const JobInput& input, const JobHooks& hooks, const QStringList& args,
                      bool echoLines) {
    if (auto refused = detail::refuseOutputIsInput(input, hooks))
        return *refused;
    if (auto refused = detail::refuseNonRegularOutput(input, hooks))
        return *refused;
    if (auto reason = outputNotCreatable(input.outfile))
        return detail::refusal(hooks, *reason);

    JobContext job(hooks);
    job.log(QStringLiteral("Converting %1 to %2").arg(input.infile, input.outfile));
    // Held before it starts: a Cancel that comes in between ends the run as soon as it exists.
    auto process = std::make_shared<FfmpegProcess>();
    job.slot().hold(process);
    const bool started = process->start(args, Streams::conversionJob());

    OutputWatch watch(input);
    while (const std::optional<QByteArray> raw = process->readLine()) {
        const QString line = QString::fromLocal8Bit(*raw);
        if (echoLines)
            job.log(line);
        watch.see(line);
        if (const std::optional<double> value = progressOfLine(input, line))
            job.reportRunning(process.get(), *value);
    }

    if (!job.slot().holds(process.get())) {
        process->finish();
        return job.cancelled(input.outfile);
    }
    job.reportEnd(100.0);
    process->finish();
    if (!job.slot().releaseIf(process.get()))
        return job.cancelled(input.outfile);
    job.pause(endStepsPauseMs(OutputFormat::AVI));
    job.reportEnd(0.0);

    const auto withMessage = [&](const QString& what) {
        const QString message = watch.lastMessage();
        return message.isEmpty() ? what : what + QStringLiteral(": ") + message;
    };
    if (!started)
        return job.failed(QStringLiteral("FFmpeg could not be started: ") + process->errorString());
    // The system's reason for a failed write says more than FFmpeg's exit code, and FFmpeg may
    // have ended with 0 all the same.
    if (!watch.writeError().isEmpty())
        return job.failed(
            QStringLiteral("writing %1 failed: %2").arg(input.outfile, watch.writeError()));
    if (const QString problem = process->endProblem(); !problem.isEmpty())
        return job.failed(process->exitSignal() != 0 ? problem : withMessage(problem));
    const QFileInfo written(input.outfile);
    if (!written.exists() || written.size() == 0)
        return job.failed(withMessage(QStringLiteral("FFmpeg wrote no output")));
    if (!watch.outputHasVideo())
        return job.failed(QStringLiteral("the input has no video stream: ") + input.infile);
    return job.finished(input.outfile);
}

}  // namespace

JobOutcome runAVIJob(const JobInput& input, const JobHooks& hooks) {
    return runFileJob(input, hooks, aviArguments(input), false);
}

JobOutcome runMP4Job(const JobInput& input, const JobHooks& hooks) {
    return runFileJob(input, hooks, mp4Arguments(input), true);
}

std::optional<JobOutcome> runJobForFormat(int outputFormat, const JobInput& input,
                                          const JobHooks& hooks) {
    switch (outputFormat) {
        case OutputFormat::AVI:
            return runAVIJob(input, hooks);
        case OutputFormat::RVF:
            return runRVFJob(input, hooks);
        case OutputFormat::MP4:
            return runMP4Job(input, hooks);
        default:
            return std::nullopt;
    }
}

}  // namespace conversion
