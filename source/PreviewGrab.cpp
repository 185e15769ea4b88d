/*
 * Runs FFmpeg for one frame, reads exactly that frame's bytes and sorts the outcome into grabbed,
 * stopped or failed with a problem text.
 */
#include "source/PreviewGrab.h"

#include "common/FfmpegProcess.h"

#include <memory>

PreviewGrab grabPreviewFrame(const QStringList& args, int width, int height,
                             const QString& inputFile, ProcessSlot* slot) {
    PreviewGrab grab;
    if (width <= 0 || height <= 0) {
        grab.problem = QStringLiteral("%1 x %2 is no picture").arg(width).arg(height);
        return grab;
    }
    // Widening the first factor makes the whole product 64-bit. At three bytes per pixel, 420 x
    // 270 needs 340200 bytes.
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
    grab.rgb.resize(frameBytes);
    // May return less than asked for; the count is judged only after the stop checks, so a stopped
    // run is not reported as a short delivery.
    const qint64 got = ffmpeg->readBlock(grab.rgb.data(), frameBytes);
    const bool stopped = ffmpeg->terminateRequested();
    ffmpeg->finish();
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
    // Partial data is dropped, so rgb holds either one whole frame or nothing.
    if (grab.status != PreviewGrab::Status::Grabbed)
        grab.rgb.clear();
    return grab;
}
