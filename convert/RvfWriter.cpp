// The RVF record writer and the RVF job.
#include "convert/RvfWriter.h"

#include "common/SafeFiles.h"
#include "convert/JobContext.h"
#include "ffmpeg/FFMPEGCommands.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <memory>

namespace rvf {

void reducePixels(const char* frame16, char* frame8, qint64 pixels) {
    const auto* in = reinterpret_cast<const quint8*>(frame16);
    auto* out = reinterpret_cast<quint8*>(frame8);
    // Plain shifts and masks, no branch: the compiler turns this into vector code.
    for (qint64 p = 0; p < pixels; ++p)
        out[p] = pixel8(in[2 * p], in[2 * p + 1]);
}

void convertSamples(char* block, qint64 bytes) {
    auto* b = reinterpret_cast<quint8*>(block);
    for (qint64 j = 0; j + 1 < bytes; j += 2) {
        const quint16 v = sampleWord(quint16(b[j] | (b[j + 1] << 8)));
        b[j] = quint8(v & 0xFF);
        b[j + 1] = quint8(v >> 8);
    }
}

Layout layoutOf(const conversion::JobInput& input) {
    Layout layout;
    layout.inFrameBytes = input.inVidFrameBytes;
    layout.outFrameBytes = input.outVidFrameBytes;
    layout.audioBlockBytes = input.audioFrameBytes;
    layout.eightBit = input.profile.videoBitDepth == 8;
    layout.audio = input.profile.audioEnable == 1;
    return layout;
}

std::optional<QString> layoutProblem(const Layout& layout) {
    if (layout.inFrameBytes <= 0 || layout.inFrameBytes % 2 != 0)
        return QStringLiteral("a frame of %1 bytes is not a whole number of 16-bit pixels")
            .arg(layout.inFrameBytes);
    // The video pipe's buffer holds ten frames. A settings file for a model outside the table
    // can bring any frame size; a 4K frame (3840 x 2160) still fits.
    if (layout.inFrameBytes > kLargestFrameBytes)
        return QStringLiteral("a frame of %1 bytes is larger than a conversion holds (%2 bytes)")
            .arg(layout.inFrameBytes)
            .arg(kLargestFrameBytes);
    const qint64 expected = layout.eightBit ? layout.inFrameBytes / 2 : layout.inFrameBytes;
    if (layout.outFrameBytes != expected)
        return QStringLiteral(
                   "a stored frame of %1 bytes does not fit a frame of %2 bytes at %3 "
                   "bits")
            .arg(layout.outFrameBytes)
            .arg(layout.inFrameBytes)
            .arg(layout.eightBit ? 8 : 16);
    if (layout.audio && (layout.audioBlockBytes <= 0 || layout.audioBlockBytes % 2 != 0))
        return QStringLiteral("an audio block of %1 bytes is not a whole number of samples")
            .arg(layout.audioBlockBytes);
    return std::nullopt;
}

WriteResult writeRecords(QIODevice& out, const Layout& layout, const Sources& sources) {
    WriteResult result;
    const auto stillRunning = [&] { return !sources.stillRunning || sources.stillRunning(); };
    // A short write is carried on, so that the write after it gives the system's reason (a full
    // disk fills one write part-way and refuses the next).
    const auto writeWhole = [&](QIODevice& device, const char* data, qint64 size) {
        return safefiles::writeAll(device, data, size, result.error);
    };
    const auto failed = [&] {
        result.end = WriteEnd::WriteFailed;
        return result;
    };
    const auto stopped = [&] {
        result.end = WriteEnd::Stopped;
        return result;
    };

    QByteArray frame(layout.inFrameBytes, Qt::Uninitialized);
    QByteArray reduced(layout.eightBit ? layout.outFrameBytes : 0, Qt::Uninitialized);
    QByteArray block(layout.audio ? layout.audioBlockBytes : 0, Qt::Uninitialized);
    const QByteArray zeros(layout.audio ? layout.audioBlockBytes : 0, '\0');

    qint64 got = sources.video(frame.data(), layout.inFrameBytes);
    bool audioWhole = false;
    if (layout.audio && sources.audio)
        audioWhole = sources.audio(block.data(), layout.audioBlockBytes) == layout.audioBlockBytes;

    while (got == layout.inFrameBytes) {
        const qint64 n = result.frames + 1;
        if (n % 30 == 0 && sources.everyThirtyFrames)
            sources.everyThirtyFrames(n);

        if (!stillRunning())
            return stopped();
        if (layout.eightBit) {
            reducePixels(frame.constData(), reduced.data(), layout.outFrameBytes);
            if (!writeWhole(out, reduced.constData(), layout.outFrameBytes))
                return failed();
        } else if (!writeWhole(out, frame.constData(), layout.inFrameBytes)) {
            return failed();
        }
        result.frames = n;

        // The next frame is read before this frame's block is written, and the loop ends at the
        // first short frame. A frame once written always gets its block, also when the run was
        // stopped meanwhile, so that a stopped file still holds whole records only.
        got = sources.video(frame.data(), layout.inFrameBytes);

        if (layout.audio) {
            if (audioWhole) {
                convertSamples(block.data(), layout.audioBlockBytes);
                if (!writeWhole(out, block.constData(), layout.audioBlockBytes))
                    return failed();
                audioWhole =
                    sources.audio(block.data(), layout.audioBlockBytes) == layout.audioBlockBytes;
            } else if (!writeWhole(out, zeros.constData(), layout.audioBlockBytes)) {
                return failed();
            }
        }
    }
    return result;
}

}  // namespace rvf

namespace conversion {

JobOutcome runRVFJob(const JobInput& input, const JobHooks& hooks) {
    const rvf::Layout layout = rvf::layoutOf(input);
    if (const auto problem = rvf::layoutProblem(layout))
        return detail::refusal(hooks, *problem);
    // Frames of another size than FFmpeg delivers would cut its stream at the wrong places.
    const ProfileSnapshot& p = input.profile;
    const qint64 delivered = qint64(p.outputWidth) * p.outputHeight * 2;
    if (input.inVidFrameBytes != delivered)
        return detail::refusal(hooks, QStringLiteral("a frame of %1 bytes does not fit the "
                                                     "profile's %2 x %3 pixels")
                                          .arg(input.inVidFrameBytes)
                                          .arg(p.outputWidth)
                                          .arg(p.outputHeight));
    // Opening the output empties it, so the input test comes first.
    if (auto refused = detail::refuseOutputIsInput(input, hooks))
        return *refused;
    if (auto refused = detail::refuseNonRegularOutput(input, hooks))
        return *refused;
    // The records go to a temporary file beside the output, which takes the output's name when
    // the job ends, however it ended: a second run onto the same name replaces the file whole.
    safefiles::TemporaryOutput temporary;
    if (auto refused = detail::refuseUnwritableOutput(input, hooks, temporary))
        return *refused;
    // Unbuffered: each frame and each block is one write to the file. Never a FIFO or a device:
    // opening one would wait for a reader, or write into it.
    QFile out(temporary.path());
    QString openError;
    if (!safefiles::openForWriting(out, true, openError))
        return detail::refusal(
            hooks, QStringLiteral("cannot create %1: %2").arg(input.outfile, openError));
    const QStringList leftOvers = detail::leftOversBeside(input, temporary, hooks);

    detail::JobContext job(hooks);
    job.log(QStringLiteral("Converting %1 to %2").arg(input.infile, input.outfile));

    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    // Held before it starts: a Cancel that comes in between ends the run as soon as it exists.
    auto video = std::make_shared<FfmpegProcess>();
    job.slot().hold(video);
    const bool videoStarted =
        video->start(FFMPEGCommands::rvfVideoCommand(input.ffmpegBin, input.infile,
                                                     p.outputFrameRate, scale, input.range()),
                     Streams::rvfVideo(input.inVidFrameBytes));

    // The audio run starts at once too, not only after the first frame has arrived: its start-up
    // then overlaps the video run's instead of holding up the first record. The job alone ends it.
    std::unique_ptr<FfmpegProcess> audio;
    bool audioStarted = true;
    if (layout.audio) {
        audio = std::make_unique<FfmpegProcess>();
        audioStarted =
            audio->start(FFMPEGCommands::rvfAudioCommand(input.ffmpegBin, input.infile,
                                                         p.outputAudioSampleRate, input.range()),
                         Streams::rvfAudio(input.audioFrameBytes));
    }
    // Whether the sound run came to the end of its stream by itself, and with how many blocks:
    // only then does its end say something (after the picture's end the job ends it itself).
    qint64 audioBlocks = 0;
    bool audioEnded = false;
    rvf::Sources sources;
    sources.video = [&](char* dst, qint64 n) { return video->readBlock(dst, n); };
    if (audio) {
        sources.audio = [&](char* dst, qint64 n) {
            const qint64 got = audio->readBlock(dst, n);
            if (got == n)
                ++audioBlocks;
            else
                audioEnded = true;
            return got;
        };
    }
    sources.stillRunning = [&] { return job.slot().holds(video.get()); };
    sources.everyThirtyFrames = [&](qint64 n) {
        job.reportRunning(video.get(), progressOfFrames(input, n));
    };

    const rvf::WriteResult written = rvf::writeRecords(out, layout, sources);

    // The file keeps what it holds under the output's name, as a file written in place would.
    const auto settle = [&]() -> QString {
        QString error;
        if (temporary.commit(error))
            return QString();
        return QStringLiteral("renaming %1 to %2 failed: %3")
            .arg(temporary.path(), temporary.target(), error);
    };
    const auto ended = [&](JobOutcome outcome) {
        if (const QString problem = settle(); !problem.isEmpty()) {
            if (outcome.finished())
                outcome = job.failed(problem, written.frames);
            else
                job.log(problem);
        }
        outcome.leftOvers = leftOvers;
        return outcome;
    };

    QString closeError;
    if (written.end == rvf::WriteEnd::Stopped || !job.slot().holds(video.get())) {
        video->finish();
        if (audio)
            audio->finish();
        safefiles::closeChecked(out, closeError);
        return ended(job.cancelled(input.outfile, written.frames));
    }
    job.reportEnd(100.0);
    video->finish();
    const bool released = job.slot().releaseIf(video.get());
    if (audio)
        audio->finish();
    const bool closed = safefiles::closeChecked(out, closeError);
    if (!released)
        return ended(job.cancelled(input.outfile, written.frames));
    job.pause(endStepsPauseMs(OutputFormat::RVF));
    job.reportEnd(0.0);

    if (written.end == rvf::WriteEnd::WriteFailed)
        return ended(
            job.failed(QStringLiteral("writing %1 failed: %2").arg(input.outfile, written.error),
                       written.frames));
    if (!closed)
        return ended(
            job.failed(QStringLiteral("closing %1 failed: %2").arg(input.outfile, closeError),
                       written.frames));
    if (!videoStarted)
        return ended(
            job.failed(QStringLiteral("FFmpeg could not be started: ") + video->errorString()));
    if (written.frames == 0) {
        const QString end = video->endProblem();
        return ended(job.failed(
            QStringLiteral("no video frame could be read from %1 (%2)")
                .arg(input.infile,
                     end.isEmpty()
                         ? QStringLiteral("FFmpeg ended with exit code %1").arg(video->exitCode())
                         : end),
            written.frames));
    }
    // A picture run that ended early (killed, as the out-of-memory killer does, or with an
    // error) leaves a file of whole records that is still not the whole video.
    if (const QString problem = video->endProblem(); !problem.isEmpty())
        return ended(job.failed(QStringLiteral("%1 in the picture run after %2 frames")
                                    .arg(problem)
                                    .arg(written.frames),
                                written.frames));
    if (!audioStarted)
        return ended(
            job.failed(QStringLiteral("FFmpeg could not be started: ") + audio->errorString(),
                       written.frames));
    // A sound run that failed before giving any block found no sound to decode: the file has
    // zero blocks all through, as for a video without sound. One that stopped part-way, or was
    // killed, has cut the sound short.
    if (audio && audioEnded) {
        const QString problem = audio->endProblem();
        if (!problem.isEmpty() && (audio->exitSignal() != 0 || audioBlocks > 0))
            return ended(job.failed(
                QStringLiteral("%1 in the sound run after %2 blocks").arg(problem).arg(audioBlocks),
                written.frames));
    }
    JobOutcome outcome = job.finished(input.outfile, written.frames);
    const double rate = input.profile.outputFrameRate.value;
    if (rate > 0.0)
        outcome.note = endsEarlyNote(input, double(written.frames) / rate);
    if (!outcome.note.isEmpty())
        job.log(input.outfile + QStringLiteral(": ") + outcome.note);
    return ended(outcome);
}

}  // namespace conversion
