#include "ffmpeg/PreviewGrab.h"

#include "common/FfmpegProcess.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/PreviewFormat.h"

#include <algorithm>
#include <cmath>
#include <memory>

std::optional<PreviewCommand> previewCommand(const QString& bin, int videoWindowOption,
                                             int outputWidth, int outputHeight,
                                             double durationSeconds, const QString& inputFile) {
    const std::optional<QSize> size = previewFrameSize(outputWidth, outputHeight);
    if (!size)
        return std::nullopt;
    PreviewCommand command;
    command.size = *size;
    command.args = FFMPEGCommands::getPreviewFrameCommand(
        bin, previewTimeText(durationSeconds),
        FFMPEGCommands::scaleFilter(videoWindowOption, size->width(), size->height()), inputFile);
    return command;
}

PreviewGrab grabPreviewFrame(const QStringList& args, int width, int height,
                             const QString& inputFile, ProcessSlot* slot) {
    PreviewGrab grab;
    if (width <= 0 || height <= 0) {
        grab.problem = QStringLiteral("%1 x %2 is no picture").arg(width).arg(height);
        return grab;
    }
    const qint64 frameBytes = qint64(width) * height * 3;
    auto ffmpeg = std::make_shared<FfmpegProcess>();
    // Held before it starts: an end asked for in between ends the run as soon as it exists.
    if (slot)
        slot->hold(ffmpeg);
    if (!ffmpeg->start(args, Streams::previewFrame(frameBytes))) {
        if (slot)
            slot->releaseIf(ffmpeg.get());
        grab.problem =
            QStringLiteral("FFmpeg could not be started (%1)").arg(ffmpeg->errorString());
        return grab;
    }
    grab.started = true;
    grab.rgb.resize(frameBytes);
    const qint64 got = ffmpeg->readBlock(grab.rgb.data(), frameBytes);
    grab.delivered = got;
    const bool stopped = ffmpeg->terminateRequested();
    // The picture, or the end of a superseded run, is handed over as soon as the read is over:
    // FFmpeg takes tens of milliseconds to end after its terminate, and nothing of the grab
    // depends on how it ends. The run is ended and waited for by the slot's reaper (which the
    // slot's owner waits for when it goes). A run that ended its output by itself is nearly
    // gone, and waited for here, as is a run without a slot.
    if ((got < frameBytes && !stopped) || !slot) {
        if (got >= frameBytes || stopped)
            ffmpeg->terminate();
        ffmpeg->finish();
    } else {
        slot->endOnReaper(ffmpeg);
    }
    if (slot && !slot->releaseIf(ffmpeg.get()))
        grab.status = PreviewGrab::Status::Stopped;
    else if (stopped)
        grab.status = PreviewGrab::Status::Stopped;
    else if (got < frameBytes)
        grab.problem = QStringLiteral("FFmpeg delivered %1 of %2 bytes for %3")
                           .arg(got)
                           .arg(frameBytes)
                           .arg(inputFile);
    else
        grab.status = PreviewGrab::Status::Grabbed;
    if (grab.status != PreviewGrab::Status::Grabbed)
        grab.rgb.clear();
    return grab;
}

std::optional<double> lastFrameTimeInText(const QString& text, double start) {
    std::optional<double> last;
    for (const QString& line : MediaProbe::splitLines(text)) {
        // Only the filter's own lines: a file name may hold the marker too.
        if (!line.startsWith(u"[Parsed_showinfo"))
            continue;
        const qsizetype at = line.indexOf(u" pts_time:");
        if (at < 0)
            continue;
        QStringView value = QStringView(line).mid(at + 10);
        const qsizetype end = value.indexOf(u' ');
        if (end >= 0)
            value = value.left(end);
        bool ok = false;
        const double t = value.toDouble(&ok);
        if (ok && std::isfinite(t))
            last = start + t;
    }
    return last;
}

std::optional<double> lastFrameStart(const QString& bin, const QString& inputFile, double seconds) {
    // The last frame is mostly in the second before the time. A picture can end well before the
    // probed length, which is the longest stream's (a sound that runs on): then it is looked
    // for further back, each time twice as far, so the frames decoded stay few.
    std::optional<double> found;
    for (double back = 1.0;; back *= 2.0) {
        const double start = std::max(0.0, seconds - back);
        FfmpegProcess ffmpeg;
        if (!ffmpeg.start(
                FFMPEGCommands::frameTimesCommand(bin, FFMPEGCommands::timeText(start), inputFile),
                Streams::probe()))
            return std::nullopt;
        const QString text = decodeUtf8Lossy(ffmpeg.readAll());
        ffmpeg.finish();
        found = lastFrameTimeInText(text, start);
        if (found || start <= 0.0)
            break;
    }
    if (!found || !(*found < seconds))
        return std::nullopt;
    // Down to the millisecond, so that the seek does not pass the frame's start.
    return std::max(0.0, std::floor(*found * 1000.0) / 1000.0);
}
