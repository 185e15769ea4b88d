// The AVI and MP4 jobs, the reading of their FFmpeg output and the job of a format code.
#include "convert/ConversionJob.h"

#include "common/Diagnostics.h"
#include "common/FileIdentity.h"
#include "common/SafeFiles.h"
#include "convert/JobContext.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/ProgressTime.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace conversion {

namespace {
QString withoutJobPaths(const JobInput& input, QStringView line) {
    // The longer path first: it may hold the other one.
    const bool inputFirst = input.infile.size() >= input.outfile.size();
    // With input "/v/a" and output "/v/a.mp4", taking out "/v/a" first would leave ".mp4" behind,
    // and the output path would no longer be found in the line.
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
    // In a later file an unreadable time therefore shows the earlier files' share and does not
    // drop the display back to 0.
    return progressOfTime(input, seconds);
}

QStringList aviArguments(const JobInput& input) {
    const ProfileSnapshot& p = input.profile;
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    const QString bitRate = QLatin1String(modelForFrame(p.TVTypeOption, p.outputHeight).aviBitRate);
    return FFMPEGCommands::getAVIConvertCommand(
        input.ffmpegBin, scale, bitRate, input.infile, input.outfile, p.outputFrameRate,
        p.outputAudioSampleRate, input.volumeAdjust, input.range());
}

QStringList mp4Arguments(const JobInput& input) {
    const ProfileSnapshot& p = input.profile;
    // The frame the model's MP4 players decode, not its screen.
    const ModelRow& model = modelForFrame(p.TVTypeOption, p.outputHeight);
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, model.mp4Width, model.mp4Height);
    const QString bitRate = QLatin1String(formatOrAVI(OutputFormat::MP4).videoBitRate);
    return FFMPEGCommands::getMP4ConvertCommand(
        input.ffmpegBin, scale, bitRate, input.infile, input.outfile, p.outputFrameRate,
        p.outputAudioSampleRate, input.volumeAdjust, input.range());
}

namespace {

using detail::JobContext;

// The error texts FFmpeg ends a line with: the system's (as the C library words them, which is
// how FFmpeg prints them) and FFmpeg's own.
const QList<QStringView>& errorTexts() {
    static const QList<QStringView> texts{u"No space left on device",
                                          u"Disk quota exceeded",
                                          u"File too large",
                                          u"Input/output error",
                                          u"Read-only file system",
                                          u"Permission denied",
                                          u"Operation not permitted",
                                          u"No such file or directory",
                                          u"Is a directory",
                                          u"Not a directory",
                                          u"File name too long",
                                          u"Too many open files",
                                          u"Cannot allocate memory",
                                          u"Broken pipe",
                                          u"No such device",
                                          u"No such device or address",
                                          u"Text file busy",
                                          u"Device or resource busy",
                                          u"Stale file handle",
                                          u"Resource temporarily unavailable",
                                          u"Connection refused",
                                          u"Connection timed out",
                                          u"Invalid argument",
                                          u"Invalid data found when processing input",
                                          u"End of file",
                                          u"Protocol not found",
                                          u"Decoder not found",
                                          u"Encoder not found",
                                          u"Demuxer not found",
                                          u"Muxer not found",
                                          u"Option not found",
                                          u"Filter not found",
                                          u"Stream not found",
                                          u"Bitstream filter not found",
                                          u"Immediate exit requested",
                                          u"Internal bug, should not have happened",
                                          u"Experimental feature",
                                          u"Function not implemented"};
    return texts;
}

// The system's reasons a file cannot take its bytes, as opposed to what FFmpeg's muxer refused.
bool isStorageError(QStringView text) {
    for (const QStringView known :
         {QStringView(u"No space left on device"), QStringView(u"Disk quota exceeded"),
          QStringView(u"File too large"), QStringView(u"Input/output error"),
          QStringView(u"Read-only file system")}) {
        if (text == known)
            return true;
    }
    return false;
}

QStringView errorTextOf(QStringView line) {
    const qsizetype colon = line.lastIndexOf(u": ");
    return colon < 0 ? QStringView() : line.mid(colon + 2).trimmed();
}

bool hasErrorWords(QStringView line) {
    for (const QStringView word :
         {QStringView(u"Error"), QStringView(u"error "), QStringView(u"Could not"),
          QStringView(u"Unable to"), QStringView(u"Invalid ")}) {
        if (line.contains(word))
            return true;
    }
    return false;
}

}  // namespace

bool endsInErrorText(QStringView line) {
    const QStringView text = errorTextOf(line);
    if (text.isEmpty())
        return false;
    if (text.startsWith(u"Error number ") && text.endsWith(u" occurred"))
        return true;
    return errorTexts().contains(text);
}

void OutputWatch::see(const QString& rawLine) {
    // FFmpeg repeats both paths; an output folder named "time=1" or "Output #2" must not count.
    const QString line = withoutJobPaths(m_input, rawLine);
    if (FfmpegTime::timeField(line)) {
        m_progressSeen = true;
        if (const std::optional<qint64> frames = FfmpegTime::framesOfLine(line))
            m_frames = *frames;
        if (const std::optional<double> seconds = FfmpegTime::progressTimeOfLine(line))
            m_seconds = std::max(m_seconds, *seconds);
        return;
    }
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
        // A header that did not fit is a failed write too; one the muxer refused is not.
        if (m_writeError.isEmpty() && trimmed.startsWith(u"Could not write header") &&
            isStorageError(errorTextOf(trimmed)))
            m_writeError = errorTextOf(trimmed).toString();
    }
    // FFmpeg's closing "Conversion failed!" says less than the line before it.
    if (trimmed != u"Conversion failed!") {
        m_lastMessage = rawLine.trimmed();
        if (m_errorLine.isEmpty() && endsInErrorText(trimmed))
            m_errorLine = m_lastMessage;
        else if (m_errorWordsLine.isEmpty() && hasErrorWords(trimmed))
            m_errorWordsLine = m_lastMessage;
    }
}

namespace {

JobOutcome runFileJob(const JobInput& input, const JobHooks& hooks,
                      QStringList (*arguments)(const JobInput&), bool echoLines) {
    if (auto refused = detail::refuseOutputIsInput(input, hooks))
        return *refused;
    if (auto refused = detail::refuseNonRegularOutput(input, hooks))
        return *refused;
    safefiles::TemporaryOutput temporary;
    if (auto refused = detail::refuseUnwritableOutput(input, hooks, temporary))
        return *refused;
    const QStringList leftOvers = detail::leftOversBeside(input, temporary, hooks);

    JobContext job(hooks);
    job.log(QStringLiteral("Converting %1 to %2").arg(input.infile, input.outfile));
    // FFmpeg writes the temporary file: the same list, only the output path differs.
    JobInput written = input;
    written.outfile = temporary.path();
    const QStringList args = arguments(written);
    // Held before it starts: a Cancel that comes in between ends the run as soon as it exists.
    auto process = std::make_shared<FfmpegProcess>();
    job.slot().hold(process);
    const bool started = process->start(args, Streams::conversionJob());

    OutputWatch watch(written);
    while (const std::optional<QByteArray> raw = process->readLine()) {
        const QString line = QString::fromLocal8Bit(*raw);
        if (echoLines)
            job.log(line);
        watch.see(line);
        if (const std::optional<double> value = progressOfLine(written, line))
            job.reportRunning(process.get(), *value);
    }

    // The run's file takes the output's name however the run ended, as a file FFmpeg wrote in
    // place would stay. Until FFmpeg came to its output it had not opened it: the name keeps
    // what it held.
    const auto settle = [&](bool failed) -> QString {
        if (!started ||
            (failed && !watch.reachedOutput() && QFileInfo(temporary.path()).size() == 0)) {
            temporary.discard();
            return QString();
        }
        QString error;
        if (temporary.commit(error))
            return QString();
        return QStringLiteral("renaming %1 to %2 failed: %3")
            .arg(temporary.path(), temporary.target(), error);
    };
    const auto withLeftOvers = [&](JobOutcome outcome) {
        outcome.leftOvers = leftOvers;
        return outcome;
    };
    const auto cancelled = [&] {
        if (const QString problem = settle(true); !problem.isEmpty())
            job.log(problem);
        return withLeftOvers(job.cancelled(input.outfile));
    };

    if (!job.slot().holds(process.get())) {
        process->finish();
        return cancelled();
    }
    job.reportEnd(100.0);
    process->finish();
    if (!job.slot().releaseIf(process.get()))
        return cancelled();
    job.pause(endStepsPauseMs(OutputFormat::AVI));
    job.reportEnd(0.0);

    // FFmpeg's lines name the temporary file; the user knows the output's name.
    const auto ownNames = [&](QString text) {
        return text.replace(temporary.path(), input.outfile);
    };
    const auto withMessage = [&](const QString& what) {
        const QString message =
            ownNames(watch.errorLine().isEmpty() ? watch.lastMessage() : watch.errorLine());
        return message.isEmpty() ? what : what + QStringLiteral(": ") + message;
    };
    const auto failed = [&](const QString& reason) {
        if (const QString problem = settle(true); !problem.isEmpty())
            job.log(problem);
        return withLeftOvers(job.failed(reason));
    };
    if (!started)
        return failed(QStringLiteral("FFmpeg could not be started: ") + process->errorString());
    // The system's reason for a failed write says more than FFmpeg's exit code, and FFmpeg may
    // have ended with 0 all the same.
    if (!watch.writeError().isEmpty())
        return failed(
            QStringLiteral("writing %1 failed: %2").arg(input.outfile, watch.writeError()));
    if (const QString problem = process->endProblem(); !problem.isEmpty())
        return failed(process->exitSignal() != 0 ? problem : withMessage(problem));
    const QFileInfo output(temporary.path());
    if (!output.exists() || output.size() == 0)
        return failed(withMessage(QStringLiteral("FFmpeg wrote no output")));
    if (!watch.outputHasVideo())
        return failed(QStringLiteral("the input has no video stream: ") + input.infile);
    if (const QString problem = settle(false); !problem.isEmpty())
        return withLeftOvers(job.failed(problem));
    JobOutcome outcome = withLeftOvers(job.finished(input.outfile));
    if (watch.frames() >= 0) {
        const double rate = input.profile.outputFrameRate.value;
        const double seconds =
            std::max(watch.reportedSeconds(), rate > 0.0 ? double(watch.frames()) / rate : 0.0);
        outcome.note = endsEarlyNote(input, seconds);
        if (!outcome.note.isEmpty())
            job.log(input.outfile + QStringLiteral(": ") + outcome.note);
    }
    return outcome;
}

}  // namespace

JobOutcome runAVIJob(const JobInput& input, const JobHooks& hooks) {
    return runFileJob(input, hooks, aviArguments, false);
}

JobOutcome runMP4Job(const JobInput& input, const JobHooks& hooks) {
    return runFileJob(input, hooks, mp4Arguments, true);
}

// An unknown code runs nothing and logs nothing, so the caller has to handle the empty result.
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
