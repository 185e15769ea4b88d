// The window's side of FFmpeg: the scale filter for the profile's scaling mode, the media probe
// and the peak measurement. The probe runs on the video loader, on the GUI thread or on a
// conversion worker. The record is written at once on the calling thread; the view switch, the
// status text and the video info refresh run on the calling thread too and hand their widget
// changes to the GUI thread in the order they happen, so the preview grab of the refresh never
// blocks the window.
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "app/VidletConverter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"

#include <QLabel>

QString VidletConverter::getScaleCommand(int width, int height) const {
    return FFMPEGCommands::scaleFilter(VideoOutputSettings.videoWindowOption, width, height);
}

void VidletConverter::showProbeStatus(const QString& text) {
    if (inputNameField)
        inputNameField->setText(text);
}

void VidletConverter::setVideoInfo(const QString& fileName, bool init) {
    if (fileName.isEmpty())
        return;
    showVideoThumbnail();
    video.update([&](CurrentVideoRecord& r) { r.inputFile = fileName; });

    // The fallback's read buffer: one preview frame of the current profile.
    const ProfileSnapshot profile = VideoOutputSettings.snapshot();
    const qint64 fallbackBuffer = qint64(profile.outputWidth) * 2 * profile.outputHeight * 2 * 3;
    const MediaProbe::ProbeReport report =
        MediaProbe::probeVideo(FFMPEG_BIN, fileName, fallbackBuffer);

    if (report.setsDuration()) {
        video.update([&](CurrentVideoRecord& r) {
            r.durationString = report.durationString;
            r.durationSeconds = report.durationSeconds;
        });
    }

    const QString status = report.statusText;
    if (report.resetsRecord()) {
        // The reset touches only the record and is done here, at once: the loader refreshes the
        // video info itself right after the probe, and must not show the previous file's
        // length. With init false the record keeps that length.
        if (init) {
            initVideoData();
            displayVidData();
        }
        runOnGui([this, status] { showProbeStatus(status); });
        return;
    }
    if (report.result == MediaProbe::ProbeResult::DecodeError) {
        runOnGui([this, status] { showProbeStatus(status); });
        if (init)
            displayVidData();
        return;
    }
    if (init) {
        // A shown video that probed well takes away the last file's status text.
        runOnGui([this] { showProbeStatus(QString()); });
        displayVidData();
    }
}

double VidletConverter::runVolumeDetect(bool afterResample) {
    const QString inputFile = video.snapshot().inputFile;
    // After a reset the record names "-": there is nothing to measure.
    if (inputFile.size() < 5)
        return 0.0;
    const MediaProbe::PeakRun run =
        MediaProbe::runPeakMeasurement(FFMPEG_BIN, inputFile, afterResample);
    if (!run.started)
        diag(QStringLiteral("Cannot start FFmpeg: ") + run.error);
    return run.peakDb;
}
