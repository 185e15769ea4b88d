// The window's side of FFmpeg: the scale filter for the profile's scaling mode and the media
// probe (the peak measurement is the conversion's, convert/FileJob.h). The probe runs on the
// video loader or on the GUI thread. The record is written at once on the calling thread; the
// view switch, the status text and the video info refresh run on the calling thread too and hand
// their widget changes to the GUI thread in the order they happen.
#include "app/VidletConverter.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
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
